import { addDays, dayNumber, dayParts, daysInMonthOf, dayText, todayText, weekdayOf } from "@corvane/core";

/** The calendar's modes, in the order the selector offers them. */
export const CALENDAR_MODES = [
  { mode: "day", label: "Day", short: "1", days: 1 },
  { mode: "2day", label: "2 days", short: "2", days: 2 },
  { mode: "3day", label: "3 days", short: "3", days: 3 },
  { mode: "4day", label: "4 days", short: "4", days: 4 },
  { mode: "week", label: "Week", short: "W", days: 7 },
  { mode: "month", label: "Month", short: "M", days: 0 },
  { mode: "list", label: "List", short: "L", days: 1 },
] as const;

/** One of the calendar's modes. */
export type CalendarMode = (typeof CALENDAR_MODES)[number]["mode"];

const MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

/** The mode and date a stored state asks for, with the defaults for anything unknown. */
export function calendarStateOf(state: Readonly<Record<string, unknown>>, narrow: boolean, now: Date = new Date()): { mode: CalendarMode; date: string } {
  const known = CALENDAR_MODES.some((entry) => entry.mode === state.mode);
  const mode = known ? (state.mode as CalendarMode) : narrow ? "3day" : "week";
  const date = typeof state.date === "string" && /^\d{4}-\d{2}-\d{2}$/.test(state.date) && !Number.isNaN(dayNumber(state.date)) ? state.date : todayText(now);
  return { mode, date };
}

/** The first and last day a mode shows around a date. */
export function viewRange(mode: CalendarMode, date: string): { start: string; end: string } {
  const day = dayNumber(date);
  if (mode === "month") {
    const { year, month } = dayParts(day);
    const first = dayNumber(`${year}-${String(month).padStart(2, "0")}-01`);
    const last = first + daysInMonthOf(year, month) - 1;
    const start = first - weekdayOf(first);
    return { start: dayText(start), end: dayText(last + (6 - weekdayOf(last))) };
  }
  if (mode === "week") return { start: dayText(day - weekdayOf(day)), end: dayText(day - weekdayOf(day) + 6) };
  const days = CALENDAR_MODES.find((entry) => entry.mode === mode)!.days;
  return { start: date, end: addDays(date, days - 1) };
}

/** The date one step forward (1) or back (−1): the mode's day count, or the same day of the next month, clamped. */
export function stepDate(mode: CalendarMode, date: string, direction: 1 | -1): string {
  if (mode === "month") {
    const { year, month, date: dayOfMonth } = dayParts(dayNumber(date));
    const index = year * 12 + (month - 1) + direction;
    const nextYear = Math.floor(index / 12);
    const nextMonth = (index % 12) + 1;
    const clamped = Math.min(dayOfMonth, daysInMonthOf(nextYear, nextMonth));
    return `${String(nextYear).padStart(4, "0")}-${String(nextMonth).padStart(2, "0")}-${String(clamped).padStart(2, "0")}`;
  }
  const days = mode === "week" ? 7 : CALENDAR_MODES.find((entry) => entry.mode === mode)!.days;
  return addDays(date, days * direction);
}

/** The title of a shown range: "March 2025", "Mar – Apr 2025" or "Dec 2025 – Jan 2026". */
export function rangeTitle(mode: CalendarMode, range: { start: string; end: string }, date: string): string {
  const month = (text: string) => Number(text.slice(5, 7)) - 1;
  if (mode === "month") return `${MONTH_NAMES[month(date)]} ${date.slice(0, 4)}`;
  const sameYear = range.start.slice(0, 4) === range.end.slice(0, 4);
  if (sameYear && month(range.start) === month(range.end)) return `${MONTH_NAMES[month(range.start)]} ${range.start.slice(0, 4)}`;
  if (sameYear) return `${MONTH_NAMES[month(range.start)].slice(0, 3)} – ${MONTH_NAMES[month(range.end)].slice(0, 3)} ${range.end.slice(0, 4)}`;
  return `${MONTH_NAMES[month(range.start)].slice(0, 3)} ${range.start.slice(0, 4)} – ${MONTH_NAMES[month(range.end)].slice(0, 3)} ${range.end.slice(0, 4)}`;
}

/**
 * The occurrences of each shown day, in their given order, worked out in one
 * pass: a timed item belongs to every day it overlaps, an all-day item to
 * every day of its range.
 */
export function occurrencesByDay<T extends { readonly start: string; readonly end: string; readonly allDay: boolean }>(
  occurrences: readonly T[],
  days: readonly string[],
): Map<string, T[]> {
  const byDay = new Map<string, T[]>(days.map((day) => [day, []]));
  if (days.length === 0) return byDay;
  const first = dayNumber(days[0]!);
  const last = dayNumber(days[days.length - 1]!);
  for (const occurrence of occurrences) {
    const from = dayNumber(occurrence.start);
    // A timed item that ends at midnight does not reach into that day.
    const to = occurrence.allDay || !occurrence.end.endsWith("T00:00") ? dayNumber(occurrence.end) : dayNumber(occurrence.end) - 1;
    for (let day = Math.max(from, first); day <= Math.min(to, last); day++) byDay.get(dayText(day))?.push(occurrence);
  }
  return byDay;
}
