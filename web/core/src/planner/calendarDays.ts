// Day and minute numbers: pure calendar counts, computed in UTC so that no
// time zone or clock change can move a date.

const MINUTES_PER_DAY = 1440;
const MS_PER_DAY = 86_400_000;
const TIME_PART = /^T(\d{2}):(\d{2})/;

function pad(value: number, width = 2): string {
  return String(value).padStart(width, "0");
}

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** Days in a month (1-based month). */
export function daysInMonthOf(year: number, month: number): number {
  return month === 2 && isLeapYear(year) ? 29 : MONTH_LENGTHS[month - 1];
}

// Days from 1970-01-01 by the proleptic Gregorian calendar, in plain arithmetic:
// the planner counts days for every item it shows, and dates must not cost an allocation.
function civilDays(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

function digitsAt(text: string, start: number, count: number): number {
  let value = 0;
  for (let index = start; index < start + count; index++) {
    const digit = text.charCodeAt(index) - 48;
    if (digit < 0 || digit > 9) return NaN;
    value = value * 10 + digit;
  }
  return value;
}

/** The days from 1970-01-01 to a "YYYY-MM-DD" date (anything after the tenth character ignored), or NaN. */
export function dayNumber(text: string): number {
  if (typeof text !== "string" || text.length < 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return NaN;
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 2);
  const day = digitsAt(text, 8, 2);
  if (!(month >= 1 && month <= 12) || !(day >= 1 && day <= daysInMonthOf(year, month))) return NaN;
  return civilDays(year, month, day);
}

/** A day number as "YYYY-MM-DD". */
export function dayText(day: number): string {
  const date = new Date(day * MS_PER_DAY);
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

/** The year, month (1-based) and day of month of a day number. */
export function dayParts(day: number): { year: number; month: number; date: number } {
  const value = new Date(day * MS_PER_DAY);
  return { year: value.getUTCFullYear(), month: value.getUTCMonth() + 1, date: value.getUTCDate() };
}

/** Monday 0 … Sunday 6. */
export function weekdayOf(day: number): number {
  return (((day + 3) % 7) + 7) % 7;
}

/** The Monday-based week a day lies in. */
export function weekOf(day: number): number {
  return Math.floor((day - weekdayOf(day)) / 7);
}

/** The minute number of "YYYY-MM-DDTHH:mm" read as wall-clock time (a date alone is its midnight), or NaN. */
export function minuteNumber(text: string): number {
  const day = dayNumber(text);
  if (Number.isNaN(day)) return NaN;
  if (text.length === 10) return day * MINUTES_PER_DAY;
  const time = TIME_PART.exec(text.slice(10));
  if (!time) return NaN;
  const hours = Number(time[1]);
  const minutes = Number(time[2]);
  if (hours > 23 || minutes > 59) return NaN;
  return day * MINUTES_PER_DAY + hours * 60 + minutes;
}

/** A minute number as "YYYY-MM-DDTHH:mm". */
export function minuteText(minute: number): string {
  const day = Math.floor(minute / MINUTES_PER_DAY);
  const rest = minute - day * MINUTES_PER_DAY;
  return `${dayText(day)}T${pad(Math.floor(rest / 60))}:${pad(rest % 60)}`;
}

/** The instant at which the local wall clock shows a minute number. */
export function minuteToDate(minute: number): Date {
  const day = Math.floor(minute / MINUTES_PER_DAY);
  const rest = minute - day * MINUTES_PER_DAY;
  const { year, month, date } = dayParts(day);
  return new Date(year, month - 1, date, Math.floor(rest / 60), rest % 60);
}

/** The local wall-clock minute number of an instant. */
export function dateToMinute(moment: Date): number {
  const day = Date.UTC(moment.getFullYear(), moment.getMonth(), moment.getDate()) / MS_PER_DAY;
  return day * MINUTES_PER_DAY + moment.getHours() * 60 + moment.getMinutes();
}

/** A moment's local date as "YYYY-MM-DD". */
export function todayText(moment: Date | number = Date.now()): string {
  const value = typeof moment === "number" ? new Date(moment) : moment;
  return `${pad(value.getFullYear(), 4)}-${pad(value.getMonth() + 1)}-${pad(value.getDate())}`;
}

/** Minutes in a day. */
export const DAY_MINUTES = MINUTES_PER_DAY;

/** A "YYYY-MM-DD" date moved by whole days. */
export function addDays(date: string, days: number): string {
  return dayText(dayNumber(date) + days);
}
