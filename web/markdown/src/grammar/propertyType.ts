import type { PropertyType } from "./types";

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[T ]([01]\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:\.\d+)?)?(?:Z|[+-](?:[01]\d|2[0-3]):?[0-5]\d)?$/;
const WIKILINK = /^\[\[[^[\]]+\]\]$/;
const MARKDOWN_LINK = /^\[[^[\]]*\]\([^ \t)]+\)$/;

/** Whether year, month and day name a day that exists. */
export function isRealCalendarDay(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const date = new Date(Date.UTC(2000, month - 1, day));
  date.setUTCFullYear(year);
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

function hasRealDay(match: RegExpExecArray): boolean {
  return isRealCalendarDay(Number(match[1]), Number(match[2]), Number(match[3]));
}

/** The kind of a frontmatter value, for the properties editor and the databases. */
export function inferPropertyType(key: string, value: unknown): PropertyType {
  const name = typeof key === "string" ? key.trim().toLowerCase() : "";
  if (name === "tags" || name === "tag") return "tags";
  if (name === "aliases" || name === "alias") return "aliases";
  if (typeof value === "boolean") return "checkbox";
  if (typeof value === "number") return Number.isFinite(value) ? "number" : "text";
  if (Array.isArray(value)) return "list";
  if (value === null || value === undefined) return "text";
  if (typeof value === "string") {
    const text = value.trim();
    const date = DATE.exec(text);
    if (date) return hasRealDay(date) ? "date" : "text";
    const dateTime = DATE_TIME.exec(text);
    if (dateTime) return hasRealDay(dateTime) ? "datetime" : "text";
    if (WIKILINK.test(text) || MARKDOWN_LINK.test(text)) return "link";
    return "text";
  }
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? "text" : "datetime";
  return "unknown";
}
