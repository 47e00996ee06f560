import { describe, expect, it } from "vitest";
import {
  dayNumber,
  dayText,
  describeHabitRepeat,
  describeRepeat,
  expandOccurrences,
  habitRepeatToText,
  minuteNumber,
  minuteText,
  minuteToDate,
  nthOccurrence,
  occursOn,
  parseDateList,
  parseDayList,
  parseHabitRepeat,
  parseRepeat,
  readRepeat,
  repeatToText,
  weekdayOf,
} from "../src/index";

const day = (text: string) => dayNumber(text);
const days = (list: number[]) => list.map(dayText);

describe("calendar numbers", () => {
  it("counts days and minutes as pure calendar numbers", () => {
    expect(day("1970-01-01")).toBe(0);
    expect(day("2025-03-10T09:00")).toBe(day("2025-03-10"));
    expect(day("2025-02-29")).toBeNaN();
    expect(day("nonsense")).toBeNaN();
    expect(weekdayOf(day("2025-03-10"))).toBe(0);
    expect(weekdayOf(day("1969-12-28"))).toBe(6);
    expect(minuteText(minuteNumber("2025-03-30T02:30"))).toBe("2025-03-30T02:30");
    expect(minuteNumber("2025-03-10T24:00")).toBeNaN();
    for (let ms = Date.UTC(1600, 0, 1); ms < Date.UTC(2401, 0, 1); ms += 86_400_000 * 13) {
      const text = new Date(ms).toISOString().slice(0, 10);
      if (dayNumber(text) !== ms / 86_400_000 || dayText(dayNumber(text)) !== text) throw new Error(`day number of ${text}`);
    }
    expect(["2024-02-29", "1900-02-29", "2000-02-29", "2025-04-31", "2025-1-01", "0000-01-01"].map(day)).toEqual([19_782, NaN, 11_016, NaN, NaN, -719_528]);
  });

  it("turns a wall-clock minute into the local instant across the spring change", () => {
    expect(minuteToDate(minuteNumber("2025-03-30T03:00")).getHours()).toBe(3);
    expect(minuteToDate(minuteNumber("2025-03-29T23:00")).getDate()).toBe(29);
  });
});

describe("note repeats", () => {
  it.each([
    ["EVERY 2 WEEKS ON MON,THU", { freq: "weekly", interval: 2, days: [0, 3] }, "every 2 weeks on mon, thu", "Every 2 weeks on Mon, Thu"],
    ["every 2 weeks on mon, thu", { freq: "weekly", interval: 2, days: [0, 3] }, "every 2 weeks on mon, thu", "Every 2 weeks on Mon, Thu"],
    ["mon tue wed thu fri sat sun", { freq: "daily", interval: 1 }, "daily", "Every day"],
    ["weekdays", { freq: "weekly", interval: 1, days: [0, 1, 2, 3, 4] }, "weekdays", "Weekdays"],
    ["fortnightly", { freq: "weekly", interval: 2 }, "every 2 weeks", "Every 2 weeks"],
    ["monthly on the last fri", { freq: "monthly", interval: 1, nth: { n: -1, weekday: 4 } }, "monthly on last fri", "Monthly on the last Fri"],
    ["every 3 months on 2nd tue", { freq: "monthly", interval: 3, nth: { n: 2, weekday: 1 } }, "every 3 months on 2nd tue", "Every 3 months on the 2nd Tue"],
    [["tue", "thu"], { freq: "weekly", interval: 1, days: [1, 3] }, "tue, thu", "Every Tue, Thu"],
    ["Every 999 years", { freq: "yearly", interval: 999 }, "every 999 years", "Every 999 years"],
  ])("%j reads as a rule and is written back", (value, rule, stored, shown) => {
    const parsed = parseRepeat(value);
    expect(parsed.rule).toEqual(rule);
    expect(repeatToText(parsed.rule!)).toBe(stored);
    expect(describeRepeat(parsed.rule!)).toBe(shown);
  });

  it.each(["every 1000 days", "every 0 days", "daily on mon", "every 2 days on mon", "every 2 years on mon", "monthly on 6th fri", "3 times", "sometimes", 42, true, { a: 1 }])(
    "%j is unreadable",
    (value) => {
      const shown = typeof value === "string" ? value : JSON.stringify(value);
      expect(parseRepeat(value)).toEqual({ warning: `Unreadable repeat "${shown}"; the note does not repeat` });
    },
  );

  it.each([null, undefined, "", false, "none", " Never ", "no"])("%j means no repeat", (value) => {
    expect(parseRepeat(value)).toEqual({});
  });

  it("keeps monthly rules on the anchor's day or the month's last", () => {
    const rule = parseRepeat("monthly").rule!;
    expect(days(expandOccurrences(rule, day("2025-01-31"), day("2025-01-01"), day("2025-04-30")))).toEqual(["2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30"]);
    const leap = parseRepeat("yearly").rule!;
    expect(days(expandOccurrences(leap, day("2024-02-29"), day("2025-01-01"), day("2025-12-31")))).toEqual(["2025-02-28"]);
  });

  it("finds fifth Fridays only in months that have one", () => {
    const rule = parseRepeat("monthly on 5th fri").rule!;
    const found = days(expandOccurrences(rule, day("2025-01-31"), day("2025-02-01"), day("2025-08-31")));
    expect(found).toEqual(["2025-05-30", "2025-08-29"]);
  });

  it("occurs on the anchor, then only on the rule's weekdays", () => {
    const rule = parseRepeat("tue, thu").rule!;
    const anchor = day("2025-03-03");
    expect(days(expandOccurrences(rule, anchor, anchor, anchor + 10))).toEqual(["2025-03-03", "2025-03-04", "2025-03-06", "2025-03-11", "2025-03-13"]);
    expect(occursOn(rule, anchor, anchor - 1)).toBe(false);
  });

  it("walks a daily rule across the clock change without skipping or doubling", () => {
    const rule = parseRepeat("daily").rule!;
    expect(days(expandOccurrences(rule, day("2025-03-28"), day("2025-03-28"), day("2025-04-01")))).toEqual([
      "2025-03-28",
      "2025-03-29",
      "2025-03-30",
      "2025-03-31",
      "2025-04-01",
    ]);
  });

  it("stops at its caps: 500 days of a five-year window, until and skip", () => {
    const rule = parseRepeat("daily").rule!;
    expect(expandOccurrences(rule, day("2025-01-01"), day("2025-01-01"), day("2029-12-31"))).toHaveLength(500);
    expect(days(expandOccurrences(rule, day("2025-01-01"), day("2025-01-01"), day("2025-12-31"), { until: "2025-01-04", skip: ["2025-01-02"] }))).toEqual([
      "2025-01-01",
      "2025-01-03",
      "2025-01-04",
    ]);
    const never = parseRepeat("monthly on 5th fri").rule!;
    const started = performance.now();
    expect(expandOccurrences(never, 0, 0, 1e9, { limit: 1 })).toEqual([0]);
    expect(nthOccurrence(parseRepeat("every 999 years").rule!, day("2025-01-01"), 3)).toBeNull();
    expect(performance.now() - started).toBeLessThan(5000);
  });

  it("counts occurrences from the anchor", () => {
    expect(dayText(nthOccurrence(parseRepeat("weekly").rule!, day("2025-03-03"), 4)!)).toBe("2025-03-24");
    expect(nthOccurrence(parseRepeat("weekly").rule!, day("2025-03-03"), 0)).toBeNull();
  });

  it("reads a note's repeat with until and skip, keys in any case", () => {
    expect(readRepeat({ Repeat: "weekly", UNTIL: "2025-06-01T10:00", skip: "2025-03-10, 2025-03-03 nonsense 2025-03-10" })).toEqual({
      repeat: { rule: { freq: "weekly", interval: 1 }, until: "2025-06-01", skip: ["2025-03-03", "2025-03-10"] },
    });
    expect(readRepeat({ repeat: "every 1000 days" }).warning).toContain("every 1000 days");
    expect(readRepeat({})).toEqual({});
    expect(readRepeat(JSON.parse('{"__proto__": {"repeat": "daily"}}'))).toEqual({});
  });

  it("reads date lists of any shape", () => {
    expect(parseDateList(["2025-02-29", "2025-03-01", new Date(Date.UTC(2025, 2, 1)), 7, null])).toEqual(["2025-03-01"]);
    expect(parseDateList(Array.from({ length: 100_000 }, (_, index) => dayText(20_000 - (index % 1000))))).toHaveLength(1000);
    expect(parseDateList({ a: 1 })).toEqual([]);
  });
});

describe("habit repeats", () => {
  it.each([
    ["3x week", { kind: "weekly", times: 3 }, "3 per week", "3 times a week"],
    ["3 per week", { kind: "weekly", times: 3 }, "3 per week", "3 times a week"],
    ["3/week", { kind: "weekly", times: 3 }, "3 per week", "3 times a week"],
    ["1 time a week", { kind: "weekly", times: 1 }, "1 per week", "Once a week"],
    ["7 per week", { kind: "daily" }, "daily", "Every day"],
    ["Mon; wed / Fri.", { kind: "weekdays", days: [0, 2, 4] }, "mon, wed, fri", "Mon, Wed, Fri"],
    ["weekends", { kind: "weekdays", days: [5, 6] }, "sat, sun", "Weekends"],
    ["workdays", { kind: "weekdays", days: [0, 1, 2, 3, 4] }, "mon, tue, wed, thu, fri", "Weekdays"],
    [{ times: "2" }, { kind: "weekly", times: 2 }, "2 per week", "2 times a week"],
    [{ days: ["tue", "thu"] }, { kind: "weekdays", days: [1, 3] }, "tue, thu", "Tue, Thu"],
    [null, { kind: "daily" }, "daily", "Every day"],
  ])("%j", (value, recurrence, stored, shown) => {
    const parsed = parseHabitRepeat(value);
    expect(parsed).toEqual({ recurrence });
    expect(habitRepeatToText(parsed.recurrence)).toBe(stored);
    expect(describeHabitRepeat(parsed.recurrence)).toBe(shown);
  });

  it("treats what it cannot read as daily, with a warning", () => {
    expect(parseHabitRepeat("8 per week")).toEqual({ recurrence: { kind: "daily" }, warning: '"8 per week": a week has at most 7 days; treated as daily' });
    expect(parseHabitRepeat("often")).toEqual({ recurrence: { kind: "daily" }, warning: 'Unreadable repeat "often"; treated as daily' });
    expect(parseHabitRepeat({ x: 1 })).toEqual({ recurrence: { kind: "daily" }, warning: "Unreadable repeat; treated as daily" });
  });

  it("reads day lists", () => {
    expect(parseDayList("thu, mon")).toEqual([0, 3]);
    expect(parseDayList("daily")).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(parseDayList("3 per week")).toBeNull();
    expect(parseDayList("")).toBeNull();
  });
});
