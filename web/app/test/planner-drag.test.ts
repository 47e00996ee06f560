import { describe, expect, it } from "vitest";
import { draftRange, movedRange, resizedRange } from "../src/planner/calendarDrag";

describe("moving a block", () => {
  it.each([
    ["an hour down and a day over", { start: "2025-03-10T09:00", end: "2025-03-10T10:30" }, 1, 60, { start: "2025-03-11T10:00", end: "2025-03-11T11:30" }],
    ["snapped to a quarter hour", { start: "2025-03-10T09:00", end: "2025-03-10T10:00" }, 0, 22, { start: "2025-03-10T09:15", end: "2025-03-10T10:15" }],
    ["a 10-minute event stays 15 minutes", { start: "2025-03-10T09:00", end: "2025-03-10T09:10" }, 0, 30, { start: "2025-03-10T09:30", end: "2025-03-10T09:45" }],
    ["never before midnight of its day", { start: "2025-03-10T01:00", end: "2025-03-10T02:00" }, -1, -300, { start: "2025-03-09T00:00", end: "2025-03-09T01:00" }],
    ["never later than 23:45", { start: "2025-03-10T22:00", end: "2025-03-10T23:00" }, 0, 300, { start: "2025-03-10T23:45", end: "2025-03-11T00:45" }],
    ["across a month's end", { start: "2025-02-28T09:00", end: "2025-02-28T10:00" }, 1, 0, { start: "2025-03-01T09:00", end: "2025-03-01T10:00" }],
  ])("%s", (_name, occurrence, days, minutes, expected) => {
    expect(movedRange(occurrence, days, minutes)).toEqual(expected);
  });
});

describe("resizing a block", () => {
  it.each([
    ["longer by 45 minutes", { start: "2025-03-10T09:00", end: "2025-03-10T10:00" }, 44, "2025-03-10T10:45"],
    ["never shorter than 15 minutes", { start: "2025-03-10T09:00", end: "2025-03-10T10:00" }, -200, "2025-03-10T09:15"],
    ["an event ending 23:50 stops at midnight", { start: "2025-03-10T23:00", end: "2025-03-10T23:50" }, 60, "2025-03-11T00:00"],
  ])("%s", (_name, occurrence, minutes, end) => {
    expect(resizedRange(occurrence, minutes)).toEqual({ start: occurrence.start, end });
  });
});

describe("selecting empty time", () => {
  it.each([
    ["a press at 10:40 takes 10:30 to 11:30", 640, 643, "2025-03-10T10:30", "2025-03-10T11:30"],
    ["a press at 23:40 ends at midnight", 1420, 1420, "2025-03-10T23:30", "2025-03-11T00:00"],
    ["a drag upwards, snapped at both ends", 728, 601, "2025-03-10T10:00", "2025-03-10T12:15"],
    ["a short drag is a quarter hour", 600, 609, "2025-03-10T10:00", "2025-03-10T10:15"],
    ["a drag to the bottom ends at midnight", 1380, 1450, "2025-03-10T23:00", "2025-03-11T00:00"],
  ])("%s", (_name, from, to, start, end) => {
    expect(draftRange("2025-03-10", from, to)).toEqual({ start, end });
  });
});
