import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { CanvasController, serializeCanvas } from "../src/index";

const START = Date.UTC(2024, 4, 1, 10, 0, 0);
const ONE_CARD = serializeCanvas({ nodes: [{ id: "a", type: "text", text: "A", x: 0, y: 0, width: 250, height: 60 }], edges: [] });

async function openController(text = ONE_CARD, settings = {}): Promise<{ c: CanvasController; fs: MemoryVaultFs; engine: VaultEngine }> {
  const now = () => Date.now();
  const fs = new MemoryVaultFs({ "b.canvas": text, "pic.png": "x" }, { now });
  const engine = createVaultEngine({ fs, name: "Canvas", now, monotonic: now });
  await engine.open();
  await vi.advanceTimersByTimeAsync(100);
  let counter = 0;
  const c = new CanvasController({
    vault: engine, path: "b.canvas", settings, now,
    newId: (isTaken) => {
      let id: string;
      do { counter += 1; id = counter.toString(16).padStart(16, "0"); } while (isTaken(id));
      return id;
    },
  });
  return { c, fs, engine };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("CanvasController", () => {
  it.each([
    { text: "one\ntwo\nthree", type: "text", size: [300, 112] },
    { text: Array.from({ length: 20 }, (_, i) => `line ${i}`).join("\n"), type: "text", size: [300, 400] },
    { text: "https://a b", type: "text", size: [300, 64] },
    { text: "  https://example.org/x  ", type: "link", size: [400, 180] },
    { text: "HTTPS://Example.org/Upper", type: "link", size: [400, 180] },
    { text: "Https://example.org/mixed", type: "link", size: [400, 180] },
  ])("pastes $type cards", async ({ text, type, size }) => {
    const { c } = await openController();
    await c.init();
    expect(c.paste(text, { x: 500, y: 500 })).toBe(1);
    const node = c.doc.nodes.at(-1);
    expect([node?.type, node?.width, node?.height]).toEqual([type, ...size]);
    expect(c.getState().selectedNodes).toEqual(new Set([node?.id]));
    expect(c.paste("   ", { x: 0, y: 0 })).toBe(0);
  });

  it("fits the content: the command up to 125 %, the opening fit up to 100 %", async () => {
    const { c } = await openController();
    await c.init();
    c.setSize({ width: 800, height: 600 });
    expect(c.viewport).toEqual({ x: 275, y: 270, zoom: 1 });
    c.fitToContent();
    expect(c.viewport).toEqual({ x: 243.75, y: 262.5, zoom: 1.25 });
  });

  it("leaves cards that cannot be drawn out of the fits, and keeps them in the file", async () => {
    const far = serializeCanvas({
      nodes: [
        { id: "a", type: "text", text: "A", x: 0, y: 0, width: 250, height: 60 },
        { id: "far", type: "text", text: "far", x: 1e308, y: 0, width: 250, height: 60 },
        { id: "huge", type: "text", text: "huge", x: 0, y: 0, width: 250, height: 1e300 },
      ],
      edges: [],
    });
    const { c } = await openController(far);
    await c.init();
    c.setSize({ width: 800, height: 600 });
    expect(c.viewport).toEqual({ x: 275, y: 270, zoom: 1 });
    c.select(["a", "far"]);
    c.fitToContent({ selectionOnly: true });
    expect(c.viewport).toEqual({ x: 243.75, y: 262.5, zoom: 1.25 });
    c.select(["far"]);
    c.fitToContent({ selectionOnly: true });
    expect(c.viewport).toEqual({ x: 243.75, y: 262.5, zoom: 1.25 });
    expect(c.doc.nodes.map((node) => [node.x, node.height])).toEqual([[0, 60], [1e308, 60], [0, 1e300]]);
    expect(JSON.parse(c.serialize()).nodes[1].x).toBe(1e308);
  });

  it("lets a restored viewport win over the opening fit, and fits an empty canvas around the origin", async () => {
    const { c } = await openController();
    await c.init();
    c.restoreViewport({ x: 5, y: 6, zoom: 2 });
    c.setSize({ width: 800, height: 600 });
    expect(c.viewport).toEqual({ x: 5, y: 6, zoom: 2 });
    c.zoomToLevel(1, { x: 5, y: 6 });
    expect(c.viewport).toEqual({ x: 5, y: 6, zoom: 1 });
    c.zoomBy(1000);
    expect(c.viewport.zoom).toBe(4);

    const empty = await openController('{"nodes": []}');
    await empty.c.init();
    empty.c.setSize({ width: 800, height: 600 });
    expect(empty.c.viewport).toEqual({ x: 400, y: 300, zoom: 1 });
  });

  it("undoes a connected text card in two steps", async () => {
    const { c } = await openController();
    await c.init();
    const id = c.addConnectedText("a", "right", { x: 600, y: 30 });
    expect(c.getState().editingNode).toBe(id);
    expect(c.doc.edges).toMatchObject([{ fromNode: "a", fromSide: "right", toNode: id, toSide: "left" }]);
    c.undo();
    expect([c.doc.nodes.length, c.doc.edges.length]).toEqual([2, 0]);
    c.undo();
    expect([c.doc.nodes.length, c.doc.edges.length]).toEqual([1, 0]);
  });

  it("refuses every edit while read-only, but still selects and zooms", async () => {
    const { c } = await openController(ONE_CARD);
    await c.init();
    c.setReadOnly(true);
    const before = c.doc;
    c.select(["a"]);
    expect(c.addText({ x: 0, y: 0 })).toBeNull();
    expect(c.paste("hello", { x: 0, y: 0 })).toBe(0);
    c.setText("a", "changed");
    c.nudge(5, 5);
    c.deleteSelection();
    c.duplicateSelection();
    c.setColor("1");
    c.startEdit("a");
    expect(c.addFile("pic.png", { x: 0, y: 0 })).toBeNull();
    expect(c.doc).toBe(before);
    expect(c.getState().selectedNodes).toEqual(new Set(["a"]));
    expect(c.getState().editingNode).toBeNull();
    c.zoomBy(2);
    expect(c.viewport.zoom).toBe(2);
  });

  it("sizes file cards by kind", async () => {
    const { c } = await openController();
    await c.init();
    c.addFile("pic.png", { x: 0, y: 0 });
    c.addFile("other.canvas", { x: 0, y: 0 });
    expect(c.doc.nodes.slice(1).map((n) => [n.x, n.y, n.width, n.height])).toEqual([[-160, -120, 320, 240], [-130, -40, 260, 80]]);
  });

  it("keeps an unreadable file as a copy and starts empty", async () => {
    const { c, fs } = await openController("{ not json");
    await c.init();
    expect(c.getState()).toMatchObject({ phase: "invalid", rawText: "{ not json" });
    expect(c.getState().loadError).toMatch(/^Invalid JSON: /);
    const copy = await c.replaceInvalidWithEmpty();
    expect(fs.snapshotAll().get(copy as string)).toBe("{ not json");
    expect(c.getState()).toMatchObject({ phase: "ready", warnings: [] });
    await vi.advanceTimersByTimeAsync(600);
    expect(fs.snapshotAll().get("b.canvas")).toBe('{\n\t"nodes": [],\n\t"edges": []\n}');
  });

  it("adopts disk text with an empty history and keeps the selection that still exists", async () => {
    const { c, fs, engine } = await openController();
    await c.init();
    c.select(["a"]);
    c.addText({ x: 0, y: 0 });
    c.select(["a"]);
    await c.flush();
    await vi.advanceTimersByTimeAsync(5);
    await fs.writeText("b.canvas", ONE_CARD);
    fs.flushWatchEvents();
    await vi.advanceTimersByTimeAsync(engine.watchDebounceMs + 10);
    expect(c.doc.nodes).toHaveLength(1);
    expect(c.getState()).toMatchObject({ canUndo: false, selectedNodes: new Set(["a"]) });
  });

  it("reports a missing file and saves on dispose", async () => {
    const { c, engine, fs } = await openController();
    const missing = new CanvasController({ vault: engine, path: "gone.canvas" });
    await missing.init();
    expect(missing.getState().phase).toBe("missing");
    await c.init();
    c.setText("a", "typed");
    expect(await c.dispose()).toBeNull();
    expect(fs.snapshotAll().get("b.canvas")).toContain('"text": "typed"');
    expect(c.closeError).toBeNull();
  });

  it("undoes typing and the growth it caused in one step", async () => {
    const { c } = await openController();
    await c.init();
    c.setText("a", "A\nB\nC");
    c.growToHeight("a", 120);
    expect(c.doc.getNode("a")).toMatchObject({ text: "A\nB\nC", height: 120 });
    c.undo();
    expect(c.doc.getNode("a")).toMatchObject({ text: "A", height: 60 });
    expect(c.getState().canUndo).toBe(false);
  });

  it("passes out why unsaved text was lost when neither the save nor the copy worked", async () => {
    const { c, engine } = await openController();
    await c.init();
    vi.spyOn(engine, "saveNote").mockRejectedValue(new Error("disk full"));
    vi.spyOn(engine, "saveConflictCopy").mockRejectedValue(new Error("no room for a copy"));
    c.setText("a", "typed");
    expect(await c.dispose()).toBeNull();
    expect(c.closeError).toBe("no room for a copy");
  });
});
