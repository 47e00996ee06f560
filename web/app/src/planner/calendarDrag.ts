import { addDays, dayNumber, DAY_MINUTES, minuteNumber, minuteText, type PlannerOccurrence, type ScheduleRange } from "@corvane/core";

/** Moves and sizes snap to quarter hours. */
export const SNAP_MINUTES = 15;
/** The latest start a block can be moved to: 23:45. */
export const LATEST_START = DAY_MINUTES - SNAP_MINUTES;
/** Pointer movement (px) before a press becomes a drag. */
export const DRAG_THRESHOLD_PX = 5;

function snap(minutes: number): number {
  return Math.round(minutes / SNAP_MINUTES) * SNAP_MINUTES;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

function timeOf(day: string, minuteOfDay: number): string {
  return minuteText(minuteNumber(`${day}T00:00`) + minuteOfDay);
}

function minuteOfDay(text: string): number {
  return minuteNumber(text) - minuteNumber(`${text.slice(0, 10)}T00:00`);
}

/** A timed occurrence moved by whole days and minutes: at least 15 minutes long, starting 00:00..23:45 on its new day. */
export function movedRange(occurrence: Pick<PlannerOccurrence, "start" | "end">, days: number, minutes: number): Required<ScheduleRange> {
  const length = Math.max(SNAP_MINUTES, minuteNumber(occurrence.end) - minuteNumber(occurrence.start));
  const day = addDays(occurrence.start.slice(0, 10), days);
  const start = timeOf(day, clamp(snap(minuteOfDay(occurrence.start) + minutes), 0, LATEST_START));
  return { start, end: minuteText(minuteNumber(start) + length) };
}

/** A timed occurrence whose end moved by `minutes`: its length snapped, at least 15 minutes and at most until the next midnight. */
export function resizedRange(occurrence: Pick<PlannerOccurrence, "start" | "end">, minutes: number): Required<ScheduleRange> {
  const start = minuteNumber(occurrence.start);
  const untilMidnight = DAY_MINUTES - minuteOfDay(occurrence.start);
  const length = clamp(snap(minuteNumber(occurrence.end) - start + minutes), SNAP_MINUTES, untilMidnight);
  return { start: occurrence.start, end: minuteText(start + length) };
}

/**
 * The span a press-and-drag over empty time on `day` selects, from minute `from`
 * to minute `to` of the day. A press without real movement selects the hour
 * from the half hour at or before the point (to midnight at most).
 */
export function draftRange(day: string, from: number, to: number): Required<ScheduleRange> {
  if (Math.abs(to - from) < SNAP_MINUTES / 2) {
    const start = clamp(Math.floor(from / 30) * 30, 0, LATEST_START);
    return { start: timeOf(day, start), end: timeOf(day, Math.min(start + 60, DAY_MINUTES)) };
  }
  let start = clamp(snap(Math.min(from, to)), 0, LATEST_START);
  let end = clamp(snap(Math.max(from, to)), 0, DAY_MINUTES);
  if (end - start < SNAP_MINUTES) {
    end = Math.min(start + SNAP_MINUTES, DAY_MINUTES);
    start = end - SNAP_MINUTES;
  }
  return { start: timeOf(day, start), end: timeOf(day, end) };
}

/** An item moved to another day as a whole: all-day spans keep their length, timed items their time of day and length. */
export function monthMovedRange(occurrence: Pick<PlannerOccurrence, "start" | "end" | "allDay">, day: string): ScheduleRange {
  const shift = dayNumber(day) - dayNumber(occurrence.start.slice(0, 10));
  if (!occurrence.allDay) {
    // No snapping here: an item at 10:10 stays at 10:10.
    const start = timeOf(day, minuteOfDay(occurrence.start));
    return { start, end: minuteText(minuteNumber(start) + Math.max(0, minuteNumber(occurrence.end) - minuteNumber(occurrence.start))) };
  }
  const start = addDays(occurrence.start, shift);
  return occurrence.end > occurrence.start ? { start, end: addDays(occurrence.end, shift) } : { start };
}
