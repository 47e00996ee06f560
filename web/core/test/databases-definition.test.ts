import { afterEach, describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import {
  defaultDatabaseDefinition,
  findDatabaseView,
  isDatabaseNote,
  parseDatabaseDefinition,
  serializeDatabaseDefinition,
  type DatabaseDefinition,
} from "../src/index";
import { closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

afterEach(closeVaults);

/** Reads a definition note at `path` whose frontmatter is `yaml`, parsed as the index parses it. */
function read(yaml: string, path = "Projects/Tasks.md") {
  const parsed = parseNote(noteText(yaml), { path });
  return parseDatabaseDefinition({ path, frontmatter: parsed.frontmatter });
}

describe("reading a definition", () => {
  it("reads an empty mapping as the note's folder with one table view, and refuses anything else", async () => {
    const { engine } = await openVault({ "Projects/Tasks.md": noteText("database: {}"), "Projects/List.md": noteText("database:\n  - a") });
    expect(definitionOf(engine, "Projects/Tasks.md")).toEqual({
      def: {
        version: 1,
        path: "Projects/Tasks.md",
        source: { folder: "Projects", recursive: false },
        properties: [],
        views: [{ name: "All", kind: "table" }],
        defaultView: "All",
      },
      warnings: [],
    });
    const list = definitionOf(engine, "Projects/List.md");
    expect(list.warnings).toEqual([`The "database" property must be a mapping`]);
    expect(list.def).toEqual(defaultDatabaseDefinition({ path: "Projects/List.md" }));
    expect(read("database: 12").warnings).toEqual([`The "database" property must be a mapping`]);
    expect(read("other: 1").warnings).toEqual(["This note is not a database"]);
    expect([isDatabaseNote(engine.getNote("Projects/Tasks.md")!), isDatabaseNote(engine.getNote("Projects/List.md")!)]).toEqual([true, false]);
  });

  it.each([
    ["source: 'Projects\\Active/'", { folder: "Projects/Active", recursive: false }, []],
    ["source: {folder: '/A//B/', recursive: true}", { folder: "A/B", recursive: true }, []],
    ["source: {folder: A, recursive: 'yes'}", { folder: "A", recursive: false }, []],
    ["source: ''", { folder: "Projects", recursive: false }, ["Unreadable source; using this note's folder"]],
    ["source: [a]", { folder: "Projects", recursive: false }, ["Unreadable source; using this note's folder"]],
    ["source: {folder: 7}", { folder: "Projects", recursive: false }, ["Source folder must be text; using this note's folder"]],
    ["source: ../x", { folder: "Projects", recursive: false }, [`Source folder may not contain "." or ".."; using this note's folder`]],
    ["source: {folder: 'a/./b', recursive: true}", { folder: "Projects", recursive: true }, [`Source folder may not contain "." or ".."; using this note's folder`]],
  ])("reads the source %s", (source, expected, warnings) => {
    const result = read(`database:\n  ${source}`);
    expect(result.def.source).toEqual(expected);
    expect(result.warnings).toEqual(warnings);
  });

  it("refuses the built-in keys, accepts Database, and reads the list forms as the mapping forms", () => {
    const keys = read(`database:
  properties:
    Title: text
    database: text
    Database: select
    priority: select`);
    expect(keys.def.properties).toEqual([
      { key: "Database", type: "select" },
      { key: "priority", type: "select" },
    ]);
    expect(keys.warnings).toEqual([`"title" is built in (the row's file name) and cannot be redefined`, `"database" cannot be used as a property key`]);

    const mapping = read(`database:
  properties:
    status: {type: select, label: ' State ', options: [{value: Todo, color: red}, Done]}
    links: {type: relation, target: 'People\\Index.md'}`);
    const list = read(`database:
  properties:
    - {key: status, type: select, label: State, options: [{value: Todo, color: red}, {value: Done}]}
    - {key: links, type: relation, target: People/Index.md}`);
    expect(list).toEqual(mapping);
    expect(mapping.def.properties).toEqual([
      { key: "status", type: "select", label: "State", options: [{ value: "Todo", color: "red" }, { value: "Done" }] },
      { key: "links", type: "relation", target: "People/Index.md" },
    ]);
  });

  it("resolves duplicate view names, the default view in any letter case, and a board's group", () => {
    const result = read(`database:
  properties: {done: checkbox, stage: select}
  views:
    - {name: Board, kind: board}
    - {name: board, kind: table}
  defaultView: BOARD`);
    expect(result.def.views).toEqual([
      { name: "Board", kind: "board", groupBy: "done" },
      { name: "board 2", kind: "table" },
    ]);
    expect(result.def.defaultView).toBe("Board");
    expect(result.warnings).toEqual([`View "Board": a board needs a select or checkbox property to group by`, `Renamed duplicate view "board" to "board 2"`]);
    expect(findDatabaseView(result.def, "BOARD 2").name).toBe("board 2");
    expect(findDatabaseView(result.def, "missing").name).toBe("Board");
    expect(findDatabaseView(result.def).name).toBe("Board");
  });

  // Each row makes exactly one warning; together they cover every text a definition can warn with.
  it.each([
    ["version: 2", `Unsupported database version "2", read as version 1`],
    ["properties: [{type: text}]", "Ignored a property without a key"],
    ["properties: 5", "Properties must be a mapping"],
    ["properties: [{key: ' ', type: text}]", "Ignored a property with an empty key"],
    ["properties: [{key: a, type: text}, {key: ' a', type: number}]", `Ignored duplicate property "a"`],
    ["properties: {a: [1]}", `Property "a": unreadable definition, treated as text`],
    ["properties: {a: {label: A}}", `Property "a": missing type, treated as text`],
    ["properties: {a: {type: colour}}", `Property "a": unknown type "colour", treated as text`],
    ["properties: {a: {type: select, options: x}}", `Property "a": options must be a list`],
    ["properties: {a: {type: select, options: [{color: red}]}}", `Property "a": ignored an option without a value`],
    ["properties: {a: {type: select, options: [Low, low]}}", `Property "a": ignored duplicate option "low"`],
    ["properties: {a: {type: select, options: [{value: Low, color: cyan}]}}", `Property "a": unknown colour "cyan" on option "Low"`],
    ["properties: {a: relation}", `Property "a": relation without a target database`],
    ["properties: {a: {type: number, format: euro}}", `Property "a": unknown number format "euro"`],
    ["views: {name: A}", "Views must be a list"],
    ["views: [x]", "Ignored view #1: not a mapping"],
    ["views: [{name: A, kind: timeline}]", `View "A": unknown kind "timeline", shown as a table`],
    ["views: [{name: A, filter: [x]}]", `View "A": Ignored an unreadable filter`],
    ["views: [{name: A, filter: {op: eq}}]", `View "A": Ignored a filter without a property`],
    ["views: [{name: A, filter: {property: a, op: like}}]", `View "A": Ignored a filter with unknown operator "like"`],
    ["views: [{name: A, columns: a}]", `View "A": columns must be a list`],
    ["views: [{name: A, columns: [title, nope]}]", `View "A": ignored unknown column "nope"`],
    ["properties: {a: text}\nviews: [{name: A, groupBy: a}]", `View "A": groupBy "a" is not a select or checkbox property`],
    ["views: [{name: A, cover: pic}]", `View "A": cover "pic" is not a property`],
    ["properties: {a: text}\nviews: [{name: A, date: a}]", `View "A": date "a" is not a date or date-range property`],
    ["views: [{name: A, kind: board}]", `View "A": a board needs a select or checkbox property to group by`],
    ["views: [{name: A, kind: calendar}]", `View "A": a calendar needs a date property`],
    ["views: [{name: A, limit: -1}]", `View "A": limit must be a non-negative number`],
    ["views: [{name: A}, {name: a}]", `Renamed duplicate view "a" to "a 2"`],
    ["defaultView: Nope", `Default view "Nope" does not exist; using "All"`],
  ])("warns for %s", (yaml, warning) => {
    const indented = yaml.split("\n").map((line) => "  " + line).join("\n");
    expect(read(`database:\n${indented}`).warnings).toEqual([warning]);
  });

  it("keeps what the rest of a view says and names unnamed views by position", () => {
    const { def } = read(`database:
  properties: {when: date-range, stage: select, n: number}
  views:
    - {kind: calendar, limit: 7.9, columns: [title, n, {property: n}, stage], sort: [n, {property: when, direction: desc}, {direction: desc}]}
    - {name: '  ', cover: stage, filter: {not: {property: ' n ', op: gt, value: 3}}}`);
    expect(def.views).toEqual([
      {
        name: "View 1",
        kind: "calendar",
        date: "when",
        limit: 7,
        columns: ["title", "n", "stage"],
        sort: [
          { property: "n", direction: "asc" },
          { property: "when", direction: "desc" },
        ],
      },
      { name: "View 2", kind: "table", cover: "stage", filter: { not: { property: "n", op: "gt", value: 3 } } },
    ]);
  });

  it("treats keys like __proto__ and constructor as ordinary names", () => {
    const { def, warnings } = read(`database:
  properties: {__proto__: number, constructor: {type: select, options: [toString]}}
  views: [{name: toString, kind: board, groupBy: constructor, columns: [__proto__]}]`);
    expect(warnings).toEqual([]);
    expect(def.properties.map((property) => [property.key, property.type])).toEqual([
      ["__proto__", "number"],
      ["constructor", "select"],
    ]);
    expect(def.views[0]).toEqual({ name: "toString", kind: "board", groupBy: "constructor", columns: ["__proto__"] });
    const stored = serializeDatabaseDefinition(def).properties as Record<string, unknown>;
    expect(Object.keys(stored)).toEqual(["__proto__", "constructor"]);
    expect(Object.getPrototypeOf(stored)).toBe(null);
  });
});

describe("writing a definition", () => {
  it("writes a canonical stored form back as the same mapping, keys in order", () => {
    const canonical = `database:
  version: 1
  source:
    folder: Work
    recursive: true
  properties:
    status:
      type: select
      label: Stage
      options:
        - value: Todo
          color: gray
        - value: Done
    owner:
      type: relation
      target: People.md
    cost:
      type: number
      format: currency
  views:
    - name: All
      kind: table
      filter:
        and:
          - property: status
            op: ne
            value: Done
          - not:
              property: cost
              op: exists
      sort:
        - property: cost
          direction: desc
      columns:
        - status
        - title
      limit: 10
    - name: Board
      kind: board
      groupBy: status
      cover: owner
  defaultView: Board`;
    const parsed = parseNote(noteText(canonical), { path: "Home.md" });
    const { def, warnings } = parseDatabaseDefinition({ path: "Home.md", frontmatter: parsed.frontmatter });
    expect(warnings).toEqual([]);
    expect(JSON.stringify(serializeDatabaseDefinition(def))).toBe(JSON.stringify(parsed.frontmatter.database));
  });

  it("leaves out a source that is the note's own folder and an emptied option list", () => {
    const def: DatabaseDefinition = {
      ...defaultDatabaseDefinition({ path: "A/B/Home.md" }),
      properties: [{ key: "s", type: "select", options: [] }],
    };
    expect(serializeDatabaseDefinition(def)).toEqual({
      version: 1,
      properties: { s: { type: "select" } },
      views: [{ name: "All", kind: "table" }],
      defaultView: "All",
    });
    expect(serializeDatabaseDefinition({ ...def, source: { folder: "A/B", recursive: true } }).source).toEqual({ folder: "A/B", recursive: true });
  });
});

describe("definitions from disk that are far off", () => {
  const home = (database: unknown) => parseDatabaseDefinition({ path: "Home.md", frontmatter: { database } });

  it("reads huge and deep definitions without failing", () => {
    const properties: Record<string, unknown> = {};
    for (let index = 0; index < 10_000; index++) properties[`p${index}`] = index % 2 ? "number" : { type: "select", options: [`o${index}`] };
    expect(home({ properties }).def.properties).toHaveLength(10_000);

    const views = [{ name: "Board 3" }, ...Array.from({ length: 1_000 }, () => ({ name: "Board" }))];
    const named = home({ views }).def.views.map((view) => view.name);
    expect(new Set(named.map((name) => name.toLowerCase())).size).toBe(1_001);
    expect(named.slice(0, 4)).toEqual(["Board 3", "Board", "Board 2", "Board 4"]);
    expect(named.at(-1)).toBe("Board 1001");

    const options = Array.from({ length: 100_000 }, (_, index) => (index % 10 === 9 ? "dup" : `v${index}`));
    const read = home({ properties: { s: { type: "multi-select", options } } });
    expect(read.def.properties[0].options).toHaveLength(90_001);
    expect(read.warnings).toHaveLength(9_999);

    let filter: unknown = { property: "x", op: "exists" };
    for (let depth = 0; depth < 100_000; depth++) filter = depth % 2 ? { not: filter } : { and: [filter] };
    const deep = home({ views: [{ name: "Deep", filter }] });
    expect(deep.warnings).toEqual([`View "Deep": Ignored an unreadable filter`]);
  });
});
