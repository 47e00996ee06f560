import { describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import {
  coercePropertyValue,
  normalizeDateValue,
  normalizeRelationTarget,
  parseDateRange,
  priorityColor,
  priorityLevelFor,
  toFrontmatterValue,
  type DatabaseProperty,
  type DatabasePropertyType,
} from "../src/index";

const property = (type: DatabasePropertyType, extra: Partial<DatabaseProperty> = {}): DatabaseProperty => ({ key: "v", type, ...extra });

describe("typed values", () => {
  it.each([
    ["number", "$ 1,250.50", 1250.5],
    ["number", "12%", 12],
    ["number", "€3", 3],
    ["number", "1,25", null],
    ["number", "1,250,000", 1250000],
    ["number", ".5e1", 5],
    ["number", [7], 7],
    ["number", [7, 8], null],
    ["number", true, null],
    ["number", "1e400", null],
    ["number", Infinity, null],
    ["checkbox", "Done", true],
    ["checkbox", " YES ", true],
    ["checkbox", "no", false],
    ["checkbox", 2, true],
    ["checkbox", undefined, false],
    ["checkbox", { done: true }, false],
    ["text", ["a", "", null, "b"], "a, b"],
    ["text", { a: 1 }, '{"a":1}'],
    ["text", "   ", null],
    ["url", " https://x.org ", "https://x.org"],
    ["date", "2024-02-30", null],
    ["date", "2024-03-05T24:00", null],
    ["date", "2024-03-05 09:30:15Z", "2024-03-05T09:30"],
    ["date", "2024-03-05T09:30:15.250+05:30", "2024-03-05T09:30"],
    ["date", ["2024-02-29"], "2024-02-29"],
    ["date", new Date(Date.UTC(2024, 2, 5)), "2024-03-05"],
    ["date", new Date(Date.UTC(2024, 2, 5, 8, 15)), "2024-03-05T09:15"],
    ["date", { start: "2024-03-05" }, null],
    ["date-range", "2024-03-05 / 2024-03-01", { start: "2024-03-01", end: "2024-03-05" }],
    ["date-range", "2024-03-05T10:00 - 09:00", { start: "2024-03-05T09:00", end: "2024-03-05T10:00" }],
    ["date-range", "2024-03-05 .. 2024-03-05", { start: "2024-03-05" }],
    ["date-range", "2024-03-05 to 2024-03-07", { start: "2024-03-05", end: "2024-03-07" }],
    ["date-range", "2024-03-05 / 2024-03-06 / 2024-03-07", null],
    ["date-range", { from: "2024-03-05", until: "2024-03-06T12:00" }, { start: "2024-03-05", end: "2024-03-06T12:00" }],
    ["date-range", ["2024-03-05T09:00", "25:00"], { start: "2024-03-05T09:00" }],
    ["date-range", [], null],
    ["select", ["", "in progress"], "In progress"],
    ["select", "Other", "Other"],
    ["multi-select", "a, B, b", ["a", "b"]],
    ["multi-select", ["x, y", null, "X, Y"], ["x, y"]],
    ["multi-select", null, []],
    ["relation", "[[Alpha|A]], [[Beta]]", ["Alpha"]],
    ["relation", ["![[Beta]]", "beta", " [[Gamma#h]] "], ["Beta", "Gamma#h"]],
  ])("a %s reads %j as %j", (type, raw, expected) => {
    const options = [{ value: "In progress" }, { value: "b" }];
    expect(coercePropertyValue(property(type as DatabasePropertyType, { options }), raw)).toEqual(expected);
  });

  it("reads any YAML shape without failing", () => {
    const deep = parseNote("---\nv: [[[[[1]]]]]\nw: {a: {b: [x, {c: 2}]}}\n---\n").frontmatter;
    const huge = "x".repeat(1 << 20);
    for (const type of ["text", "number", "select", "multi-select", "date", "date-range", "checkbox", "url", "relation"] as const) {
      for (const raw of [deep.v, deep.w, huge, "1e400", -0, null]) expect(() => coercePropertyValue(property(type), raw)).not.toThrow();
    }
    expect(coercePropertyValue(property("number"), deep.v)).toBe(1);
    expect(coercePropertyValue(property("text"), huge)).toHaveLength(1 << 20);
  });

  it("writes values back in the stored forms, or nothing to remove the key", () => {
    expect(toFrontmatterValue(property("checkbox"), false)).toBe(false);
    expect(toFrontmatterValue(property("checkbox"), null)).toBe(false);
    expect(toFrontmatterValue(property("multi-select"), [])).toBeUndefined();
    expect(toFrontmatterValue(property("relation"), ["[[A|x]]", "B"])).toEqual(["[[A]]", "[[B]]"]);
    expect(toFrontmatterValue(property("date-range"), "2024-03-05/2024-03-06")).toEqual({ start: "2024-03-05", end: "2024-03-06" });
    expect(toFrontmatterValue(property("number"), "abc")).toBeUndefined();
    expect(toFrontmatterValue(property("text"), "  hi ")).toBe("hi");
  });

  it("shares its date and link helpers", () => {
    expect([normalizeDateValue("0099-01-01"), normalizeDateValue(12), normalizeDateValue(new Date(NaN))]).toEqual(["0099-01-01", null, null]);
    expect(parseDateRange(new Date(Date.UTC(2024, 0, 1)))).toEqual({ start: "2024-01-01" });
    expect([normalizeRelationTarget(" ![[Note|Alias]] "), normalizeRelationTarget("[[a]] and [[b]]"), normalizeRelationTarget("Plain|x")]).toEqual(["Note", "a]] and [[b", "Plain"]);
  });

  it("maps priority words to levels and colours", () => {
    const priority = property("select", { key: "priority", options: [{ value: "Someday", color: "teal" }] });
    expect(["ASAP", " normal ", "major", "lowest", "soon"].map((word) => priorityLevelFor(word)?.value ?? null)).toEqual(["Urgent", "Medium", "High", "Low", null]);
    expect([priorityColor(priority, "critical"), priorityColor(priority, "someday"), priorityColor(priority, "later")]).toEqual(["red", "teal", "gray"]);
  });
});
