import { normalizeDateValue } from "../databases/dateValues";
import { dayNumber, dayParts, daysInMonthOf, weekdayOf, weekOf } from "./calendarDays";
import { DAY_KEYS, DAY_LABELS, dayOfName, parseDayList } from "./habitRepeat";
import { readKey } from "./plannerKeys";

/** How often a note repeats. */
export interface RepeatRule {
  readonly freq: "daily" | "weekly" | "monthly" | "yearly";
  /** 1 to 999. */
  readonly interval: number;
  /** Weekly rules: weekdays (Monday 0), ascending. */
  readonly days?: readonly number[];
  /** Monthly rules: the n-th (1 to 5, −1 for the last) weekday of the month. */
  readonly nth?: { readonly n: number; readonly weekday: number };
}

/** A note's repeat: the rule, the last day and the days left out. */
export interface NoteRepeat {
  readonly rule: RepeatRule;
  readonly until?: string;
  readonly skip: readonly string[];
}

/** Occurrences collected per walk when the caller names no limit. */
export const DEFAULT_OCCURRENCE_LIMIT = 500;
/** The longest walk over days: four hundred years, so a rule that never matches still ends. */
export const MAX_WALK_DAYS = 146_400;
const MAX_INTERVAL = 999;

const FIXED_WORDS: ReadonlyMap<string, RepeatRule> = new Map(
  (
    [
      [["daily", "every day", "everyday", "each day"], { freq: "daily", interval: 1 }],
      [["weekly", "every week", "each week"], { freq: "weekly", interval: 1 }],
      [["biweekly", "fortnightly", "every other week"], { freq: "weekly", interval: 2 }],
      [["monthly", "every month", "each month"], { freq: "monthly", interval: 1 }],
      [["yearly", "annually", "every year", "each year"], { freq: "yearly", interval: 1 }],
    ] as [string[], RepeatRule][]
  ).flatMap(([words, rule]) => words.map((word) => [word, rule] as [string, RepeatRule])),
);
const NO_REPEAT = new Set(["", "none", "never", "no"]);
const EVERY_N = /^every (\d+) (day|week|month|year)s?(?: on (.+))?$/;
const EVERY_ON = /^(weekly|every week|monthly|every month) on (.+)$/;
const ORDINAL_WEEKDAY = /^(?:the )?(1st|first|2nd|second|3rd|third|4th|fourth|5th|fifth|last|-1) ([a-z]+)$/;
const ORDINALS: ReadonlyMap<string, number> = new Map([
  ["1st", 1],
  ["first", 1],
  ["2nd", 2],
  ["second", 2],
  ["3rd", 3],
  ["third", 3],
  ["4th", 4],
  ["fourth", 4],
  ["5th", 5],
  ["fifth", 5],
  ["last", -1],
  ["-1", -1],
]);
const ORDINAL_TEXT = ["", "1st", "2nd", "3rd", "4th", "5th"];
const WEEK_DAYS = [0, 1, 2, 3, 4];
const FREQUENCIES = { day: "daily", week: "weekly", month: "monthly", year: "yearly" } as const;

function shownValue(value: unknown): string {
  if (typeof value === "string") return value;
  try {
    return typeof value === "object" ? JSON.stringify(value) : String(value);
  } catch {
    return String(value);
  }
}

function normalizeRepeatText(value: unknown): string {
  const text = Array.isArray(value) ? value.map((element) => String(element)).join(", ") : String(value);
  return text
    .toLowerCase()
    .replace(/[,;]+/g, ", ")
    .replace(/\s+/g, " ")
    .replace(/ +,/g, ",")
    .trim();
}

function ordinalWeekday(text: string): { n: number; weekday: number } | null {
  const match = ORDINAL_WEEKDAY.exec(text);
  if (!match) return null;
  const weekday = dayOfName(match[2]);
  if (weekday === undefined) return null;
  return { n: ORDINALS.get(match[1])!, weekday };
}

function ruleFromText(text: string): RepeatRule | null {
  const fixed = FIXED_WORDS.get(text);
  if (fixed) return fixed;
  const every = EVERY_N.exec(text);
  if (every) {
    const interval = Number(every[1]);
    if (!Number.isInteger(interval) || interval < 1 || interval > MAX_INTERVAL) return null;
    const freq = FREQUENCIES[every[2] as keyof typeof FREQUENCIES];
    const on = every[3];
    if (on === undefined) return { freq, interval };
    if (freq === "weekly") {
      const days = parseDayList(on);
      return days === null ? null : { freq, interval, days };
    }
    if (freq === "monthly") {
      const nth = ordinalWeekday(on);
      return nth === null ? null : { freq, interval, nth };
    }
    return null;
  }
  const everyOn = EVERY_ON.exec(text);
  if (everyOn) {
    if (everyOn[1].endsWith("week")) {
      const days = parseDayList(everyOn[2]);
      return days === null ? null : { freq: "weekly", interval: 1, days };
    }
    const nth = ordinalWeekday(everyOn[2]);
    return nth === null ? null : { freq: "monthly", interval: 1, nth };
  }
  if (/\d/.test(text)) return null;
  const days = parseDayList(text);
  if (days === null) return null;
  return days.length === 7 ? { freq: "daily", interval: 1 } : { freq: "weekly", interval: 1, days };
}

/** A note's `repeat` value read as a rule: {rule}, {} for no repeat, or {warning}. */
export function parseRepeat(value: unknown): { rule?: RepeatRule; warning?: string } {
  if (value === null || value === undefined || value === false || value === "") return {};
  const text = normalizeRepeatText(value);
  if (NO_REPEAT.has(text)) return {};
  const rule = ruleFromText(text);
  if (rule) return { rule };
  return { warning: `Unreadable repeat "${shownValue(value)}"; the note does not repeat` };
}

function isWorkWeek(days: readonly number[]): boolean {
  return days.length === WEEK_DAYS.length && days.every((day, index) => day === WEEK_DAYS[index]);
}

/** The stored text of a rule. */
export function repeatToText(rule: RepeatRule): string {
  const n = rule.interval;
  switch (rule.freq) {
    case "daily":
      return n === 1 ? "daily" : `every ${n} days`;
    case "weekly": {
      const days = rule.days;
      if (days === undefined) return n === 1 ? "weekly" : `every ${n} weeks`;
      if (n === 1) return isWorkWeek(days) ? "weekdays" : days.length === 0 ? "weekly" : days.map((day) => DAY_KEYS[day]).join(", ");
      return `every ${n} weeks on ${days.map((day) => DAY_KEYS[day]).join(", ")}`;
    }
    case "monthly": {
      const base = n === 1 ? "monthly" : `every ${n} months`;
      return rule.nth ? `${base} on ${ordinalText(rule.nth.n)} ${DAY_KEYS[rule.nth.weekday]}` : base;
    }
    case "yearly":
      return n === 1 ? "yearly" : `every ${n} years`;
  }
}

function ordinalText(n: number): string {
  return n === -1 ? "last" : ORDINAL_TEXT[n];
}

/** The shown text of a rule ("Every 2 weeks on Mon, Thu"). */
export function describeRepeat(rule: RepeatRule): string {
  const n = rule.interval;
  switch (rule.freq) {
    case "daily":
      return n === 1 ? "Every day" : `Every ${n} days`;
    case "weekly": {
      const days = rule.days ?? [];
      const shown = isWorkWeek(days) ? "weekdays" : days.map((day) => DAY_LABELS[day]).join(", ");
      if (n === 1) return days.length === 0 ? "Every week" : isWorkWeek(days) ? "Weekdays" : `Every ${shown}`;
      return days.length === 0 ? `Every ${n} weeks` : `Every ${n} weeks on ${shown}`;
    }
    case "monthly": {
      const base = n === 1 ? "Monthly" : `Every ${n} months`;
      return rule.nth ? `${base} on the ${ordinalText(rule.nth.n)} ${DAY_LABELS[rule.nth.weekday]}` : base;
    }
    case "yearly":
      return n === 1 ? "Every year" : `Every ${n} years`;
  }
}

/** Whether a rule anchored on `anchor` occurs on `day` (always on the anchor itself). */
export function occursOn(rule: RepeatRule, anchor: number, day: number): boolean {
  if (day < anchor) return false;
  if (day === anchor) return true;
  const interval = rule.interval;
  switch (rule.freq) {
    case "daily":
      return (day - anchor) % interval === 0;
    case "weekly": {
      const weekday = weekdayOf(day);
      const days = rule.days && rule.days.length > 0 ? rule.days : [weekdayOf(anchor)];
      return days.includes(weekday) && (weekOf(day) - weekOf(anchor)) % interval === 0;
    }
    case "monthly": {
      const a = dayParts(anchor);
      const d = dayParts(day);
      const months = d.year * 12 + d.month - (a.year * 12 + a.month);
      if (months % interval !== 0) return false;
      if (rule.nth) {
        if (weekdayOf(day) !== rule.nth.weekday) return false;
        if (rule.nth.n === -1) return d.date > daysInMonthOf(d.year, d.month) - 7;
        return Math.ceil(d.date / 7) === rule.nth.n;
      }
      return d.date === Math.min(a.date, daysInMonthOf(d.year, d.month));
    }
    case "yearly": {
      const a = dayParts(anchor);
      const d = dayParts(day);
      if ((d.year - a.year) % interval !== 0 || d.month !== a.month) return false;
      return d.date === Math.min(a.date, daysInMonthOf(d.year, d.month));
    }
  }
}

/** Options of `expandOccurrences`. */
export interface ExpandOptions {
  readonly limit?: number;
  /** The last day ("YYYY-MM-DD") the rule may occur on. */
  readonly until?: string;
  /** Days ("YYYY-MM-DD") left out. */
  readonly skip?: readonly string[];
}

/** The days from `from` to `to` (day numbers, inclusive) on which the rule occurs, at most `limit` of them. */
export function expandOccurrences(rule: RepeatRule, anchor: number, from: number, to: number, options: ExpandOptions = {}): number[] {
  const limit = options.limit ?? DEFAULT_OCCURRENCE_LIMIT;
  const until = options.until === undefined ? NaN : dayNumber(options.until);
  const skip = new Set((options.skip ?? []).map((date) => dayNumber(date)));
  const first = Math.max(anchor, from);
  const last = Math.min(to, Number.isNaN(until) ? to : until, first + MAX_WALK_DAYS);
  const days: number[] = [];
  for (let day = first; day <= last && days.length < limit; day++) {
    if (!skip.has(day) && occursOn(rule, anchor, day)) days.push(day);
  }
  return days;
}

/** The day of the `count`-th occurrence (the anchor is the first), or null when none lies within four hundred years. */
export function nthOccurrence(rule: RepeatRule, anchor: number, count: number): number | null {
  if (!Number.isInteger(count) || count < 1) return null;
  let seen = 0;
  for (let day = anchor; day <= anchor + MAX_WALK_DAYS; day++) {
    if (occursOn(rule, anchor, day) && ++seen === count) return day;
  }
  return null;
}

/** Sorted unique dates read from a list, or a text split at whitespace and commas; unreadable ones dropped. */
export function parseDateList(value: unknown): string[] {
  let elements: unknown[];
  if (Array.isArray(value)) elements = value;
  else if (typeof value === "string") elements = value.split(/[\s,]+/);
  else if (value === null || value === undefined) elements = [];
  else elements = [value];
  const dates = new Set<string>();
  for (const element of elements) {
    const date = normalizeDateValue(element);
    if (date !== null) dates.add(date.slice(0, 10));
  }
  return [...dates].sort();
}

/** A note's repeat read from its frontmatter: {repeat}, {warning}, or {} when it does not repeat. */
export function readRepeat(frontmatter: Readonly<Record<string, unknown>>): { repeat?: NoteRepeat; warning?: string } {
  const parsed = parseRepeat(readKey(frontmatter, "repeat"));
  if (!parsed.rule) return parsed.warning === undefined ? {} : { warning: parsed.warning };
  const until = normalizeDateValue(readKey(frontmatter, "until"));
  const skip = parseDateList(readKey(frontmatter, "skip"));
  return { repeat: until === null ? { rule: parsed.rule, skip } : { rule: parsed.rule, until: until.slice(0, 10), skip } };
}
