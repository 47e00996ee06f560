// The comparison forms filters and sorting work on, and the natural order of texts.

/** A value's comparison form. */
export type TypedValue =
  | { readonly kind: "str"; readonly text: string }
  | { readonly kind: "num"; readonly value: number }
  | { readonly kind: "bool"; readonly value: boolean }
  /** `day` is the local calendar day as year × 10000 + month × 100 + day. */
  | { readonly kind: "date"; readonly t: number; readonly dateOnly: boolean; readonly day: number };

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(Z|([+-])(\d{2}):?(\d{2}))?)?$/;
const NUMBER_TEXT = /^-?\d+(?:\.\d+)?$/;
const LAST_HOUR = 23;
const LAST_MINUTE = 59;
const LAST_SECOND = 59;
const MINUTE_MS = 60_000;

/**
 * The natural order of texts: numbers inside texts by value, letter case and
 * accents ignored, in the platform's collation otherwise.
 */
export const naturalCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

/** Compares two texts in natural order. */
export function compareNatural(a: string, b: string): number {
  return naturalCollator.compare(a, b);
}

function localDay(time: number): number {
  const date = new Date(time);
  return date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate();
}

/** A date form of the instant `t`. */
export function dateForm(t: number, dateOnly: boolean): TypedValue {
  return { kind: "date", t, dateOnly, day: localDay(t) };
}

/**
 * A text read as a date: a date alone is local midnight and must exist; a time
 * without zone is local time, one with a zone that instant. Null otherwise.
 */
export function readDateText(text: string): TypedValue | null {
  const match = DATE_TEXT.exec(text.trim());
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  if (match[4] === undefined) {
    const date = new Date(year, month - 1, day);
    // Years below 100 would be read as 19xx by the constructor.
    date.setFullYear(year);
    if (date.getDate() !== day || date.getMonth() !== month - 1) return null;
    return dateForm(date.getTime(), true);
  }
  const hour = Number(match[4]);
  const minute = Number(match[5]);
  const second = match[6] === undefined ? 0 : Number(match[6]);
  if (hour > LAST_HOUR || minute > LAST_MINUTE || second > LAST_SECOND) return null;
  const millisecond = match[7] === undefined ? 0 : Math.floor(Number(("0." + match[7]).slice(0, 5)) * 1000);
  let time: number;
  if (match[8] === undefined) {
    const date = new Date(year, month - 1, day, hour, minute, second, millisecond);
    date.setFullYear(year, month - 1, day);
    time = date.getTime();
  } else {
    time = Date.UTC(year, month - 1, day, hour, minute, second, millisecond);
    if (match[8] !== "Z") {
      const offset = (Number(match[10]) * 60 + Number(match[11])) * MINUTE_MS;
      time += match[9] === "+" ? -offset : offset;
    }
  }
  return Number.isFinite(time) ? dateForm(time, false) : null;
}

/** The display text of a value: dates as their UTC day, lists joined with ", ", objects as JSON. */
export function displayText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (value instanceof Date) {
    const time = value.getTime();
    return Number.isFinite(time) ? value.toISOString().slice(0, 10) : "";
  }
  if (Array.isArray(value)) {
    const parts: string[] = [];
    for (const element of value) {
      const part = displayText(element);
      if (part !== "") parts.push(part);
    }
    return parts.join(", ");
  }
  if (typeof value === "object") {
    try {
      return JSON.stringify(value) ?? "";
    } catch {
      return "";
    }
  }
  return String(value);
}

/** The comparison form of one value, or null when it has none. */
export function typedValueOf(value: unknown): TypedValue | null {
  if (value === null || value === undefined) return null;
  if (typeof value === "boolean") return { kind: "bool", value };
  if (typeof value === "number") return Number.isFinite(value) ? { kind: "num", value } : null;
  if (value instanceof Date) {
    const time = value.getTime();
    return Number.isFinite(time) ? dateForm(time, false) : null;
  }
  if (typeof value === "string") {
    const text = value.trim();
    const date = readDateText(text);
    if (date) return date;
    if (NUMBER_TEXT.test(text)) return { kind: "num", value: Number(text) };
    return { kind: "str", text: text.toLowerCase() };
  }
  return { kind: "str", text: displayText(value).toLowerCase() };
}

/** Comparison forms of texts, numbers and booleans already met in one query: rows repeat the same few. */
export type TypedValueMemo = Map<unknown, TypedValue | null>;

/** `typedValueOf` that reuses the forms of plain values met before in the same query. */
export function memoTypedValueOf(value: unknown, memo: TypedValueMemo): TypedValue | null {
  if (value === null || value === undefined) return null;
  if (typeof value === "object") return typedValueOf(value);
  let form = memo.get(value);
  if (form === undefined) {
    form = typedValueOf(value);
    memo.set(value, form);
  }
  return form;
}

/** The text a form compares by when the kinds differ. */
export function comparisonText(form: TypedValue): string {
  switch (form.kind) {
    case "str":
      return form.text;
    case "num":
      return String(form.value);
    case "bool":
      return form.value ? "true" : "false";
    case "date":
      return String(form.t);
  }
}

/** Orders two forms: dates by local day when either is a date alone, numbers by value, false before true, else texts naturally. */
export function compareTypedValues(a: TypedValue, b: TypedValue): number {
  if (a.kind === "date" && b.kind === "date") {
    if (a.dateOnly || b.dateOnly) return a.day - b.day;
    return a.t - b.t;
  }
  if (a.kind === "num" && b.kind === "num") return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
  if (a.kind === "bool" && b.kind === "bool") return Number(a.value) - Number(b.value);
  return compareNatural(comparisonText(a), comparisonText(b));
}

/** Whether two forms are equal: both absent, or alike and comparing equal, or unalike with the same comparison text. */
export function typedValuesEqual(a: TypedValue | null, b: TypedValue | null): boolean {
  if (a === null || b === null) return a === b;
  if (a.kind === b.kind) return compareTypedValues(a, b) === 0;
  return comparisonText(a) === comparisonText(b);
}

/** Whether a value is empty: nothing, blank text, an empty list or a mapping without keys. */
export function isEmptyFilterValue(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (typeof value === "string") return value.trim() === "";
  if (Array.isArray(value)) return value.length === 0;
  if (typeof value === "object" && !(value instanceof Date)) return Object.keys(value).length === 0;
  return false;
}
