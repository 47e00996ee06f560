import type { DatabaseNoteRecord, FilterCondition, FilterNode } from "./databaseModel";
import { isFilterCondition } from "./filterReading";
import { noteField } from "./noteFields";
import {
  compareTypedValues,
  comparisonText,
  dateForm,
  displayText,
  isEmptyFilterValue,
  typedValueOf,
  typedValuesEqual,
  memoTypedValueOf,
  type TypedValue,
  type TypedValueMemo,
} from "./typedValues";

const RELATIVE_DAY = /^today\s*([+-])\s*(\d+)\s*([dwmy])$/;
const DAYS_PER_WEEK = 7;
const MONTHS_PER_YEAR = 12;

/** What filters are evaluated with: the present moment and the warnings met so far. */
export interface FilterContext {
  readonly now: number;
  readonly warnings: Set<string>;
  /** The filter values' forms, worked out once per condition. */
  readonly prepared?: Map<FilterCondition, PreparedCondition>;
  /** The forms of texts met so far. */
  readonly forms?: TypedValueMemo;
  /** Reads a condition's field from a note; `noteField` when absent. */
  readonly field?: NoteFieldReader;
}

/** Reads the value a condition or sort rule names from a note. */
export type NoteFieldReader = (note: DatabaseNoteRecord, field: string) => unknown;

/** A condition's filter value in the forms the operators need. */
interface PreparedCondition {
  form: TypedValue | null;
  text: string | null;
  /** The filter value read as a date; undefined until a date operator first asks. */
  date?: TypedValue | null;
  list?: (TypedValue | null)[];
  /** Whether a row form equals the filter value, per form met (forms are shared through the memo). */
  equal: Map<TypedValue | null, boolean>;
}

/** A fresh context for one run of filters. */
export function createFilterContext(now: number, field?: NoteFieldReader): FilterContext {
  return { now, warnings: new Set(), prepared: new Map(), forms: new Map(), field };
}

function startOfLocalDay(time: number, dayOffset: number): Date {
  const date = new Date(time);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + dayOffset);
}

/** `date` moved by whole months, the day kept or cut to the month's last. */
function addMonths(date: Date, months: number): Date {
  const target = new Date(date.getFullYear(), date.getMonth() + months, 1);
  const lastDay = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
  target.setDate(Math.min(date.getDate(), lastDay));
  return target;
}

/**
 * A date filter value: "now", "today", "tomorrow", "yesterday", "today±N"
 * with d, w, m or y, or an absolute date. Null when it reads as no date.
 */
export function resolveRelativeDate(value: unknown, now: number): TypedValue | null {
  if (typeof value === "string") {
    const text = value.trim().toLowerCase();
    if (text === "now") return dateForm(now, false);
    if (text === "today") return dateForm(startOfLocalDay(now, 0).getTime(), true);
    if (text === "tomorrow") return dateForm(startOfLocalDay(now, 1).getTime(), true);
    if (text === "yesterday") return dateForm(startOfLocalDay(now, -1).getTime(), true);
    const relative = RELATIVE_DAY.exec(text);
    if (relative) {
      const amount = Number(relative[2]) * (relative[1] === "-" ? -1 : 1);
      const unit = relative[3];
      const today = startOfLocalDay(now, 0);
      let moved: Date;
      if (unit === "d") moved = startOfLocalDay(now, amount);
      else if (unit === "w") moved = startOfLocalDay(now, amount * DAYS_PER_WEEK);
      else moved = addMonths(today, unit === "m" ? amount : amount * MONTHS_PER_YEAR);
      const time = moved.getTime();
      return Number.isFinite(time) ? dateForm(time, true) : null;
    }
  }
  const form = typedValueOf(value);
  return form !== null && form.kind === "date" ? form : null;
}

function prepare(condition: FilterCondition, context: FilterContext): PreparedCondition {
  const cached = context.prepared?.get(condition);
  if (cached) return cached;
  const form = typedValueOf(condition.value);
  const prepared: PreparedCondition = { form, text: form === null ? null : comparisonText(form), equal: new Map() };
  context.prepared?.set(condition, prepared);
  return prepared;
}

function filterDate(condition: FilterCondition, prepared: PreparedCondition, context: FilterContext): TypedValue | null {
  if (prepared.date === undefined) prepared.date = resolveRelativeDate(condition.value, context.now);
  if (prepared.date === null) context.warnings.add(`"${displayText(condition.value)}" is not a valid date`);
  return prepared.date;
}

const NO_ELEMENTS: readonly unknown[] = [];

function elementsOf(value: unknown): readonly unknown[] {
  if (value === null || value === undefined) return NO_ELEMENTS;
  return Array.isArray(value) ? value : [value];
}

function formOf(element: unknown, context: FilterContext): TypedValue | null {
  return context.forms ? memoTypedValueOf(element, context.forms) : typedValueOf(element);
}

function equalsFilterValue(element: unknown, prepared: PreparedCondition, context: FilterContext): boolean {
  const form = formOf(element, context);
  let equal = prepared.equal.get(form);
  if (equal === undefined) {
    equal = typedValuesEqual(form, prepared.form);
    prepared.equal.set(form, equal);
  }
  return equal;
}

function holdsEq(value: unknown, prepared: PreparedCondition, context: FilterContext): boolean {
  if (value === null || value === undefined) return false;
  if (!Array.isArray(value)) return equalsFilterValue(value, prepared, context);
  for (const element of value) if (equalsFilterValue(element, prepared, context)) return true;
  return false;
}

function holdsContains(value: unknown, prepared: PreparedCondition, context: FilterContext): boolean {
  if (prepared.form === null || value === null || value === undefined) return false;
  if (Array.isArray(value)) return value.some((element) => equalsFilterValue(element, prepared, context));
  return displayText(value).toLowerCase().includes(prepared.text as string);
}

function holdsAffix(value: unknown, prepared: PreparedCondition, atStart: boolean): boolean {
  if (prepared.form === null || value === null || value === undefined) return false;
  const text = prepared.text as string;
  return elementsOf(value).some((element) => {
    const shown = displayText(element).toLowerCase();
    return atStart ? shown.startsWith(text) : shown.endsWith(text);
  });
}

const greater = (order: number) => order > 0;
const greaterOrEqual = (order: number) => order >= 0;
const less = (order: number) => order < 0;
const lessOrEqual = (order: number) => order <= 0;
const same = (order: number) => order === 0;

function elementCompares(element: unknown, target: TypedValue, context: FilterContext, test: (order: number) => boolean, datesOnly: boolean): boolean {
  const form = formOf(element, context);
  return form !== null && (!datesOnly || form.kind === "date") && test(compareTypedValues(form, target));
}

function someElementCompares(value: unknown, target: TypedValue, context: FilterContext, test: (order: number) => boolean, datesOnly: boolean): boolean {
  if (!Array.isArray(value)) return elementCompares(value, target, context, test, datesOnly);
  for (const element of value) if (elementCompares(element, target, context, test, datesOnly)) return true;
  return false;
}

function holdsOrder(value: unknown, prepared: PreparedCondition, context: FilterContext, test: (order: number) => boolean): boolean {
  if (isEmptyFilterValue(value) || prepared.form === null) return false;
  return someElementCompares(value, prepared.form, context, test, false);
}

function holdsIn(value: unknown, condition: FilterCondition, prepared: PreparedCondition, context: FilterContext): boolean {
  if (value === null || value === undefined) return false;
  prepared.list ??= (Array.isArray(condition.value) ? condition.value : [condition.value]).map(typedValueOf);
  const wanted = prepared.list;
  return elementsOf(value).some((element) => {
    const form = formOf(element, context);
    return wanted.some((candidate) => typedValuesEqual(form, candidate));
  });
}

function holdsDate(value: unknown, target: TypedValue | null, context: FilterContext, test: (order: number) => boolean): boolean {
  if (target === null || value === null || value === undefined) return false;
  return someElementCompares(value, target, context, test, true);
}

/** Whether one condition holds for the row value `value`. */
export function evaluateFilter(value: unknown, condition: FilterCondition, context: FilterContext): boolean {
  const prepared = prepare(condition, context);
  switch (condition.op) {
    case "eq":
      return holdsEq(value, prepared, context);
    case "ne":
      return !holdsEq(value, prepared, context);
    case "contains":
      return holdsContains(value, prepared, context);
    case "notContains":
      return !holdsContains(value, prepared, context);
    case "startsWith":
      return holdsAffix(value, prepared, true);
    case "endsWith":
      return holdsAffix(value, prepared, false);
    case "gt":
      return holdsOrder(value, prepared, context, greater);
    case "gte":
      return holdsOrder(value, prepared, context, greaterOrEqual);
    case "lt":
      return holdsOrder(value, prepared, context, less);
    case "lte":
      return holdsOrder(value, prepared, context, lessOrEqual);
    case "exists":
      return value !== null && value !== undefined;
    case "notExists":
      return value === null || value === undefined;
    case "isEmpty":
      return isEmptyFilterValue(value);
    case "notEmpty":
      return !isEmptyFilterValue(value);
    case "in":
      return holdsIn(value, condition, prepared, context);
    case "notIn":
      return !holdsIn(value, condition, prepared, context);
    case "before":
      return holdsDate(value, filterDate(condition, prepared, context), context, less);
    case "after":
      return holdsDate(value, filterDate(condition, prepared, context), context, greater);
    case "on":
      return holdsDate(value, filterDate(condition, prepared, context), context, same);
    case "onOrBefore":
      return holdsDate(value, filterDate(condition, prepared, context), context, lessOrEqual);
    case "onOrAfter":
      return holdsDate(value, filterDate(condition, prepared, context), context, greaterOrEqual);
    default:
      context.warnings.add(`Unknown filter operator "${condition.op}"`);
      return false;
  }
}

/** Whether a filter tree holds for a note: and-groups need every child, or-groups one, not-nodes the opposite. */
export function matchesFilter(note: DatabaseNoteRecord, node: FilterNode, context: FilterContext): boolean {
  if (isFilterCondition(node)) return evaluateFilter((context.field ?? noteField)(note, node.property), node, context);
  if (Object.hasOwn(node, "and")) return (node as { and: readonly FilterNode[] }).and.every((child) => matchesFilter(note, child, context));
  if (Object.hasOwn(node, "or")) return (node as { or: readonly FilterNode[] }).or.some((child) => matchesFilter(note, child, context));
  return !matchesFilter(note, (node as { not: FilterNode }).not, context);
}
