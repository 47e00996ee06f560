import { describe, expect, it } from "vitest";
import {
  addDaysToDateString,
  colorForText,
  coverImagePath,
  defaultCondition,
  descriptionExcerpt,
  filterFromConditions,
  formatDateRange,
  formatDateValue,
  formatNumberValue,
  gridMove,
  initialsFor,
  newViewFor,
  nextOptionColor,
  normalizeUrl,
  orderedProperties,
  propertyKeyFromName,
  propertyFromName,
  propertyLabel,
  shiftDateKeepTime,
  shiftRange,
  simpleConditions,
  timeLabel,
  uniqueViewName,
  type DatabaseDefinition,
  type DatabaseProperty,
} from "../src/index";

const definition = (properties: DatabaseProperty[], viewNames: string[] = ["All"]): DatabaseDefinition => ({
  version: 1,
  path: "Db/Db.md",
  source: { folder: "Db", recursive: false },
  properties,
  views: viewNames.map((name) => ({ name, kind: "table" })),
  defaultView: viewNames[0],
});

describe("date display", () => {
  it.each([
    ["2024-05-03", "May 3, 2024"],
    ["2024-05-03T09:05", "May 3, 2024 09:05"],
    ["someday", "someday"],
  ])("formatDateValue(%s)", (text, shown) => expect(formatDateValue(text)).toBe(shown));

  it.each([
    [{ start: "2024-05-03" }, "May 3, 2024"],
    [{ start: "2024-05-03T09:00", end: "2024-05-03T10:30" }, "May 3, 2024 09:00–10:30"],
    [{ start: "2024-05-03", end: "2024-05-07" }, "May 3 – May 7, 2024"],
    [{ start: "2024-12-30", end: "2025-01-02" }, "Dec 30, 2024 – Jan 2, 2025"],
    [{ start: "2024-05-03T09:00", end: "2024-05-04T17:00" }, "May 3, 2024 09:00 – May 4, 2024 17:00"],
  ])("formatDateRange(%j)", (range, shown) => expect(formatDateRange(range)).toBe(shown));

  it("labels times of dates and same-day ranges only", () => {
    expect(timeLabel("2024-05-03T09:00")).toBe("09:00");
    expect(timeLabel("2024-05-03")).toBe("");
    expect(timeLabel({ start: "2024-05-03T09:00", end: "2024-05-03T10:00" })).toBe("09:00–10:00");
    expect(timeLabel({ start: "2024-05-03T09:00", end: "2024-05-04T10:00" })).toBe("09:00");
    expect(timeLabel(null)).toBe("");
  });

  it("moves days and ranges keeping their clock times", () => {
    expect(shiftRange({ start: "2024-05-03T09:00", end: "2024-05-04T17:00" }, "2024-05-10")).toEqual({ start: "2024-05-10T09:00", end: "2024-05-11T17:00" });
    // Across the change to summer time the length in days stays.
    expect(shiftRange({ start: "2024-03-29", end: "2024-04-02" }, "2024-03-31")).toEqual({ start: "2024-03-31", end: "2024-04-04" });
    expect(shiftDateKeepTime("2024-05-03T07:45", "2024-06-01")).toBe("2024-06-01T07:45");
    expect(shiftDateKeepTime("2024-05-03", "2024-06-01")).toBe("2024-06-01");
    expect(addDaysToDateString("2024-02-28", 2)).toBe("2024-03-01");
    expect(addDaysToDateString("2024-03-31", -31)).toBe("2024-02-29");
  });
});

describe("value display", () => {
  it("labels keys readably", () => {
    expect(propertyLabel({ key: "last_contact" })).toBe("Last contact");
    expect(propertyLabel({ key: "dueDate" })).toBe("Due date");
    expect(propertyLabel({ key: "--" })).toBe("--");
    expect(propertyLabel({ key: "x", label: "Main contact" })).toBe("Main contact");
  });

  it("formats numbers by format", () => {
    expect(formatNumberValue(1250.456)).toBe("1,250.46");
    expect(formatNumberValue(12, "percent")).toBe("12%");
    expect(formatNumberValue(3, "currency")).toBe("3.00");
  });

  it.each([
    ["https://example.org/a b", null],
    ["https://example.org/x", "https://example.org/x"],
    ["mailto:a@b.org", "mailto:a@b.org"],
    ["example.org/path", "https://example.org/path"],
    ["javascript:alert(1)", null],
    ["just words", null],
  ])("normalizeUrl(%s)", (text, url) => expect(normalizeUrl(text)).toBe(url));

  it.each([
    ["Covers/Book.svg", "Covers/Book.svg"],
    ["![[Covers/Book.PNG|200]]", "Covers/Book.PNG"],
    [["[[a.jpg]]", "b.png"], "a.jpg"],
    ["https://x/y.png", null],
    ["notes.md", null],
    [42, null],
  ])("coverImagePath(%j)", (value, path) => expect(coverImagePath(value)).toBe(path));

  it("makes initials and stable colours", () => {
    expect(initialsFor("the-quiet house")).toBe("TQ");
    expect(initialsFor("dune")).toBe("DU");
    expect(initialsFor("  -- ")).toBe("?");
    expect(colorForText("Dune")).toBe(colorForText("Dune"));
    expect(colorForText("")).toBe("gray");
  });

  it("orders properties by a view's columns, skipping unknown keys", () => {
    const properties: DatabaseProperty[] = [
      { key: "a", type: "text" },
      { key: "b", type: "text" },
    ];
    expect(orderedProperties(properties, {}).map((p) => p.key)).toEqual(["a", "b"]);
    expect(orderedProperties(properties, { columns: ["b", "gone", "a"] }).map((p) => p.key)).toEqual(["b", "a"]);
  });

  it("moves the current cell and clamps it to the grid", () => {
    expect(gridMove({ row: 0, col: 0 }, "ArrowUp", 5, 3)).toEqual({ row: 0, col: 0 });
    expect(gridMove({ row: 2, col: 1 }, "End", 5, 3, true)).toEqual({ row: 4, col: 2 });
    expect(gridMove({ row: 2, col: 1 }, "Home", 5, 3)).toEqual({ row: 2, col: 0 });
    expect(gridMove({ row: 2, col: 1 }, "PageDown", 25, 3)).toEqual({ row: 12, col: 1 });
    expect(gridMove({ row: 0, col: 0 }, "a", 5, 3)).toBeNull();
    expect(gridMove({ row: 0, col: 0 }, "ArrowDown", 0, 3)).toBeNull();
  });
});

describe("description excerpt", () => {
  it("skips a heading and a table and cuts a long paragraph", () => {
    const long = "word ".repeat(60).trim(); // 299 characters
    const text = `---\ndatabase: {}\n---\n# Heading\n\n| a | b |\n|---|---|\n\n${long}x\n`;
    const excerpt = descriptionExcerpt(text);
    expect(excerpt.endsWith("…")).toBe(true);
    expect(excerpt.length).toBe(220);
    expect(excerpt.slice(0, -1)).toBe(long.slice(0, 219).trimEnd());
  });

  it("reads links as their text and drops emphasis marks", () => {
    expect(descriptionExcerpt("See [[Alpha|the alpha]], ![[pic.png]] and [site](https://x) *now*.")).toBe("See the alpha, pic.png and site now.");
  });
});

describe("view settings", () => {
  it("names keys from typed names", () => {
    expect(propertyKeyFromName("Due date", [])).toBe("due-date");
    expect(propertyKeyFromName("Title", [])).toBe("title-2");
    expect(propertyKeyFromName(" !! ", [])).toBe("property");
    expect(propertyKeyFromName("Status", [{ key: "status" }, { key: "status-2" }])).toBe("status-3");
  });

  it("makes new properties from typed names", () => {
    const def = definition([]);
    expect(propertyFromName("Due date", "date", def, [])).toEqual({ key: "due-date", type: "date", label: "Due date" });
    expect(propertyFromName("Priority", "select", def, [])).toEqual({
      key: "priority",
      type: "select",
      label: "Priority",
      options: [
        { value: "Low", color: "gray" },
        { value: "Medium", color: "amber" },
        { value: "High", color: "orange" },
        { value: "Urgent", color: "red" },
      ],
    });
    expect(propertyFromName("Client", "relation", def, [{ path: "Clients/Clients.md" }]).target).toBe("Clients/Clients.md");
  });

  it("names a new view after its kind and picks its property", () => {
    const def = definition(
      [
        { key: "done", type: "checkbox" },
        { key: "when", type: "date-range" },
      ],
      ["Board", "Board 2"],
    );
    expect(newViewFor(def, "board")).toEqual({ name: "Board 3", kind: "board", groupBy: "done" });
    expect(newViewFor(def, "calendar")).toEqual({ name: "Calendar", kind: "calendar", date: "when" });
    expect(uniqueViewName(def.views, "board")).toBe("board 3");
  });

  it("gives new options the first unused colour", () => {
    expect(nextOptionColor([])).toBe("blue");
    expect(nextOptionColor([{ value: "a", color: "blue" }, { value: "b" }])).toBe("green");
  });

  it("starts conditions by type and writes simple filters back", () => {
    expect(defaultCondition({ key: "s", type: "select", options: [{ value: "Open" }] })).toEqual({ property: "s", op: "eq", value: "Open" });
    expect(defaultCondition({ key: "d", type: "checkbox" })).toEqual({ property: "d", op: "eq", value: true });
    expect(defaultCondition({ key: "n", type: "number" })).toEqual({ property: "n", op: "notEmpty" });
    const a = { property: "a", op: "eq", value: 1 };
    const b = { property: "b", op: "notEmpty" };
    expect(filterFromConditions([a, b])).toEqual({ and: [a, b] });
    expect(filterFromConditions([a])).toEqual(a);
    expect(filterFromConditions([])).toBeUndefined();
    expect(simpleConditions({ and: [a, b] })).toEqual([a, b]);
    expect(simpleConditions({ or: [a, b] })).toBeNull();
    expect(simpleConditions({ and: [a, { not: b }] })).toBeNull();
  });
});
