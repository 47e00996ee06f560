import { afterEach, describe, expect, it } from "vitest";
import { parseFrontmatter } from "@corvane/markdown";
import { MemoryVaultFs, VaultError, type FileEntry, type WriteOptions } from "@corvane/shared-types";
import {
  addHabit,
  createHabitTracker,
  habitGrid,
  habitStats,
  habitsOf,
  habitTrackerDefinitions,
  isHabitRow,
  isHabitTracker,
  parseDatabaseDefinition,
  parseHabitRepeat,
  setHabitRepeat,
  streakLabel,
  toggleHabitDay,
  HABIT_TRACKER_SENTENCE,
} from "../src/index";
import { closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

afterEach(closeVaults);

const recurrence = (text: string) => parseHabitRepeat(text).recurrence;

describe("habit stats", () => {
  it.each([
    ["daily logged the two days before", "daily", ["2025-03-08", "2025-03-09"], "2025-03-10", { current: 2, dueToday: true, doneToday: false, unit: "day" }],
    ["weekdays logged Friday and Monday, seen Tuesday", "weekdays", ["2025-03-07", "2025-03-10"], "2025-03-11", { current: 2, best: 2, unit: "time" }],
    ["3 per week met this week", "3 per week", ["2025-03-10", "2025-03-11", "2025-03-12"], "2025-03-12", { current: 1, weekCount: 3, weekTarget: 3, unit: "week" }],
    ["3 per week met last week, not yet this week", "3 per week", ["2025-03-03", "2025-03-04", "2025-03-05", "2025-03-10"], "2025-03-12", { current: 1, best: 1, weekCount: 1 }],
    ["a future check-in does not count", "daily", ["2025-03-09", "2025-03-11"], "2025-03-10", { current: 1, total: 1 }],
    ["a gap breaks the best run", "daily", ["2025-03-01", "2025-03-02", "2025-03-03", "2025-03-05"], "2025-03-06", { current: 1, best: 3 }],
  ])("%s", (_, repeat, log, today, expected) => {
    expect(habitStats(recurrence(repeat), log, today)).toMatchObject(expected);
  });

  it("labels streaks and lays out the grid from the Monday weeks ago", () => {
    expect([streakLabel(0, "day"), streakLabel(1, "week"), streakLabel(3, "time")]).toEqual(["No streak yet", "1 week in a row", "3 times in a row"]);
    const grid = habitGrid(recurrence("mon, wed"), ["2025-03-10"], "2025-03-12", 2);
    expect(grid[0][0].date).toBe("2025-03-03");
    expect(grid[1][0]).toMatchObject({ date: "2025-03-10", done: true, scheduled: true });
    expect(grid[1][1]).toMatchObject({ scheduled: false });
    expect(grid[1][2]).toMatchObject({ today: true, future: false });
    expect(grid[1][3]).toMatchObject({ future: true });
  });
});

describe("habit trackers in a vault", () => {
  it("creates a tracker, adds habits and toggles check-ins in order", async () => {
    const { engine, fs } = await openVault({ "Habits/Read.md": "Taken by an older note" });
    const path = await createHabitTracker(engine, "Habits");
    expect(path).toBe("Habits/Habits.md");
    const text = await fs.readText(path);
    expect(text.endsWith(`---\n\n${HABIT_TRACKER_SENTENCE}\n`)).toBe(true);
    expect(parseFrontmatter(text).data["habit-tracker"]).toBe(true);
    const { def, warnings } = definitionOf(engine, path);
    expect(warnings).toEqual([]);
    expect(def).toMatchObject({ source: { folder: "Habits", recursive: false }, properties: [{ key: "repeat", type: "text", label: "Repeats" }], defaultView: "Habits" });
    expect(isHabitTracker(engine.getNote(path)!)).toBe(true);

    const read = await addHabit(engine, def, { name: "Read", recurrence: recurrence("3 per week") });
    expect(read).toBe("Habits/Read 1.md");
    expect(parseFrontmatter(await fs.readText(read)).data.repeat).toBe("3 per week");

    const toggles = [toggleHabitDay(engine, read, "2025-03-10"), toggleHabitDay(engine, read, "2025-03-11"), toggleHabitDay(engine, read, "2025-03-10")];
    expect(await Promise.all(toggles)).toEqual([true, true, false]);
    expect(parseFrontmatter(await fs.readText(read)).data.log).toEqual(["2025-03-11"]);
    await toggleHabitDay(engine, read, "2025-03-11T08:00");
    expect(Object.hasOwn(parseFrontmatter(await fs.readText(read)).data, "log")).toBe(false);
    expect(await toggleHabitDay(engine, read, "2025-03-12", false)).toBe(false);

    await setHabitRepeat(engine, read, recurrence("weekends"));
    expect(parseFrontmatter(await fs.readText(read)).data.repeat).toBe("sat, sun");
    const habits = habitsOf(def, engine.allNotes(), "2025-03-12");
    expect(habits.map((habit) => habit.name)).toEqual(["Read", "Read 1"]);
    expect(habits[1].recurrence).toEqual({ kind: "weekdays", days: [5, 6] });

    await expect(toggleHabitDay(engine, read, "2025-02-29")).rejects.toMatchObject({ code: "INVALID_PATH", message: '"2025-02-29" is not a date' });
    await expect(toggleHabitDay(engine, "Habits/Gone.md", "2025-03-01")).rejects.toBeInstanceOf(VaultError);
  });

  it("keeps check-ins that reached the file but not yet the index, and reads again when the file changes under a check-in", async () => {
    /** A disk where another window checks in on the 12th just before the first write of a check-in lands. */
    class RacingFs extends MemoryVaultFs {
      racing = false;
      override async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
        if (this.racing && typeof options?.expectedMtimeMs === "number") {
          this.racing = false;
          const current = await this.readText(path);
          await super.writeText(path, current.replace("log:\n", "log:\n  - 2025-03-12\n"));
        }
        return super.writeText(path, text, options);
      }
    }
    const habit = "---\nrepeat: daily\nlog:\n  - 2025-03-09\n---\nRead a chapter.\n";
    const fs = new RacingFs({ "Habits/Read.md": habit });
    const { engine } = await openVault({}, fs);
    const logOf = async () => parseFrontmatter(await fs.readText("Habits/Read.md")).data.log;

    // Synced in, not yet indexed.
    await fs.writeText("Habits/Read.md", habit.replace("  - 2025-03-09\n", "  - 2025-03-09\n  - 2025-03-10\n"));
    expect(await toggleHabitDay(engine, "Habits/Read.md", "2025-03-11")).toBe(true);
    expect(await logOf()).toEqual(["2025-03-09", "2025-03-10", "2025-03-11"]);

    fs.racing = true;
    expect(await toggleHabitDay(engine, "Habits/Read.md", "2025-03-09", false)).toBe(false);
    expect(await logOf()).toEqual(["2025-03-10", "2025-03-11", "2025-03-12"]);
    expect(await fs.readText("Habits/Read.md")).toContain("---\nRead a chapter.\n");
  });

  it("treats every other note as a habit of a recursive tracker at the root", () => {
    const tracker = { path: "All.md", frontmatter: { "habit-tracker": "yes", database: { source: { folder: "", recursive: true } } } };
    const definitions = habitTrackerDefinitions([tracker, { path: "x/y.md", frontmatter: {} }]);
    expect(definitions).toHaveLength(1);
    expect(isHabitRow({ path: "deep/down/note.md" }, definitions)).toBe(true);
    expect(isHabitRow({ path: "All.md" }, definitions)).toBe(false);
    const flat = parseDatabaseDefinition({ path: "H/H.md", frontmatter: { database: {} } }).def;
    expect(isHabitRow({ path: "H/a.md" }, [flat])).toBe(true);
    expect(isHabitRow({ path: "H/sub/a.md" }, [flat])).toBe(false);
    expect(isHabitTracker({ path: "n.md", frontmatter: { "habit-tracker": true } })).toBe(false);
  });

  it("shows a habit's warning and keeps it daily", async () => {
    const { engine } = await openVault({ "H/H.md": noteText("habit-tracker: true\ndatabase: {}"), "H/Odd.md": noteText("repeat: often") });
    const [odd] = habitsOf(definitionOf(engine, "H/H.md").def, engine.allNotes(), "2025-03-10");
    expect(odd).toMatchObject({ name: "Odd", recurrence: { kind: "daily" }, warning: 'Unreadable repeat "often"; treated as daily' });
  });
});
