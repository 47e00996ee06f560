import type { PropertyValue } from "./databaseModel";
import { normalizeDateValue, parseDateRange } from "./dateValues";

/** A value spans at most this many days on a calendar, so one mistyped year cannot fill the grid. */
export const MAX_SPAN_DAYS = 62;
const DAYS_PER_WEEK = 7;
const GRID_WEEKS = 6;

/** One day of a month grid with the rows placed on it. */
export interface CalendarDay<R> {
  /** "YYYY-MM-DD". */
  readonly date: string;
  readonly year: number;
  /** 0 to 11. */
  readonly month0: number;
  readonly day: number;
  readonly inMonth: boolean;
  readonly rows: R[];
}

/** Six weeks of seven days, Monday first, around one month, and the rows placed on no day. */
export interface MonthGrid<R> {
  readonly year: number;
  readonly month0: number;
  readonly weeks: CalendarDay<R>[][];
  readonly unscheduled: R[];
}

/** A calendar day counted from a start, as a UTC date so no clock change can skip or repeat one. */
function calendarDate(year: number, month0: number, day: number): Date {
  const date = new Date(Date.UTC(2000, 0, 1));
  date.setUTCFullYear(year, month0, day);
  return date;
}

function dayText(date: Date): string {
  return date.toISOString().slice(0, 10);
}

/** The days ("YYYY-MM-DD") a date or date-range value lies on, from its start's day to its end's, at most 62. */
export function dateSpan(value: unknown): string[] {
  const range = typeof value === "string" || value instanceof Date ? parseDateRange(normalizeDateValue(value)) : parseDateRange(value);
  if (range === null) return [];
  const first = range.start.slice(0, 10);
  const last = (range.end ?? range.start).slice(0, 10);
  const year = Number(first.slice(0, 4));
  const month0 = Number(first.slice(5, 7)) - 1;
  const day = Number(first.slice(8, 10));
  const days: string[] = [];
  for (let offset = 0; offset < MAX_SPAN_DAYS; offset++) {
    const text = dayText(calendarDate(year, month0, day + offset));
    days.push(text);
    if (text >= last) break;
  }
  return days;
}

/**
 * Places rows on the days of a month grid by the value under `dateKey`: six
 * weeks from the Monday on or before the month's first day.
 */
export function buildMonthGrid<R extends { readonly values: ReadonlyMap<string, PropertyValue> }>(
  rows: readonly R[],
  dateKey: string,
  year: number,
  month0: number,
): MonthGrid<R> {
  const byDay = new Map<string, R[]>();
  const unscheduled: R[] = [];
  for (const row of rows) {
    const days = dateSpan(row.values.get(dateKey) ?? null);
    if (days.length === 0) unscheduled.push(row);
    for (const day of days) {
      const list = byDay.get(day);
      if (list) list.push(row);
      else byDay.set(day, [row]);
    }
  }
  const first = calendarDate(year, month0, 1);
  const shown = { year: first.getUTCFullYear(), month0: first.getUTCMonth() };
  const lead = (first.getUTCDay() + DAYS_PER_WEEK - 1) % DAYS_PER_WEEK;
  const weeks: CalendarDay<R>[][] = [];
  for (let week = 0; week < GRID_WEEKS; week++) {
    const days: CalendarDay<R>[] = [];
    for (let weekday = 0; weekday < DAYS_PER_WEEK; weekday++) {
      const date = calendarDate(shown.year, shown.month0, 1 - lead + week * DAYS_PER_WEEK + weekday);
      const text = dayText(date);
      days.push({
        date: text,
        year: date.getUTCFullYear(),
        month0: date.getUTCMonth(),
        day: date.getUTCDate(),
        inMonth: date.getUTCFullYear() === shown.year && date.getUTCMonth() === shown.month0,
        rows: byDay.get(text) ?? [],
      });
    }
    weeks.push(days);
  }
  return { year: shown.year, month0: shown.month0, weeks, unscheduled };
}
