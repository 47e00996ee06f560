import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import { isVaultError } from "@corvane/shared-types";
import {
  BUILT_IN_TEMPLATES,
  createTemplate,
  duplicateTemplate,
  expandTemplate,
  installBuiltInTemplates,
  listTemplates,
  renameTemplate,
  trashTemplate,
} from "@corvane/core";
import { closeVaults, openVault } from "./databaseFixtures";

afterEach(closeVaults);

const date = new Date(2026, 2, 2, 9, 5);

describe("expandTemplate", () => {
  it.each([
    ["A{{cursor}}B{{cursor}}C", "ABC", 1],
    ["# {{title}} {{date}} {{time}}", "# Plan 2026-03-02 09:05", null],
    ["{{ date : dddd, MMMM Do }} {{date:  }} {{ time:h a }}", "Monday, March 2nd 2026-03-02 9 am", null],
    ["{{ title }}|{{title}}", "Plan|Plan", null],
    ["{{Title}} {{DATE}} {{other}} {{title:x}} {{ cursor }}", "{{Title}} {{DATE}} {{other}} {{title:x}} ", 41],
    ["{{date:YYYY{{title}}", "{{date:YYYYPlan", null],
    ["unclosed {{date and {{ title", "unclosed {{date and {{ title", null],
    ["{{{{title}}}}", "{{Plan}}", null],
  ])("expands %j", (template, text, cursorOffset) => {
    expect(expandTemplate(template, { title: "Plan", date })).toEqual({ text, cursorOffset });
  });

  it("takes the time from the date unless a time is given", () => {
    const time = new Date(2026, 2, 2, 17, 45);
    expect(expandTemplate("{{time}}", { title: "", date }).text).toBe("09:05");
    expect(expandTemplate("{{date}} {{time}}", { title: "", date, time }).text).toBe("2026-03-02 17:45");
  });

  it("expands a 5 MB template with 100,000 marks in one pass", () => {
    const piece = "x".repeat(40) + "{{date:YYYY}}" + "{{ unknown".repeat(1);
    const template = piece.repeat(100_000);
    const { text } = expandTemplate(template, { title: "", date });
    expect(text.length).toBe(template.length - 100_000 * ("{{date:YYYY}}".length - 4));
  });
});

describe("built-in templates", () => {
  it("are the nine notes written out in the common shape", () => {
    expect(BUILT_IN_TEMPLATES.map((t) => t.id)).toEqual([
      "daily-note", "meeting-note", "research-note", "reading-note", "project-note",
      "journal-entry", "study-note", "literature-note", "task-list",
    ]);
    for (const template of BUILT_IN_TEMPLATES) {
      const fixture = readFileSync(new URL(`./fixtures/built-in-templates/${template.id}.md`, import.meta.url), "utf8");
      expect(template.content, template.id).toBe(fixture);
      expect(template.fileName).toBe(template.name + ".md");
    }
  });

  it("install once, never over existing files, comparing paths without letter case", async () => {
    const { engine, fs } = await openVault({ "templates/daily note.MD": "mine", "Welcome.md": "" });
    const first = await installBuiltInTemplates(engine, "Templates");
    // The vault never gets a second folder differing only in letter case: the templates join "templates".
    expect(first).toEqual(BUILT_IN_TEMPLATES.slice(1).map((t) => `templates/${t.fileName}`));
    expect(await fs.readText("templates/Meeting note.md")).toBe(BUILT_IN_TEMPLATES[1].content);
    expect(await fs.stat("Templates")).toBeNull();
    expect(await installBuiltInTemplates(engine, "Templates")).toEqual([]);
    expect(await fs.readText("templates/daily note.MD")).toBe("mine");
  });

  it("skip a path that exists on disk though not indexed", async () => {
    const { engine, fs } = await openVault({});
    await fs.writeText("T/Task list.md", "outside");
    const created = await installBuiltInTemplates(engine, "T");
    expect(created).not.toContain("T/Task list.md");
    expect(await fs.readText("T/Task list.md")).toBe("outside");
  });
});

describe("template notes", () => {
  const files = {
    "Templates/Work/Standup.md": "standup",
    "Templates/b 10.md": "",
    "Templates/B 9.markdown": "",
    "Templates/image.png": "",
    "Notes/Plan.md": "",
  };

  it("are the notes under the folder, by label in natural order", async () => {
    const { engine } = await openVault(files);
    expect(listTemplates(engine, "Templates")).toEqual([
      { path: "Templates/B 9.markdown", name: "B 9", label: "B 9" },
      { path: "Templates/b 10.md", name: "b 10", label: "b 10" },
      { path: "Templates/Work/Standup.md", name: "Standup", label: "Work/Standup" },
    ]);
    expect(listTemplates(engine, "").map((t) => t.label)).toContain("Notes/Plan");
  });

  it("are created, renamed, duplicated and trashed only inside the folder", async () => {
    const { engine, fs } = await openVault(files);
    const created = await createTemplate(engine, "Templates", "Weekly: review.MD", "w");
    expect(created).toEqual({ path: "Templates/Weekly review.md", name: "Weekly review", label: "Weekly review" });
    await expect(createTemplate(engine, "Templates", "Weekly review")).rejects.toMatchObject({
      code: "EXISTS",
      message: 'A template named "Weekly review" already exists',
    });
    expect((await createTemplate(engine, "Templates", "  ")).path).toBe("Templates/Untitled template.md");

    const renamed = await renameTemplate(engine, "Templates", "Templates/Work/Standup.md", "Daily standup.md");
    expect(renamed.path).toBe("Templates/Work/Daily standup.md");
    expect(await fs.readText(renamed.path)).toBe("standup");
    expect(await renameTemplate(engine, "Templates", renamed.path, "Daily standup")).toEqual(renamed);

    expect((await duplicateTemplate(engine, "Templates", renamed.path)).path).toBe("Templates/Work/Daily standup 1.md");
    const trashed = await trashTemplate(engine, "Templates", renamed.path);
    expect(trashed.originalPath).toBe(renamed.path);

    for (const path of ["Notes/Plan.md", "Templates", "Templates/image.png", "Templates/B 9.markdown", "../x.md"]) {
      const failure = await trashTemplate(engine, "Templates", path).catch((error: unknown) => error);
      expect(isVaultError(failure, "INVALID_PATH") && failure.message === "Not a template path", path).toBe(true);
    }
    expect(await fs.stat("Notes/Plan.md")).not.toBeNull();
  });
});
