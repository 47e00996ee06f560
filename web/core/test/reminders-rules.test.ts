import { describe, expect, it } from "vitest";
import {
  MAX_REMINDER_PARTS,
  createReminderCache,
  parseReminders,
  pruneRemindersState,
  readRemindersState,
  reminderBody,
  reminderOccurrences,
  remindersStateJson,
  readReminderSettings,
  remindersEnabled,
  STATE_KEEP_MS,
} from "../src/index";

// The suite runs in Europe/Berlin (vitest.config.ts): local times below are Berlin's.
const at = (local: string) => new Date(local).getTime();
const HOUR = 3_600_000;
const DAY = 24 * HOUR;

function note(path: string, frontmatter: Record<string, unknown>, extra: { habit?: boolean; tags?: string[]; title?: string } = {}) {
  return { path, frontmatter, title: extra.title ?? "", tags: extra.tags ?? [], habit: extra.habit };
}

describe("parseReminders", () => {
  it("reads the forms of a remind value", () => {
    const cases: [unknown, unknown[]][] = [
      ["10m", [{ kind: "before", minutes: 10 }]],
      ["2 hours before", [{ kind: "before", minutes: 120 }]],
      ["1 W", [{ kind: "before", minutes: 10_080 }]],
      [15.4, [{ kind: "before", minutes: 15 }]],
      ["At start", [{ kind: "before", minutes: 0 }]],
      ["at 07:00", [{ kind: "at", minuteOfDay: 420 }]],
      ["on the day at 7:05", [{ kind: "at", minuteOfDay: 425 }]],
      ["2025-03-10", [{ kind: "absolute", at: "2025-03-10T09:00" }]],
      ["2025-03-10T14:30", [{ kind: "absolute", at: "2025-03-10T14:30" }]],
      ["10m, 10 min,1h", [{ kind: "before", minutes: 10 }, { kind: "before", minutes: 60 }]],
      [["1h", "off", "NONE"], [{ kind: "before", minutes: 60 }]],
      [null, []],
      [false, []],
      ["", []],
      ["no", []],
    ];
    for (const [value, specs] of cases) {
      const parsed = parseReminders(value);
      expect(parsed.specs, JSON.stringify(value)).toEqual(specs);
      expect(parsed.warnings, JSON.stringify(value)).toEqual([]);
    }
  });

  it("warns about what it cannot read and keeps the work bounded", () => {
    for (const value of ["10 parsecs", "at 25:00", "99999 weeks", "at 7:60", "soon", -5, true]) {
      const parsed = parseReminders(value);
      expect(parsed.specs).toEqual([]);
      expect(parsed.warnings).toEqual([`Unreadable reminder "${String(value)}"`]);
    }
    const many = parseReminders(Array.from({ length: 10_000 }, (_, index) => `${index} parsecs`));
    expect(many.warnings.length).toBe(MAX_REMINDER_PARTS);
    expect(parseReminders(Array.from({ length: 10_000 }, () => "5m")).specs).toEqual([{ kind: "before", minutes: 5 }]);
  });
});

describe("reminderOccurrences", () => {
  const from = at("2025-03-10T00:00");

  it("reminds of all-day events relative to 09:00 and at a time of day", () => {
    const found = reminderOccurrences(
      [note("Events/Fair.md", { during: "2025-03-10", remind: "10m" }), note("Events/Run.md", { during: "2025-03-10", remind: "at 07:00" })],
      from,
      DAY,
    );
    expect(found.map((reminder) => [reminder.id, reminder.fireAtLocal, reminder.fireAt])).toEqual([
      ["Events/Run.md#2025-03-10@2025-03-10T07:00", "2025-03-10T07:00", at("2025-03-10T07:00")],
      ["Events/Fair.md#2025-03-10@2025-03-10T08:50", "2025-03-10T08:50", at("2025-03-10T08:50")],
    ]);
    expect(found[1]).toMatchObject({ path: "Events/Fair.md", title: "Fair", kind: "event", occurrenceStart: "2025-03-10" });
  });

  it("names timed reminders by occurrence and fire time, and skips what must not fire", () => {
    const sources = [
      note("Events/X.md", { during: "2025-03-10T09:00", remind: "10m" }),
      // Only `remind` and `Remind` count.
      note("Events/Caps.md", { during: "2025-03-10T09:00", REMIND: "10m" }),
      note("Events/Upper.md", { during: "2025-03-10T10:00", Remind: "at start" }),
      // A done task reminds of nothing, absolute or relative.
      note("Tasks/Done.md", { due: "2025-03-10", done: true, remind: ["2025-03-10T11:00", "10m"] }),
      note("Tasks/Open.md", { due: "2025-03-10T15:00", priority: "high", remind: "30m" }),
      // Not on the planner: no reminders.
      note("Notes/Plain.md", { remind: "10m" }),
      // Fires before the window: left out.
      note("Events/Early.md", { during: "2025-03-09T23:30", remind: "10m" }),
      note("Notes/Dated.md", { during: "2025-03-12", remind: "2025-03-10T12:00" }),
    ];
    const found = reminderOccurrences(sources, from, DAY);
    expect(found.map((reminder) => reminder.id)).toEqual([
      "Events/X.md#2025-03-10T09:00@2025-03-10T08:50",
      "Events/Upper.md#2025-03-10T10:00@2025-03-10T10:00",
      "Notes/Dated.md#2025-03-12@2025-03-10T12:00",
      "Tasks/Open.md#2025-03-10@2025-03-10T14:30",
    ]);
    expect(found.find((reminder) => reminder.path === "Tasks/Open.md")?.kind).toBe("task");
  });

  it("expands repeats and habits, and keeps one reminder per id", () => {
    const found = reminderOccurrences(
      [
        note("Events/Standup.md", { during: "2025-03-03T09:30", repeat: "daily", remind: ["15m", "15 minutes before"] }),
        note("Habits/Read.md", { repeat: "daily", remind: "at 21:00" }, { habit: true }),
        note("Habits/Write.md", { remind: "2025-03-10T18:00" }, { habit: true }),
      ],
      at("2025-03-10T08:00"),
      DAY,
    );
    expect(found.map((reminder) => reminder.id)).toEqual([
      "Events/Standup.md#2025-03-10T09:30@2025-03-10T09:15",
      "Habits/Write.md#2025-03-10@2025-03-10T18:00",
      "Habits/Read.md#2025-03-10@2025-03-10T21:00",
    ]);
  });

  it("answers the same through a cache as the window moves", () => {
    const sources = [
      note("Events/Standup.md", { during: "2025-03-03T09:30", repeat: "daily", remind: "15m" }),
      note("Events/Fair.md", { during: "2025-03-11", remind: ["at 07:00", "2025-03-10T20:00"] }),
    ];
    const cache = createReminderCache();
    for (let hour = 0; hour < 48; hour += 5) {
      const start = at("2025-03-10T00:00") + hour * HOUR;
      expect(reminderOccurrences(sources, start, DAY, undefined, cache)).toEqual(reminderOccurrences(sources, start, DAY));
    }
  });

  it("fires at the wall-clock time across a change to summer time", () => {
    // Berlin moves from 02:00 to 03:00 on 2025-03-30.
    const [reminder] = reminderOccurrences([note("Events/Brunch.md", { during: "2025-03-30T11:00", remind: "1d" })], at("2025-03-29T00:00"), 2 * DAY);
    expect(reminder?.fireAtLocal).toBe("2025-03-29T11:00");
    expect(reminder?.fireAt).toBe(at("2025-03-29T11:00"));
  });
});

describe("reminder state and settings files", () => {
  it("reads ids into maps, so __proto__ and constructor are ordinary ids", () => {
    const raw = JSON.parse(
      `{"version":1,"fired":{"__proto__":5,"constructor":6,"ok":7,"bad":"9","${"x".repeat(3000)}":1},` +
        `"scheduled":[],"snoozed":[{"id":"a~snooze@2025-03-10T09:10","path":"A.md","title":"A","occurrenceStart":"2025-03-10","fireAt":1},{"id":3}],"lastCheckedAt":"soon"}`,
    );
    const state = readRemindersState(raw);
    expect([...state.fired]).toEqual([
      ["__proto__", 5],
      ["constructor", 6],
      ["ok", 7],
    ]);
    expect(state.scheduled.size).toBe(0);
    expect(state.snoozed.map((entry) => entry.id)).toEqual(["a~snooze@2025-03-10T09:10"]);
    expect(state.lastCheckedAt).toBeUndefined();
    const written = JSON.parse(JSON.stringify(remindersStateJson(state))) as Record<string, unknown>;
    expect(Object.keys(written.fired as object)).toEqual(["__proto__", "constructor", "ok"]);
    expect(readRemindersState(written).fired.get("__proto__")).toBe(5);
  });

  it("reads anything that is not a state as an empty one", () => {
    for (const raw of [undefined, null, "text", 42, [], { fired: "x", snoozed: {} }]) {
      const state = readRemindersState(raw);
      expect(state.fired.size + state.scheduled.size + state.snoozed.length).toBe(0);
    }
  });

  it("drops entries a week after their time", () => {
    const now = at("2025-03-10T12:00");
    const state = readRemindersState({ fired: { old: now - STATE_KEEP_MS - 1, edge: now - STATE_KEEP_MS }, scheduled: { old: 1 }, snoozed: [] });
    expect(pruneRemindersState(state, now)).toBe(true);
    expect([...state.fired.keys()]).toEqual(["edge"]);
    expect(state.scheduled.size).toBe(0);
    expect(pruneRemindersState(state, now)).toBe(false);
  });

  it("reads the settings with their defaults", () => {
    expect(readReminderSettings({ defaultReminder: "10m", enabled: false })).toEqual({ defaultReminder: "10m", enabled: false });
    expect(readReminderSettings({ defaultReminder: "2h", enabled: "yes" })).toEqual({ defaultReminder: "none" });
    expect(readReminderSettings("not json")).toEqual({ defaultReminder: "none" });
    expect(remindersEnabled({ defaultReminder: "none" }, false)).toBe(true);
    expect(remindersEnabled({ defaultReminder: "none" }, true)).toBe(false);
    expect(remindersEnabled({ defaultReminder: "none", enabled: true }, true)).toBe(true);
  });
});

describe("reminderBody", () => {
  const now = at("2025-03-10T08:50");
  it.each([
    ["2025-03-10", "Today, all day"],
    ["2025-03-11", "Tue 11 Mar, all day"],
    ["2025-03-10T09:00", "09:00 · in 10 min"],
    ["2025-03-10T08:45", "08:45 · started 5 min ago"],
    ["2025-03-10T08:50", "08:50 · now"],
    ["2025-03-10T11:20", "11:20 · in 3 h"],
    ["2025-03-13T08:50", "08:50 · in 3 d"],
    ["someday", "Reminder"],
  ])("%s reads %s", (start, body) => {
    expect(reminderBody(start, now, "en-GB")).toBe(body);
  });
});
