import { describe, expect, it } from "vitest";
import { GRAPH_GROUP_COLORS, graphCentre, graphQueryFor, nextGroupColor, normalizeGraphState, resetGraphState } from "../src/index";

describe("graph tab state", () => {
  it("normalises what a stored tab holds", () => {
    const state = normalizeGraphState({ depth: 7, forces: { repel: "500", center: "x" }, colorGroups: [{ query: "x", color: "#ABC" }, { query: 1, color: "red" }] });
    expect(state.depth).toBe(3);
    expect(state.forces).toEqual({ center: 0.08, repel: 400, linkForce: 1, linkDistance: 42 });
    expect(state.colorGroups).toEqual([{ query: "x", color: "#abc" }]);
  });

  it.each([
    [{ depth: "x" }, "depth", 1],
    [{ depth: -1 }, "depth", 1],
    [{ depth: 2.6 }, "depth", 3],
    [{ labelThreshold: 99 }, "labelThreshold", 3],
    [{ search: "s".repeat(600) }, "search", "s".repeat(500)],
    [{ local: "true" }, "local", false],
    [{ file: "" }, "file", null],
    [{ colorGroups: "nope" }, "colorGroups", []],
    [{ collapsed: ["a", 3, ...Array.from({ length: 20 }, () => "b")] }, "collapsed", ["a", ...Array.from({ length: 9 }, () => "b")]],
    [JSON.parse('{"__proto__": {"local": true}, "constructor": 1}'), "local", false],
  ])("%j gives %s %j", (stored, key, value) => {
    expect(normalizeGraphState(stored)[key as keyof ReturnType<typeof normalizeGraphState>]).toEqual(value);
  });

  it("keeps twelve colour groups of thirteen and offers the first unused palette colour", () => {
    const groups = Array.from({ length: 13 }, (_, index) => ({ query: `q${index}`, color: GRAPH_GROUP_COLORS[index % 8] }));
    expect(normalizeGraphState({ colorGroups: groups }).colorGroups).toHaveLength(12);
    expect(nextGroupColor([{ query: "", color: "#F2A65A" }])).toBe("#4fd1a1");
    expect(nextGroupColor(groups.slice(0, 9))).toBe(GRAPH_GROUP_COLORS[1]);
  });

  it("resets a local graph to its own defaults, keeping where it is", () => {
    const state = normalizeGraphState({ local: true, file: "a.md", follow: false, arrows: false, labelThreshold: 2, panelOpen: true, collapsed: ["forces"], showTags: true });
    const reset = resetGraphState(state);
    expect(reset).toMatchObject({ local: true, file: "a.md", follow: false, panelOpen: true, collapsed: ["forces"], arrows: true, labelThreshold: 0.6, showTags: false });
  });

  it("centres a following local graph on the active note only", () => {
    const following = normalizeGraphState({ local: true, file: "pinned.md" });
    expect(graphCentre(following, "Other.MD")).toBe("Other.MD");
    expect(graphCentre(following, "Board.canvas")).toBe("pinned.md");
    expect(graphCentre({ ...following, follow: false }, "Other.md")).toBe("pinned.md");
    expect(graphCentre(normalizeGraphState({}), "a.md")).toBeNull();
    expect(graphQueryFor(normalizeGraphState({ local: true }), null)).toBeNull();
    expect(graphQueryFor(normalizeGraphState({ search: "  ", colorGroups: [{ query: " ", color: "#fff" }] }), null)).toEqual({
      showTags: false,
      showAttachments: false,
      showUnresolved: false,
      showOrphans: true,
      colorGroups: [],
    });
  });
});
