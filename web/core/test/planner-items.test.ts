import { describe, expect, it } from "vitest";
import { parseFrontmatter } from "@corvane/markdown";
import {
  classifyPlannerNote,
  dayTimelineLayout,
  iconTitle,
  isMeetingUrl,
  meetingUrlOf,
  moveOccurrence,
  occurrencesInWindow,
  occurrencesOnDay,
  plannerOccurrences,
  scheduleNote,
  scheduleSpan,
  unscheduleNote,
  type PlannerOccurrence,
  type PlannerSource,
} from "../src/index";

function source(path: string, frontmatter: Record<string, unknown>, extra: Partial<PlannerSource> = {}): PlannerSource {
  return { path, frontmatter, title: "", tags: [], ...extra };
}

function timed(id: string, start: string, end: string): PlannerOccurrence {
  return { path: id, title: id, id, start, end, allDay: false, kind: "event", linked: [], tags: [], repeating: false };
}

describe("what a note is on the planner", () => {
  it.each([
    [{ during: "2025-03-10" }, [], "event"],
    [{ during: "2025-03-10", priority: "High" }, [], "task"],
    [{ due: "2025-03-10" }, [], "task"],
    [{ due: "2025-03-10", done: false }, [], "task"],
    [{ due: "2025-03-10" }, ["Todo"], "task"],
    [{ during: "2025-03-10", database: {} }, [], null],
    [{ title: "plain" }, [], null],
    [JSON.parse('{"__proto__": {"during": "2025-03-10"}, "constructor": "x"}'), [], null],
  ])("%j with tags %j is %s", (frontmatter, tags, kind) => {
    expect(classifyPlannerNote({ frontmatter, tags })).toBe(kind);
  });

  it("spans: clamped all-day ranges, timed ends at or before the start, due days", () => {
    expect(scheduleSpan({ during: { start: "2025-01-01", end: "2025-04-10" } })).toMatchObject({ allDay: true, end: scheduleSpan({ during: "2025-01-01" })!.start + 61 });
    const backwards = scheduleSpan({ during: { start: "2025-03-10T10:00", end: "2025-03-10T09:00" } })!;
    expect(backwards.end - backwards.start).toBe(60);
    const toDate = scheduleSpan({ DURING: { start: "2025-03-10T22:00", end: "2025-03-11" } })!;
    expect(toDate.end - toDate.start).toBe(26 * 60);
    expect(scheduleSpan({ deadline: "2025-03-10T14:00" })).toMatchObject({ allDay: true, source: "due", due: "2025-03-10T14:00" });
  });
});

describe("occurrences", () => {
  it("shows a hundred-day range for 62 days", () => {
    const long = source("Long.md", { during: { start: "2025-01-01", end: "2025-04-10" } });
    const all = occurrencesInWindow(long, { start: "2025-01-01", end: "2025-12-31" });
    expect(all).toHaveLength(1);
    expect(all[0]).toMatchObject({ start: "2025-01-01", end: "2025-03-03", allDay: true, kind: "event" });
    expect(occurrencesOnDay(all, "2025-03-03")).toHaveLength(1);
    expect(occurrencesOnDay(all, "2025-03-04")).toHaveLength(0);
  });

  it("includes a repeating two-day event whose anchor lies a day before the window", () => {
    const trip = source("Trip.md", { during: { start: "2025-03-03", end: "2025-03-04" }, repeat: "every 3 days" });
    const found = occurrencesInWindow(trip, { start: "2025-03-04", end: "2025-03-07" });
    expect(found.map((occurrence) => occurrence.id)).toEqual(["Trip.md#2025-03-03", "Trip.md#2025-03-06"]);
    expect(found[0]).toMatchObject({ repeating: true, end: "2025-03-04" });
  });

  it("fills the shared fields and marks repeating tasks done by their log", () => {
    const task = source(
      "Work/Review.md",
      { during: "2025-03-03T09:00", repeat: "daily", priority: " High ", log: ["2025-03-04"], icon: "🚀", location: "Room 1", meeting: "http://insecure.example/x" },
      { links: ["Work/Review.md", "A.md", "A.md"], tags: ["work"], body: "Agenda\n\n- **Join:** https://meet.example/abc.\n" },
    );
    const [first, second] = occurrencesInWindow(task, { start: "2025-03-03", end: "2025-03-04" });
    expect(first).toMatchObject({ kind: "task", title: "Review", icon: "🚀", priority: "High", location: "Room 1", meetingUrl: "https://meet.example/abc", linked: ["A.md"], done: false });
    expect(second).toMatchObject({ start: "2025-03-04T09:00", end: "2025-03-04T10:00", done: true });
  });

  it("orders all-day items before timed ones, then by kind and title", () => {
    const sources = [
      source("b.md", { during: "2025-03-03T08:00" }),
      source("a.md", { during: "2025-03-03", priority: "Low" }),
      source("c.md", { during: "2025-03-03" }),
      source("d.md", {}, { habit: true }),
    ];
    expect(plannerOccurrences(sources, { start: "2025-03-03", end: "2025-03-03" }).map((occurrence) => occurrence.path)).toEqual(["c.md", "a.md", "d.md", "b.md"]);
    expect(() => plannerOccurrences(sources, { start: "2025-13-45", end: "2025-03-03" })).toThrow("The planner window needs YYYY-MM-DD days");
  });

  it("shows a weekly-target habit only until the week's target is met", () => {
    const habit = source("Habits/Run.md", { repeat: "2 per week", log: ["2025-03-03", "2025-03-04"] }, { habit: true });
    const found = occurrencesInWindow(habit, { start: "2025-03-03", end: "2025-03-09" });
    expect(found.map((occurrence) => [occurrence.start, occurrence.done])).toEqual([
      ["2025-03-03", true],
      ["2025-03-04", true],
    ]);
  });
});

describe("the day's timeline", () => {
  it("puts overlapping items side by side and a later one alone", () => {
    const layout = dayTimelineLayout(
      [
        timed("c", "2025-03-03T09:45", "2025-03-03T11:00"),
        timed("a", "2025-03-03T09:00", "2025-03-03T10:00"),
        timed("d", "2025-03-03T14:00", "2025-03-03T15:00"),
        timed("b", "2025-03-03T09:30", "2025-03-03T10:30"),
        timed("e", "2025-03-03T16:00", "2025-03-03T16:05"),
        timed("e2", "2025-03-03T16:10", "2025-03-03T17:00"),
        timed("z", "2025-03-04T00:00", "2025-03-04T01:00"),
      ],
      "2025-03-03",
    );
    expect(layout.map((entry) => [entry.occurrence.id, entry.column, entry.columnCount])).toEqual([
      ["a", 0, 3],
      ["b", 1, 3],
      ["c", 2, 3],
      ["d", 0, 1],
      ["e", 0, 2],
      ["e2", 1, 2],
    ]);
    expect(layout[4]).toMatchObject({ top: 960, bottom: 965 });
    const overnight = dayTimelineLayout([timed("f", "2025-03-02T23:00", "2025-03-04T01:00")], "2025-03-03");
    expect(overnight[0]).toMatchObject({ top: 0, bottom: 1440, continuesBefore: true, continuesAfter: true });
  });
});

describe("links and icons", () => {
  it.each([
    ["https://meet.example/abc", true],
    ["HTTPS://meet.example/abc", true],
    ["http://meet.example/abc", false],
    ["https://user:pw@meet.example/abc", false],
    ["https://meet.example/a b", false],
    ['https://meet.example/"x', false],
    ["javascript:alert(1)", false],
    ["https://", false],
    ["https://x.example/" + "a".repeat(2048), false],
  ])("%s is a meeting link: %s", (text, ok) => {
    expect(isMeetingUrl(text)).toBe(ok);
  });

  it("reads the body's join line outside code", () => {
    expect(meetingUrlOf({}, "```\nJoin: https://code.example/x\n```\nLink: <https://meet.example/abc>!")).toBe("https://meet.example/abc");
    expect(meetingUrlOf({ meeting: "https://frontmatter.example/x" }, "Join: https://body.example/y")).toBe("https://frontmatter.example/x");
    expect(meetingUrlOf({}, "Join: javascript:alert(1)")).toBeNull();
    expect(iconTitle({ icon: "🎯" }, "Goal")).toBe("🎯 Goal");
    expect(iconTitle({ icon: "<b>" }, "Goal")).toBe("Goal");
  });
});

describe("scheduling edits", () => {
  const series = "---\n# keeps comments\nduring:\n  start: 2025-03-03T09:00\n  end: 2025-03-03T10:00\nrepeat: weekly\nlog: [2025-03-03]\n---\nBody\n";

  it("moves one occurrence out of a series into a dated copy", () => {
    const moved = moveOccurrence(series, { occurrenceStart: "2025-03-03", start: "2025-03-05T09:00", scope: "this", path: "Work/Standup.md" });
    const kept = parseFrontmatter(moved.content).data;
    expect(kept.skip).toEqual(["2025-03-03"]);
    expect(moved.content).toContain("# keeps comments");
    expect(moved.newNote!.path).toBe("Work/Standup (2025-03-05).md");
    const copy = parseFrontmatter(moved.newNote!.content).data;
    expect(copy.during).toEqual({ start: "2025-03-05T09:00", end: "2025-03-05T10:00" });
    for (const key of ["repeat", "until", "skip", "log"]) expect(Object.hasOwn(copy, key)).toBe(false);
    expect(moved.newNote!.content).toContain("Body");
  });

  it("shifts a whole series by the days its occurrence moved", () => {
    const moved = moveOccurrence(series, { occurrenceStart: "2025-03-10", start: "2025-03-12T11:00", scope: "series" });
    expect(parseFrontmatter(moved.content).data.during).toEqual({ start: "2025-03-05T11:00", end: "2025-03-05T12:00" });
    expect(moved.newNote).toBeUndefined();
  });

  it("keeps lengths, writes due dates back to their key, and refuses bad input", () => {
    const allDay = "---\nscheduled: {start: 2025-03-03, end: 2025-03-05}\n---\n";
    expect(parseFrontmatter(moveOccurrence(allDay, { occurrenceStart: "2025-03-03", start: "2025-03-10" }).content).data.scheduled).toEqual({ start: "2025-03-10", end: "2025-03-12" });
    expect(parseFrontmatter(moveOccurrence(allDay, { occurrenceStart: "2025-03-03", start: "2025-03-10T08:00" }).content).data.scheduled).toEqual({
      start: "2025-03-10T08:00",
      end: "2025-03-10T09:00",
    });
    const due = "---\nDeadline: 2025-03-03\npriority: High\n---\n";
    expect(parseFrontmatter(moveOccurrence(due, { occurrenceStart: "2025-03-03", start: "2025-03-04" }).content).data.Deadline).toBe("2025-03-04");
    expect(() => scheduleNote("---\nbad: [\n---\n", { start: "2025-03-03" })).toThrow(/^Cannot schedule: the frontmatter is not valid YAML/);
    expect(() => scheduleNote("", { start: "2025-13-45" })).toThrow('"2025-13-45" is not a date (use YYYY-MM-DD or YYYY-MM-DDTHH:mm)');
    expect(() => moveOccurrence(series, { occurrenceStart: "soon", start: "2025-03-04" })).toThrow('"soon" is not a date');
  });

  it("schedules under the existing key and unschedules every schedule key", () => {
    const scheduled = scheduleNote("---\nScheduled: 2025-01-01\n---\nText", { start: "2025-03-03T10:00", end: "2025-03-03T11:30" });
    expect(parseFrontmatter(scheduled).data.Scheduled).toEqual({ start: "2025-03-03T10:00", end: "2025-03-03T11:30" });
    expect(parseFrontmatter(scheduleNote("Plain", { start: "2025-03-03" })).data.during).toEqual({ start: "2025-03-03" });
    const cleared = unscheduleNote("---\nduring: 2025-03-03\nscheduled: 2025-03-04\ntitle: x\n---\n");
    expect(Object.keys(parseFrontmatter(cleared).data)).toEqual(["title"]);
    expect(unscheduleNote("No frontmatter")).toBe("No frontmatter");
  });
});
