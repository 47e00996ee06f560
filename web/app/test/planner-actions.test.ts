import { afterEach, describe, expect, it } from "vitest";
import { parseFrontmatter } from "@corvane/markdown";
import {
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  occurrencesInWindow,
  type NoticeOptions,
  type SessionContext,
} from "@corvane/core";
import { Emitter, MemoryVaultFs, VaultError, detectPlatform, type FileEntry, type WriteOptions } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { createEvent, eventFileName, moveOccurrenceAction, toggleOccurrenceDone, withNoteEdit } from "../src/planner/plannerActions";
import { acquireTaskIndex, disposeTaskIndex, hasTaskIndex, releaseTaskIndex } from "../src/planner/taskIndex";
import { iconTargetOf, registerTaskCommands } from "../src/planner/taskCommands";
import { dayHeading, displayTaskText, modeOf } from "../src/planner/taskTexts";
import { daySummary, greeting, occurrenceTimeText } from "../src/planner/plannerTexts";
import { calendarStateOf, rangeTitle, stepDate, viewRange } from "../src/planner/calendarRange";

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

/** A memory vault whose writes to one path fail once with a conflict, as if another program had written it. */
class RacingVaultFs extends MemoryVaultFs {
  raceOn: string | null = null;
  override async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    if (path === this.raceOn) {
      this.raceOn = null;
      throw new VaultError("CONFLICT", "File changed on disk since it was read: " + path, path);
    }
    return super.writeText(path, text, options);
  }
}

async function setup(files: Record<string, string>) {
  const fs = new RacingVaultFs(files);
  const vault = createVaultEngine({ fs, name: "Planner" });
  engines.push(vault);
  await vault.open();
  const settings = createSettingsStore();
  const platform = detectPlatform();
  const notices: Array<[string, NoticeOptions | undefined]> = [];
  const ctx: SessionContext = {
    platform,
    vault,
    settings,
    commands: createCommandRegistry({ settings, platform }),
    workspace: createWorkspaceStore(),
    notices: { show: (message, options) => void notices.push([message, options]) },
    events: new Emitter(),
  };
  return { ctx, fs, notices };
}

const GYM = "---\nduring:\n  start: 2025-03-03T18:00\n  end: 2025-03-03T19:00\nrepeat: weekly\n---\nLeg day\n";

function gymOccurrence(vault: VaultEngine, date: string) {
  const note = vault.getNote("Gym.md")!;
  return occurrencesInWindow({ path: note.path, frontmatter: note.frontmatter, title: note.title, tags: note.tags }, { start: date, end: date })[0];
}

describe("planner actions", () => {
  it("creates events under a safe, free name holding only their span", async () => {
    const { ctx, fs } = await setup({});
    expect(await createEvent(ctx, "Standup", { start: "2025-03-03T09:00", end: "2025-03-03T09:15" })).toBe("Events/Standup.md");
    expect(await createEvent(ctx, "Standup", { start: "2025-03-04" })).toBe("Events/Standup 1.md");
    expect(await fs.readText("Events/Standup.md")).toBe("---\nduring:\n  start: 2025-03-03T09:00\n  end: 2025-03-03T09:15\n---\n");
    expect(await fs.readText("Events/Standup 1.md")).toBe("---\nduring:\n  start: 2025-03-04\n---\n");
    expect(await createEvent(ctx, "con", { start: "2025-03-04" })).toBe("Events/_con.md");
  });

  it("adds the vault's default reminder to new events", async () => {
    const { ctx, fs } = await setup({ ".corvane/reminders.json": JSON.stringify({ defaultReminder: "10m" }) });
    expect(await createEvent(ctx, "Review", { start: "2025-03-03T09:00" })).toBe("Events/Review.md");
    expect(await fs.readText("Events/Review.md")).toBe("---\nduring:\n  start: 2025-03-03T09:00\nremind: 10m\n---\n");
    await fs.writeText(".corvane/reminders.json", JSON.stringify({ defaultReminder: "none" }));
    await createEvent(ctx, "Retro", { start: "2025-03-04" });
    expect(await fs.readText("Events/Retro.md")).toBe("---\nduring:\n  start: 2025-03-04\n---\n");
  });

  it.each([
    ["../x", "x"],
    [".corvane", "corvane"],
    ["   ", "New event"],
    ['a<b>:"c"|#^[d]', "a b c d"],
    ["x".repeat(500), "x".repeat(120)],
  ])("names an event titled %j %j", (title, name) => {
    expect(eventFileName(title)).toBe(name);
  });

  it("moves one occurrence into a dated copy and the series skips it", async () => {
    const { ctx, fs } = await setup({ "Gym.md": GYM });
    const occurrence = gymOccurrence(ctx.vault, "2025-03-10");
    expect(await moveOccurrenceAction(ctx, occurrence, { start: "2025-03-11T18:00" }, "this")).toBe(true);
    expect(parseFrontmatter(await fs.readText("Gym.md")).data.skip).toEqual(["2025-03-10"]);
    expect(await fs.readText("Gym (2025-03-11).md")).toBe("---\nduring:\n  start: 2025-03-11T18:00\n  end: 2025-03-11T19:00\n---\nLeg day\n");
  });

  it("keeps the series whole when the note changed during the drag, and trashes the copy", async () => {
    const { ctx, fs, notices } = await setup({ "Gym.md": GYM });
    const occurrence = gymOccurrence(ctx.vault, "2025-03-10");
    fs.raceOn = "Gym.md";
    expect(await moveOccurrenceAction(ctx, occurrence, { start: "2025-03-11T18:00" }, "this")).toBe(false);
    expect(await fs.readText("Gym.md")).toBe(GYM);
    expect(await fs.stat("Gym (2025-03-11).md")).toBeNull();
    expect(notices.at(-1)).toEqual(['Could not move "Gym": the note changed while you were dragging. Try again.', { kind: "error" }]);
    expect((await ctx.vault.listTrash()).map((entry) => entry.originalPath)).toEqual(["Gym (2025-03-11).md"]);
  });

  it("checks a drop against the note as it was when the drag began, before any copy is made", async () => {
    const { ctx, fs, notices } = await setup({ "Gym.md": GYM });
    const occurrence = gymOccurrence(ctx.vault, "2025-03-10");
    const { stat } = await ctx.vault.readNote("Gym.md");
    await fs.writeText("Gym.md", GYM + "Rewritten elsewhere\n");
    const rewritten = await fs.readText("Gym.md");
    expect(await moveOccurrenceAction(ctx, occurrence, { start: "2025-03-11T18:00" }, "this", stat.mtimeMs - 1)).toBe(false);
    expect(await fs.readText("Gym.md")).toBe(rewritten);
    expect(await fs.stat("Gym (2025-03-11).md")).toBeNull();
    expect(await ctx.vault.listTrash()).toEqual([]);
    expect(notices.at(-1)).toEqual(['Could not move "Gym": the note changed while you were dragging. Try again.', { kind: "error" }]);
    const current = await ctx.vault.readNote("Gym.md");
    expect(await moveOccurrenceAction(ctx, occurrence, { start: "2025-03-11T18:00" }, "series", current.stat.mtimeMs)).toBe(true);
    expect(parseFrontmatter(await fs.readText("Gym.md")).data.during).toMatchObject({ start: "2025-03-04T18:00" });
  });

  it("reports edits that fail and toggles occurrences by their kind", async () => {
    const { ctx, fs, notices } = await setup({ "Gym.md": GYM, "Task.md": "---\ndue: 2025-03-10\ndone: false\n---\n" });
    expect(await withNoteEdit(ctx, "Missing.md", 'schedule "Missing"', (text) => text)).toBe(false);
    expect(notices.at(-1)![0]).toMatch(/^Could not schedule "Missing": /);
    expect(await toggleOccurrenceDone(ctx, gymOccurrence(ctx.vault, "2025-03-10"), true)).toBe(false);
    const task = ctx.vault.getNote("Task.md")!;
    const [due] = occurrencesInWindow({ path: task.path, frontmatter: task.frontmatter, title: task.title, tags: [] }, { start: "2025-03-10", end: "2025-03-10" });
    expect(await toggleOccurrenceDone(ctx, due, true)).toBe(true);
    expect(await fs.readText("Task.md")).toContain("done: true");
  });
});

describe("planner texts", () => {
  it("words times, greetings and summaries", () => {
    expect(occurrenceTimeText({ allDay: true, start: "2025-03-10", end: "2025-03-12" })).toBe("All day, until Wed 12");
    expect(occurrenceTimeText({ allDay: true, start: "2025-03-10", end: "2025-03-10" })).toBe("All day");
    expect(occurrenceTimeText({ allDay: false, start: "2025-03-10T22:00", end: "2025-03-11T00:00" })).toBe("22:00 – 24:00");
    expect(occurrenceTimeText({ allDay: false, start: "2025-03-10T09:05", end: "2025-03-10T10:00" })).toBe("9:05 – 10:00");
    expect(occurrenceTimeText({ allDay: false, start: "2025-03-10T22:00", end: "2025-03-11T01:00" })).toBe("22:00 – Tue 11 1:00");
    expect([greeting(4), greeting(11), greeting(12), greeting(17), greeting(18)].map((entry) => entry.text)).toEqual([
      "Good evening",
      "Good morning",
      "Good afternoon",
      "Good afternoon",
      "Good evening",
    ]);
    expect([daySummary(0, 0, 0), daySummary(1, 2, 1)]).toEqual(["A clear day", "1 event · 2 tasks · 1 habit"]);
  });
});

describe("calendar ranges", () => {
  it("lays out months in whole weeks and steps by the mode", () => {
    expect(viewRange("month", "2027-02-14")).toEqual({ start: "2027-02-01", end: "2027-02-28" });
    expect(viewRange("month", "2025-03-10")).toEqual({ start: "2025-02-24", end: "2025-04-06" });
    expect(viewRange("week", "2025-03-13")).toEqual({ start: "2025-03-10", end: "2025-03-16" });
    expect(viewRange("3day", "2025-03-13")).toEqual({ start: "2025-03-13", end: "2025-03-15" });
    expect([stepDate("month", "2025-01-31", 1), stepDate("month", "2025-03-31", -1), stepDate("week", "2025-03-13", -1), stepDate("2day", "2025-03-13", 1)]).toEqual([
      "2025-02-28",
      "2025-02-28",
      "2025-03-06",
      "2025-03-15",
    ]);
    expect(rangeTitle("week", { start: "2025-03-31", end: "2025-04-06" }, "2025-04-01")).toBe("Mar – Apr 2025");
    expect(rangeTitle("week", { start: "2025-12-29", end: "2026-01-04" }, "2025-12-30")).toBe("Dec 2025 – Jan 2026");
  });

  it("falls back to the defaults for stored states it cannot use", () => {
    const now = new Date(2025, 2, 13, 10);
    expect(calendarStateOf({ mode: "year", date: "2025-13-45" }, false, now)).toEqual({ mode: "week", date: "2025-03-13" });
    expect(calendarStateOf({ mode: "fortnight" }, true, now)).toEqual({ mode: "3day", date: "2025-03-13" });
    expect(calendarStateOf({ mode: "list", date: "2025-02-28" }, false, now)).toEqual({ mode: "list", date: "2025-02-28" });
  });
});

describe("task lists", () => {
  it("reads the task texts, headings and modes", () => {
    expect(displayTaskText("Call [[Anna|Ann]] about [report](https://x.example/r) due:: 2025-03-01.")).toBe("Call Ann about report.");
    expect(displayTaskText("See [[Notes/Plan#Goals]]")).toBe("See Notes/Plan");
    expect(displayTaskText("due:: 2025-03-01")).toBe("due:: 2025-03-01");
    expect([dayHeading("2025-03-03", "2025-03-03"), dayHeading("2025-03-04", "2025-03-03"), dayHeading("2025-03-05", "2025-03-03")]).toEqual([
      "Today",
      "Tomorrow",
      "Wednesday, March 5",
    ]);
    expect([modeOf({ mode: "upcoming" }), modeOf({ mode: "weird" }), modeOf({})]).toEqual(["upcoming", "inbox", "inbox"]);
  });

  it("shares one task list, and excludes templates and habit folders as the settings say at each refresh", async () => {
    const { ctx } = await setup({
      "a.md": "- [ ] A",
      "Templates/t.md": "- [ ] From a template",
      "Kit/k.md": "- [ ] From the kit",
    });
    const first = acquireTaskIndex(ctx);
    const second = acquireTaskIndex(ctx);
    expect(second).toBe(first);
    await first.ready;
    expect(first.items().map((item) => item.path).sort()).toEqual(["Kit/k.md", "a.md"]);
    ctx.settings.update({ templates: { folder: "Kit" } });
    await ctx.vault.createNote({ folder: "Routines", name: "Routines", content: "---\nhabit-tracker: true\ndatabase: {}\n---\n" });
    await ctx.vault.createNote({ folder: "Routines", name: "Floss", content: "- [ ] floss" });
    await first.refresh();
    expect(first.items().map((item) => item.path).sort()).toEqual(["Templates/t.md", "a.md"]);
    releaseTaskIndex(ctx);
    expect(hasTaskIndex(ctx.vault)).toBe(true);
    releaseTaskIndex(ctx);
    expect(hasTaskIndex(ctx.vault)).toBe(false);
    acquireTaskIndex(ctx);
    disposeTaskIndex(ctx.vault);
    expect(hasTaskIndex(ctx.vault)).toBe(false);
  });

  it("offers Set note icon only for an indexed note", async () => {
    const { ctx } = await setup({ "n.md": "Note", "b.canvas": "{}", "i.png": "x" });
    const remove = registerTaskCommands(ctx);
    const available = (path: string) => {
      ctx.workspace.openFile(path);
      return ctx.commands.isAvailable("planner:set-note-icon");
    };
    expect([available("n.md"), available("b.canvas"), available("i.png")]).toEqual([true, false, false]);
    await ctx.vault.fs.writeText("fresh.md", "Not indexed yet");
    ctx.workspace.openFile("fresh.md");
    expect(iconTargetOf(ctx)).toBeNull();
    acquireTaskIndex(ctx);
    remove();
    expect(hasTaskIndex(ctx.vault)).toBe(false);
  });
});
