import { describe, expect, test } from "vitest";
import { findMentions, parseNote, plainTextForSearch, scanMarkdown } from "@corvane/markdown";

const MEGABYTE = 1 << 20;

function fill(unit: string, size = MEGABYTE): string {
  return unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
}

// Inputs built to defeat naive closer searches. Each must finish (the test time-out
// catches a quadratic scan) and still give the right record.
const ADVERSARIAL: Array<[string, string]> = [
  ["one run of backticks", fill("`")],
  ["backticks and letters", fill("`a")],
  ["backtick runs of growing length", Array.from({ length: 1400 }, (_, index) => "`".repeat(index + 1)).join(" ")],
  ["backtick lines", fill("``` x\n`` y\n")],
  ["dollar signs", fill("$")],
  ["dollars and letters", fill("$a ")],
  ["open brackets", fill("[")],
  ["wikilink openers", fill("[[a")],
  ["link openers", fill("[a](")],
  ["nested link destinations", fill("[a]((")],
  ["unclosed titles", fill('[a](b "')],
  ["unclosed angle destinations", fill("[a](<")],
  ["percent pairs", fill("%%")],
  ["percent pairs on lines", fill("%% x\n")],
  ["hashes", fill("#")],
  ["tags", fill(" #a")],
  ["carets", fill(" ^a")],
  ["colons", fill("a://")],
  ["quote markers", fill(">")],
  ["list markers", fill("- ")],
  ["setext lines", fill("a\n=\n")],
  ["block ids in one paragraph", Array.from({ length: 60_000 }, (_, index) => `line ^id${index}`).join("\n")],
  ["block ids naming one big run", `${fill("word ", 200_000)}\n\n${Array.from({ length: 20_000 }, (_, index) => `# h\n^id${index}`).join("\n")}`],
  ["a heading of backtick runs", `# ${Array.from({ length: 1400 }, (_, index) => "`".repeat(index + 1)).join(" ")}`],
  ["a heading of emphasis openers", `# ${fill("*a **b ==c ~~d _e ")}`],
  ["a heading of link openers", `# ${fill("[a](![[b <c ")}`],
  ["a setext heading of many lines", `${fill("text [x](y) **z**\n")}\n===`],
];

describe("adversarial notes", () => {
  test.each(ADVERSARIAL)("%s", (_name, text) => {
    const note = parseNote(text, { path: "big.md" });
    expect(note.charCount).toBeGreaterThan(0);
    expect(note.title).not.toBeUndefined();
  });

  test("skips and mentions stay fast on the same inputs", () => {
    for (const [, text] of ADVERSARIAL.slice(0, 8)) {
      expect(Array.isArray(scanMarkdown(text, 0, 0, { collectSkips: true }).skips)).toBe(true);
      expect(Array.isArray(findMentions(text.slice(0, 100_000), ["a", "(a+)+$"]))).toBe(true);
    }
  });

  test.each<[string, string]>([
    ["emphasis openers", fill("*a **b ==c ~~d _e ")],
    ["link text and spaces", `[a](b${" ".repeat(MEGABYTE)}`],
    ["brackets", fill("[")],
    ["footnote openers", fill("[^a")],
    ["tag openers", fill("<a x")],
    ["trailing blanks", `# x${" ".repeat(MEGABYTE)}y`],
    ["wikilink openers", fill("[[a|")],
  ])("plain text and mentions of %s", (_name, text) => {
    expect(typeof plainTextForSearch(text)).toBe("string");
    expect(Array.isArray(findMentions(text, ["a", "b c"]))).toBe(true);
  });

  test("each block id of a paragraph names its own lines", () => {
    expect(parseNote("one ^a\ntwo\nthree ^b\nfour").blocks).toEqual([
      { id: "a", line: 0, text: "one" },
      { id: "b", line: 2, text: "two\nthree" },
    ]);
  });

  test("results on big inputs are still exact", () => {
    expect(parseNote(fill("#a ", 300_000)).tags).toEqual(["a"]);
    expect(parseNote(fill("[[a]]", 100_000)).links).toHaveLength(20_000);
    expect(parseNote(fill("[a](b)", 120_000)).links).toHaveLength(20_000);
    expect(parseNote(fill("`x`", 30_000) + " #tag").tags).toEqual(["tag"]);
  });
});

describe("never throws", () => {
  test.each<[string, unknown]>([
    ["undefined", undefined],
    ["null", null],
    ["a number", 42],
    ["an object", { text: "# x" }],
    ["lone surrogates", "\ud800#a\udc00 [[\ud800]] - [\ud800] x"],
    ["control characters", "\u0000\u0001#a\u0000\r\r\n\t"],
    ["only a byte-order mark", "\ufeff"],
  ])("%s", (_name, text) => {
    const note = parseNote(text as string, { path: "x/y.md" });
    expect(note.title).toEqual(expect.any(String));
    expect(Array.isArray(note.links)).toBe(true);
  });

  test("a path that is not text gives an empty stem", () => {
    expect(parseNote("x", { path: 7 as unknown as string }).title).toBe("");
    expect(parseNote("x", null as unknown as { path: string }).title).toBe("");
  });

  test("an internal failure gives the empty record", () => {
    const options = {
      get path(): string {
        throw new Error("boom");
      },
    };
    expect(parseNote("\ufeff# Title\n#tag", options)).toEqual({
      frontmatter: {},
      frontmatterRaw: null,
      frontmatterError: null,
      bodyStart: 1,
      bodyStartLine: 0,
      title: "",
      aliases: [],
      tags: [],
      inlineTags: [],
      links: [],
      headings: [],
      blocks: [],
      tasks: [],
      wordCount: 0,
      charCount: 0,
    });
  });

  test("counts cover the body only", () => {
    const note = parseNote("---\ntitle: x y z\n---\none two\r\n");
    expect([note.wordCount, note.charCount]).toEqual([2, 8]);
  });
});
