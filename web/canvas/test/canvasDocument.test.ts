import { describe, expect, it } from "vitest";
import { CanvasDocument, NUDGE_KEY, type CanvasData, type CanvasNode } from "../src/index";

function env(start = 0) {
  let clock = start;
  let counter = 0;
  return {
    options: {
      now: () => clock,
      newId: (isTaken: (id: string) => boolean) => {
        let id: string;
        do { counter += 1; id = counter.toString(16).padStart(16, "0"); } while (isTaken(id));
        return id;
      },
    },
    advance: (ms: number) => { clock += ms; },
  };
}

const card = (id: string, x: number, y: number, width = 100, height = 100): CanvasNode =>
  ({ id, type: "text", text: id, x, y, width, height });

function docOf(data: Partial<CanvasData>, e = env()) {
  return CanvasDocument.fromData({ nodes: [], edges: [], ...data }, e.options);
}

describe("history", () => {
  it("keeps 200 undo steps", () => {
    let doc = docOf({ nodes: [card("a", 0, 0)] });
    for (let i = 1; i <= 201; i += 1) doc = doc.moveNodes(["a"], 1, 0);
    expect(doc.getNode("a")?.x).toBe(201);
    let undos = 0;
    while (doc.canUndo) { doc = doc.undo(); undos += 1; }
    expect(undos).toBe(200);
    expect(doc.getNode("a")?.x).toBe(1);
    expect(doc.undo()).toBe(doc);
  });

  it.each([
    { times: [0, 900, 1800], steps: 1 },
    { times: [0, 1100], steps: 2 },
  ])("coalesces typing at $times ms into $steps step(s)", ({ times, steps }) => {
    const e = env();
    let doc = docOf({ nodes: [card("a", 0, 0)] }, e);
    let previous = 0;
    times.forEach((t, i) => {
      e.advance(t - previous);
      previous = t;
      doc = doc.setText("a", `text ${i}`);
    });
    expect(doc.past).toHaveLength(steps);
  });

  it("keeps nudges in one step however slow, until another kind of edit", () => {
    const e = env();
    let doc = docOf({ nodes: [card("a", 0, 0)] }, e);
    for (let i = 0; i < 10; i += 1) {
      e.advance(60_000);
      doc = doc.moveNodes(["a"], 1, 0, { coalesce: NUDGE_KEY });
    }
    expect(doc.past).toHaveLength(1);
    doc = doc.setText("a", "x").moveNodes(["a"], 1, 0, { coalesce: NUDGE_KEY });
    expect(doc.past).toHaveLength(3);
  });

  it("returns the same document when nothing changes, and a new edit empties redo", () => {
    const doc = docOf({ nodes: [card("a", 0, 0)] });
    expect(doc.moveNodes(["a"], 0, 0)).toBe(doc);
    expect(doc.moveNodes(["a"], Number.NaN, 5)).toBe(doc);
    expect(doc.setText("a", "a")).toBe(doc);
    expect(doc.resizeNode("a", { x: 0, y: 0, width: 100, height: 100 })).toBe(doc);
    expect(doc.setColor({ nodeIds: ["a"] }, "red")).toBe(doc);
    expect(doc.reorder([...doc.nodes])).toBe(doc);
    const undone = doc.moveNodes(["a"], 5, 0).undo();
    expect(undone.canRedo).toBe(true);
    expect(undone.moveNodes(["a"], 1, 1).canRedo).toBe(false);
    expect(undone.redo().getNode("a")?.x).toBe(5);
  });

  it("shares unchanged nodes between versions", () => {
    const doc = docOf({ nodes: [card("a", 0, 0), card("b", 200, 0)] });
    const moved = doc.moveNodes(["a"], 3, 4);
    expect(moved.nodes[1]).toBe(doc.nodes[1]);
    expect(doc.getNode("a")?.x).toBe(0);
  });
});

describe("editing", () => {
  it("moves a group's members as they were before the move", () => {
    const doc = docOf({ nodes: [{ id: "g", type: "group", x: 0, y: 0, width: 300, height: 300 }, card("in", 10, 10), card("out", 400, 0)] });
    const moved = doc.moveNodes(["g"], 50, 0);
    expect(moved.nodes.map((n) => n.x)).toEqual([50, 60, 400]);
    expect(moved.moveNodes(["in"], 500, 0).membersOf("g")).toEqual([]);
    // Deleting the group keeps its cards.
    expect(doc.deleteSelection({ nodeIds: ["g"] }).nodes.map((n) => n.id)).toEqual(["in", "out"]);
  });

  it("distributes 0/50/400 to 0/200/400 and aligns", () => {
    const doc = docOf({ nodes: [card("a", 0, 0), card("b", 50, 10), card("c", 400, 30)] });
    expect(doc.distributeNodes(["c", "a", "b"], "horizontal").nodes.map((n) => n.x)).toEqual([0, 200, 400]);
    expect(doc.alignNodes(["a", "b", "c"], "bottom").nodes.map((n) => n.y)).toEqual([30, 30, 30]);
    expect(doc.distributeNodes(["a", "b"], "horizontal")).toBe(doc);
  });

  it("distributes nodes at the same position in document order, not selection order", () => {
    const doc = docOf({ nodes: [card("a", 0, 0), card("b", 0, 0), card("c", 400, 0)] });
    for (const selection of [["c", "b", "a"], ["b", "a", "c"], ["a", "b", "c"]]) {
      expect(doc.distributeNodes(selection, "horizontal").nodes.map((n) => [n.id, n.x])).toEqual([["a", 0], ["b", 200], ["c", 400]]);
    }
  });

  it("snaps to the grid", () => {
    const doc = docOf({ nodes: [card("a", 13, 7, 250, 60), card("b", 0, 0, 5, 5)] });
    expect(doc.snapToGrid(20).nodes.map(({ x, y, width, height }) => [x, y, width, height])).toEqual([[20, 0, 260, 60], [0, 0, 20, 20]]);
  });

  it("refuses self edges and duplicates with the same sides", () => {
    const doc = docOf({ nodes: [card("a", 0, 0), card("b", 300, 0)] });
    const first = doc.addEdge({ fromNode: "a", toNode: "b", toEnd: "arrow", label: "" });
    expect(first.edge).toEqual({ id: first.edge?.id, fromNode: "a", fromSide: "right", toNode: "b", toSide: "left", toEnd: "arrow" });
    expect(Object.keys(first.edge ?? {})).toEqual(["id", "fromNode", "fromSide", "toNode", "toSide", "toEnd"]);
    expect(first.doc.addEdge({ fromNode: "a", toNode: "b" }).edge).toBeNull();
    expect(first.doc.addEdge({ fromNode: "a", toNode: "b", fromSide: "bottom" }).edge).not.toBeNull();
    expect(doc.addEdge({ fromNode: "a", toNode: "a" }).edge).toBeNull();
    expect(doc.addEdge({ fromNode: "a", toNode: "zz" }).edge).toBeNull();
  });

  it("edits, reverses and deletes edges", () => {
    const doc = docOf({ nodes: [card("a", 0, 0), card("b", 300, 0)], edges: [{ id: "e", fromNode: "a", toNode: "b", toEnd: "arrow", fromSide: "right" }] });
    expect(doc.reverseEdge("e").getEdge("e")).toEqual({ id: "e", fromNode: "b", toNode: "a", toEnd: "arrow", toSide: "right" });
    expect(doc.updateEdge("e", { color: "4", fromSide: null, toNode: "zz", label: "x" }).getEdge("e"))
      .toEqual({ id: "e", fromNode: "a", toNode: "b", toEnd: "arrow", color: "4", label: "x" });
    expect(doc.updateEdge("e", { toEnd: "bogus" })).toBe(doc);
    expect(doc.deleteSelection({ nodeIds: ["b"] }).edges).toEqual([]);
  });

  it("duplicates a group with its cards and their edge", () => {
    const e = env();
    const doc = docOf({
      nodes: [card("x", 1000, 1000), { id: "g", type: "group", x: 0, y: 0, width: 300, height: 300 }, card("a", 10, 10), card("b", 150, 150)],
      edges: [{ id: "e", fromNode: "a", toNode: "b" }, { id: "f", fromNode: "a", toNode: "x" }],
    }, e);
    const result = doc.duplicateSelection({ nodeIds: ["g"] });
    const nodes = result.doc.nodes;
    expect(result.nodeIds).toHaveLength(3);
    expect(nodes).toHaveLength(7);
    expect(nodes[0]).toMatchObject({ type: "group", x: 20, y: 20 });
    expect(nodes.slice(-2).map((n) => [n.x, n.y])).toEqual([[30, 30], [170, 170]]);
    expect(result.edgeIds).toHaveLength(1);
    const copy = result.doc.getEdge(result.edgeIds[0]);
    expect([copy?.fromNode, copy?.toNode]).toEqual(result.nodeIds.slice(1));
    expect(result.doc.past).toHaveLength(1);
  });

  it("pastes clipboard text with fresh ids, centred on a point", () => {
    const doc = docOf({ nodes: [card("a", 0, 0), card("b", 200, 0)], edges: [{ id: "e", fromNode: "a", toNode: "b" }] });
    const text = doc.toClipboard({ nodeIds: ["a", "b"] });
    const pasted = doc.fromClipboard(text, { at: { x: 1000, y: 1000 } });
    expect(pasted.nodeIds.some((id) => id === "a" || id === "b")).toBe(false);
    expect(pasted.doc.bounds(pasted.nodeIds)).toEqual({ x: 850, y: 950, width: 300, height: 100 });
    expect(doc.fromClipboard("{").doc).toBe(doc);
    expect(doc.fromClipboard('{"nodes": 5}').doc).toBe(doc);
  });

  it("adds groups under their members or above the group holding them", () => {
    const doc = docOf({ nodes: [{ id: "outer", type: "group", x: 0, y: 0, width: 1000, height: 1000 }, card("a", 500, 500), card("b", 10, 10)] });
    const grouped = doc.groupNodes(["b"]);
    expect(grouped.doc.nodes.map((n) => n.id)).toEqual(["outer", "a", grouped.node?.id, "b"]);
    expect(grouped.node).toMatchObject({ x: -14, y: -14, width: 148, height: 148 });
    const inner = doc.addGroup({ x: 600, y: 600, width: 100, height: 100, label: "" });
    expect(inner.doc.nodes[1]).toBe(inner.node);
    expect(inner.node).not.toHaveProperty("label");
    expect(docOf({}).addGroup({ x: 0, y: 0 }).node).toMatchObject({ width: 400, height: 300 });
    expect(doc.addFileNode({ file: "" }).node).toBeNull();
    expect(doc.addLinkNode({ url: "  " }).node).toBeNull();
    expect(doc.createFromNote("n.md", { x: 0, y: 0 }).node).toMatchObject({ x: -200, y: -200, width: 400, height: 400, file: "n.md" });
    expect(doc.addTextNode({ x: Number.NaN, width: Infinity, color: "red" }).node).toMatchObject({ x: 0, width: 250 });
  });
});
