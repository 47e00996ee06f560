import { FrontmatterError, parseFrontmatter, updateFrontmatter } from "@corvane/markdown";
import { parseDateRange } from "../databases/dateValues";
import { dayNumber, dayText, DAY_MINUTES, minuteNumber, minuteText } from "./calendarDays";
import { DEFAULT_EVENT_MINUTES, scheduleSpan, type ScheduleSpan } from "./plannerItems";
import { findKey } from "./plannerKeys";
import { parseDateList, readRepeat } from "./repeatRules";

/** A new place in time: "YYYY-MM-DD" or "YYYY-MM-DDTHH:mm" ends. */
export interface ScheduleRange {
  readonly start: string;
  readonly end?: string;
}

/** Which occurrences a move applies to. */
export type MoveScope = "this" | "series";

/** The result of moving an occurrence: the note's new text and, for one occurrence of a series, the copy to create. */
export interface MoveResult {
  readonly content: string;
  readonly newNote?: { readonly path: string; readonly content: string };
}

const SCHEDULE_KEYS = ["during", "scheduled"];
const DUE_KEYS = ["due", "deadline"];

function readFrontmatterOf(text: string): Readonly<Record<string, unknown>> {
  const info = parseFrontmatter(text);
  if (info.error !== null) throw new FrontmatterError(`Cannot schedule: the frontmatter is not valid YAML (${info.error})`);
  return info.data;
}

function existingKey(frontmatter: Readonly<Record<string, unknown>>, keys: readonly string[]): string {
  for (const key of keys) if (Object.hasOwn(frontmatter, key)) return key;
  for (const key of keys) {
    const found = findKey(frontmatter, key);
    if (found !== null) return found;
  }
  return keys[0];
}

function readRange(range: ScheduleRange): ScheduleRange {
  const parsed = parseDateRange(range.end === undefined ? { start: range.start } : { start: range.start, end: range.end });
  if (parsed === null) throw new FrontmatterError(`"${String(range.start)}" is not a date (use YYYY-MM-DD or YYYY-MM-DDTHH:mm)`);
  return parsed.end === undefined ? { start: parsed.start } : { start: parsed.start, end: parsed.end };
}

function storedRange(range: ScheduleRange): Record<string, string> {
  return range.end === undefined ? { start: range.start } : { start: range.start, end: range.end };
}

/** Schedules a note: the range goes under its `during` or `scheduled` key, else under `during`. */
export function scheduleNote(text: string, range: ScheduleRange): string {
  const frontmatter = readFrontmatterOf(text);
  const checked = readRange(range);
  return updateFrontmatter(text, { [existingKey(frontmatter, SCHEDULE_KEYS)]: storedRange(checked) });
}

/** Takes a note off the calendar: every `during` and `scheduled` key goes. */
export function unscheduleNote(text: string): string {
  const frontmatter = readFrontmatterOf(text);
  const patch: Record<string, unknown> = {};
  for (const key of Object.keys(frontmatter)) {
    if (SCHEDULE_KEYS.includes(key.toLowerCase())) patch[key] = undefined;
  }
  return Object.keys(patch).length === 0 ? text : updateFrontmatter(text, patch);
}

/** The span a moved note takes: the given ends, or the new start with the old length. */
function movedRange(span: ScheduleSpan | null, range: ScheduleRange): ScheduleRange {
  const checked = readRange(range);
  if (checked.end !== undefined || span === null) return checked;
  if (checked.start.length === 10) {
    const length = span.allDay ? span.end - span.start : 0;
    return length > 0 ? { start: checked.start, end: dayText(dayNumber(checked.start) + length) } : checked;
  }
  const minutes = span.allDay ? DEFAULT_EVENT_MINUTES : span.end - span.start;
  return { start: checked.start, end: minuteText(minuteNumber(checked.start) + minutes) };
}

function fieldsFor(frontmatter: Readonly<Record<string, unknown>>, span: ScheduleSpan | null, range: ScheduleRange): Record<string, unknown> {
  if (span !== null && span.source === "due") return { [existingKey(frontmatter, DUE_KEYS)]: range.start };
  return { [existingKey(frontmatter, SCHEDULE_KEYS)]: storedRange(range) };
}

function shiftText(text: string, days: number): string {
  return text.length === 10 ? dayText(dayNumber(text) + days) : minuteText(minuteNumber(text) + days * DAY_MINUTES);
}

function copyPath(path: string | undefined, date: string): string {
  if (typeof path !== "string" || path === "") return "Untitled.md";
  const slash = path.lastIndexOf("/");
  const folder = slash === -1 ? "" : path.slice(0, slash + 1);
  const name = path.slice(slash + 1).replace(/\.md$/i, "");
  return `${folder}${name} (${date}).md`;
}

/**
 * Moves an occurrence. A note that does not repeat simply gets the new span;
 * for a series, "series" shifts the whole series by the same number of days
 * and "this" leaves the occurrence out of the series and answers a dated copy
 * of the note that holds the moved occurrence alone.
 */
export function moveOccurrence(
  text: string,
  options: { occurrenceStart: string; start: string; end?: string; scope?: MoveScope; path?: string },
): MoveResult {
  const frontmatter = readFrontmatterOf(text);
  const span = scheduleSpan(frontmatter);
  const { repeat } = readRepeat(frontmatter);
  const target = movedRange(span, { start: options.start, end: options.end });
  if (!repeat || span === null) return { content: updateFrontmatter(text, fieldsFor(frontmatter, span, target)) };
  const occurrenceDay = dayNumber(options.occurrenceStart);
  if (Number.isNaN(occurrenceDay)) throw new FrontmatterError(`"${String(options.occurrenceStart)}" is not a date`);
  if (options.scope === "series") {
    const firstDay = span.allDay ? span.start : Math.floor(span.start / DAY_MINUTES);
    const offset = firstDay - occurrenceDay;
    const start = shiftText(target.start, offset);
    const shifted: ScheduleRange = target.end === undefined ? { start } : { start, end: shiftText(target.end, offset) };
    return { content: updateFrontmatter(text, fieldsFor(frontmatter, span, shifted)) };
  }
  const skipKey = existingKey(frontmatter, ["skip"]);
  const skip = parseDateList([...parseDateList(frontmatter[skipKey]), dayText(occurrenceDay)]);
  const content = updateFrontmatter(text, { [skipKey]: skip });
  const removed: Record<string, unknown> = {};
  for (const key of Object.keys(frontmatter)) {
    if (["repeat", "until", "skip", "log"].includes(key.toLowerCase())) removed[key] = undefined;
  }
  const copy = updateFrontmatter(updateFrontmatter(text, removed), fieldsFor(frontmatter, span, target));
  return { content, newNote: { path: copyPath(options.path, target.start.slice(0, 10)), content: copy } };
}
