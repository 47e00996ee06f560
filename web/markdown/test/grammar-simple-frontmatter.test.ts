import { describe, expect, test } from "vitest";
import { parseFrontmatter, parseNote } from "@corvane/markdown";
import { readFrontmatterYaml } from "../src/grammar/frontmatter";
import { simpleFrontmatterData } from "../src/grammar/simpleFrontmatter";

/** What the YAML library makes of the text, the reading every shortcut must match. */
function libraryData(raw: string): { data: Record<string, unknown>; error: string | null } {
  const { data, error } = readFrontmatterYaml(raw);
  return { data, error };
}

function expectSameAsLibrary(raw: string, data: Record<string, unknown>): void {
  const library = libraryData(raw);
  expect(library.error, raw).toBeNull();
  expect(data, raw).toStrictEqual(library.data);
  expect(Object.keys(data), raw).toEqual(Object.keys(library.data));
  expect(Object.getPrototypeOf(data)).toBeNull();
}

describe("plain frontmatter read without the YAML library", () => {
  test.each([
    ["words, numbers and a date", "title: A plain title\npriority: 4\ncreated: 2023-06-28\nstatus: in progress"],
    ["bracketed lists", "tags: [health, research/dinmorkaqua]\nempty: []\nspaced: [ a ,b,  c d ]\nnumbers: [1, 20, 0]"],
    ["lists of dash lines", "aliases:\n  - First\n  - 'Second: quoted'\ntags:\n- one\n- two/three\nafter: x"],
    ["no value", "a:\nb:   \nc: 1"],
    ["null and booleans", "a: null\nb: Null\nc: NULL\nd: true\ne: True\nf: FALSE\ng: false\nitems: [true, null, x]"],
    ["quoted text", "a: \"x: y # not a comment\"\nb: 'single, with \"double\" inside'\nc: \"\"\nd: '123'"],
    ["marks inside plain text", "a: v1.2.3\nb: a - b, c\nc: path/to/file.md\nd: 2023-06-28 10.30\ne: 1_000\nf: 12abc"],
    ["trailing blanks", "a: x   \nb: [y]  \nc: 'z'  "],
    ["keys the object prototype has", "constructor: 1\ntoString: x\nhasOwnProperty: [a]"],
  ])("%s", (_name, raw) => {
    const data = simpleFrontmatterData(raw);
    expect(data, raw).not.toBeNull();
    expectSameAsLibrary(raw, data!);
  });

  test.each([
    ["a nested mapping", "a:\n  b: 1"],
    ["a comment", "# note\na: 1"],
    ["a comment after a value", "a: 1 # one"],
    ["a blank line", "a: 1\n\nb: 2"],
    ["a repeated key", "a: 1\na: 2"],
    ["a key the library reads as a value", "true: 1"],
    ["numbers it writes otherwise", "a: 007"],
    ["a fraction", "a: 1.5"],
    ["an exponent", "a: 1e3"],
    ["a hexadecimal number", "a: 0x1f"],
    ["a signed number", "a: -3"],
    ["a long number", "a: 1234567890123456789"],
    ["an escape", 'a: "x\\ty"'],
    ["a doubled quote", "a: 'it''s'"],
    ["text past a closing quote", "a: 'x' y"],
    ["a value without its blank", "a:b"],
    ["an anchor", "a: &x 1\nb: *x"],
    ["a tilde", "a: ~"],
    ["a line that continues a value", "a: one\n  two"],
    ["a tab", "a:\t1"],
    ["a carriage return", "a: 1\r\nb: 2"],
    ["letters beyond ASCII", "a: café"],
    ["a mapping in brackets", "a: {b: 1}"],
    ["a list in a list", "a: [b, [c]]"],
    ["a dash line without a key", "- a\n- b"],
    ["dash lines at two indents", "a:\n  - x\n - y"],
    ["nothing", ""],
  ])("%s goes to the library", (_name, raw) => {
    expect(simpleFrontmatterData(raw)).toBeNull();
    const note = `---\n${raw}\n---\nbody`;
    const library = libraryData(raw);
    expect(parseFrontmatter(note)).toMatchObject({ data: library.data, error: library.error });
  });

  test("generated frontmatter reads the same either way", () => {
    let seed = 7;
    const random = () => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return seed / 2 ** 32;
    };
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)]!;
    const keys = ["title", "tags", "aliases", "created", "status", "rating", "a", "b-c", "d_e", "True", "null", "x1"];
    const scalars = ["word", "two words", "2024-01-02", "4", "0", "07", "1.5", "1e3", "0x1A", "0o17", ".inf", "-1", "+2", "true", "False",
      "NULL", "null", "~", "yes", "on", "1_000", "a:b", "a: b", "a #b", "a#b", "'q'", "\"q\"", "'a''b'", "\"a\\\"b\"", "", "x,y", "a/b", "-", "- x",
      "[a]", "{a: 1}", "*x", "&x y", "!tag y", "|", ">", "%", "@x", "`x`", "café"];
    const lists = ["[a, b]", "[]", "[ a ]", "[a,,b]", "[a, b,]", "[1, 2.5]", "[true, null]", "['x', y]", "[a b, c/d]", "[a, [b]]"];
    const line = (): string => {
      const key = pick(keys);
      const form = random();
      if (form < 0.55) return `${key}: ${pick(scalars)}`;
      if (form < 0.75) return `${key}: ${pick(lists)}`;
      if (form < 0.85) return `${key}:`;
      const indent = pick(["", "  ", " "]);
      return [`${key}:`, ...Array.from({ length: 1 + Math.floor(random() * 3) }, () => `${indent}- ${pick(scalars)}`)].join("\n");
    };
    let taken = 0;
    for (let round = 0; round < 3000; round++) {
      const raw = Array.from({ length: 1 + Math.floor(random() * 4) }, line).join("\n");
      const data = simpleFrontmatterData(raw);
      if (data === null) continue;
      taken++;
      expectSameAsLibrary(raw, data);
    }
    // The shortcut must have been taken often enough for the comparison to mean something.
    expect(taken).toBeGreaterThan(300);
  });

  test("a note's parse is the same whichever way its frontmatter is read", () => {
    const note = "---\ntitle: Plans\naliases:\n  - Plan\ntags: [work, Work/Q1]\nrating: 3\n---\n# Heading\nBody #tag [[Link]]\n";
    const parsed = parseNote(note, { path: "plans.md" });
    expect(parsed).toMatchObject({ title: "Plans", aliases: ["Plan"], tags: ["work", "work/q1", "tag"], frontmatterError: null });
    expectSameAsLibrary(parsed.frontmatterRaw!, parsed.frontmatter);
  });
});
