import type { DateRangeValue } from "./databaseModel";
import { MONTH_NAMES } from "../dates/dateNames";
import { localDateText } from "./dateValues";

/** Short weekday names, Monday first (weeks start on Monday). */
export const WEEKDAY_SHORT: readonly string[] = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

const DATE_VALUE = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}:\d{2}))?$/;
const DAY_MS = 86_400_000;

interface DateParts {
  readonly year: number;
  readonly month: number;
  readonly day: number;
  readonly day10: string;
  readonly time: string | null;
}

function partsOf(text: string): DateParts | null {
  const match = DATE_VALUE.exec(text);
  if (!match) return null;
  const month = Number(match[2]);
  if (month < 1 || month > 12) return null;
  return { year: Number(match[1]), month, day: Number(match[3]), day10: text.slice(0, 10), time: match[4] ?? null };
}

function monthDay(parts: DateParts): string {
  return `${MONTH_NAMES[parts.month - 1].slice(0, 3)} ${parts.day}`;
}

/** "2024-05-03" → "May 3, 2024"; "2024-05-03T09:00" → "May 3, 2024 09:00"; any other text unchanged. */
export function formatDateValue(text: string): string {
  const parts = partsOf(text);
  if (parts === null) return text;
  const date = `${monthDay(parts)}, ${parts.year}`;
  return parts.time === null ? date : `${date} ${parts.time}`;
}

/** A date range as one short text: the end's day or year left out where the start already says it. */
export function formatDateRange(range: DateRangeValue): string {
  const start = formatDateValue(range.start);
  if (range.end === undefined) return start;
  const from = partsOf(range.start);
  const to = partsOf(range.end);
  if (from === null || to === null) return `${start} – ${formatDateValue(range.end)}`;
  if (from.day10 === to.day10) return to.time === null ? start : `${start}–${to.time}`;
  if (from.year === to.year && from.time === null && to.time === null) return `${monthDay(from)} – ${formatDateValue(range.end)}`;
  return `${start} – ${formatDateValue(range.end)}`;
}

/** The clock time a date or range shows beside a title ("09:00", "09:00–10:30"), or "". */
export function timeLabel(value: unknown): string {
  if (typeof value === "string") return partsOf(value)?.time ?? "";
  if (typeof value !== "object" || value === null || Array.isArray(value)) return "";
  const range = value as Partial<DateRangeValue>;
  if (typeof range.start !== "string") return "";
  const from = partsOf(range.start);
  if (from === null || from.time === null) return "";
  const to = typeof range.end === "string" ? partsOf(range.end) : null;
  if (to !== null && to.time !== null && to.day10 === from.day10) return `${from.time}–${to.time}`;
  return from.time;
}

/** A local date as "YYYY-MM-DD". */
export function toDateString(date: Date): string {
  return localDateText(date);
}

/** The day `n` days after a "YYYY-MM-DD" text (local calendar), as "YYYY-MM-DD". */
export function addDaysToDateString(text: string, n: number): string {
  const parts = partsOf(text.slice(0, 10));
  if (parts === null) return text;
  return localDateText(new Date(parts.year, parts.month - 1, parts.day + n));
}

/** `day` with the old value's clock time, when it had one. */
export function shiftDateKeepTime(old: string | null | undefined, day: string): string {
  const time = typeof old === "string" ? partsOf(old)?.time ?? null : null;
  return time === null ? day : `${day}T${time}`;
}

function utcDayNumber(text: string): number | null {
  const parts = partsOf(text.slice(0, 10));
  return parts === null ? null : Date.UTC(parts.year, parts.month - 1, parts.day) / DAY_MS;
}

function shiftKeepingTime(text: string, days: number): string {
  return shiftDateKeepTime(text, addDaysToDateString(text.slice(0, 10), days));
}

/** A range moved so that it starts on `day`, its length and clock times kept. */
export function shiftRange(range: DateRangeValue, day: string): DateRangeValue {
  const from = utcDayNumber(range.start);
  const to = utcDayNumber(day);
  if (from === null || to === null) return range;
  const days = to - from;
  const start = shiftKeepingTime(range.start, days);
  return range.end === undefined ? { start } : { start, end: shiftKeepingTime(range.end, days) };
}
