import { describe, expect, it } from "vitest";
import { decodeCanvasClipboard, encodeCanvasClipboard, normalizeCanvas, parseCanvas, serializeCanvas } from "../src/index";

const HEX16 = /^[0-9a-f]{16}$/;
const EMPTY_TEXT = '{\n\t"nodes": [],\n\t"edges": []\n}';

describe("parseCanvas", () => {
  it.each(["", "  \n", "\uFEFF"])("reads %j as an empty canvas without warnings", (text) => {
    const result = parseCanvas(text);
    expect(result).toEqual({ data: { nodes: [], edges: [] }, warnings: [] });
    expect(serializeCanvas(result.data)).toBe(EMPTY_TEXT);
  });

  it("reads the two-space layout of a new file", () => {
    expect(parseCanvas('{\n  "nodes": [],\n  "edges": []\n}\n')).toEqual({ data: { nodes: [], edges: [] }, warnings: [] });
  });

  it.each(["[]", "null", "3", '"x"'])("refuses %s as not a canvas", (text) => {
    const result = parseCanvas(text);
    expect(result.fatal).toBe("Not a JSON Canvas document (expected a JSON object)");
    expect(result.warnings).toEqual([result.fatal]);
    expect(result.data).toEqual({ nodes: [], edges: [] });
  });

  it("reports a JSON syntax error as fatal", () => {
    const result = parseCanvas("{");
    expect(result.fatal).toMatch(/^Invalid JSON: /);
    expect(result.warnings).toEqual([result.fatal]);
  });

  it("repairs nodes with one warning per repair", () => {
    const nodes = [
      { id: "a", type: "text", text: "t", x: "12.6", y: 3, width: 10, height: 10 },
      { id: "w", type: "text", text: "t", x: 0, y: 0, width: 50, height: 0 },
      { id: "p", type: "text", text: "t", x: "1e400", y: "NaN", width: -5, height: 10 },
      { id: "c1", type: "group", x: 0, y: 0, width: 1, height: 1, color: " 3 ", label: 4 },
      { id: "c2", type: "link", url: "u", x: 0, y: 0, width: 1, height: 1, color: "red" },
      { id: "f", type: "file", x: 0, y: 0, width: 1, height: 1 },
      { id: 7, type: "text", text: 5, x: 0, y: 0, width: 1, height: 1 },
      { type: "text", text: "t", x: 0, y: 0, width: 1.4, height: 1 },
      { id: "g", type: "circle" },
      "nope",
      { id: "s", type: "file", file: "n.md", subpath: "h", x: 0, y: 0, width: 1, height: 1, backgroundStyle: "tile" },
    ];
    const ids = ["00000000000000aa"];
    const result = parseCanvas(JSON.stringify({ nodes }), { newId: () => ids.shift() ?? "ffffffffffffffff" });
    expect(result.warnings).toEqual([
      "nodes[0] (a): position rounded to integers",
      "nodes[1] (w): missing or invalid size, defaults applied",
      "nodes[2] (p): missing or invalid position, set to 0",
      "nodes[2] (p): missing or invalid size, defaults applied",
      "nodes[3] (c1): invalid label, removed",
      'nodes[4] (c2): invalid color "red", removed',
      "nodes[5] (f): file node without a file path, dropped",
      "nodes[6]: numeric id converted to string",
      "nodes[6] (7): non-string text converted",
      'nodes[7]: missing id, generated "00000000000000aa"',
      "nodes[7] (00000000000000aa): size rounded to integers",
      'nodes[8]: unknown node type "circle", dropped',
      "nodes[9]: not an object, dropped",
      'nodes[10] (s): subpath should start with "#"',
    ]);
    const byId = new Map(result.data.nodes.map((node) => [node.id, node]));
    expect(byId.get("a")).toMatchObject({ x: 13, y: 3 });
    expect(byId.get("w")).toMatchObject({ width: 50, height: 60 });
    expect(byId.get("p")).toMatchObject({ x: 0, y: 0, width: 250, height: 10 });
    expect(byId.get("c1")?.color).toBe("3");
    expect(byId.get("c2")).not.toHaveProperty("color");
    expect(byId.has("f")).toBe(false);
    expect(byId.get("7")?.text).toBe("5");
    // A key of another type stays as an unknown key.
    expect(byId.get("s")).toMatchObject({ subpath: "h", backgroundStyle: "tile" });
  });

  it("renames duplicates and drops edges to dropped nodes", () => {
    const text = JSON.stringify({
      nodes: [
        { id: "a", type: "text", text: "1", x: 0, y: 0, width: 1, height: 1 },
        { id: "a", type: "text", text: "2", x: 0, y: 0, width: 1, height: 1 },
        { id: "7", type: "text", text: "3", x: 0, y: 0, width: 1, height: 1 },
        { id: 7, type: "text", text: "4", x: 0, y: 0, width: 1, height: 1 },
        { id: "f", type: "file", x: 0, y: 0, width: 1, height: 1 },
      ],
      edges: [
        { id: "e", fromNode: "7", toNode: "f" },
        { id: "e", fromNode: "7", toNode: "a", fromSide: "middle", toEnd: "arrow", label: 3 },
        { fromNode: "a" },
        { id: "e", fromNode: "a", toNode: "a", color: "#ABC" },
      ],
    });
    const result = parseCanvas(text);
    const [first, second, , fourth] = result.data.nodes;
    expect(first.text).toBe("1");
    expect(second.id).toMatch(HEX16);
    expect(fourth.id).toMatch(HEX16);
    expect(result.warnings).toEqual([
      `nodes[1]: duplicate id "a", renamed to "${second.id}"`,
      "nodes[3]: numeric id converted to string",
      `nodes[3]: duplicate id "7", renamed to "${fourth.id}"`,
      "nodes[4] (f): file node without a file path, dropped",
      "edges[0]: references a node that does not exist, dropped",
      'edges[1] (e): invalid fromSide "middle", removed',
      "edges[1] (e): invalid label, removed",
      "edges[2]: missing fromNode/toNode, dropped",
      `edges[3]: duplicate id "e", renamed to "${result.data.edges[1].id}"`,
    ]);
    expect(result.data.edges[0]).toEqual({ id: "e", fromNode: "7", toNode: "a", toEnd: "arrow" });
    expect(result.data.edges[1]).toMatchObject({ fromNode: "a", toNode: "a", color: "#ABC" });
  });

  it("warns about non-array node and edge lists", () => {
    expect(parseCanvas('{"nodes": 5, "edges": {}}').warnings).toEqual([
      '"nodes" is not an array, ignored',
      '"edges" is not an array, ignored',
    ]);
    expect(parseCanvas('{"nodes": null}').warnings).toEqual([]);
  });

  it("keeps unknown keys after the known ones and drops __proto__ everywhere", () => {
    const text = '{"z": 1, "10": [1, {"k": "é"}], "__proto__": {"polluted": true}, "constructor": "c", "edges": [], "nodes": ['
      + '{"extra": {"deep": [1]}, "10": 2, "__proto__": {"polluted": true}, "constructor": 1,'
      + ' "height": 20, "width": 30, "y": 2, "x": 1, "text": "hi", "type": "text", "id": "a"}]}';
    const result = parseCanvas(text);
    expect(result.warnings).toEqual([]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(result.data.nodes[0])).toBe(Object.prototype);
    expect(Object.hasOwn(result.data, "__proto__")).toBe(false);
    expect(Object.hasOwn(result.data.nodes[0], "__proto__")).toBe(false);
    expect(result.data.constructor).toBe("c");
    expect(serializeCanvas(result.data)).toBe([
      "{",
      '\t"nodes": [',
      "\t\t{",
      '\t\t\t"id": "a",',
      '\t\t\t"type": "text",',
      '\t\t\t"x": 1,',
      '\t\t\t"y": 2,',
      '\t\t\t"width": 30,',
      '\t\t\t"height": 20,',
      '\t\t\t"text": "hi",',
      '\t\t\t"10": 2,',
      '\t\t\t"extra": {',
      '\t\t\t\t"deep": [',
      "\t\t\t\t\t1",
      "\t\t\t\t]",
      "\t\t\t},",
      '\t\t\t"constructor": 1',
      "\t\t}",
      "\t],",
      '\t"edges": [],',
      '\t"10": [',
      "\t\t1,",
      "\t\t{",
      '\t\t\t"k": "é"',
      "\t\t}",
      "\t],",
      '\t"z": 1,',
      '\t"constructor": "c"',
      "}",
    ].join("\n"));
    // Reading the written text again changes nothing.
    expect(parseCanvas(serializeCanvas(result.data))).toEqual({ data: result.data, warnings: [] });
  });

  it("writes the known keys in their fixed order whatever the model's order", () => {
    const text = serializeCanvas({
      nodes: [{ file: "Photos/Café & 'Bar'.png", height: 4, width: 3, y: 2, x: 1, type: "file", id: "f", subpath: "#h", color: "1" }],
      edges: [{ label: "l", toNode: "f", fromNode: "f", id: "e", toSide: "top", fromEnd: "none" }],
    });
    expect(text).toContain('"id": "f",\n\t\t\t"type": "file",\n\t\t\t"x": 1,\n\t\t\t"y": 2,\n\t\t\t"width": 3,\n\t\t\t"height": 4,'
      + '\n\t\t\t"color": "1",\n\t\t\t"file": "Photos/Café & \'Bar\'.png",\n\t\t\t"subpath": "#h"');
    // The same records with their keys already in order give the same text.
    expect(serializeCanvas(parseCanvas(text).data)).toBe(text);
    expect(text).toContain('"id": "e",\n\t\t\t"fromNode": "f",\n\t\t\t"fromEnd": "none",\n\t\t\t"toNode": "f",\n\t\t\t"toSide": "top",\n\t\t\t"label": "l"');
  });

  it.each([
    ["edges with their sides after the target", [{ id: "a", type: "text", text: "t", x: 0, y: 0, width: 1, height: 1 }], [{ id: "e", fromNode: "a", toNode: "a", toSide: "top", fromSide: "left", label: "l", color: "2" }], {}],
    ["unknown keys in one order", [{ zeta: 1, id: "a", alpha: "x", type: "text", text: "t", x: 0, y: 0, width: 1, height: 1 }, { id: "b", type: "link", url: "u", x: 0, y: 0, width: 1, height: 1, zeta: 2 }], [], {}],
    ["unknown keys in two orders", [{ zeta: 1, alpha: 2, id: "a", type: "text", text: "t", x: 0, y: 0, width: 1, height: 1 }, { alpha: 3, zeta: 4, id: "b", type: "text", text: "u", x: 0, y: 0, width: 1, height: 1 }], [], {}],
    ["a key known to another kind", [{ id: "a", type: "text", url: "u", text: "t", label: "l", x: 0, y: 0, width: 1, height: 1 }], [], {}],
    ["a top-level key used in a record", [{ id: "a", type: "text", text: "t", x: 0, y: 0, width: 1, height: 1, version: 2 }], [], { version: "1" }],
  ])("writes %s with each record's known keys first, then its own", (_name, nodes, edges, extra) => {
    const data = { nodes, edges, ...extra } as Parameters<typeof serializeCanvas>[0];
    const text = serializeCanvas(data);
    const known: Record<string, string[]> = {
      text: ["id", "type", "x", "y", "width", "height", "color", "text"],
      link: ["id", "type", "x", "y", "width", "height", "color", "url"],
      edge: ["id", "fromNode", "fromSide", "fromEnd", "toNode", "toSide", "toEnd", "color", "label"],
    };
    const order = (record: Record<string, unknown>, keys: string[]) =>
      [...keys.filter((key) => key in record), ...Object.keys(record).filter((key) => !keys.includes(key))];
    const written = JSON.parse(text) as { nodes: Record<string, unknown>[]; edges: Record<string, unknown>[] };
    written.nodes.forEach((node, i) => expect(Object.keys(node)).toEqual(order(nodes[i] as Record<string, unknown>, known[String(node.type)]!)));
    written.edges.forEach((edge, i) => expect(Object.keys(edge)).toEqual(order(edges[i] as Record<string, unknown>, known.edge!)));
    expect(Object.keys(written)).toEqual(["nodes", "edges", ...Object.keys(extra)]);
    expect(text.split("\n")[1]).toBe('\t"nodes": [');
  });

  it("reads a value nested too deep to write, and the writer throws instead of writing garbage", () => {
    const depth = 100_000;
    const text = `{"nodes": [], "deep": ${"[".repeat(depth)}${"]".repeat(depth)}}`;
    const result = parseCanvas(text);
    expect(result.fatal).toBeUndefined();
    expect(() => serializeCanvas(result.data)).toThrow();
  });

  it("reads 100,000 nodes", () => {
    const nodes = Array.from({ length: 100_000 }, (_, i) => ({ id: `n${i}`, type: "text", text: "x", x: i, y: 0, width: 10, height: 10 }));
    const result = parseCanvas(JSON.stringify({ nodes, edges: [] }));
    expect(result.data.nodes).toHaveLength(100_000);
    expect(result.warnings).toEqual([]);
  });
});

describe("canvas clipboard", () => {
  const nodes = [
    { id: "a", type: "text" as const, x: 0, y: 0, width: 10, height: 10, text: "A" },
    { id: "b", type: "text" as const, x: 20, y: 0, width: 10, height: 10, text: "B" },
  ];
  const edges = [{ id: "e1", fromNode: "a", toNode: "b" }, { id: "e2", fromNode: "a", toNode: "zz" }];

  it("encodes compactly with only the edges between copied nodes, and decodes it back", () => {
    const text = encodeCanvasClipboard(nodes, edges);
    expect(text.startsWith('{"corvane-canvas-clipboard":1,"nodes":[')).toBe(true);
    expect(decodeCanvasClipboard(text)).toEqual({ nodes, edges: [edges[0]] });
  });

  it("accepts a whole canvas file", () => {
    expect(decodeCanvasClipboard(`  ${serializeCanvas({ nodes, edges: [edges[0]] })}\n`)).toEqual({ nodes, edges: [edges[0]] });
  });

  it.each([
    { text: "{}", why: "empty object" },
    { text: '{"nodes": []}', why: "no nodes" },
    { text: '{"nodes": 5}', why: "nodes not a list" },
    { text: "{", why: "broken JSON" },
    { text: `{"a": "${"x".repeat(5_000_000)}`, why: "5 MB of broken JSON" },
    { text: "[1]", why: "an array" },
    { text: "hello", why: "plain text" },
    { text: '{"nodes": [{"type": "file"}]}', why: "only dropped nodes" },
  ])("refuses $why", ({ text }) => {
    expect(decodeCanvasClipboard(text)).toBeNull();
  });

  it("drops edges to missing nodes and __proto__ keys", () => {
    const decoded = decodeCanvasClipboard('{"__proto__": {"x": 1}, "nodes": [{"id": "a", "type": "text", "text": "", "x": 0, "y": 0, '
      + '"width": 1, "height": 1, "__proto__": {"y": 1}}], "edges": [{"id": "e", "fromNode": "a", "toNode": "q"}]}');
    expect(decoded?.edges).toEqual([]);
    expect(Object.hasOwn(decoded?.nodes[0] ?? {}, "__proto__")).toBe(false);
  });

  it("normalizeCanvas refuses non-objects", () => {
    expect(normalizeCanvas([]).fatal).toBeDefined();
  });
});
