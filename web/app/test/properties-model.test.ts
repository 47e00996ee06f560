import { describe, expect, it } from "vitest";
import { addProperty, convertPropertyValue, readProperties, renameProperty, setProperty } from "../src/properties";

describe("reading properties", () => {
  it("reads rows in order with their types, and odd keys as ordinary names", () => {
    const note = "---\ntitle: Trip\ntags: solo\ndue: 2024-05-01\n__proto__: a\nconstructor: b\ntoString: 1\nempty:\n---\nBody";
    const reading = readProperties(note, new Map([["empty", "date"]]));
    expect(reading.error).toBeNull();
    expect(reading.rows.map((row) => [row.key, row.value, row.type])).toEqual([
      ["title", "Trip", "text"],
      ["tags", "solo", "tags"],
      ["due", "2024-05-01", "date"],
      ["__proto__", "a", "text"],
      ["constructor", "b", "text"],
      ["toString", 1, "number"],
      ["empty", null, "date"],
    ]);
  });

  it.each([
    ["no frontmatter", "Just text", null],
    ["invalid YAML", "---\na: [b\n---\n", "error"],
    ["a frontmatter closing past the scanned start", "---\na: " + "x".repeat(60_000) + "\n---\n", null],
  ])("%s gives no rows", (_name, note, error) => {
    const reading = readProperties(note);
    expect(reading.rows).toEqual([]);
    expect(reading.error === null ? null : "error").toBe(error);
  });

  it("caps alias expansion and shows the error instead of rows", () => {
    const bomb = ["a: &a [x, x, x, x, x, x, x, x, x, x]", ..."bcdefgh".split("").map((name, i) => `${name}: &${name} [${Array(10).fill("*" + "abcdefgh"[i]).join(", ")}]`)].join("\n");
    const reading = readProperties("---\n" + bomb + "\n---\n");
    expect(reading.rows).toEqual([]);
    expect(reading.error).not.toBeNull();
  });
});

describe("type conversions", () => {
  it.each([
    ["a, b", "list", ["a", "b"]],
    [["a", "", 3], "list", ["a", "3"]],
    [null, "aliases", []],
    ["#x, y", "tags", ["x", "y"]],
    [["a", "b"], "text", "a, b"],
    [null, "text", ""],
    ["12.5kg", "number", 12.5],
    ["abc", "number", ""],
    [" Yes ", "checkbox", true],
    ["nope", "checkbox", false],
    ["2024-01-02T03:04", "date", "2024-01-02"],
    ["soon", "date", ""],
    ["2024-01-02", "datetime", "2024-01-02T00:00"],
    [" Plan ", "link", "[[Plan]]"],
    ["[[Plan]]", "link", "[[Plan]]"],
  ] as const)("%j to %s gives %j", (value, type, converted) => {
    expect(convertPropertyValue(value, type)).toEqual(converted);
  });

  it("writes a converted list as items", () => {
    const note = "---\nx: a, b\n---\n";
    expect(setProperty(note, "x", convertPropertyValue("a, b", "list"))).toBe("---\nx:\n  - a\n  - b\n---\n");
  });
});

describe("renaming and adding", () => {
  const note = "---\ntitle: Trip # the name\n'old': 1\n---\nBody";

  it.each([
    ["title", "my title", "---\nmy title: Trip # the name\n'old': 1\n---\nBody"],
    ["title", "yes", '---\n"yes": Trip # the name\n\'old\': 1\n---\nBody'],
    ["old", "new", "---\ntitle: Trip # the name\nnew: 1\n---\nBody"],
    ["title", "  title ", note],
  ])("renames %s to %j", (from, to, expected) => {
    expect(renameProperty(note, from, to)).toBe(expected);
  });

  it.each([
    ["Body", "title", "x", "This note has no properties."],
    ["---\na: [\n---\n", "a", "b", "The frontmatter is not valid YAML ("],
    [note, "title", "old", 'A property named "old" already exists.'],
  ])("refuses a rename in %j", (text, from, to, message) => {
    expect(() => renameProperty(text, from, to)).toThrow(message);
  });

  it("adds a typed property, creating the frontmatter when there is none", () => {
    expect(addProperty("Body", "due", new Map())).toEqual({ text: "---\ndue: \"\"\n---\nBody", type: "date" });
    expect(addProperty("Body", "rating", new Map([["rating", "number"]]))?.type).toBe("number");
    expect(addProperty("Body", "Tags", new Map())?.type).toBe("tags");
    expect(addProperty("Body", "start_date", new Map())?.type).toBe("date");
    expect(addProperty("Body", "update", new Map())?.type).toBe("text");
    expect(addProperty("Body", "  ", new Map())).toBeNull();
    expect(() => addProperty(note, "title", new Map())).toThrow('A property named "title" already exists.');
  });

  it("edits a key named __proto__ as an ordinary property", () => {
    const text = setProperty("---\na: 1\n---\n", "__proto__", "x");
    expect(readProperties(text).rows.map((row) => [row.key, row.value])).toEqual([["a", 1], ["__proto__", "x"]]);
  });
});
