import { describe, expect, it } from "vitest";
import {
  activeFileOf,
  closeLeafInLayout,
  defaultWorkspace,
  findLeaf,
  leavesIn,
  navigateLeaf,
  openFileInLayout,
  openViewInLayout,
  parseWorkspace,
  removePathFromLayout,
  renamePathInLayout,
  resizeSplit,
  setLeafPinned,
  splitLeaf,
  tabGroupsOf,
  validateWorkspace,
  type SplitNode,
  type WorkspaceState,
} from "../src/index";

const note = (state: WorkspaceState, path: string, options = {}) => openFileInLayout(state, path, options).state;
const groups = (state: WorkspaceState) => tabGroupsOf(state.main);
const files = (state: WorkspaceState) => groups(state).map((tabs) => tabs.leaves.map((leaf) => leaf.view.state.file ?? leaf.view.type));

describe("workspace model", () => {
  it("splitting A right twice gives one flat split A, new, B at 0.25, 0.25, 0.5", () => {
    let state = note(defaultWorkspace(), "a.md");
    const a = state.activeLeafId;
    state = splitLeaf(state, a, "right");
    expect((state.main as SplitNode).sizes).toEqual([0.5, 0.5]);
    const b = state.activeLeafId;
    state = splitLeaf(state, a, "right");
    const split = state.main as SplitNode;
    expect(split.direction).toBe("horizontal");
    expect(split.sizes).toEqual([0.25, 0.25, 0.5]);
    expect(groups(state).map((tabs) => tabs.leaves[0].id)).toEqual([a, state.activeLeafId, b]);
    expect(validateWorkspace(state)).toEqual([]);
  });

  it.each([
    [[0.01, 0.99], [0.05, 0.95]],
    [[0.01, 0.01, 0.98], [0.05, 0.05, 0.9]],
  ])("resizeSplit %j → %j", (sizes, expected) => {
    let state = note(defaultWorkspace(), "a.md");
    for (let i = 1; i < sizes.length; i += 1) state = splitLeaf(state, state.activeLeafId, "right");
    const id = state.main.id;
    const resized = resizeSplit(state, id, sizes);
    (resized.main as SplitNode).sizes.forEach((size, index) => expect(size).toBeCloseTo(expected[index], 10));
    expect(resizeSplit(state, id, [1])).toBe(state);
    expect(resizeSplit(state, id, sizes.map(() => -1))).toBe(state);
  });

  it("closing tabs activates the right neighbour, removes empty groups and collapses one-child splits", () => {
    let state = note(defaultWorkspace(), "a.md");
    state = note(state, "b.md", { newTab: true });
    state = note(state, "c.md", { newTab: true });
    const [a, b, c] = groups(state)[0].leaves.map((leaf) => leaf.id);
    state = openViewInLayout(state, { type: "graph", state: {} }, { newTab: true }).state; // after c
    const activeMiddle = closeLeafInLayout(
      { ...state, activeLeafId: b, main: { ...groups(state)[0], activeIndex: 1 } },
      b,
    );
    expect(activeFileOf(activeMiddle)).toBe("c.md");
    const last = groups(state)[0].leaves[3].id;
    expect(findLeaf(closeLeafInLayout(state, last), closeLeafInLayout(state, last).activeLeafId)?.leaf.id).toBe(c);

    const split = splitLeaf(state, a, "right");
    const lone = split.activeLeafId;
    const collapsed = closeLeafInLayout(split, lone);
    expect(collapsed.main.type).toBe("tabs");
    expect(collapsed.main).toBe(groups(split)[0]);

    const single = defaultWorkspace();
    expect(closeLeafInLayout(single, single.activeLeafId)).toBe(single);
    const onlyNote = note(single, "x.md");
    const emptied = closeLeafInLayout(onlyNote, onlyNote.activeLeafId);
    expect(files(emptied)).toEqual([["empty"]]);
    expect(emptied.activeLeafId).toBe(groups(emptied)[0].leaves[0].id);
  });

  it("operations that change nothing answer their input and share unchanged subtrees", () => {
    let state = note(defaultWorkspace(), "a.md");
    state = splitLeaf(state, state.activeLeafId, "right");
    const other = groups(state)[0];
    const next = note(state, "b.md");
    expect(groups(next)[0]).toBe(other);
    expect(next.left).toBe(state.left);
    expect(navigateLeaf(next, next.activeLeafId, 5)).toBe(next);
    expect(setLeafPinned(next, next.activeLeafId, false)).toBe(next);
    expect(note(next, "b.md")).toBe(next);
    expect(renamePathInLayout(next, "zzz", "yyy")).toBe(next);
  });

  it("a pinned active tab is never navigated; the 101st history entry drops the oldest", () => {
    let state = note(defaultWorkspace(), "a.md");
    state = setLeafPinned(state, state.activeLeafId, true);
    const pinned = state.activeLeafId;
    state = note(state, "b.md");
    expect(findLeaf(state, pinned)?.leaf.view.state.file).toBe("a.md");
    expect(state.activeLeafId).not.toBe(pinned);
    for (let i = 0; i < 101; i += 1) state = note(state, `n${i}.md`);
    const leaf = findLeaf(state, state.activeLeafId)!.leaf;
    expect(leaf.history).toHaveLength(100);
    // b.md and n0 … n100 made 102 entries: the oldest two are gone.
    expect(leaf.history[0].state.file).toBe("n1.md");
    expect(leaf.historyIndex).toBe(99);
    expect(() => openFileInLayout(state, "../x")).toThrow();
    expect(() => openFileInLayout(state, "/x")).toThrow();
    expect(() => openFileInLayout(state, "")).toThrow("Cannot open the vault root as a file");
  });

  it("folder rename and delete fix up tabs, history, recent files and sidebar files", () => {
    let state = note(defaultWorkspace(), "Trips/a.md");
    state = note(state, "Other.md");
    state = note(state, "Trips/Japan/b.md", { newTab: true });
    state = openViewInLayout(state, { type: "backlinks", state: { file: "Trips/a.md" } }, { side: "right" }).state;
    const renamed = renamePathInLayout(state, "Trips", "Travel");
    expect(files(renamed)).toEqual([["Other.md", "Travel/Japan/b.md"]]);
    expect(leavesIn(renamed, "main")[0].history.map((view) => view.state.file)).toEqual(["Travel/a.md", "Other.md"]);
    expect(renamed.recentFiles).toEqual(["Travel/Japan/b.md", "Other.md", "Travel/a.md"]);
    expect(renamed.right.tabs[0].view.state.file).toBe("Travel/a.md");

    const removed = removePathFromLayout(renamed, "Travel");
    expect(files(removed)).toEqual([["Other.md"]]);
    expect(leavesIn(removed, "main")[0].history.map((view) => view.state.file)).toEqual(["Other.md"]);
    expect(removed.recentFiles).toEqual(["Other.md"]);
    expect(removed.right.tabs[0].view.state).toEqual({});
    expect(validateWorkspace(removed)).toEqual([]);
  });
});

describe("layout reader", () => {
  const leaf = (id: string, type = "markdown") => ({ id, view: { type, state: { file: `${id}.md` } }, history: [], historyIndex: 0 });
  const stored = (main: unknown, extra: Record<string, unknown> = {}) => JSON.stringify({ version: 1, main, ...extra });

  it("keeps the first 500 of 600 leaves, drops over-long view types and re-ids duplicates", () => {
    const many = Array.from({ length: 600 }, (_, index) => leaf(`lf_${index}`));
    const state = parseWorkspace(stored({ type: "tabs", id: "tb_1", leaves: many, activeIndex: 0 }));
    expect(leavesIn(state, "main")).toHaveLength(500);
    expect(leavesIn(state, "main")[499].id).toBe("lf_499");

    const odd = parseWorkspace(stored({ type: "tabs", id: "tb_1", leaves: [leaf("lf_1", "x".repeat(121)), leaf("lf_2"), leaf("lf_2")] }));
    const ids = leavesIn(odd, "main").map((entry) => entry.id);
    expect(ids).toHaveLength(2);
    expect(ids[0]).toBe("lf_2");
    expect(ids[1]).toMatch(/^lf_/);
    expect(ids[1]).not.toBe("lf_2");
  });

  it("drops groups nested deeper than 16 levels and repairs a sidebar active leaf", () => {
    let node: unknown = { type: "tabs", id: "deep", leaves: [leaf("lf_deep")] };
    for (let level = 0; level < 17; level += 1) {
      node = { type: "split", direction: level % 2 ? "vertical" : "horizontal", children: [node, { type: "tabs", leaves: [leaf(`lf_${level}`)] }] };
    }
    const state = parseWorkspace(stored(node, { activeLeafId: "lf_side", left: { tabs: [leaf("lf_side", "search")] } }));
    expect(leavesIn(state, "main").some((entry) => entry.id === "lf_deep")).toBe(false);
    // The innermost split's two children lie 17 levels deep.
    expect(leavesIn(state, "main").map((entry) => entry.id)).not.toContain("lf_0");
    expect(leavesIn(state, "main")).toHaveLength(16);
    expect(state.activeLeafId).toBe(groups(state)[0].leaves[0].id);
    expect(validateWorkspace(state)).toEqual([]);
  });

  it.each(["x", "null", "[]", JSON.stringify({ version: 2 }), stored({ type: "tabs", leaves: [] })])("%s gives the default layout", (text) => {
    const state = parseWorkspace(text);
    expect(files(state)).toEqual([["empty"]]);
    expect(state.left.tabs.map((entry) => entry.view.type)).toEqual(["file-explorer", "search", "tags", "bookmarks"]);
  });

  it("survives hostile values", () => {
    let deepState: unknown = "end";
    for (let i = 0; i < 50; i += 1) deepState = { a: deepState };
    const text =
      '{"version": 1, "__proto__": {"x": 1}, "main": {"type": "split", "id": "' +
      "s".repeat(10_000) +
      '", "sizes": [-1, "NaN"], "children": [' +
      JSON.stringify({ type: "tabs", activeIndex: 99, leaves: [{ id: "a", view: { type: "markdown", state: { deep: deepState } }, history: [], historyIndex: -4 }] }) +
      "," +
      JSON.stringify({ type: "tabs", leaves: [{ id: "b", view: { type: "graph" } }] }) +
      ']}, "left": {"width": -5, "tabs": 3}, "right": {"width": 1e9, "activeIndex": 7, "tabs": []}, "recentFiles": ["a.md", "a.md", 3, ""]}';
    const state = parseWorkspace(text);
    expect(validateWorkspace(state)).toEqual([]);
    expect((state.main as SplitNode).sizes).toEqual([0.5, 0.5]);
    expect(state.main.id).toMatch(/^sp_/);
    expect(state.left.width).toBe(160);
    expect(state.right.width).toBe(720);
    expect(state.recentFiles).toEqual(["a.md"]);
    expect(JSON.stringify(leavesIn(state, "main")[0].view.state)).not.toContain('"end"');
  });

  it("the validator names duplicate ids and bad sizes", () => {
    const base = note(defaultWorkspace(), "a.md");
    const split = splitLeaf(base, base.activeLeafId, "right");
    const bad = { ...split, main: { ...(split.main as SplitNode), id: "sp_1", sizes: [0.6, 0.5] } };
    expect(validateWorkspace(bad)).toContain("split sp_1 sizes sum to 1.1");
    const [first, second] = groups(split);
    const duplicate = {
      ...split,
      main: { ...(split.main as SplitNode), children: [first, { ...second, leaves: [{ ...second.leaves[0], id: "lf_1" }] }] },
    } as WorkspaceState;
    const dup = { ...duplicate, main: { ...(duplicate.main as SplitNode), children: [{ ...first, leaves: [{ ...first.leaves[0], id: "lf_1" }] }, (duplicate.main as SplitNode).children[1]] } } as WorkspaceState;
    expect(validateWorkspace(dup)).toContain("duplicate id lf_1");
  });
});
