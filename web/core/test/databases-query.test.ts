import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { VaultEngine } from "@corvane/vault-engine";
import {
  buildMonthGrid,
  dateSpan,
  noteField,
  queryDatabase,
  readFilterNode,
  rowValues,
  runNoteQuery,
  type DatabaseDefinition,
  type FilterNode,
} from "../src/index";
import { NOW, closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

const DEFINITION = `database:
  properties:
    priority: {type: select, options: [Low, Medium, High, Urgent, Someday]}
    stage: {type: select, options: [Todo, In progress, Done]}
    tags2: multi-select
    when: date-range
    due: date
    done: checkbox
    n: number
    cafe: text
    owner: {type: relation, target: People.md}
    constructor: text
  views:
    - {name: All, kind: table}`;

/** Rows of the test database: file name → frontmatter YAML. */
const ROWS: Record<string, string> = {
  "Task 10": "priority: Urgent\nstage: In progress\nn: 5\ncafe: Café\ndone: true",
  "Task 2": "priority: Low\nstage: in progress\nn: '5'\ncafe: tea\ntags2: [Not urgent]",
  "Plan A": "priority: Someday\nstage: Blocked\ntags2: [Urgent, x]\nwhen: 2024-03-10 / 2024-03-12\nowner: '[[Alpha|the first]]'",
  "plan b": "priority: high\nstage: Todo\nwhen: 2024-03-01 / 2024-03-20\ndue: 2024-03-14",
  "Medium one": "priority: Medium\ndue: 2024-03-16",
  Empty: "other: 1",
};

let engine: VaultEngine;
let def: DatabaseDefinition;

beforeAll(async () => {
  const files: Record<string, string> = {
    "Tasks/Tasks.md": noteText(DEFINITION),
    "Tasks/Odd.MD": noteText("n: 1"),
    "Tasks/Long.markdown": noteText("n: 1"),
    "Tasks/sub/Deep.md": noteText("n: 1"),
    "Elsewhere.md": noteText("n: 1"),
  };
  for (const [name, yaml] of Object.entries(ROWS)) files[`Tasks/${name}.md`] = noteText(yaml);
  ({ engine } = await openVault(files));
  def = definitionOf(engine, "Tasks/Tasks.md").def;
});
afterAll(closeVaults);

/** Runs a one-off table view over the test database; answers titles and warnings. */
function titles(view: Record<string, unknown>, extra: Partial<DatabaseDefinition> = {}) {
  const warnings: string[] = [];
  const filter = view.filter === undefined ? undefined : (readFilterNode(view.filter, warnings) ?? undefined);
  const withView: DatabaseDefinition = { ...def, ...extra, views: [{ name: "T", kind: "table", ...view, filter } as never] };
  const result = queryDatabase(withView, "T", engine.allNotes(), { now: NOW });
  return { titles: result.rows.map((row) => row.title), warnings: [...warnings, ...result.warnings], total: result.total, result };
}

describe("rows and order", () => {
  it("takes the notes of the source folder, not the definition, .MD but not .markdown, in natural order", () => {
    expect(titles({}).titles).toEqual(["Empty", "Medium one", "Odd", "Plan A", "plan b", "Task 2", "Task 10"]);
    const recursive = titles({}, { source: { folder: "Tasks", recursive: true } }).titles;
    expect(recursive).toContain("Deep");
    expect(recursive).not.toContain("Tasks");
    expect(titles({}, { source: { folder: "", recursive: true } }).titles).toContain("Elsewhere");
  });

  it.each([
    ["priority", "asc", ["Plan A", "Task 2", "Medium one", "plan b", "Task 10", "Empty", "Odd"]],
    ["priority", "desc", ["Task 10", "plan b", "Medium one", "Task 2", "Plan A", "Empty", "Odd"]],
    ["stage", "asc", ["plan b", "Task 2", "Task 10", "Plan A", "Empty", "Medium one", "Odd"]],
    ["stage", "desc", ["Plan A", "Task 2", "Task 10", "plan b", "Empty", "Medium one", "Odd"]],
    ["done", "asc", ["Empty", "Medium one", "Odd", "Plan A", "plan b", "Task 2", "Task 10"]],
    ["when", "desc", ["Plan A", "plan b", "Empty", "Medium one", "Odd", "Task 2", "Task 10"]],
    ["title", "desc", ["Task 10", "Task 2", "plan b", "Plan A", "Odd", "Medium one", "Empty"]],
  ])("sorts by %s %s", (property, direction, expected) => {
    expect(titles({ sort: [{ property, direction }] }).titles).toEqual(expected);
  });

  it("warns about sorting by an unknown property and still sorts by raw keys", () => {
    const { titles: order, warnings } = titles({ sort: [{ property: "other", direction: "desc" }] });
    expect(order[0]).toBe("Empty");
    expect(warnings).toEqual([`View "T": sorting by unknown property "other"`]);
  });
});

describe("filters", () => {
  it.each<[unknown, string[]]>([
    [{ property: "cafe", op: "eq", value: "cafe" }, ["Task 10"]],
    [{ property: "n", op: "eq", value: 5 }, ["Task 2", "Task 10"]],
    [{ property: "n", op: "ne", value: 5 }, ["Empty", "Medium one", "Odd", "Plan A", "plan b"]],
    [{ property: "tags2", op: "contains", value: "urgent" }, ["Plan A"]],
    [{ property: "title", op: "contains", value: "PLAN" }, ["Plan A", "plan b"]],
    [{ property: "stage", op: "startsWith", value: "in" }, ["Task 2", "Task 10"]],
    [{ property: "n", op: "gt", value: "4.5" }, ["Task 2", "Task 10"]],
    [{ property: "stage", op: "in", value: ["todo", "blocked"] }, ["Plan A", "plan b"]],
    [{ property: "stage", op: "isEmpty" }, ["Empty", "Medium one", "Odd"]],
    [{ property: "done", op: "eq", value: false }, ["Empty", "Medium one", "Odd", "Plan A", "plan b", "Task 2"]],
    [{ property: "owner", op: "eq", value: "[[alpha]]" }, ["Plan A"]],
    [{ property: "when", op: "onOrAfter", value: "today-7d" }, ["Plan A"]],
    [{ property: "due", op: "on", value: "tomorrow" }, ["Medium one"]],
    [{ property: "due", op: "before", value: "now" }, ["plan b"]],
    [{ property: "other", op: "exists" }, ["Empty"]],
    [{ not: { or: [{ property: "priority", op: "exists" }, { property: "file.ext", op: "ne", value: "md" }] } }, ["Empty", "Odd"]],
    [{ and: [] }, ["Empty", "Medium one", "Odd", "Plan A", "plan b", "Task 2", "Task 10"]],
    [{ or: [] }, []],
  ])("%j keeps %j", (filter, expected) => {
    expect(titles({ filter }).titles).toEqual(expected);
  });

  it("warns once for a date that is no date, however many rows are tested", () => {
    const notes = Array.from({ length: 50 }, (_, index) => ({ ...engine.getNote("Tasks/Task 2.md")!, path: `r${index}.md` }));
    const result = runNoteQuery(notes, { filter: { property: "due", op: "before", value: "2024-13-01" } }, { now: NOW });
    expect([result.total, result.warnings]).toEqual([0, [`"2024-13-01" is not a valid date`]]);
    expect(runNoteQuery(notes, { filter: { property: "due", op: "near" } as FilterNode }).warnings).toEqual([`Unknown filter operator "near"`]);
  });

  it("drops a condition 25 levels down but keeps the groups around it; 26 nots vanish whole", () => {
    let nested: unknown = { property: "n", op: "exists" };
    for (let level = 0; level < 25; level++) nested = { and: [nested] };
    const warnings: string[] = [];
    let node = readFilterNode(nested, warnings);
    let depth = 0;
    while (node && "and" in node && node.and.length > 0) [node, depth] = [node.and[0], depth + 1];
    expect([depth, node, warnings]).toEqual([24, { and: [] }, ["Ignored an unreadable filter"]]);

    let nots: unknown = { property: "n", op: "exists" };
    for (let level = 0; level < 26; level++) nots = { not: nots };
    const notWarnings: string[] = [];
    expect([readFilterNode(nots, notWarnings), notWarnings]).toEqual([null, ["Ignored an unreadable filter"]]);
  });

  it("counts every match when the limit shows none", () => {
    const { titles: shown, total } = titles({ limit: 0, filter: { property: "priority", op: "exists" } });
    expect([shown, total]).toEqual([[], 5]);
  });

  it("reads keys like constructor and toString as data, and follows dotted keys through mappings only", () => {
    const row = engine.getNote("Tasks/Empty.md")!;
    expect(rowValues(def, row).get("constructor")).toBeNull();
    expect([noteField(row, "toString"), noteField(row, "other.constructor"), noteField(row, "file.basename")]).toEqual([undefined, undefined, "Empty"]);
    const nested = { ...row, frontmatter: Object.assign(Object.create(null), { a: { b: { c: 1 } }, "a.b": 2, l: [{ x: 1 }] }) };
    expect([noteField(nested, "note.a.b"), noteField(nested, "a.b.c"), noteField(nested, "l.0.x")]).toEqual([2, 1, undefined]);
    expect(titles({ filter: { property: "constructor", op: "exists" } }).titles).toEqual([]);
  });
});

describe("boards and calendars", () => {
  it("groups into the option columns, values met after them, and No value last", () => {
    const { result } = titles({ kind: "board", groupBy: "stage" });
    expect(result.groups!.map((group) => [group.label, group.rows.map((row) => row.title)])).toEqual([
      ["Todo", ["plan b"]],
      ["In progress", ["Task 2", "Task 10"]],
      ["Done", []],
      ["Blocked", ["Plan A"]],
      ["No value", ["Empty", "Medium one", "Odd"]],
    ]);
    expect(result.rows.map((row) => row.title)).toEqual(["plan b", "Task 2", "Task 10", "Plan A", "Empty", "Medium one", "Odd"]);
    const checkbox = titles({ kind: "board", groupBy: "done" }).result.groups!;
    expect(checkbox.map((group) => [group.key, group.rows.length])).toEqual([["false", 6], ["true", 1]]);
    const none = titles({ kind: "board", groupBy: "missing" });
    expect([none.result.groups!.length, none.warnings]).toEqual([1, [`View "T" has no property to group by`]]);
  });

  it("lays a month out in six weeks from the Monday before, across a clock change", () => {
    const september = buildMonthGrid([], "due", 2024, 8);
    expect(september.weeks[0][0].date).toBe("2024-08-26");
    const march = buildMonthGrid([], "due", 2025, 2).weeks.flat();
    expect(march).toHaveLength(42);
    const first = Date.UTC(2025, 1, 24);
    expect(march.map((day) => day.date)).toEqual(march.map((_, index) => new Date(first + index * 86_400_000).toISOString().slice(0, 10)));
    expect(march.filter((day) => day.inMonth)).toHaveLength(31);
  });

  it("places rows on every day of their range, at most 62, and keeps undated rows apart", () => {
    expect(dateSpan({ start: "2024-01-30", end: "2024-02-02T10:00" })).toEqual(["2024-01-30", "2024-01-31", "2024-02-01", "2024-02-02"]);
    const long = dateSpan({ start: "2024-01-01", end: "2024-04-09" });
    expect([long.length, long.at(-1)]).toEqual([62, "2024-03-02"]);
    const { result } = titles({ kind: "calendar", date: "when" });
    const grid = result.calendar!;
    const day = (date: string) => grid.weeks.flat().find((entry) => entry.date === date)!.rows.map((row) => row.title);
    expect([day("2024-03-01"), day("2024-03-11"), day("2024-03-21")]).toEqual([["plan b"], ["Plan A", "plan b"], []]);
    expect(grid.unscheduled.map((row) => row.title)).toEqual(["Empty", "Medium one", "Odd", "Task 2", "Task 10"]);
    const dateless = titles({ kind: "calendar", date: "n" });
    expect([dateless.warnings, dateless.result.calendar!.unscheduled.length]).toEqual([[`View "T" has no date property`], 7]);
  });
});
