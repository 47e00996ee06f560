import { normalizeDateValue, parseDateRange } from "../databases/dateValues";
import type { DateRangeValue } from "../databases/databaseModel";
import { isMapping, ownValue } from "../databases/ownValues";

const DONE_WORDS = new Set(["true", "yes", "x", "done"]);
const DONE_STATUSES = new Set(["done", "complete", "completed", "closed", "finished", "shipped", "resolved", "cancelled", "canceled", "won't do", "wont do"]);

/** A frontmatter value by key: the own property itself, else the first own key equal to it ignoring letter case. */
export function readKey(object: Readonly<Record<string, unknown>> | null | undefined, key: string): unknown {
  const found = findKey(object, key);
  return found === null ? undefined : ownValue(object!, found);
}

// Frontmatter records are never changed once read, so each one's keys are lower-cased once.
const lowerKeys = new WeakMap<object, Map<string, string>>();

function lowerKeysOf(object: Readonly<Record<string, unknown>>): Map<string, string> {
  let keys = lowerKeys.get(object);
  if (!keys) {
    keys = new Map();
    for (const candidate of Object.keys(object)) {
      const lower = candidate.toLowerCase();
      if (!keys.has(lower)) keys.set(lower, candidate);
    }
    lowerKeys.set(object, keys);
  }
  return keys;
}

/** The own key `readKey` reads, or null. */
export function findKey(object: Readonly<Record<string, unknown>> | null | undefined, key: string): string | null {
  if (!object || typeof object !== "object") return null;
  if (Object.hasOwn(object, key)) return key;
  // A record being edited may have changed since its keys were listed: the listed key must still be there.
  const found = lowerKeysOf(object).get(key.toLowerCase());
  if (found !== undefined && Object.hasOwn(object, found)) return found;
  return Object.keys(object).find((candidate) => candidate.toLowerCase() === key.toLowerCase()) ?? null;
}

/** Whether a key is present (with any value but undefined). */
export function hasKey(object: Readonly<Record<string, unknown>> | null | undefined, key: string): boolean {
  return findKey(object, key) !== null;
}

function isDoneFlag(value: unknown): boolean {
  if (value === true) return true;
  return typeof value === "string" && DONE_WORDS.has(value.trim().toLowerCase());
}

/** Whether a task note is done: a true `done` or `completed`, or a finished `status`. */
export function isTaskDone(frontmatter: Readonly<Record<string, unknown>>): boolean {
  if (isDoneFlag(readKey(frontmatter, "done")) || isDoneFlag(readKey(frontmatter, "completed"))) return true;
  let status = readKey(frontmatter, "status");
  if (Array.isArray(status)) status = status[0];
  return typeof status === "string" && DONE_STATUSES.has(status.trim().toLowerCase());
}

/** A task's due date or date-time from `due`, else `deadline`. */
export function taskDue(frontmatter: Readonly<Record<string, unknown>>): string | null {
  const due = readKey(frontmatter, "due");
  return normalizeDateValue(due !== undefined && due !== null ? due : readKey(frontmatter, "deadline"));
}

function firstEnd(raw: unknown): unknown {
  if (Array.isArray(raw)) return raw[0];
  if (isMapping(raw)) {
    for (const key of ["start", "from", "begin"]) {
      const value = ownValue(raw, key);
      if (value !== undefined) return value;
    }
  }
  return undefined;
}

/**
 * A note's schedule from `during`, else `scheduled`. A stored range keeps its
 * ends as written, so an end before the start stays one (the span treats it
 * as a missing end) instead of turning the range around.
 */
export function taskSchedule(frontmatter: Readonly<Record<string, unknown>>): DateRangeValue | null {
  const during = readKey(frontmatter, "during");
  const raw = during !== undefined && during !== null ? during : readKey(frontmatter, "scheduled");
  const range = parseDateRange(raw);
  if (range === null || range.end === undefined) return range;
  const written = normalizeDateValue(firstEnd(raw));
  return written !== null && written === range.end && written !== range.start ? { start: range.end, end: range.start } : range;
}
