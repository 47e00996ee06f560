import { describe, expect, test } from "vitest";
import { FrontmatterError, inferPropertyType, parseFrontmatter, parseNote, splitFrontmatter, updateFrontmatter } from "@corvane/markdown";
import { parseDocument } from "yaml";

describe("parseFrontmatter", () => {
  test.each<[string, string, { exists: boolean; raw: string | null; bodyStart: number; error?: string | null }]>([
    ["blanks after the opener", "--- \t\na: 1\n---\nbody", { exists: true, raw: "a: 1", bodyStart: 15 }],
    ["text after the opener", "--- x\na: 1\n---\nbody", { exists: false, raw: null, bodyStart: 0 }],
    ["four dashes", "----\na: 1\n---\n", { exists: false, raw: null, bodyStart: 0 }],
    ["closed by dots", "---\na: 1\n...\nbody", { exists: true, raw: "a: 1", bodyStart: 13 }],
    ["closer with trailing blanks", "---\na: 1\n---  \nbody", { exists: true, raw: "a: 1", bodyStart: 15 }],
    ["no closer", "---\na: 1\nbody", { exists: false, raw: null, bodyStart: 0 }],
    ["opener alone", "---", { exists: false, raw: null, bodyStart: 0 }],
    ["nothing between", "---\n---\nbody", { exists: true, raw: "", bodyStart: 8 }],
    ["closer at the end", "---\na: 1\n---", { exists: true, raw: "a: 1", bodyStart: 12 }],
    ["byte-order mark", "\ufeff---\na: 1\n---\n", { exists: true, raw: "a: 1", bodyStart: 14 }],
    ["byte-order mark without frontmatter", "\ufeffbody", { exists: false, raw: null, bodyStart: 1 }],
    ["CRLF", "---\r\na: 1\r\n---\r\nbody", { exists: true, raw: "a: 1", bodyStart: 16 }],
    ["short dash line inside", "---\na: 1\n--\n---\n", { exists: true, raw: "a: 1\n--", bodyStart: 16, error: expect.any(String) }],
  ])("%s", (_name, text, expected) => {
    const info = parseFrontmatter(text);
    expect(info).toMatchObject({ error: null, ...expected });
    expect(text.slice(info.bodyStart)).toBe(splitFrontmatter(text).body);
  });

  test("ranges, line endings and line numbers", () => {
    const text = "---\r\na: 1\r\nb: 2\r\n---\r\nbody";
    const info = parseFrontmatter(text);
    expect(info).toMatchObject({ rawStart: 5, rawEnd: 15, closeStart: 17, bodyStart: 22, bodyStartLine: 4, eol: "\r\n", bom: false });
    expect(parseFrontmatter("x\r\ny")).toMatchObject({ eol: "\r\n", rawStart: -1, rawEnd: -1, closeStart: -1, bodyStartLine: 0 });
    expect(parseFrontmatter("x\ny\r\n").eol).toBe("\n");
  });

  test.each([
    ["a list", "---\n- a\n- b\n---\n", "Frontmatter must be a key/value mapping"],
    ["a scalar", "---\njust text\n---\n", "Frontmatter must be a key/value mapping"],
    ["bad YAML", "---\na: [1\n---\n", expect.any(String)],
  ])("%s gives an error and empty data", (_name, text, error) => {
    const info = parseFrontmatter(text);
    expect(info.error).toEqual(error);
    expect(info.error).not.toContain("\n");
    expect(Object.keys(info.data)).toEqual([]);
  });

  test("an empty or comment-only block is empty data without an error", () => {
    expect(parseFrontmatter("---\n# only a comment\n---\n")).toMatchObject({ exists: true, error: null, data: {} });
  });

  test("duplicate keys are allowed, the last value wins", () => {
    expect(parseFrontmatter("---\na: 1\na: 2\n---\n").data).toEqual({ a: 2 });
  });

  test("keys such as __proto__, constructor and toString are ordinary data", () => {
    const { data } = parseFrontmatter("---\n__proto__: {polluted: true}\nconstructor: c\ntoString: t\nnested:\n  __proto__: x\n---\n");
    expect(Object.keys(data)).toEqual(["__proto__", "constructor", "toString", "nested"]);
    expect(data.__proto__).toEqual({ polluted: true });
    expect(data.constructor).toBe("c");
    expect((data.nested as Record<string, unknown>).__proto__).toBe("x");
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(data)).toBeNull();
  });

  test("alias expansion is capped", () => {
    const lines = ["---", "a: &a [x, x, x, x, x, x, x, x, x, x]"];
    for (let level = 1; level <= 8; level++) {
      lines.push(`${String.fromCharCode(97 + level)}: &${String.fromCharCode(97 + level)} [${Array(10).fill(`*${String.fromCharCode(96 + level)}`).join(", ")}]`);
    }
    lines.push("---", "");
    const info = parseFrontmatter(lines.join("\n"));
    expect(info.error).toMatch(/alias/i);
    expect(Object.keys(info.data)).toEqual([]);
  });
});

describe("title, aliases and tags of a note", () => {
  test.each<[string, string, string]>([
    ["frontmatter title wins over the first heading", "---\ntitle: Plan\n---\n# Other", "Plan"],
    ["a numeric title is text", "---\ntitle: 2024\n---\n# Other", "2024"],
    ["the key is matched without case", "---\nTitle: '  Trimmed  '\n---\n", "Trimmed"],
    ["a blank title falls through", "---\ntitle: '  '\n---\n# Heading", "Heading"],
    ["a list title falls through", "---\ntitle: [a]\n---\n", "file"],
    ["the first level-1 heading with text", "## Two\n#\n# **One**\n# Later", "One"],
    ["the file stem", "text", "file"],
  ])("%s", (_name, text, title) => {
    expect(parseNote(text, { path: "folder/file.md" }).title).toBe(title);
  });

  test.each([
    ["notes/a.b.md", "a.b"],
    ["notes/.hidden", ".hidden"],
    ["noext", "noext"],
    ["", ""],
  ])("stem of %j", (path, title) => {
    expect(parseNote("", { path }).title).toBe(title);
  });

  test("aliases from every alias key, trimmed and without repeats", () => {
    const note = parseNote("---\naliases: [' One ', 2, true, One, '', {x: 1}]\nAlias: Three\nalias: 4\n---\n");
    expect(note.aliases).toEqual(["One", "2", "true", "Three", "4"]);
  });

  test.each<[string, string[]]>([
    ["tags: [a b, c]", ["a-b", "c"]],
    ["tags: a b", ["a", "b"]],
    ["tags: 'a, b c'", ["a", "b-c"]],
    ["tags: ['#One', 'x, y', 2024, 7a, true]", ["one", "x", "y", "7a", "true"]],
    ["tag: 42", []],
    ["Tags: Project/Sub\ntag: project/sub", ["project/sub"]],
  ])("frontmatter %j", (yaml, tags) => {
    expect(parseNote(`---\n${yaml}\n---\n`).tags).toEqual(tags);
  });

  test("frontmatter tags come first, then body tags, each once", () => {
    expect(parseNote("---\ntags: [b]\n---\n#a #b #a").tags).toEqual(["b", "a"]);
  });

  test("wikilinks in the frontmatter come first, numbered from the line after the fence", () => {
    const text = '---\nup: "[[Parent]]"\n# "[[Commented]]"\nrel: ["![[Pic.png|20]]", "[[A#h|x]]"]\n---\n[[Body]]';
    const note = parseNote(text);
    expect(note.links.map((link) => [link.target, link.embed, link.line, text.slice(link.start, link.end)])).toEqual([
      ["Parent", false, 1, "[[Parent]]"],
      ["Pic.png", true, 3, "![[Pic.png|20]]"],
      ["A", false, 3, "[[A#h|x]]"],
      ["Body", false, 5, "[[Body]]"],
    ]);
  });

  test("invalid frontmatter gives its error, an empty mapping, and no frontmatter links or tags", () => {
    const note = parseNote("---\ntags: [a\nup: '[[X]]'\n---\n# T #body", { path: "n.md" });
    expect(note.frontmatterError).toEqual(expect.any(String));
    expect(note.frontmatterRaw).toBeNull();
    expect(note.frontmatter).toEqual({});
    expect(note.tags).toEqual(["body"]);
    expect(note.links).toEqual([]);
    expect(note.bodyStart).toBe(29);
    expect(note.bodyStartLine).toBe(4);
  });
});

describe("inferPropertyType", () => {
  test.each<[string, unknown, string]>([
    [" Tags ", "x", "tags"],
    ["tag", 1, "tags"],
    ["ALIASES", [], "aliases"],
    ["alias", "x", "aliases"],
    ["k", true, "checkbox"],
    ["k", 1.5, "number"],
    ["k", Number.NaN, "text"],
    ["k", Number.POSITIVE_INFINITY, "text"],
    ["k", ["a"], "list"],
    ["k", null, "text"],
    ["k", undefined, "text"],
    ["k", "2024-02-29", "date"],
    ["k", " 2024-01-31 ", "date"],
    ["k", "2023-02-29", "text"],
    ["k", "2024-02-31", "text"],
    ["k", "2024-13-01", "text"],
    ["k", "2024-01-31T23:59", "datetime"],
    ["k", "2024-01-31 08:30:15.123Z", "datetime"],
    ["k", "2024-01-31T08:30:15+0530", "datetime"],
    ["k", "2024-01-31T08:30-05:00", "datetime"],
    ["k", "2024-01-31T24:00", "text"],
    ["k", "2024-02-30T10:00", "text"],
    ["k", "[[Note]]", "link"],
    ["k", "[[Note|Alias]]", "link"],
    ["k", "[[a]] and [[b]]", "text"],
    ["k", "[text](https://example.com)", "link"],
    ["k", "[text](a b)", "text"],
    ["k", "plain", "text"],
    ["k", new Date("2024-01-01T00:00:00Z"), "datetime"],
    ["k", new Date("nope"), "text"],
    ["k", { a: 1 }, "unknown"],
  ])("%j = %j", (key, value, kind) => {
    expect(inferPropertyType(key, value)).toBe(kind);
  });
});

describe("updateFrontmatter", () => {
  test.each<[string, string, Record<string, unknown>, string]>([
    ["changes one key", "---\na: 1\nb: 2\n---\nbody", { b: 3 }, "---\na: 1\nb: 3\n---\nbody"],
    ["appends a new key", "---\na: 1\n---\nbody", { c: "x" }, "---\na: 1\nc: x\n---\nbody"],
    ["removes a key", "---\na: 1\nb: 2\n---\nbody", { a: undefined }, "---\nb: 2\n---\nbody"],
    ["removing the last key removes the block", "---\na: 1\n---\nbody", { a: undefined }, "body"],
    ["keeps the byte-order mark when removing the block", "\ufeff---\na: 1\n---\nbody", { a: undefined }, "\ufeffbody"],
    ["keeps document comments when the mapping empties", "---\n# keep me\n\na: 1\n---\nbody", { a: undefined }, "---\n# keep me\n---\nbody"],
    ["creates a block", "body", { title: "T", tags: ["a", "b"] }, "---\ntitle: T\ntags:\n  - a\n  - b\n---\nbody"],
    ["creates a block after a byte-order mark with CRLF", "\ufeffx\r\ny", { a: 1 }, "\ufeff---\r\na: 1\r\n---\r\nx\r\ny"],
    ["fills an empty block", "---\n---\nbody", { a: 1 }, "---\na: 1\n---\nbody"],
    ["keeps quoting of a replaced string", "---\na: \"x\"\nb: 'y'\n---\n", { a: "new", b: "other" }, "---\na: \"new\"\nb: 'other'\n---\n"],
    ["keeps a comment after the old value", "---\na: 1 # note\n---\n", { a: 2 }, "---\na: 2 # note\n---\n"],
    ["keeps flow style of a list", "---\ntags: [a, b]\n---\n", { tags: ["a", "b", "c"] }, "---\ntags: [a, b, c]\n---\n"],
    ["keeps 4-space indentation", "---\nobj:\n    x: 1\nlist:\n    - a\n---\n", { list: ["a", "b"] }, "---\nobj:\n    x: 1\nlist:\n    - a\n    - b\n---\n"],
    ["keeps sequences at column 0", "---\nlist:\n- a\n---\n", { list: ["a", "b"] }, "---\nlist:\n- a\n- b\n---\n"],
    ["does not wrap long lines", "---\na: 1\n---\n", { b: "word ".repeat(40).trim() }, `---\na: 1\nb: ${"word ".repeat(40).trim()}\n---\n`],
    ["stores dates as text", "---\n---\n", { d: new Date("2024-03-05T00:00:00Z"), t: new Date("2024-03-05T10:20:30.000Z") }, "---\nd: 2024-03-05\nt: 2024-03-05T10:20:30.000Z\n---\n"],
    ["normalises undefined inside values", "---\n---\n", { l: [1, undefined], o: { a: 1, b: undefined } }, "---\nl:\n  - 1\n  - null\no:\n  a: 1\n---\n"],
    ["matches keys with case", "---\nTitle: a\n---\n", { title: "b" }, "---\nTitle: a\ntitle: b\n---\n"],
    ["closing dots and body untouched", "---\na: 1\n...\n  body ---\n", { a: 2 }, "---\na: 2\n...\n  body ---\n"],
    ["keys such as __proto__ are ordinary", "---\n__proto__: 1\n---\n", { __proto__: 2, constructor: 3 } as Record<string, unknown>, "---\n__proto__: 1\nconstructor: 3\n---\n"],
  ])("%s", (_name, text, patch, expected) => {
    expect(updateFrontmatter(text, patch)).toBe(expected);
  });

  test("a repeated key is edited at its first place, then at the next once removed", () => {
    const text = "---\na: 1\nb: 2\na: 3\n---\n";
    expect(updateFrontmatter(text, { a: 9 })).toBe("---\na: 9\nb: 2\na: 3\n---\n");
    expect(updateFrontmatter(text, { a: undefined })).toBe("---\nb: 2\na: 3\n---\n");
    const twice = new Map<unknown, unknown>([
      [1, undefined],
      ["1", 5],
    ]);
    expect(updateFrontmatter("---\n1: x\nc: y\n1: z\n---\n", twice as unknown as Record<string, unknown>)).toBe("---\nc: y\n1: 5\n---\n");
  });

  test("a patch of every key of a large mapping sets and removes each in place", () => {
    const count = 20_000;
    const text = `---\n${Array.from({ length: count }, (_, index) => `k${index}: v`).join("\n")}\n---\nbody`;
    const patch = Object.fromEntries(Array.from({ length: count }, (_, index) => [`k${index}`, index % 2 === 0 ? "w" : undefined]));
    const kept = Array.from({ length: count / 2 }, (_, index) => `k${2 * index}: w`).join("\n");
    expect(updateFrontmatter(text, patch)).toBe(`---\n${kept}\n---\nbody`);
  });

  test("a __proto__ key in a patch from JSON is stored like any other key", () => {
    const patch = JSON.parse('{"__proto__": "two", "nested": {"__proto__": 1}}');
    expect(updateFrontmatter("---\n__proto__: one\n---\n", patch)).toBe("---\n__proto__: two\nnested:\n  __proto__: 1\n---\n");
  });

  test("CRLF notes keep CRLF everywhere", () => {
    const text = "---\r\na: 1 # c\r\nlist:\r\n  - x\r\n---\r\nbody\r\nmore";
    const result = updateFrontmatter(text, { a: 2, list: ["x", "y"] });
    expect(result).toBe("---\r\na: 2 # c\r\nlist:\r\n  - x\r\n  - y\r\n---\r\nbody\r\nmore");
  });

  test.each<[string, string, Record<string, unknown>]>([
    ["empty patch", "---\na: 1\n---\n", {}],
    ["same scalar", "---\na:   1   # odd spacing\n---\n", { a: 1 }],
    ["same list", "---\nl: [ 'a' ,  b ]\n---\n", { l: ["a", "b"] }],
    ["same mapping", "---\no: {x: 1, y: [2]}\n---\n", { o: { y: [2], x: 1 } }],
    ["same date", "---\nd: 2024-01-02\n---\n", { d: new Date("2024-01-02T00:00:00Z") }],
    ["removing a missing key", "---\na: 1\n---\n", { b: undefined }],
    ["removing from a note without frontmatter", "body", { a: undefined }],
  ])("%s returns the identical text", (_name, text, patch) => {
    expect(updateFrontmatter(text, patch)).toBe(text);
  });

  test("invalid YAML and non-mappings refuse the edit", () => {
    expect(() => updateFrontmatter("---\na: [1\n---\n", { a: 1 })).toThrow(FrontmatterError);
    expect(() => updateFrontmatter("---\na: [1\n---\n", { a: 1 })).toThrow(/^Cannot edit properties: the frontmatter is not valid YAML \(.+\)$/);
    expect(() => updateFrontmatter("---\n- a\n---\n", { a: 1 })).toThrow("Cannot edit properties: the frontmatter is not a key/value mapping");
    try {
      updateFrontmatter("---\n- a\n---\n", { a: 1 });
    } catch (error) {
      expect((error as Error).name).toBe("FrontmatterError");
    }
  });

  test("values YAML cannot hold are a type error", () => {
    expect(() => updateFrontmatter("", { f: () => 1 })).toThrow(new TypeError('Property "f" has a value that cannot be stored in YAML'));
    expect(() => updateFrontmatter("", { s: Symbol("x") })).toThrow(TypeError);
    expect(() => updateFrontmatter("", { d: new Date("nope") })).toThrow(TypeError);
  });

  test("round trip: what is written parses back to the values", () => {
    const patch = { title: "A: tricky # value", n: 0, b: false, list: ["x, y", "#z"], nested: { "key with space": "v" } };
    const info = parseFrontmatter(updateFrontmatter("# Body\n", patch));
    expect(info.error).toBeNull();
    expect(info.data).toEqual(patch);
  });
});

describe("hostile frontmatter", () => {
  // The first error is the one reported; it must read as the library's own.
  test.each([
    ["links: " + "[[a]] ".repeat(2000)],
    ["tags: [a\nup: x"],
    ["a: [1, 2\nb: {c"],
    ["key: 'open\nnext: 1"],
    ["- a\nb: c"],
    ['key: "unterminated\nnext: 1'],
    ["x: @y"],
  ])("reports the library's first error for %j", (raw) => {
    const expected = parseDocument(raw, { uniqueKeys: false, prettyErrors: false, logLevel: "error" }).errors[0].message.split("\n")[0];
    expect(parseFrontmatter(`---\n${raw}\n---\nbody`).error).toBe(expected);
  });

  test("frontmatter over 1 MiB is an error and the note is indexed by its body", () => {
    const raw = "list:\n" + "  - item [[x]]\n".repeat(80_000);
    expect(raw.length).toBeGreaterThan(1024 * 1024);
    const note = parseNote(`---\n${raw}---\n# Title\n[[Body]] #tag`, { path: "big.md" });
    expect(note.frontmatterError).toBe("Frontmatter is larger than 1 MiB and is not read");
    expect(note.frontmatter).toEqual({});
    expect(note.title).toBe("Title");
    expect(note.links.map((link) => link.target)).toEqual(["Body"]);
    expect(note.tags).toEqual(["tag"]);
  });

  test("frontmatter wikilinks keep their lines among many keys and a long body", () => {
    const keys = Array.from({ length: 3000 }, (_, n) => `k${n}: v`).join("\n");
    const text = `---\n${keys}\n# c: "[[Hidden]]"\nup: ["[[Up]]", "![[Pic.png]]"]\n${keys}\nend: "[[End]]"\n---\n${"[[Body]] ".repeat(2000)}`;
    const links = parseNote(text).links.slice(0, 3).map((link) => [link.target, link.embed, link.line]);
    expect(links).toEqual([
      ["Up", false, 3002],
      ["Pic.png", true, 3002],
      ["End", false, 6003],
    ]);
  });
});
