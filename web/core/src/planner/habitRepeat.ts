import { isMapping, ownValue } from "../databases/ownValues";

/** How often a habit is due. */
export type HabitRecurrence =
  | { readonly kind: "daily" }
  | { readonly kind: "weekdays"; readonly days: readonly number[] }
  | { readonly kind: "weekly"; readonly times: number };

/** Stored day names, Monday first. */
export const DAY_KEYS: readonly string[] = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"];
/** Shown day names, Monday first. */
export const DAY_LABELS: readonly string[] = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

const DAY_FORMS: ReadonlyMap<string, number> = new Map(
  [
    ["m", "mo", "mon", "monday"],
    ["tu", "tue", "tues", "tuesday"],
    ["w", "we", "wed", "wednesday"],
    ["th", "thu", "thur", "thurs", "thursday"],
    ["f", "fr", "fri", "friday"],
    ["sa", "sat", "saturday"],
    ["su", "sun", "sunday"],
  ].flatMap((forms, day) => forms.map((form) => [form, day] as [string, number])),
);

const DAILY: HabitRecurrence = { kind: "daily" };
const WEEK_DAYS = [0, 1, 2, 3, 4];
const WEEKEND_DAYS = [5, 6];
const DAYS_PER_WEEK = 7;
const DAILY_WORDS = new Set(["daily", "every day", "everyday", "each day"]);
const TIMES_PER_WEEK = /^(\d+)(?: ?(?:x|times?))?(?: (?:a|per|each|every|\/))? (?:w|wk|week|weekly)$/;

/** The weekday a day name means (Monday 0), or undefined. */
export function dayOfName(name: string): number | undefined {
  return DAY_FORMS.get(name);
}

function quoted(value: unknown): string {
  if (typeof value === "string") return `"${value}"`;
  try {
    return `"${typeof value === "object" ? JSON.stringify(value) : String(value)}"`;
  } catch {
    return `"${String(value)}"`;
  }
}

function timesRecurrence(times: number): HabitRecurrence {
  return times >= DAYS_PER_WEEK ? DAILY : { kind: "weekly", times };
}

function daysRecurrence(days: Iterable<number>): HabitRecurrence {
  const sorted = [...new Set(days)].sort((a, b) => a - b);
  return sorted.length === 0 || sorted.length === DAYS_PER_WEEK ? DAILY : { kind: "weekdays", days: sorted };
}

function normalizeText(text: string): string {
  return text
    .toLowerCase()
    .replace(/(\d)(?=x)/g, "$1 ")
    .split(/[\s,;/]+/)
    .filter((piece) => piece !== "")
    .join(" ");
}

function parseHabitText(value: unknown, text: string): { recurrence: HabitRecurrence; warning?: string } {
  const normalized = normalizeText(text);
  if (normalized === "" || DAILY_WORDS.has(normalized)) return { recurrence: DAILY };
  if (normalized === "weekdays" || normalized === "workdays") return { recurrence: daysRecurrence(WEEK_DAYS) };
  if (normalized === "weekends" || normalized === "weekend") return { recurrence: daysRecurrence(WEEKEND_DAYS) };
  // "/" splits pieces, so "3/week" arrives as "3 week"; the separator words are optional.
  const times = TIMES_PER_WEEK.exec(normalized);
  if (times) {
    const count = Number(times[1]);
    if (count >= 1 && count <= DAYS_PER_WEEK) return { recurrence: timesRecurrence(count) };
    if (count > DAYS_PER_WEEK) return { recurrence: DAILY, warning: `${quoted(value)}: a week has at most 7 days; treated as daily` };
  }
  const days: number[] = [];
  for (const piece of normalized.split(" ")) {
    const day = DAY_FORMS.get(piece.replace(/\.$/, ""));
    if (day === undefined) return { recurrence: DAILY, warning: `Unreadable repeat ${quoted(value)}; treated as daily` };
    days.push(day);
  }
  return { recurrence: daysRecurrence(days) };
}

/** A habit's `repeat` value read as a recurrence; anything unreadable is daily with a warning. */
export function parseHabitRepeat(value: unknown): { recurrence: HabitRecurrence; warning?: string } {
  if (value === null || value === undefined || value === "") return { recurrence: DAILY };
  if (isMapping(value)) {
    const rawTimes = ownValue(value, "times");
    const days = ownValue(value, "days");
    if (rawTimes !== undefined) {
      const times = typeof rawTimes === "number" ? rawTimes : typeof rawTimes === "string" && rawTimes.trim() !== "" ? Number(rawTimes) : NaN;
      if (Number.isInteger(times) && times >= 1 && times <= DAYS_PER_WEEK) return { recurrence: timesRecurrence(times) };
    }
    if (days === undefined || days === null) return { recurrence: DAILY, warning: "Unreadable repeat; treated as daily" };
    return parseHabitRepeat(days);
  }
  if (Array.isArray(value)) return parseHabitText(value, value.map((element) => String(element)).join(", "));
  if (typeof value !== "string") return parseHabitText(value, String(value));
  return parseHabitText(value, value);
}

/** The stored text of a habit recurrence. */
export function habitRepeatToText(recurrence: HabitRecurrence): string {
  if (recurrence.kind === "daily") return "daily";
  if (recurrence.kind === "weekly") return `${recurrence.times} per week`;
  return recurrence.days.map((day) => DAY_KEYS[day]).join(", ");
}

function sameDays(days: readonly number[], expected: readonly number[]): boolean {
  return days.length === expected.length && days.every((day, index) => day === expected[index]);
}

/** The shown text of a habit recurrence. */
export function describeHabitRepeat(recurrence: HabitRecurrence): string {
  if (recurrence.kind === "daily") return "Every day";
  if (recurrence.kind === "weekly") return recurrence.times === 1 ? "Once a week" : `${recurrence.times} times a week`;
  if (sameDays(recurrence.days, WEEK_DAYS)) return "Weekdays";
  if (sameDays(recurrence.days, WEEKEND_DAYS)) return "Weekends";
  return recurrence.days.map((day) => DAY_LABELS[day]).join(", ");
}

/** The weekdays a text lists ("mon, thu", "weekdays", all seven for "daily"), or null. */
export function parseDayList(text: string): number[] | null {
  const parsed = parseHabitRepeat(text);
  if (parsed.warning !== undefined) return null;
  if (parsed.recurrence.kind === "weekdays") return [...parsed.recurrence.days];
  if (parsed.recurrence.kind === "daily" && text.trim() !== "") return [0, 1, 2, 3, 4, 5, 6];
  return null;
}
