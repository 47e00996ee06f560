import { afterEach, describe, expect, it } from "vitest";
import { parseFrontmatter } from "@corvane/markdown";
import {
  addPropertyOption,
  parseDatabaseDefinition,
  renameDatabaseProperty,
  saveDatabaseDefinition,
  serializeDatabaseDefinition,
  type DatabaseDefinition,
} from "../src/index";
import { closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

afterEach(closeVaults);

const PATH = "Tasks/Tasks.md";

// Everything the lenient reader refuses or fills in, written by hand.
const HAND_WRITTEN = `database:
  version: 1
  owner: me
  properties:
    score: {type: formula, expression: "a + b", label: Score}
    status:
      type: select
      options:
        - {value: Open, color: chartreuse}
        - {value: Closed, color: green}
        - {color: red}
    Title: text
    due: date
  views:
    - name: All
      kind: table
      filter: {property: status, op: resembles, value: Open}
      limit: -3
    - just a text
    - {name: Month, kind: calendar}
  defaultView: All`;

async function handWritten(yaml = HAND_WRITTEN) {
  const { engine, fs } = await openVault({ [PATH]: noteText(yaml, "Body stays.\n") });
  const stored = async () => parseFrontmatter(await fs.readText(PATH)).data.database as Record<string, unknown>;
  return { engine, fs, stored, original: parseFrontmatter(noteText(yaml)).data.database as Record<string, unknown> };
}

function withView(def: DatabaseDefinition, name: string, change: (view: DatabaseDefinition["views"][number]) => object): DatabaseDefinition {
  return { ...def, views: def.views.map((view) => (view.name === name ? ({ ...change(view) } as DatabaseDefinition["views"][number]) : view)) };
}

describe("saving over a hand-written definition", () => {
  it("writes only the change and keeps what the reader refused, with the same problems", async () => {
    const { engine, stored, original, fs } = await handWritten();
    const { def, warnings } = definitionOf(engine, PATH);
    expect(warnings.length).toBeGreaterThanOrEqual(5);

    await saveDatabaseDefinition(engine, withView(def, "All", (view) => ({ ...view, sort: [{ property: "due", direction: "desc" }] })));
    const after = await stored();
    const views = original.views as Record<string, unknown>[];
    expect(after.owner).toBe("me");
    expect(after.properties).toEqual(original.properties);
    expect(after.views).toEqual([{ ...views[0], sort: [{ property: "due", direction: "desc" }] }, views[1], views[2]]);
    expect(after.defaultView).toBe("All");
    expect(await fs.readText(PATH)).toContain("Body stays.");

    const reread = definitionOf(engine, PATH);
    expect(reread.warnings).toEqual(warnings);
    expect(reread.def.views[0]!.sort).toEqual([{ property: "due", direction: "desc" }]);
  });

  it("keeps a renamed view's unreadable filter and a view that only got a new kind", async () => {
    const { engine, stored, original } = await handWritten();
    const { def } = definitionOf(engine, PATH);
    const renamed: DatabaseDefinition = {
      ...def,
      views: def.views.map((view) => (view.name === "All" ? { ...view, name: "Everything" } : { ...view, kind: "list" })),
      defaultView: "Everything",
    };
    await saveDatabaseDefinition(engine, renamed);
    const views = (await stored()).views as Record<string, unknown>[];
    const originalViews = original.views as Record<string, unknown>[];
    expect(views[0]).toEqual({ ...originalViews[0], name: "Everything" });
    expect(views[1]).toBe("just a text");
    // The calendar's date was filled in by the reader; as a list it keeps the stored entry's keys.
    expect(views[2]).toEqual({ name: "Month", kind: "list" });
    expect((await stored()).defaultView).toBe("Everything");
  });

  it("keeps unknown colours and a refused option when an option is added", async () => {
    const { engine, stored, original } = await handWritten();
    await addPropertyOption(engine, definitionOf(engine, PATH).def, "status", { value: "Blocked", color: "red" });
    const status = ((await stored()).properties as Record<string, Record<string, unknown>>).status!;
    const originalStatus = (original.properties as Record<string, Record<string, unknown>>).status!;
    expect(status.options).toEqual([...(originalStatus.options as unknown[]), { value: "Blocked", color: "red" }]);
    expect(definitionOf(engine, PATH).def.properties.find((property) => property.key === "status")!.options!.map((option) => option.value)).toEqual([
      "Open",
      "Closed",
      "Blocked",
    ]);
  });

  it("writes a type the user chose over an unknown one, and keeps the property's other keys", async () => {
    const { engine, stored } = await handWritten();
    const { def } = definitionOf(engine, PATH);
    const label: DatabaseDefinition = { ...def, properties: def.properties.map((property) => (property.key === "score" ? { ...property, label: "Points" } : property)) };
    await saveDatabaseDefinition(engine, label);
    expect(((await stored()).properties as Record<string, unknown>).score).toEqual({ type: "formula", expression: "a + b", label: "Points" });

    const typed = definitionOf(engine, PATH).def;
    await saveDatabaseDefinition(engine, { ...typed, properties: typed.properties.map((property) => (property.key === "score" ? { ...property, type: "number" } : property)) });
    expect(((await stored()).properties as Record<string, unknown>).score).toEqual({ type: "number", expression: "a + b", label: "Points" });
  });

  it("renames a property of the list form in place, keeping an entry without a key", async () => {
    const yaml = `database:
  properties:
    - {key: owner, type: text, width: 120}
    - {type: number}
    - {key: cost, type: numeric}
  views:
    - {name: All, kind: table, columns: [owner, cost], sort: owner}`;
    const { engine, stored } = await handWritten(yaml);
    await renameDatabaseProperty(engine, definitionOf(engine, PATH).def, "owner", "lead");
    const after = await stored();
    expect(after.properties).toEqual([{ key: "lead", type: "text", width: 120 }, { type: "number" }, { key: "cost", type: "numeric" }]);
    expect(after.views).toEqual([{ name: "All", kind: "table", columns: ["lead", "cost"], sort: [{ property: "lead", direction: "asc" }] }]);
    expect(definitionOf(engine, PATH).def.properties.map((property) => property.key)).toEqual(["lead", "cost"]);
  });

  it("writes the canonical form when the stored definition was already canonical", async () => {
    const { engine, stored } = await handWritten(`database:\n  properties:\n    done: checkbox\n  views:\n    - {name: All, kind: table}`);
    const { def } = definitionOf(engine, PATH);
    const next: DatabaseDefinition = { ...def, views: [...def.views, { name: "Board", kind: "board", groupBy: "done" }] };
    await saveDatabaseDefinition(engine, next);
    const written = await stored();
    expect(written.views).toEqual(serializeDatabaseDefinition(next).views);
    expect(parseDatabaseDefinition({ path: PATH, frontmatter: { database: written } }).warnings).toEqual([]);
  });
});
