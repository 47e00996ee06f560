import { afterEach, describe, expect, it } from "vitest";
import { createSettingsStore, plannerOccurrences } from "@corvane/core";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { monthMovedRange } from "../src/planner/calendarDrag";
import { occurrencesByDay } from "../src/planner/calendarRange";
import { createOccurrenceCache } from "../src/planner/occurrenceCache";
import { plannerSources } from "../src/planner/plannerSources";
import { gridDropRange, readTaskDrop, scheduleDroppedTask, timelineDropRange } from "../src/planner/taskDrag";
import { lengthLabel, nextQuarterHour, scheduledRange } from "../src/planner/SchedulePopover";

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

describe("dropping a task", () => {
  it.each([
    ["at 10:00 for an hour", 600, "2025-03-10T10:00", "2025-03-10T11:00"],
    ["snapped to the nearest quarter hour", 607.6, "2025-03-10T10:15", "2025-03-10T11:15"],
    ["at 23:55, at 23:45 for 60 minutes", 1435, "2025-03-10T23:45", "2025-03-11T00:45"],
    ["above the grid, at midnight", -20, "2025-03-10T00:00", "2025-03-10T01:00"],
  ])("on the time grid %s", (_name, minute, start, end) => {
    expect(gridDropRange("2025-03-10", minute)).toEqual({ start, end });
  });

  it.each([
    ["an hour row takes that hour", 9, "2025-03-10T09:00", "2025-03-10T10:00"],
    ["the last hour ends 23:59", 23, "2025-03-10T23:00", "2025-03-10T23:59"],
  ])("on the Today timeline %s", (_name, hour, start, end) => {
    expect(timelineDropRange("2025-03-10", hour)).toEqual({ start, end });
  });

  it.each([
    ["a path and its text", "Tasks/Call Ann.md\nCall Ann", { path: "Tasks/Call Ann.md", text: "Call Ann" }],
    ["a path alone, titled by its name", "Tasks/Call Ann.md", { path: "Tasks/Call Ann.md", text: "Call Ann" }],
    ["no note", "https://example.com/x\nx", null],
    ["an empty drop", "", null],
    ["a huge one", `a.md\n${"x".repeat(20_000)}`, null],
  ])("reads %s", (_name, value, expected) => {
    expect(readTaskDrop(value)).toEqual(expected);
  });

  it("writes the range into the note, and refuses what is no note of the vault", async () => {
    const fs = new MemoryVaultFs({ "Tasks/Call Ann.md": "---\ndone: false\n---\nAbout the report\n" });
    const vault = createVaultEngine({ fs, name: "Drops" });
    engines.push(vault);
    await vault.open();
    const notices: string[] = [];
    const ctx = { vault, notices: { show: (message: string) => void notices.push(message) } };

    expect(await scheduleDroppedTask(ctx, "Tasks/Call Ann.md\nCall Ann", gridDropRange("2025-03-10", 600))).toBe(true);
    expect(await fs.readText("Tasks/Call Ann.md")).toBe("---\ndone: false\nduring:\n  start: 2025-03-10T10:00\n  end: 2025-03-10T11:00\n---\nAbout the report\n");

    const scheduled = await fs.readText("Tasks/Call Ann.md");
    expect(await scheduleDroppedTask(ctx, "../outside.md\nEscape", { start: "2025-03-10" })).toBe(false);
    expect(await scheduleDroppedTask(ctx, "<b>not a path</b>", { start: "2025-03-10" })).toBe(false);
    expect(notices).toEqual(['Could not schedule "Escape": the note is not in this vault.', "Could not schedule: what was dropped is not a task note."]);
    expect(await fs.readText("Tasks/Call Ann.md")).toBe(scheduled);
    expect((await fs.list("")).map((entry) => entry.path).filter((path) => !path.startsWith("."))).toEqual(["Tasks"]);
  });
});

describe("moving an item in month mode", () => {
  it.each([
    ["a timed item keeps its time of day", { start: "2025-03-10T09:30", end: "2025-03-10T10:00", allDay: false }, "2025-03-14", { start: "2025-03-14T09:30", end: "2025-03-14T10:00" }],
    ["off the quarter hours, unsnapped", { start: "2025-03-10T10:10", end: "2025-03-10T10:20", allDay: false }, "2025-03-11", { start: "2025-03-11T10:10", end: "2025-03-11T10:20" }],
    ["late at night and overnight, unclamped", { start: "2025-03-10T23:50", end: "2025-03-11T01:00", allDay: false }, "2025-03-08", { start: "2025-03-08T23:50", end: "2025-03-09T01:00" }],
    ["an all-day span keeps its length", { start: "2025-03-10", end: "2025-03-12", allDay: true }, "2025-03-31", { start: "2025-03-31", end: "2025-04-02" }],
    ["a single day stays one day", { start: "2025-03-10", end: "2025-03-10", allDay: true }, "2025-03-03", { start: "2025-03-03" }],
  ])("%s", (_name, occurrence, day, expected) => {
    expect(monthMovedRange(occurrence, day)).toEqual(expected);
  });
});

describe("the schedule form", () => {
  it("offers lengths, a first time and the range it writes", () => {
    expect([15, 45, 60, 90, 180].map(lengthLabel)).toEqual(["15 min", "45 min", "1 h", "1.5 h", "3 h"]);
    expect(nextQuarterHour(new Date(2025, 2, 10, 9, 0))).toBe("09:15");
    expect(nextQuarterHour(new Date(2025, 2, 10, 9, 44))).toBe("09:45");
    expect(nextQuarterHour(new Date(2025, 2, 10, 23, 50))).toBe("23:45");
    expect(scheduledRange("2025-03-10", null, 60)).toEqual({ start: "2025-03-10" });
    expect(scheduledRange("2025-03-10", "23:30", 90)).toEqual({ start: "2025-03-10T23:30", end: "2025-03-11T01:00" });
  });
});

describe("the Calendar's occurrence cache", () => {
  const source = (path: string, frontmatter: Record<string, unknown>, title = path.replace(/\.md$/, "")) => ({ path, frontmatter, title, tags: [] as string[] });
  const sources = [
    source("b.md", { during: { start: "2025-03-10T09:00", end: "2025-03-10T10:00" }, repeat: "daily" }, "standup"),
    source("a.md", { during: { start: "2025-03-10T09:00", end: "2025-03-10T10:00" }, repeat: "daily" }, "Standup"),
    source("c.md", { during: "2025-03-11", done: false }),
    source("d.md", { during: { start: "2025-03-12T22:00", end: "2025-03-13T01:00" } }, "Ämter"),
    source("e.md", {}),
  ];
  const week = { start: "2025-03-10", end: "2025-03-16" };

  it("answers what plannerOccurrences answers, and reworks only the notes that changed", () => {
    const occurrencesOf = createOccurrenceCache();
    const first = occurrencesOf(sources, week);
    expect(first).toEqual(plannerOccurrences(sources, week));
    expect(first.length).toBe(16);
    const edited = [...sources.slice(0, 3), source("d.md", { during: { start: "2025-03-14T08:00", end: "2025-03-14T09:00" } }, "Ämter"), sources[4]!];
    const second = occurrencesOf(edited, week);
    expect(second).toEqual(plannerOccurrences(edited, week));
    expect(second.find((occurrence) => occurrence.path === "a.md")).toBe(first.find((occurrence) => occurrence.path === "a.md"));
    expect(occurrencesOf(edited, { start: "2025-03-17", end: "2025-03-17" })).toEqual(plannerOccurrences(edited, { start: "2025-03-17", end: "2025-03-17" }));
  });

  it("asks again whether a note is on the planner when it becomes a habit with the same frontmatter", () => {
    const occurrencesOf = createOccurrenceCache();
    const note = { path: "g.md", frontmatter: {}, title: "g", tags: [] as string[] };
    expect(occurrencesOf([note], week)).toEqual([]);
    const habit = { ...note, habit: true };
    expect(occurrencesOf([habit], week).length).toBe(7);
    expect(occurrencesOf([habit], week)).toEqual(plannerOccurrences([habit], week));
  });
});

describe("the planner's sources", () => {
  it("keeps the source of an unchanged note, and marks habits anew when a tracker comes", async () => {
    const fs = new MemoryVaultFs({ "Habits/Read.md": "---\nrepeat: daily\n---\n", "Events/Fair.md": "---\nduring: 2025-03-10\n---\n", "Templates/Event.md": "---\nduring: 2025-01-01\n---\n" });
    const vault = createVaultEngine({ fs, name: "Sources" });
    engines.push(vault);
    await vault.open();
    const ctx = { vault, settings: createSettingsStore({ initial: { templates: { folder: "Templates" } } }) };
    const first = plannerSources(ctx);
    expect(first.map((source) => [source.path, source.habit])).toEqual([["Events/Fair.md", false], ["Habits/Read.md", false]].sort());
    await vault.saveNote("Events/Fair.md", "---\nduring: 2025-03-11\n---\n");
    const second = plannerSources(ctx);
    expect(second.find((source) => source.path === "Habits/Read.md")).toBe(first.find((source) => source.path === "Habits/Read.md"));
    expect(second.find((source) => source.path === "Events/Fair.md")?.frontmatter).toEqual({ during: "2025-03-11" });

    await vault.saveNote("Habits/Habits.md", "---\nhabit-tracker: true\ndatabase:\n  source:\n    folder: Habits\n---\n", { expectedMtimeMs: null });
    expect(plannerSources(ctx).find((source) => source.path === "Habits/Read.md")?.habit).toBe(true);
  });
});

describe("occurrences by day", () => {
  it("puts each item on the days plannerOccurrences' day filter does", () => {
    const items = [
      { id: "timed", start: "2025-03-10T22:00", end: "2025-03-11T01:00", allDay: false },
      { id: "to midnight", start: "2025-03-10T23:00", end: "2025-03-11T00:00", allDay: false },
      { id: "span", start: "2025-03-09", end: "2025-03-11", allDay: true },
      { id: "outside", start: "2025-03-20", end: "2025-03-20", allDay: true },
    ];
    const byDay = occurrencesByDay(items, ["2025-03-10", "2025-03-11", "2025-03-12"]);
    expect(Object.fromEntries([...byDay].map(([day, list]) => [day, list.map((item) => item.id)]))).toEqual({
      "2025-03-10": ["timed", "to midnight", "span"],
      "2025-03-11": ["timed", "span"],
      "2025-03-12": [],
    });
  });
});
