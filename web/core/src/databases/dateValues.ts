import type { DateRangeValue } from "./databaseModel";
import { isMapping, ownValue } from "./ownValues";

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;
const LAST_HOUR = 23;
const LAST_MINUTE = 59;
const CLOCK_TIME = /^(\d{1,2}):(\d{2})$/;
/** Separators between the two ends of a range written as one text. */
const RANGE_SEPARATOR = /\s*(?:\/|\.\.|–|—)\s*|\s+to\s+|\s+--?\s+/i;

function pad(value: number, width = 2): string {
  return String(value).padStart(width, "0");
}

/** Days in a month (1-based), by the proleptic Gregorian calendar. */
export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** A local date as "YYYY-MM-DD". */
export function localDateText(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * A date value as "YYYY-MM-DD" or "YYYY-MM-DDTHH:mm", or null. A date object
 * at midnight UTC is a date alone, any other one its local date and time; a
 * text keeps the wall-clock time it was written with (seconds and zone dropped).
 */
export function normalizeDateValue(raw: unknown): string | null {
  if (raw instanceof Date) {
    const time = raw.getTime();
    if (!Number.isFinite(time)) return null;
    if (raw.getUTCHours() === 0 && raw.getUTCMinutes() === 0 && raw.getUTCSeconds() === 0) return raw.toISOString().slice(0, 10);
    return `${localDateText(raw)}T${pad(raw.getHours())}:${pad(raw.getMinutes())}`;
  }
  if (typeof raw !== "string") return null;
  const match = DATE_TEXT.exec(raw.trim());
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  const date = `${match[1]}-${match[2]}-${match[3]}`;
  if (match[4] === undefined) return date;
  if (Number(match[4]) > LAST_HOUR || Number(match[5]) > LAST_MINUTE) return null;
  return `${date}T${match[4]}:${match[5]}`;
}

function splitRange(raw: unknown): [unknown, unknown] | null {
  if (Array.isArray(raw)) {
    if (raw.length === 0 || raw.length > 2) return null;
    return [raw[0], raw[1]];
  }
  if (isMapping(raw)) {
    const first = (...keys: string[]) => {
      for (const key of keys) {
        const value = ownValue(raw, key);
        if (value !== undefined) return value;
      }
      return undefined;
    };
    return [first("start", "from", "begin"), first("end", "to", "until")];
  }
  if (typeof raw === "string") {
    const parts = raw.trim().split(RANGE_SEPARATOR);
    if (parts.length > 2) return null;
    return [parts[0], parts[1]];
  }
  return [raw, undefined];
}

function rangeEnd(raw: unknown, start: string): string | null {
  if (raw === null || raw === undefined) return null;
  if (typeof raw === "string") {
    const text = raw.trim();
    if (text === "") return null;
    const clock = CLOCK_TIME.exec(text);
    if (clock) return normalizeDateValue(`${start.slice(0, 10)}T${pad(Number(clock[1]))}:${clock[2]}`);
  }
  return normalizeDateValue(raw);
}

/**
 * A date range read from a list of one or two ends, a mapping with start and
 * end (or from/to, begin/until), or one text with a separator; an end written
 * as a clock time lies on the start's day. The ends come out in order.
 */
export function parseDateRange(raw: unknown): DateRangeValue | null {
  const parts = splitRange(raw);
  if (parts === null) return null;
  const start = normalizeDateValue(parts[0]);
  if (start === null) return null;
  const end = rangeEnd(parts[1], start);
  if (end === null || end === start) return { start };
  const startKey = start.length === 10 ? start + "T00:00" : start;
  const endKey = end.length === 10 ? end + "T23:59" : end;
  return endKey < startKey ? { start: end, end: start } : { start, end };
}
