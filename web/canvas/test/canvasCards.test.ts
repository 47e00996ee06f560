// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import {
  CanvasController, CanvasDocument, CanvasEdgeLayer, cardRenderText, cardSummary, displayHost, freeSpot, normalizeCanvasLink,
  serializeCanvas, toggleTaskInText, uploadFiles, type CanvasNode,
} from "../src/index";

describe("link cards", () => {
  it.each([
    ["https://example.org/a", "https://example.org/a", "example.org"],
    ["HTTPS://WWW.Example.org/x", "https://www.example.org/x", "example.org"],
    ["www.example.com", "https://www.example.com/", "example.com"],
    ["mailto:a@b.c", "mailto:a@b.c", "a@b.c"],
    // A stray "%" cannot be decoded: the host is shown as it is written.
    ["mailto:a%zz@b.c", "mailto:a%zz@b.c", "a%zz@b.c"],
    ["mailto:%", "mailto:%", "%"],
    ["  https://a.example  ", "https://a.example/", "a.example"],
    ["ftp:x", null, "ftp:x"],
    ["javascript:alert(1)", null, "javascript:alert(1)"],
    ["data:text/html,<b>x</b>", null, "data:text/html,<b>x</b>"],
    ["file:///etc/passwd", null, "file:///etc/passwd"],
    ["http://plain.example", null, "http://plain.example"],
    ["", null, ""],
  ])("%j normalises to %j and shows %j", (text, normalized, host) => {
    expect(normalizeCanvasLink(text)).toBe(normalized);
    expect(displayHost(text)).toBe(host);
  });
});

describe("card text", () => {
  it("cuts text beyond 12,000 characters behind an italic ellipsis", () => {
    const long = "a".repeat(13_000);
    expect(cardRenderText(long)).toBe(`${"a".repeat(12_000)}\n\n*...*`);
    expect(cardRenderText("short")).toBe("short");
  });

  it.each([
    ["- [ ] a", 0, "- [x] a"],
    ["- [x] a", 0, "- [ ] a"],
    ["x\n  * [/] b ] c", 1, "x\n  * [ ] b ] c"],
    ["1) [ ] n", 0, "1) [x] n"],
    ["12. [ ] n", 0, "12. [x] n"],
    ["- a [ ] b", 0, "- a [ ] b"],
    ["- [ ] a", 3, "- [ ] a"],
    ["- [ ] a", 0.5, "- [ ] a"],
    ["x\r\n- [ ] a\r\n- [ ] b", 1, "x\r\n- [x] a\r\n- [ ] b"],
    ["- [x] a\r\n", 0, "- [ ] a\r\n"],
  ])("toggles the task of %j on line %d", (text, line, expected) => {
    expect(toggleTaskInText(text, line)).toBe(expected);
  });

  it("summarises each node kind in one line", () => {
    const node = (patch: Partial<CanvasNode>): CanvasNode => ({ id: "n", type: "text", x: 0, y: 0, width: 1, height: 1, ...patch });
    expect(cardSummary(node({ text: "\n## \n---\n# Title here\nmore" }))).toBe("Title here");
    expect(cardSummary(node({ text: "x".repeat(200) }))).toHaveLength(120);
    expect(cardSummary(node({ type: "file", file: "a/b/Note.md" }))).toBe("Note.md");
    expect(cardSummary(node({ type: "link", url: "https://www.example.com/x" }))).toBe("example.com");
  });

  it("finds a free spot 28 apart from cards centred on the wanted point, giving up after 24 steps", () => {
    const at = (x: number, y: number): CanvasNode => ({ id: `${x}`, type: "text", x: x - 50, y: y - 50, width: 100, height: 100 });
    expect(freeSpot({ x: 0, y: 0 }, [])).toEqual({ x: 0, y: 0 });
    expect(freeSpot({ x: 0, y: 0 }, [at(10, -10), at(28, 28)])).toEqual({ x: 56, y: 56 });
    const crowd = Array.from({ length: 40 }, (_, i) => at(i * 28, i * 28));
    expect(freeSpot({ x: 0, y: 0 }, crowd)).toEqual({ x: 24 * 28, y: 24 * 28 });
  });
});

describe("uploads", () => {
  async function open() {
    const fs = new MemoryVaultFs({ "Boards/b.canvas": serializeCanvas({ nodes: [], edges: [] }) });
    const engine = createVaultEngine({ fs, name: "Uploads" });
    await engine.open();
    const controller = new CanvasController({ vault: engine, path: "Boards/b.canvas" });
    await controller.init();
    return { fs, engine, controller };
  }

  it("stores files in order 36 apart, refuses one over 150 MB unread, reports a failure and goes on", async () => {
    const { fs, engine, controller } = await open();
    const notify = vi.fn();
    const big = new File(["x"], "big.bin");
    Object.defineProperty(big, "size", { value: 200 * 1024 * 1024 });
    const readBig = vi.spyOn(big, "arrayBuffer");
    const broken = new File(["x"], "broken.png");
    vi.spyOn(broken, "arrayBuffer").mockRejectedValue(new Error("unreadable"));
    const files = [new File(["1"], "a\\b.png"), big, new File(["2"], "../x.png"), broken, new File(["3"], ".corvane\\x.css")];
    const added = await uploadFiles({ controller, saveAttachment: (p, n, b) => engine.saveAttachment(p, n, b), notify }, files, { x: 100, y: 100 });
    expect(added).toBe(3);
    expect(readBig).not.toHaveBeenCalled();
    expect(notify.mock.calls).toEqual([
      ['"big.bin" is larger than 150 MB and was not added.', "warning"],
      ['Could not add "broken.png": unreadable', "error"],
    ]);
    const cards = controller.doc.nodes;
    expect(cards.map((node) => node.file)).toEqual(["b.png", "x.png", "x.css"].map((name) => expect.stringMatching(new RegExp(`(^|/)${name.replace(".", "\\.")}$`))));
    const centres = cards.map((node) => [node.x + node.width / 2, node.y + node.height / 2]);
    expect(centres).toEqual([[100, 100], [136, 136], [172, 172]]);
    for (const node of cards) {
      expect(node.file).not.toMatch(/\.\.|\\|^\.corvane/);
      expect(fs.snapshotAll().has(node.file!)).toBe(true);
    }
    await controller.dispose();
  });
});

describe("edge drawing", () => {
  const doc = CanvasDocument.fromData({
    nodes: [
      { id: "a", type: "text", text: "", x: 0, y: 0, width: 100, height: 100 },
      { id: "b", type: "text", text: "", x: 300, y: 0, width: 100, height: 100 },
    ],
    edges: [
      { id: "plain", fromNode: "a", toNode: "b" },
      { id: "back", fromNode: "a", toNode: "b", fromEnd: "arrow", toEnd: "none", label: "<b>x</b>", color: "3" },
      { id: "broken", fromNode: "a", toNode: "gone" },
    ],
  });

  it("draws the end arrow by default, only the start arrow when asked, labels as text, and hides edges without ends", () => {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    const layer = new CanvasEdgeLayer(svg);
    layer.sync(doc, { selected: new Set(["back"]), editing: null });
    const drawing = (id: string) => svg.querySelector<SVGGElement>(`[data-edge-id="${id}"]`)!;
    const arrows = (id: string) => [...drawing(id).querySelectorAll<SVGPolygonElement>(".cv-edge__arrow")].map((arrow) => arrow.style.display !== "none");
    expect(arrows("plain")).toEqual([true, false]);
    expect(arrows("back")).toEqual([false, true]);
    expect(drawing("back").querySelector(".cv-edge__label-text")!.textContent).toBe("<b>x</b>");
    expect(drawing("back").querySelector("b")).toBeNull();
    expect(drawing("back").getAttribute("data-selected")).toBe("true");
    expect(drawing("back").style.getPropertyValue("--cv-edge-color")).toBe("var(--cr-canvas-3)");
    expect(drawing("broken").style.display).toBe("none");
    expect(drawing("plain").querySelector(".cv-edge__label")!.getAttribute("style")).toContain("none");
    expect(drawing("plain").querySelector(".cv-edge__arrow")!.getAttribute("points")).toMatch(/^[\d.-]+,[\d.-]+ /);

    // Unchanged edges are left alone; removed ones go.
    const line = drawing("plain").querySelector(".cv-edge__line")!;
    line.setAttribute("d", "stale");
    layer.sync(doc, { selected: new Set(["back"]), editing: null });
    expect(line.getAttribute("d")).toBe("stale");
    layer.sync(doc.deleteSelection({ edgeIds: ["back"] }), { selected: new Set(), editing: null });
    expect(svg.querySelectorAll(".cv-edge")).toHaveLength(2);
  });

  it("draws a long edge only around the view, and again when the view leaves that window", () => {
    const far = CanvasDocument.fromData({
      nodes: [
        { id: "a", type: "text", text: "", x: 0, y: 0, width: 100, height: 100 },
        { id: "b", type: "text", text: "", x: 20_000, y: 0, width: 100, height: 100 },
      ],
      edges: [{ id: "long", fromNode: "a", toNode: "b" }],
    });
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    const layer = new CanvasEdgeLayer(svg);
    layer.sync(far, { selected: new Set(), editing: null });
    const group = svg.querySelector<SVGGElement>('[data-edge-id="long"]')!;
    const line = group.querySelector(".cv-edge__line")!;
    const whole = line.getAttribute("d");
    const startX = () => Number(/^M (-?[\d.]+)/.exec(line.getAttribute("d")!)![1]);
    // A view of 1,000 × 600 in the middle: the window spans 3,000 around it, and so does the curve.
    layer.follow({ x: 10_000, y: -300, width: 1_000, height: 600 });
    expect(startX()).toBeGreaterThan(8_500);
    expect(startX()).toBeLessThan(9_000);
    // Within the window nothing is redrawn; beyond it the window follows.
    line.setAttribute("d", "kept");
    layer.follow({ x: 10_800, y: -300, width: 1_000, height: 600 });
    expect(line.getAttribute("d")).toBe("kept");
    layer.follow({ x: 12_500, y: -300, width: 1_000, height: 600 });
    expect(startX()).toBeGreaterThan(10_500);
    // Far from the curve it is not drawn at all; a view holding it all draws it whole.
    layer.follow({ x: 0, y: 5_000, width: 1_000, height: 600 });
    expect(group.style.display).toBe("none");
    layer.follow({ x: -1_000, y: -3_000, width: 22_000, height: 6_000 });
    expect(group.style.display).toBe("");
    expect(line.getAttribute("d")).toBe(whole);
  });
});
