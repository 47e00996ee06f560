import { normalizeDateValue } from "../databases/dateValues";

/** One reminder a note asks for through its `remind` value. */
export type ReminderSpec =
  /** Minutes before the occurrence's start (0: at the start). */
  | { readonly kind: "before"; readonly minutes: number }
  /** A time of day on the occurrence's day, in minutes after midnight. */
  | { readonly kind: "at"; readonly minuteOfDay: number }
  /** An exact local date and time, "YYYY-MM-DDTHH:mm". */
  | { readonly kind: "absolute"; readonly at: string };

/** The specs of a `remind` value, and a warning for each part that could not be read. */
export interface ParsedReminders {
  readonly specs: readonly ReminderSpec[];
  readonly warnings: readonly string[];
}

const MINUTES_PER_UNIT: ReadonlyMap<string, number> = new Map([
  ...["m", "min", "mins", "minute", "minutes"].map((unit) => [unit, 1] as const),
  ...["h", "hr", "hrs", "hour", "hours"].map((unit) => [unit, 60] as const),
  ...["d", "day", "days"].map((unit) => [unit, 1_440] as const),
  ...["w", "week", "weeks"].map((unit) => [unit, 10_080] as const),
]);
const AT_START = new Set(["at start", "on start", "start"]);
const NO_REMINDER = new Set(["none", "off", "no"]);
const BEFORE_TEXT = /^(\d{1,4}) ?([a-z]+)(?: before)?$/;
const AT_TEXT = /^(?:at|on the day at) (\d{1,2}):(\d{2})$/;
/** A date alone reminds at this minute of its day (09:00). */
const DATE_ONLY_MINUTE = "09:00";
/**
 * How many parts one value may hold before the rest is ignored: a list of
 * thousands costs no more than this many readings.
 */
export const MAX_REMINDER_PARTS = 32;

function unreadable(value: unknown): string {
  const text = typeof value === "string" ? value : JSON.stringify(value) ?? String(value);
  return `Unreadable reminder "${text}"`;
}

function specOf(value: unknown): ReminderSpec | "skip" | null {
  if (typeof value === "number") {
    return Number.isFinite(value) && value >= 0 ? { kind: "before", minutes: Math.round(value) } : null;
  }
  if (value instanceof Date) {
    const at = normalizeDateValue(value);
    if (at === null) return null;
    return { kind: "absolute", at: at.length === 10 ? `${at}T${DATE_ONLY_MINUTE}` : at };
  }
  if (typeof value !== "string") return null;
  const text = value.trim().toLowerCase().replace(/\s+/g, " ");
  if (text === "" || NO_REMINDER.has(text)) return "skip";
  if (AT_START.has(text)) return { kind: "before", minutes: 0 };
  const before = BEFORE_TEXT.exec(text);
  if (before) {
    const unit = MINUTES_PER_UNIT.get(before[2]!);
    return unit === undefined ? null : { kind: "before", minutes: Number(before[1]) * unit };
  }
  const at = AT_TEXT.exec(text);
  if (at) {
    const hours = Number(at[1]);
    const minutes = Number(at[2]);
    return hours <= 23 && minutes <= 59 ? { kind: "at", minuteOfDay: hours * 60 + minutes } : null;
  }
  const date = normalizeDateValue(value.trim());
  if (date === null) return null;
  return { kind: "absolute", at: date.length === 10 ? `${date}T${DATE_ONLY_MINUTE}` : date };
}

function sameSpec(a: ReminderSpec, b: ReminderSpec): boolean {
  if (a.kind === "before" && b.kind === "before") return a.minutes === b.minutes;
  if (a.kind === "at" && b.kind === "at") return a.minuteOfDay === b.minuteOfDay;
  if (a.kind === "absolute" && b.kind === "absolute") return a.at === b.at;
  return false;
}

/**
 * Reads a `remind` value: a number of minutes, a text ("10m", "2 hours
 * before", "at start", "at 08:00", a date or date-time), a list of these or a
 * text with commas. "none", "off" and "no" ask for nothing; duplicates count once.
 */
export function parseReminders(value: unknown): ParsedReminders {
  if (value === null || value === undefined || value === false || value === "") return { specs: [], warnings: [] };
  const parts: unknown[] = Array.isArray(value)
    ? value.slice(0, MAX_REMINDER_PARTS)
    : typeof value === "string" && value.includes(",")
      ? value.split(",", MAX_REMINDER_PARTS)
      : [value];
  const specs: ReminderSpec[] = [];
  const warnings: string[] = [];
  for (const part of parts) {
    const spec = specOf(part);
    if (spec === "skip") continue;
    if (spec === null) warnings.push(unreadable(part));
    else if (!specs.some((known) => sameSpec(known, spec))) specs.push(spec);
  }
  return { specs, warnings };
}
