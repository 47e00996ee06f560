import { DAY_NAMES, MONTH_NAMES } from "./dateNames";
import { scanDatePattern, type DateToken } from "./datePattern";

/** How many compiled patterns are kept; the cache is emptied when it holds more. */
const PATTERN_CACHE_LIMIT = 200;
/** Longer patterns are not parsed: no daily-note format comes near this. */
const MAX_PATTERN_LENGTH = 1_000;
/** Longer texts are not parsed. */
const MAX_TEXT_LENGTH = 4_096;

/** What a token sets when it matches. */
type Field = "year" | "shortYear" | "month" | "day" | "hour" | "hour12" | "minute" | "second" | "millisecond" | "afternoon" | null;

/** One step of a compiled pattern: at a position, the ends it may reach, most preferred first. */
interface Step {
  readonly field: Field;
  /** Each candidate end position with the value read up to it. */
  candidates(text: string, lowered: string, at: number): Array<{ end: number; value: number }>;
}

const lowerMonths = MONTH_NAMES.map((name) => name.toLowerCase());
const lowerDays = DAY_NAMES.map((name) => name.toLowerCase());

function isDigit(text: string, at: number): boolean {
  const code = text.charCodeAt(at);
  return code >= 48 && code <= 57;
}

/** Between `min` and `max` ASCII digits, the longest first (as a greedy expression would try them). */
function digits(field: Field, min: number, max: number, suffixes: readonly string[] = [""]): Step {
  return {
    field,
    candidates(text, lowered, at) {
      let run = 0;
      while (run < max && isDigit(text, at + run)) run++;
      const found: Array<{ end: number; value: number }> = [];
      for (let length = run; length >= min; length--) {
        const value = Number(text.slice(at, at + length));
        for (const suffix of suffixes) {
          if (lowered.startsWith(suffix, at + length)) found.push({ end: at + length + suffix.length, value });
        }
      }
      return found;
    },
  };
}

/** One of a list of names (already lower case), in any letter case; the value is its index plus `first`. */
function names(field: Field, list: readonly string[], first = 0): Step {
  return {
    field,
    candidates(_text, lowered, at) {
      const found: Array<{ end: number; value: number }> = [];
      list.forEach((name, index) => {
        if (lowered.startsWith(name, at)) found.push({ end: at + name.length, value: index + first });
      });
      return found;
    },
  };
}

function literal(text: string): Step {
  const lowered = text.toLowerCase();
  return {
    field: null,
    candidates: (_text, loweredText, at) => (loweredText.startsWith(lowered, at) ? [{ end: at + lowered.length, value: 0 }] : []),
  };
}

const ORDINALS = ["st", "nd", "rd", "th"] as const;

/** The parse form of each token; X and x have none. */
function stepFor(token: DateToken): Step | null {
  switch (token) {
    case "YYYY":
      return digits("year", 4, 4);
    case "YY":
      return digits("shortYear", 2, 2);
    case "MMMM":
      return names("month", lowerMonths, 1);
    case "MMM":
      return names("month", lowerMonths.map((name) => name.slice(0, 3)), 1);
    case "MM":
      return digits("month", 2, 2);
    case "M":
      return digits("month", 1, 2);
    case "Do":
      return digits("day", 1, 2, ORDINALS);
    case "DD":
      return digits("day", 2, 2);
    case "D":
      return digits("day", 1, 2);
    case "dddd":
      return names(null, lowerDays);
    case "ddd":
      return names(null, lowerDays.map((name) => name.slice(0, 3)));
    case "dd":
      return names(null, lowerDays.map((name) => name.slice(0, 2)));
    case "d":
    case "Q":
      return digits(null, 1, 1);
    case "HH":
      return digits("hour", 2, 2);
    case "H":
      return digits("hour", 1, 2);
    case "hh":
      return digits("hour12", 2, 2);
    case "h":
      return digits("hour12", 1, 2);
    case "mm":
      return digits("minute", 2, 2);
    case "m":
      return digits("minute", 1, 2);
    case "ss":
      return digits("second", 2, 2);
    case "s":
      return digits("second", 1, 2);
    case "SSS":
      return digits("millisecond", 3, 3);
    case "A":
    case "a":
      return names("afternoon", ["am", "pm"]);
    case "WW":
      return digits(null, 2, 2);
    case "W":
      return digits(null, 1, 2);
    case "GGGG":
      return digits(null, 4, 4);
    case "X":
    case "x":
      return null;
  }
}

function compile(pattern: string): Step[] | null {
  if (pattern.length > MAX_PATTERN_LENGTH) return null;
  const steps: Step[] = [];
  for (const part of scanDatePattern(pattern)) {
    if ("literal" in part) {
      steps.push(literal(part.literal));
      continue;
    }
    const step = stepFor(part.token);
    if (!step) return null;
    steps.push(step);
  }
  return steps;
}

const compiled = new Map<string, Step[] | null>();

function compiledPattern(pattern: string): Step[] | null {
  if (compiled.has(pattern)) return compiled.get(pattern)!;
  const steps = compile(pattern);
  if (compiled.size > PATTERN_CACHE_LIMIT) compiled.clear();
  compiled.set(pattern, steps);
  return steps;
}

/**
 * Matches the whole text against the steps and answers each step's value, or
 * null. The first match in preference order wins, as with a regular
 * expression; positions already known to fail are remembered, so no pattern
 * takes more than steps × text length tries.
 */
function match(steps: readonly Step[], text: string): number[] | null {
  const lowered = text.toLowerCase();
  // toLowerCase may change the length of some characters; then positions would not line up.
  if (lowered.length !== text.length) return null;
  const failed = new Set<number>();
  const values: number[] = new Array<number>(steps.length).fill(0);
  const width = text.length + 1;
  // An explicit stack instead of recursion: every entry is a step index, a position and the candidates left.
  const stack: Array<{ at: number; candidates: Array<{ end: number; value: number }>; next: number }> = [];
  const push = (index: number, at: number) => stack.push({ at, candidates: steps[index].candidates(text, lowered, at), next: 0 });
  if (steps.length === 0) return text === "" ? [] : null;
  push(0, 0);
  while (stack.length > 0) {
    const index = stack.length - 1;
    const frame = stack[index];
    if (frame.next >= frame.candidates.length) {
      failed.add(index * width + frame.at);
      stack.pop();
      continue;
    }
    const candidate = frame.candidates[frame.next++];
    values[index] = candidate.value;
    if (index + 1 === steps.length) {
      if (candidate.end === text.length) return values;
      continue;
    }
    if (failed.has((index + 1) * width + candidate.end)) continue;
    push(index + 1, candidate.end);
  }
  return null;
}

/**
 * Reads a local date from a text by a date pattern, ignoring letter case; null
 * when the text does not match, the pattern cannot be parsed (X, x) or the
 * values are no calendar day and time. Never throws.
 */
export function parseDate(text: string, pattern: string): Date | null {
  if (typeof text !== "string" || typeof pattern !== "string" || text.length > MAX_TEXT_LENGTH) return null;
  const steps = compiledPattern(pattern);
  if (!steps) return null;
  const values = match(steps, text);
  if (!values) return null;
  let year: number | undefined;
  let month: number | undefined;
  let day: number | undefined;
  let hour = 0;
  let twelveHour = false;
  let afternoon = false;
  let minute = 0;
  let second = 0;
  let millisecond = 0;
  steps.forEach((step, index) => {
    const value = values[index];
    switch (step.field) {
      case "year":
        year = value;
        break;
      case "shortYear":
        year = 2000 + value;
        break;
      case "month":
        month = value;
        break;
      case "day":
        day = value;
        break;
      case "hour":
        hour = value;
        twelveHour = false;
        break;
      case "hour12":
        hour = value;
        twelveHour = true;
        break;
      case "minute":
        minute = value;
        break;
      case "second":
        second = value;
        break;
      case "millisecond":
        millisecond = value;
        break;
      case "afternoon":
        afternoon = value === 1;
        break;
      case null:
        break;
    }
  });
  if (year === undefined || month === undefined || day === undefined) return null;
  if (twelveHour) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (afternoon ? 12 : 0);
  } else if (afternoon && hour < 12) {
    hour += 12;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return null;
  const date = new Date(2000, 0, 1, hour, minute, second, millisecond);
  date.setFullYear(year, month - 1, day);
  date.setHours(hour, minute, second, millisecond);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}
