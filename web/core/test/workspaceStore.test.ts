import { MemoryVaultFs } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  WORKSPACES_FILE,
  WORKSPACE_FILE,
  createWorkspaceSaver,
  createWorkspaceStore,
  leavesIn,
  openLayoutStore,
  parseSavedLayouts,
  type SplitNode,
  type TabGroup,
} from "../src/index";

afterEach(() => vi.useRealTimers());

describe("workspace store", () => {
  it("refuses an invalid layout without telling anyone", () => {
    const store = createWorkspaceStore();
    store.openFile("a.md");
    store.openFile("b.md", { split: "right" });
    const listener = vi.fn();
    store.subscribe(listener);
    const state = store.getState();
    const [first, second] = (state.main as SplitNode).children as TabGroup[];
    const copied = { ...second.leaves[0], id: first.leaves[0].id };
    const clash = { ...state, main: { ...(state.main as SplitNode), children: [first, { ...second, leaves: [copied] }] } };
    expect(store.setState(clash)).toBe(false);
    expect(store.getState()).toBe(state);
    expect(listener).not.toHaveBeenCalled();
    expect(() => store.openFile("../x")).toThrow();
    expect(store.getState()).toBe(state);
  });

  it("opens database notes in their own view unless a position is asked for", () => {
    const store = createWorkspaceStore({ viewForFile: (path) => (path === "Tasks.md" ? "database" : undefined) });
    store.openFile("Tasks.md");
    expect(leavesIn(store.getState(), "main")[0].view).toEqual({ type: "database", state: { file: "Tasks.md" } });
    store.openFile("Tasks.md", { line: 3, newTab: true });
    expect(leavesIn(store.getState(), "main")[1].view).toEqual({ type: "markdown", state: { file: "Tasks.md", line: 3 } });
  });

  it("writes one 2-space document 600 ms after a change and retries a failed write at flush", async () => {
    vi.useFakeTimers();
    const fs = new MemoryVaultFs();
    const store = createWorkspaceStore();
    const saver = createWorkspaceSaver(fs, store.getState);
    const write = vi.spyOn(fs, "writeText");
    store.subscribe(() => saver.schedule());
    store.openFile("a.md");
    store.openFile("b.md");
    await vi.advanceTimersByTimeAsync(599);
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(write).toHaveBeenCalledTimes(1);
    const text = await fs.readText(WORKSPACE_FILE);
    expect(Object.keys(JSON.parse(text))).toEqual(["version", "main", "left", "right", "activeLeafId", "recentFiles"]);
    expect(text).toBe(JSON.stringify(store.getState(), null, 2));

    write.mockRejectedValueOnce(new Error("disk full"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    store.openFile("c.md");
    await vi.advanceTimersByTimeAsync(600);
    expect(JSON.parse(await fs.readText(WORKSPACE_FILE)).recentFiles).toEqual(["b.md", "a.md"]);
    await saver.flush();
    expect(JSON.parse(await fs.readText(WORKSPACE_FILE)).recentFiles).toEqual(["c.md", "b.md", "a.md"]);
    expect(warn).toHaveBeenCalledWith("[corvane] could not save app data", expect.any(Error));
    warn.mockRestore();
  });
});

describe("saved layouts", () => {
  it("save trims and moves to the front; load keeps the recent files and records what it replaced", async () => {
    const fs = new MemoryVaultFs();
    const store = createWorkspaceStore();
    const layouts = await openLayoutStore(fs, store, () => 42);
    store.openFile("draft.md");
    await layouts.save("  Writing ");
    await layouts.save("Other");
    await layouts.save("Writing");
    expect(layouts.get().saved.map((entry) => entry.name)).toEqual(["Writing", "Other"]);
    await layouts.save("   ");
    expect(layouts.get().saved).toHaveLength(2);

    store.openFile("later.md", { split: "right" });
    expect(await layouts.load("Writing")).toBe(true);
    expect(store.getState().recentFiles).toEqual(["later.md", "draft.md"]);
    expect(leavesIn(store.getState(), "main")).toHaveLength(1);
    expect(layouts.get().history[0].name).toBe('Before loading "Writing"');
    expect(await layouts.load("writing")).toBe(false);

    for (let i = 0; i < 8; i += 1) await layouts.load("Other");
    expect(layouts.get().history).toHaveLength(8);
    const stored = JSON.parse(await fs.readText(WORKSPACES_FILE));
    expect(Object.keys(stored)).toEqual(["version", "saved", "history"]);
    expect(stored.history.every((entry: { name: string }) => entry.name === 'Before loading "Other"')).toBe(true);
  });

  it.each([
    ['{"saved": [{"name": "", "savedAt": 1}]}', 0],
    ["not json", 0],
    ['{"saved": [{"name": "A", "savedAt": "x"}, {"name": "B", "savedAt": 1, "state": {"version": 9}}]}', 1],
  ])("%s reads %i saved layouts", async (text, count) => {
    const fs = new MemoryVaultFs({ [WORKSPACES_FILE]: text });
    const layouts = await openLayoutStore(fs, createWorkspaceStore());
    expect(layouts.get().saved).toHaveLength(count);
    if (count) expect(leavesIn(layouts.get().saved[0].state, "main")[0].view.type).toBe("empty");
  });

  it("a damaged saved entry loads as the default layout", () => {
    const parsed = parseSavedLayouts({ saved: [{ name: "X", savedAt: 1, state: { version: 1, main: 5 } }] });
    expect(leavesIn(parsed.saved[0].state, "main").map((leaf) => leaf.view.type)).toEqual(["empty"]);
  });
});
