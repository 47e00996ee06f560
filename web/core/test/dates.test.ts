import { describe, expect, it } from "vitest";
import { formatDate, parseDate } from "@corvane/core";

const sample = new Date(2026, 2, 2, 9, 5, 7, 4);

describe("formatDate", () => {
  it.each([
    ["YYYY-MM-DD HH.mm.ss", "2026-03-02 09.05.07"],
    ["dddd, MMMM Do, YYYY [at] h:mm a", "Monday, March 2nd, 2026 at 9:05 am"],
    ["GGGG-[W]WW", "2026-W10"],
    ["ddd dd d MMM M D YY Q SSS A hh H m s", "Mon Mo 1 Mar 3 2 26 1 004 AM 09 9 5 7"],
    ["YYY", "26Y"],
    ["[Tuur", "[Tuur"],
    ["[YYYY] [", "YYYY ["],
  ])("%s", (pattern, expected) => {
    expect(formatDate(sample, pattern)).toBe(expected);
  });

  it("writes seconds and milliseconds since 1970", () => {
    expect(formatDate(new Date(1_700_000_000_123), "X x")).toBe("1700000000 1700000000123");
  });

  it.each([
    [new Date(2021, 0, 1), "2020-W53"],
    [new Date(2024, 11, 31), "2025-W01"],
    [new Date(2026, 0, 4), "2026-W01"],
    [new Date(2027, 0, 3), "2026-W53"],
  ])("puts %s in the ISO week %s", (date, expected) => {
    expect(formatDate(date, "GGGG-[W]WW")).toBe(expected);
  });

  it("gives the English ordinals, 11th to 13th included", () => {
    const suffix = (day: number) => formatDate(new Date(2026, 0, day), "Do");
    expect([1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 24, 31].map(suffix)).toEqual([
      "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "22nd", "23rd", "24th", "31st",
    ]);
  });

  it("writes noon and midnight on the 12-hour clock as 12", () => {
    expect(formatDate(new Date(2026, 0, 1, 0, 30), "hh:mm A")).toBe("12:30 AM");
    expect(formatDate(new Date(2026, 0, 1, 12, 30), "h:mm a")).toBe("12:30 pm");
  });

  it("pads years below 1000 and keeps years below 100 as they are", () => {
    const early = new Date(2000, 0, 1);
    early.setFullYear(42);
    expect(formatDate(early, "YYYY YY")).toBe("0042 42");
  });

  it("refuses what is not a valid date", () => {
    expect(() => formatDate(new Date(Number.NaN), "YYYY")).toThrow(new RangeError("Invalid date"));
    expect(() => formatDate("2026-03-02" as unknown as Date, "YYYY")).toThrow(RangeError);
  });
});

describe("parseDate", () => {
  const local = (...parts: number[]) => new Date(parts[0], parts[1] - 1, parts[2], parts[3] ?? 0, parts[4] ?? 0, parts[5] ?? 0, parts[6] ?? 0);

  it.each([
    ["2026-03-02", "YYYY-MM-DD", local(2026, 3, 2)],
    ["24-03-05", "YY-MM-DD", local(2024, 3, 5)],
    ["2026-03-05 12:30 am", "YYYY-MM-DD hh:mm a", local(2026, 3, 5, 0, 30)],
    ["2026-03-05 12:30 PM", "YYYY-MM-DD hh:mm A", local(2026, 3, 5, 12, 30)],
    ["2026-03-05 3 pm", "YYYY-MM-DD H a", local(2026, 3, 5, 15)],
    ["march 5 2026", "MMMM D YYYY", local(2026, 3, 5)],
    ["MARCH 5 2026", "MMMM D YYYY", local(2026, 3, 5)],
    ["sep 30th 2026", "MMM Do YYYY", local(2026, 9, 30)],
    ["Monday, March 2nd, 2026 at 9:05 am", "dddd, MMMM Do, YYYY [at] h:mm a", local(2026, 3, 2, 9, 5)],
    ["2026-03-02 09.05.07.004", "YYYY-MM-DD HH.mm.ss.SSS", local(2026, 3, 2, 9, 5, 7, 4)],
    ["2026.03.02", "YYYY.MM.DD", local(2026, 3, 2)],
    ["(2026)x03-01", "(YYYY)+MM-DD", null],
    ["(2026)+03-01", "(YYYY)+MM-DD", local(2026, 3, 1)],
    ["2026/Week 10/02-03", "YYYY/[Week] WW/DD-MM", local(2026, 3, 2)],
    ["1232026", "MDDYYYY", local(2026, 1, 23)],
    ["2026-03-29 02:30", "YYYY-MM-DD HH:mm", new Date(2026, 2, 29, 2, 30)],
  ])("reads %s with %s", (text, pattern, expected) => {
    expect(parseDate(text, pattern)).toEqual(expected);
  });

  it("keeps years 0 to 99 literal", () => {
    const parsed = parseDate("0050-06-01", "YYYY-MM-DD");
    expect(parsed?.getFullYear()).toBe(50);
    expect(parsed?.getMonth()).toBe(5);
  });

  it.each([
    ["2024-02-30", "YYYY-MM-DD", "no such day"],
    ["2026-04-31", "YYYY-MM-DD", "no such day"],
    ["12:30", "HH:mm", "a time alone"],
    ["2026-03", "YYYY-MM", "no day"],
    ["2026x03x02", "YYYY.MM.DD", "a dot is matched literally"],
    ["2026-13-01", "YYYY-MM-DD", "month 13"],
    ["2026-03-02 24:00", "YYYY-MM-DD HH:mm", "hour 24"],
    ["2026-03-02 00:30 am", "YYYY-MM-DD hh:mm a", "12-hour clock at 0"],
    ["2026-03-02 13 pm", "YYYY-MM-DD h a", "12-hour clock at 13"],
    ["1767222000", "X", "X never parses"],
    ["1767222000000", "x", "x never parses"],
    ["2026-03-02 extra", "YYYY-MM-DD", "the whole text must match"],
    ["2026-03-02", "YYYY-MM-DD(", "a stray parenthesis"],
    ["2026-03-02", "[YYYY-MM-DD", "an unclosed bracket"],
    ["2026-03-02", "YYYY\\MM\\DD", "backslashes"],
    ["", "", "nothing at all"],
  ])("refuses %s with %s (%s)", (text, pattern) => {
    expect(parseDate(text, pattern)).toBeNull();
  });

  it("reads back what formatDate wrote, across the daylight-saving changes", () => {
    const pattern = "YYYY-MM-DD HH:mm:ss.SSS";
    for (const date of [local(2026, 3, 29, 1, 59, 59, 999), local(2026, 3, 29, 3), local(2026, 10, 25, 2, 30), local(2026, 10, 25, 12)]) {
      expect(parseDate(formatDate(date, pattern), pattern)).toEqual(date);
    }
  });

  it("answers quickly and never throws for hostile patterns and texts", () => {
    // Adjacent one-or-two-digit tokens backtrack exponentially in a naive matcher; the test time-out catches that.
    const long = "DM".repeat(5_000);
    expect(parseDate("1".repeat(10_000), long)).toBeNull();
    expect(parseDate("1".repeat(999) + "x", "DM".repeat(400) + "YYYY")).toBeNull();
    expect(parseDate("2026-03-02", "(".repeat(10_000))).toBeNull();
  });
});
