import { describe, expect, it } from "vitest";
import { countLabel, formatByteSize, formatDateTime } from "../src/panels/fileProperties/formats";
import { listedPropertyKeys, propertyDisplay } from "../src/panels/fileProperties/propertyDisplay";

describe("panel formats", () => {
  it.each([
    [1536, "1.5 KB"],
    [1048576, "1 MB"],
    [153600, "150 KB"],
    [1023, "1023 B"],
    [0, "0 B"],
    [-1, "—"],
    [Number.NaN, "—"],
    [1024 ** 5 * 3, "3072 TB"],
    [1024 * 99.96, "100 KB"],
  ])("formatByteSize(%d) is %j", (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });

  it("counts with singular and plural words and formats time stamps in the locale", () => {
    expect([countLabel(1, "character"), countLabel(2, "character"), countLabel(0, "match", "matches")]).toEqual(["1 character", "2 characters", "0 matches"]);
    const stamp = formatDateTime(Date.UTC(2026, 0, 5, 8, 7));
    expect(stamp).toMatch(/^Jan 5, 2026, 09:07/);
    expect(formatDateTime(Number.NaN)).toBe("—");
  });

  it.each([
    [[], { kind: "text", text: "Empty" }],
    [null, { kind: "text", text: "Empty" }],
    ["", { kind: "text", text: "Empty" }],
    [true, { kind: "text", text: "Yes" }],
    [false, { kind: "text", text: "No" }],
    [3.5, { kind: "text", text: "3.5" }],
    [["a", 1, { b: 2 }], { kind: "pills", items: ["a", "1", '{"b":2}'] }],
    [new Date(Date.UTC(2024, 1, 29)), { kind: "text", text: "2024-02-29" }],
    [{ nested: ["x"] }, { kind: "text", text: '{"nested":["x"]}' }],
    ["<img onerror=alert(1)>", { kind: "text", text: "<img onerror=alert(1)>" }],
  ])("propertyDisplay(%j)", (value, display) => {
    expect(propertyDisplay(value)).toEqual(display);
  });

  it("lists property keys by count (ties in natural order) or by name, filtered without case", () => {
    const keys = [
      { key: "item10", type: "text", count: 2 },
      { key: "item2", type: "text", count: 2 },
      { key: "Status", type: "text", count: 5 },
    ];
    expect(listedPropertyKeys(keys, "", "count").map((k) => k.key)).toEqual(["Status", "item2", "item10"]);
    expect(listedPropertyKeys(keys, "", "name").map((k) => k.key)).toEqual(["item2", "item10", "Status"]);
    expect(listedPropertyKeys(keys, " STAT ", "name").map((k) => k.key)).toEqual(["Status"]);
  });
});
