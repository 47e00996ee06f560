import { afterEach, describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import { MemoryVaultFs, VaultError } from "@corvane/shared-types";
import {
  createFromTemplate,
  DATABASE_TEMPLATES,
  isDatabaseNote,
  parseDatabaseDefinition,
  templateCover,
} from "../src/index";
import { closeVaults, NOW, openVault } from "./databaseFixtures";

afterEach(closeVaults);

const DATE = new Date(2024, 2, 15, 10, 0);

describe("template bundles", () => {
  it.each(DATABASE_TEMPLATES.map((bundle) => [bundle.id, bundle] as const))("%s writes readable databases whose relations point inside the bundle", (_id, bundle) => {
    const files = bundle.files({ folder: "Base/Pack", date: DATE });
    const paths = new Set(files.map((file) => file.path));
    expect(files.filter((file) => file.entry)).toHaveLength(1);
    let databases = 0;
    for (const file of files) {
      expect(file.path.startsWith("Base/Pack/")).toBe(true);
      if (!file.path.endsWith(".md")) continue;
      const note = parseNote(file.content, { path: file.path });
      const record = { path: file.path, frontmatter: note.frontmatter ?? {} };
      if (!isDatabaseNote(record)) continue;
      databases += 1;
      const { def, warnings } = parseDatabaseDefinition(record);
      expect(warnings).toEqual([]);
      for (const property of def.properties.filter((p) => p.type === "relation")) {
        expect(paths.has(property.target!)).toBe(true);
        const target = files.find((candidate) => candidate.path === property.target)!;
        expect(isDatabaseNote({ frontmatter: parseNote(target.content, { path: target.path }).frontmatter ?? {} })).toBe(true);
      }
    }
    expect(databases).toBeGreaterThan(0);
    // A second call builds a fresh list: nothing is shared between calls.
    expect(bundle.files({ folder: "Other", date: DATE })[0].path.startsWith("Other/")).toBe(true);
    expect(bundle.files({ folder: "Base/Pack", date: DATE })).toEqual(files);
  });

  it("dates its samples from the creation date", () => {
    const habits = DATABASE_TEMPLATES.find((bundle) => bundle.id === "habit-tracker")!.files({ folder: "H", date: DATE });
    const days = habits.filter((file) => /\/\d{4}-\d{2}-\d{2}\.md$/.test(file.path)).map((file) => file.path.slice(2, 12));
    expect(days).toHaveLength(14);
    expect(days.at(-1)).toBe("2024-03-15");
    expect(days[0]).toBe("2024-03-02");
    const later = DATABASE_TEMPLATES.find((bundle) => bundle.id === "habit-tracker")!.files({ folder: "H", date: new Date(2025, 0, 3) });
    expect(later.some((file) => file.path === "H/2025-01-03.md")).toBe(true);
  });

  it("draws covers as 200 × 300 pictures with their text escaped", () => {
    const svg = templateCover('Tom & "Jerry" <b>', "A < B", 1);
    expect(svg).toMatch(/width="200" height="300"/);
    expect(svg).toContain("Tom &amp; &quot;Jerry&quot;");
    expect(svg).toContain("&lt;b&gt;");
    expect(svg).not.toContain("<b>");
    expect(svg).toContain('aria-label="Tom &amp; &quot;Jerry&quot; &lt;b&gt; by A &lt; B"');
    const books = DATABASE_TEMPLATES.find((bundle) => bundle.id === "reading-list")!.files({ folder: "R", date: DATE });
    const covers = books.filter((file) => file.path.endsWith(".svg"));
    expect(covers.length).toBeGreaterThan(0);
    for (const cover of covers) expect(cover.content).toMatch(/^<svg [^>]*viewBox="0 0 200 300"/);
  });
});

describe("createFromTemplate", () => {
  it("writes CRM twice into numbered folders, the second deals relating to the second clients", async () => {
    const { engine } = await openVault({ "Readme.md": "hi\n" });
    const first = await createFromTemplate(engine, "crm", "", { date: DATE });
    expect(first.entry).toBe("CRM/Clients/Clients.md");
    const second = await createFromTemplate(engine, "crm", "", { date: DATE });
    expect(second.entry).toBe("CRM 2/Clients/Clients.md");
    const deals = parseDatabaseDefinition(engine.getNote("CRM 2/Deals/Deals.md")!);
    expect(deals.def.properties.find((p) => p.key === "client")!.target).toBe("CRM 2/Clients/Clients.md");
    expect(first.created).toHaveLength(second.created.length);
  });

  it("refuses an unknown bundle before writing anything", async () => {
    const { engine, fs } = await openVault({ "Readme.md": "hi\n" });
    const before = (await fs.list("", { recursive: true })).length;
    const failure = await createFromTemplate(engine, "nope", "").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(VaultError);
    expect((failure as VaultError).code).toBe("NOT_FOUND");
    expect((failure as VaultError).message).toBe('Unknown template bundle "nope"');
    expect((await fs.list("", { recursive: true })).length).toBe(before);
  });

  it("moves a file that appears before its write to the next name and leaves the newcomer alone", async () => {
    const fs = new MemoryVaultFs({ "Readme.md": "hi\n" }, { now: () => NOW });
    const { engine } = await openVault({}, fs);
    // Another program writes the entry note right after the folder was chosen.
    const stat = fs.stat.bind(fs);
    let planted = false;
    fs.stat = async (path: string) => {
      const answer = await stat(path);
      if (!planted && path === "Goal tracker/Goals.md") {
        planted = true;
        await fs.writeText(path, "theirs\n");
      }
      return answer;
    };
    const result = await createFromTemplate(engine, "goal-tracker", "", { date: DATE });
    expect(result.entry).toBe("Goal tracker/Goals 2.md");
    expect(await fs.readText("Goal tracker/Goals.md")).toBe("theirs\n");
  });
});
