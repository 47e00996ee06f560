import { DAY_NAMES, MONTH_NAMES } from "./dateNames";
import { scanDatePattern, type DateToken, type PatternPart } from "./datePattern";
import { isoWeek } from "./isoWeek";

/** How many scanned patterns are kept; the cache is emptied when it holds more. */
const PATTERN_CACHE_LIMIT = 200;
const scanned = new Map<string, PatternPart[]>();

function partsOf(pattern: string): PatternPart[] {
  let parts = scanned.get(pattern);
  if (!parts) {
    parts = scanDatePattern(pattern);
    if (scanned.size > PATTERN_CACHE_LIMIT) scanned.clear();
    scanned.set(pattern, parts);
  }
  return parts;
}

function pad(value: number, width: number): string {
  const digits = String(Math.abs(value)).padStart(width, "0");
  return value < 0 ? "-" + digits : digits;
}

/** The English ordinal suffix of a day: 1st, 2nd, 3rd, 4th … 11th, 12th, 13th … 21st. */
export function ordinalSuffix(day: number): string {
  const lastTwo = day % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return "th";
  switch (day % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

function formatToken(date: Date, token: DateToken): string {
  const hour = date.getHours();
  switch (token) {
    case "YYYY":
      return pad(date.getFullYear(), 4);
    case "YY":
      return pad(((date.getFullYear() % 100) + 100) % 100, 2);
    case "MMMM":
      return MONTH_NAMES[date.getMonth()];
    case "MMM":
      return MONTH_NAMES[date.getMonth()].slice(0, 3);
    case "MM":
      return pad(date.getMonth() + 1, 2);
    case "M":
      return String(date.getMonth() + 1);
    case "Do":
      return date.getDate() + ordinalSuffix(date.getDate());
    case "DD":
      return pad(date.getDate(), 2);
    case "D":
      return String(date.getDate());
    case "dddd":
      return DAY_NAMES[date.getDay()];
    case "ddd":
      return DAY_NAMES[date.getDay()].slice(0, 3);
    case "dd":
      return DAY_NAMES[date.getDay()].slice(0, 2);
    case "d":
      return String(date.getDay());
    case "HH":
      return pad(hour, 2);
    case "H":
      return String(hour);
    case "hh":
      return pad(hour % 12 || 12, 2);
    case "h":
      return String(hour % 12 || 12);
    case "mm":
      return pad(date.getMinutes(), 2);
    case "m":
      return String(date.getMinutes());
    case "ss":
      return pad(date.getSeconds(), 2);
    case "s":
      return String(date.getSeconds());
    case "SSS":
      return pad(date.getMilliseconds(), 3);
    case "A":
      return hour < 12 ? "AM" : "PM";
    case "a":
      return hour < 12 ? "am" : "pm";
    case "Q":
      return String(Math.floor(date.getMonth() / 3) + 1);
    case "WW":
      return pad(isoWeek(date).week, 2);
    case "W":
      return String(isoWeek(date).week);
    case "GGGG":
      return pad(isoWeek(date).weekYear, 4);
    case "X":
      return String(Math.floor(date.getTime() / 1000));
    case "x":
      return String(date.getTime());
  }
}

/**
 * Writes a local date by a date pattern (tokens such as YYYY, MMMM, Do, HH,
 * WW; bracketed text copied as it is). Throws a RangeError "Invalid date" for
 * anything but a date with a valid time.
 */
export function formatDate(date: Date, pattern: string): string {
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) throw new RangeError("Invalid date");
  let text = "";
  for (const part of partsOf(pattern)) text += "token" in part ? formatToken(date, part.token) : part.literal;
  return text;
}
