import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { VaultEngine } from "@corvane/vault-engine";
import { queryDatabase, runDatabaseQuery, updateDatabaseQuery, type DatabaseDefinition, type DatabaseQueryResult } from "../src/index";
import { NOW, closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

const DEFINITION = `database:
  properties:
    stage: {type: select, options: [Todo, In progress, Done]}
    est: number
    done: checkbox
    parent: text
  views:
    - {name: Open by estimate, kind: table, sort: [{property: est, direction: desc}], filter: {property: stage, op: neq, value: Done}}
    - {name: Stages, kind: board, groupBy: stage, sort: [{property: title, direction: asc}]}
    - {name: Plain, kind: table}
    - {name: Checked, kind: board, groupBy: done, sort: [{property: stage, direction: asc}, {property: est, direction: asc}]}`;

const ROWS: Record<string, string> = {
  "Row 1": "stage: Todo\nest: 3",
  "Row 2": "stage: In progress\nest: '7'",
  "Row 3": "stage: Done\nest: big\ndone: true",
  "Row 4": "stage: Todo\nest: [2]",
  "Row 5": "stage: Review\nest: true",
  "Row 6": "stage: Todo",
  "Row 10": "stage: In progress\nest: 3\nparent: '[[Row 1]]'",
};

let engine: VaultEngine;
let def: DatabaseDefinition;

beforeAll(async () => {
  const files: Record<string, string> = { "Tasks/Tasks.md": noteText(DEFINITION), "Elsewhere.md": noteText("est: 1") };
  for (const [name, yaml] of Object.entries(ROWS)) files[`Tasks/${name}.md`] = noteText(yaml);
  ({ engine } = await openVault(files));
  def = definitionOf(engine, "Tasks/Tasks.md").def;
});
afterAll(closeVaults);

/** What a result shows, in plain values. */
function shown(result: DatabaseQueryResult) {
  return {
    rows: result.rows.map((row) => [row.path, Object.fromEntries(row.values)]),
    groups: result.groups?.map((group) => [group.key, group.rows.map((row) => row.path)]) ?? null,
    total: result.total,
    warnings: result.warnings,
  };
}

const VIEWS = ["Open by estimate", "Stages", "Plain", "Checked"];

describe("a query updated for changed notes", () => {
  it.each<[string, () => Promise<unknown>]>([
    ["a row moves in the sort order", () => engine.setProperties("Tasks/Row 6.md", { est: 100 })],
    ["a row leaves the filter", () => engine.setProperties("Tasks/Row 2.md", { stage: "Done" })],
    ["a row enters the filter", () => engine.setProperties("Tasks/Row 3.md", { stage: "Todo" })],
    ["a value of another type", () => engine.setProperties("Tasks/Row 1.md", { est: "12%" })],
    ["a row changes group", () => engine.setProperties("Tasks/Row 4.md", { stage: "In progress", done: true })],
    ["a row gets a parent link", () => engine.setProperties("Tasks/Row 5.md", { parent: "[[Row 10]]" })],
    ["a row ties with another", () => engine.setProperties("Tasks/Row 10.md", { est: 100 })],
    ["a row is added", () => engine.createNote({ folder: "Tasks", name: "Row 7", content: noteText("stage: Todo\nest: 4") })],
    ["a row is removed", () => engine.trash("Tasks/Row 2.md")],
    ["a note that is no row changes", () => engine.setProperties("Elsewhere.md", { est: 5 })],
  ])("answers what the whole query answers when %s", async (_, change) => {
    const before = VIEWS.map((view) => runDatabaseQuery(def, view, engine.allNotes(), { now: NOW }));
    await change();
    before.forEach((run, index) => {
      const view = VIEWS[index]!;
      const updated = updateDatabaseQuery(run, def, view, engine.allNotes(), { now: NOW });
      expect(shown(updated.result), view).toEqual(shown(queryDatabase(def, view, engine.allNotes(), { now: NOW })));
      // The rows were placed alone: unchanged rows keep their objects.
      expect(updated.ordered, view).not.toBeNull();
      const kept = new Set(run.result.rows);
      expect(updated.result.rows.filter((row) => kept.has(row)).length, view).toBeGreaterThanOrEqual(run.result.rows.length - 2);
    });
  });

  it("queries every row again when the view or month changes, or the order is not total", () => {
    const notes = engine.allNotes();
    const run = runDatabaseQuery(def, "Plain", notes, { now: NOW });
    expect(updateDatabaseQuery(run, def, "Plain", notes, { now: NOW })).toBe(run);
    const other = updateDatabaseQuery(run, def, "Stages", notes, { now: NOW });
    expect(shown(other.result)).toEqual(shown(queryDatabase(def, "Stages", notes, { now: NOW })));
    const limited: DatabaseDefinition = { ...def, views: [{ name: "Few", kind: "table", limit: 2 }] };
    expect(runDatabaseQuery(limited, "Few", notes, { now: NOW }).ordered).toBeNull();
    const relative: DatabaseDefinition = { ...def, views: [{ name: "Due", kind: "table", filter: { property: "est", op: "lt", value: "today" } }] };
    expect(runDatabaseQuery(relative, "Due", notes, { now: NOW }).ordered).toBeNull();
  });
});
