import { afterEach, describe, expect, it } from "vitest";
import { MemoryVaultFs, VaultError, type FileEntry, type WriteOptions } from "@corvane/shared-types";
import {
  addDatabaseProperty,
  addPropertyOption,
  createDatabase,
  createDatabaseRow,
  moveRowToGroup,
  relationChoices,
  removeDatabaseProperty,
  renameDatabaseProperty,
  rowFileName,
  saveDatabaseDefinition,
  updateDatabaseRow,
  type DatabaseDefinition,
} from "../src/index";
import { NOW, closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

afterEach(closeVaults);

/** A memory vault whose clock moves a second per write, and whose writes to chosen paths fail once. */
class FlakyVaultFs extends MemoryVaultFs {
  readonly failOnce = new Set<string>();
  constructor(files: Record<string, string>) {
    let tick = 0;
    super(files, { now: () => NOW + 1000 * tick++ });
  }
  override async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    if (this.failOnce.delete(path)) throw new VaultError("IO", "Disk full", path);
    return super.writeText(path, text, options);
  }
}

const DEFINITION = `database:
  properties:
    status: {type: select, options: [High, Low]}
    done: checkbox
    tags: multi-select
    other: text
  views:
    - {name: Board, kind: board, groupBy: status, sort: [status, other], columns: [status, done], filter: {and: [{property: status, op: eq, value: High}, {not: {property: status, op: exists}}, {or: [{property: status, op: ne}]}, {property: done, op: eq, value: true}]}}
  defaultView: Board`;

async function database(rows: Record<string, string> = {}) {
  const files: Record<string, string> = { "Tasks/Tasks.md": noteText(DEFINITION, "Body stays.\n") };
  for (const [name, text] of Object.entries(rows)) files[`Tasks/${name}.md`] = text;
  const fs = new FlakyVaultFs(files);
  const { engine } = await openVault(files, fs);
  return { fs, engine, def: definitionOf(engine, "Tasks/Tasks.md").def };
}

async function rejection(promise: Promise<unknown>): Promise<[string, string]> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(VaultError);
    return [(error as VaultError).code, (error as VaultError).message];
  }
  throw new Error("expected a rejection");
}

describe("rows", () => {
  it.each([
    ["Plan #2 [draft].md", "Plan 2 draft"],
    ["../x", "x"],
    [". . .x", "x"],
    [".corvane", "corvane"],
    ["con", "_con"],
    ["a/b", "a b"],
    ["#^[]|", "Untitled"],
    ["   ", "Untitled"],
    ["", "Untitled"],
  ])("names a row titled %j %j", (title, name) => {
    expect(rowFileName(title)).toBe(name);
  });

  it("creates rows in the source folder under free names, with only the values given", async () => {
    const { fs, engine, def } = await database({ "Plan 2 draft": "" });
    const made = await createDatabaseRow(engine, def, { title: "Plan #2 [draft].md" });
    expect([made, await fs.readText(made)]).toEqual(["Tasks/Plan 2 draft 1.md", ""]);
    const done = await createDatabaseRow(engine, def, { title: "../x", values: JSON.parse('{"done": false, "tags": [], "title": "ignored", "__proto__": "kept"}') });
    expect(done).toBe("Tasks/x.md");
    expect(await fs.readText(done)).toBe("---\ndone: false\n__proto__: kept\n---\n");
    const keyed = await createDatabaseRow(engine, def, { values: new Map([["constructor", "c"], ["status", "high"]]) });
    expect([keyed, await fs.readText(keyed)]).toEqual(["Tasks/Untitled.md", "---\nconstructor: c\nstatus: High\n---\n"]);
  });

  it("updates values, removes emptied ones and renames by title to the first free name", async () => {
    const { fs, engine, def } = await database({ plan: noteText("tags: [a]\nstatus: Low"), Taken: "", Untitled: "" });
    await updateDatabaseRow(engine, "Tasks/plan.md", def, { tags: [], status: null, done: "yes" });
    expect(await fs.readText("Tasks/plan.md")).toBe("---\ndone: true\n---\n");
    await updateDatabaseRow(engine, "Tasks/plan.md", def, { title: "Plan" });
    expect(engine.getNote("Tasks/Plan.md")).toBeDefined();
    await updateDatabaseRow(engine, "Tasks/Plan.md", def, { title: "Plan" });
    await updateDatabaseRow(engine, "Tasks/Plan.md", def, { title: "taken" });
    expect(engine.getNote("Tasks/taken 1.md")).toBeDefined();
    await updateDatabaseRow(engine, "Tasks/taken 1.md", def, { title: "Taken" });
    expect(engine.getNote("Tasks/taken 1.md")).toBeDefined();
    await updateDatabaseRow(engine, "Tasks/taken 1.md", def, { title: "" });
    expect(engine.getNote("Tasks/Untitled 1.md")).toBeDefined();
    expect(await rejection(updateDatabaseRow(engine, "Tasks/Tasks.md", def, { other: "x" }))).toEqual(["INVALID_PATH", "The database note is not a row"]);
  });

  it("refuses to edit a row whose frontmatter is not valid YAML and leaves it untouched", async () => {
    const broken = "---\nstatus: [High\n---\nbody\n";
    const { fs, engine, def } = await database({ Broken: broken });
    const [code, message] = await rejection(updateDatabaseRow(engine, "Tasks/Broken.md", def, { status: "Low" }));
    expect(code).toBe("UNSUPPORTED");
    expect(message).toMatch(/^Cannot edit properties: the frontmatter is not valid YAML/);
    expect(await fs.readText("Tasks/Broken.md")).toBe(broken);
  });

  it("moves rows between board columns", async () => {
    const { fs, engine, def } = await database({ A: noteText("status: High") });
    await moveRowToGroup(engine, def, "Tasks/A.md", "done", "true");
    await moveRowToGroup(engine, def, "Tasks/A.md", "status", null);
    expect(await fs.readText("Tasks/A.md")).toBe("---\ndone: true\n---\n");
    expect(await rejection(moveRowToGroup(engine, def, "Tasks/A.md", "nope", 1))).toEqual(["NOT_FOUND", `No property named "nope"`]);
  });
});

describe("schema", () => {
  it("renames a property in the rows and in every view, and answers the count", async () => {
    const { fs, engine, def } = await database({ A: noteText("status: High"), B: noteText("status: Low\nStatus: Low"), C: noteText("other: 1") });
    const everywhere: DatabaseDefinition = { ...def, views: [{ ...def.views[0], cover: "status", date: "status" }] };
    expect(await renameDatabaseProperty(engine, everywhere, "status", " Status ")).toBe(2);
    expect([await fs.readText("Tasks/A.md"), await fs.readText("Tasks/B.md")]).toEqual(["---\nStatus: High\n---\n", "---\nStatus: Low\n---\n"]);
    const renamed = definitionOf(engine, "Tasks/Tasks.md").def;
    expect(renamed.properties.map((property) => property.key)).toEqual(["Status", "done", "tags", "other"]);
    expect(JSON.stringify(renamed.views[0])).not.toContain(`"status"`);
    expect(renamed.views[0]).toMatchObject({ groupBy: "Status", columns: ["Status", "done"], sort: [{ property: "Status", direction: "asc" }, { property: "other", direction: "asc" }] });
    expect(await fs.readText("Tasks/Tasks.md")).toMatch(/\nBody stays\.\n$/);
    expect(await renameDatabaseProperty(engine, renamed, "Status", "Status")).toBe(0);
  });

  it("refuses built-in, taken and clashing keys without writing anything", async () => {
    const { fs, engine, def } = await database({ A: noteText("status: High\nStatus: x"), B: noteText("status: Low\nStatus: y") });
    const before = fs.snapshotAll();
    for (const key of ["Title", "", "  ", "Database"]) {
      expect(await rejection(renameDatabaseProperty(engine, def, "status", key))).toEqual(["INVALID_PATH", `"${key}" cannot be used as a property key`]);
    }
    expect(await rejection(renameDatabaseProperty(engine, def, "status", "done"))).toEqual(["EXISTS", `A property named "done" already exists`]);
    expect(await rejection(renameDatabaseProperty(engine, def, "status", "Status"))).toEqual(["EXISTS", `These rows already have a "Status" value: A, B`]);
    expect(await rejection(renameDatabaseProperty(engine, def, "nope", "x"))).toEqual(["NOT_FOUND", `No property named "nope"`]);
    expect(fs.snapshotAll()).toEqual(before);
  });

  it("finishes a rename that failed part-way when it is run again", async () => {
    const rows = Object.fromEntries(["A", "B", "C", "D"].map((name) => [name, noteText(`status: ${name}`)]));
    const { fs, engine, def } = await database(rows);
    fs.failOnce.add("Tasks/C.md");
    expect(await rejection(renameDatabaseProperty(engine, def, "status", "state"))).toEqual(["IO", "Disk full"]);
    expect(definitionOf(engine, "Tasks/Tasks.md").def.properties[0].key).toBe("status");
    expect(await renameDatabaseProperty(engine, def, "status", "state")).toBe(2);
    for (const name of ["A", "B", "C", "D"]) expect(await fs.readText(`Tasks/${name}.md`)).toBe(`---\nstate: ${name}\n---\n`);
    expect(definitionOf(engine, "Tasks/Tasks.md").def.properties[0].key).toBe("state");
  });

  it("removes a property from the definition and its views but not from the rows", async () => {
    const { fs, engine, def } = await database({ A: noteText("status: High") });
    const next = await removeDatabaseProperty(engine, def, "status");
    expect(next.views[0]).toEqual({
      name: "Board",
      kind: "board",
      sort: [{ property: "other", direction: "asc" }],
      columns: ["done"],
      filter: { and: [{ property: "done", op: "eq", value: true }] },
    });
    expect(definitionOf(engine, "Tasks/Tasks.md").def).toEqual({ ...next, views: [{ ...next.views[0], groupBy: "done" }] });
    expect(await fs.readText("Tasks/A.md")).toBe(noteText("status: High"));
    expect(await removeDatabaseProperty(engine, next, "status")).toBe(next);
  });

  it("adds properties and options, writing nothing when an option exists in any letter case", async () => {
    const { fs, engine, def } = await database();
    const added = await addDatabaseProperty(engine, def, { key: " __proto__ ", type: "number" }, { index: 1 });
    expect(definitionOf(engine, "Tasks/Tasks.md").def.properties.map((property) => property.key)).toEqual(["status", "__proto__", "done", "tags", "other"]);
    expect(await rejection(addDatabaseProperty(engine, added, { key: "__proto__", type: "text" }))).toEqual(["EXISTS", `A property named "__proto__" already exists`]);
    const before = (await fs.stat("Tasks/Tasks.md"))!.mtimeMs;
    expect(await addPropertyOption(engine, added, "status", { value: "high" })).toBe(added);
    expect((await fs.stat("Tasks/Tasks.md"))!.mtimeMs).toBe(before);
    const more = await addPropertyOption(engine, added, "status", { value: " Mid ", color: "amber" });
    expect(definitionOf(engine, "Tasks/Tasks.md").def.properties[0].options).toEqual([{ value: "High" }, { value: "Low" }, { value: "Mid", color: "amber" }]);
    expect(more.properties[0].options).toHaveLength(3);
    expect(await rejection(addPropertyOption(engine, added, "done", { value: "x" }))).toEqual(["UNSUPPORTED", `"done" is not a select property`]);
  });

  it("creates databases under free names and keeps the rest of a note when saving", async () => {
    const { fs, engine, def } = await database();
    const path = await createDatabase(engine, { folder: "Tasks", name: "Tasks", properties: [{ key: "due", type: "date" }], description: "Things to do." });
    expect(path).toBe("Tasks/Tasks 1.md");
    expect(await fs.readText(path)).toBe(
      "---\ndatabase:\n  version: 1\n  properties:\n    due:\n      type: date\n  views:\n    - name: All\n      kind: table\n  defaultView: All\n---\n\nThings to do.",
    );
    expect(definitionOf(engine, path).warnings).toEqual([]);
    await saveDatabaseDefinition(engine, { ...def, defaultView: "Board", source: { folder: "Tasks", recursive: true } });
    const text = await fs.readText("Tasks/Tasks.md");
    expect(text).toContain("  source:\n    folder: Tasks\n    recursive: true\n");
    expect(text.endsWith("---\nBody stays.\n")).toBe(true);
  });

  it("offers the rows of a relation's target database", async () => {
    const { engine } = await openVault({
      "People/People.md": noteText("database: {}"),
      "People/Bo.md": "",
      "People/Al 10.md": "",
      "People/Al 9.md": "",
      "Plain.md": "",
    });
    const notes = engine.allNotes();
    expect(relationChoices({ key: "who", type: "relation", target: "people/people" }, notes)).toEqual(["Al 9", "Al 10", "Bo"]);
    expect(relationChoices({ key: "who", type: "relation", target: "Plain.md" }, notes)).toEqual([]);
    expect(relationChoices({ key: "who", type: "text", target: "People/People.md" }, notes)).toEqual([]);
  });
});
