import type { DatabaseNoteRecord, FilterCondition, FilterNode } from "./databaseModel";
import { isFilterCondition } from "./filterReading";
import { noteField } from "./noteFields";
import {
  compareTypedValues,
  comparisonText,
  dateForm,
  displayText,
  isEmptyValue,
  typedValueOf,
  typedValuesEqual,
  type TypedValue,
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
}

/** A condition's filter value in the forms the operators need. */
interface PreparedCondition {
  form: TypedValue | null;
  text: string | null;
  /** The filter value read as a date; undefined until a date operator first asks. */
  date?: TypedValue | null;
  list?: (TypedValue | null)[];
}

/** A fresh context for one run of filters. */
export function createFilterContext(now: number): FilterContext {
  return { now, warnings: new Set(), prepared: new Map() };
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
  const prepared: PreparedCondition = { form, text: form === null ? null : comparisonText(form) };
  context.prepared?.set(condition, prepared);
  return prepared;
}

function filterDate(condition: FilterCondition, prepared: PreparedCondition, context: FilterContext): TypedValue | null {
  if (prepared.date === undefined) prepared.date = resolveRelativeDate(condition.value, context.now);
  if (prepared.date === null) context.warnings.add(`"${displayText(condition.value)}" is not a valid date`);
  return prepared.date;
}

function elementsOf(value: unknown): readonly unknown[] {
  if (value === null || value === undefined) return [];
  return Array.isArray(value) ? value : [value];
}

function holdsEq(value: unknown, prepared: PreparedCondition): boolean {
  if (value === null || value === undefined) return false;
  return elementsOf(value).some((element) => typedValuesEqual(typedValueOf(element), prepared.form));
}

function holdsContains(value: unknown, prepared: PreparedCondition): boolean {
  if (prepared.form === null || value === null || value === undefined) return false;
  if (Array.isArray(value)) return value.some((element) => typedValuesEqual(typedValueOf(element), prepared.form));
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

function holdsOrder(value: unknown, prepared: PreparedCondition, test: (order: number) => boolean): boolean {
  if (isEmptyValue(value) || prepared.form === null) return false;
  const target = prepared.form;
  return elementsOf(value).some((element) => {
    const form = typedValueOf(element);
    return form !== null && test(compareTypedValues(form, target));
  });
}

function holdsIn(value: unknown, condition: FilterCondition, prepared: PreparedCondition): boolean {
  if (value === null || value === undefined) return false;
  prepared.list ??= (Array.isArray(condition.value) ? condition.value : [condition.value]).map(typedValueOf);
  const wanted = prepared.list;
  return elementsOf(value).some((element) => {
    const form = typedValueOf(element);
    return wanted.some((candidate) => typedValuesEqual(form, candidate));
  });
}

function holdsDate(value: unknown, target: TypedValue | null, test: (order: number) => boolean): boolean {
  if (target === null) return false;
  return elementsOf(value).some((element) => {
    const form = typedValueOf(element);
    return form !== null && form.kind === "date" && test(compareTypedValues(form, target));
  });
}

/** Whether one condition holds for the row value `value`. */
export function evaluateFilter(value: unknown, condition: FilterCondition, context: FilterContext): boolean {
  const prepared = prepare(condition, context);
  switch (condition.op) {
    case "eq":
      return holdsEq(value, prepared);
    case "ne":
      return !holdsEq(value, prepared);
    case "contains":
      return holdsContains(value, prepared);
    case "notContains":
      return !holdsContains(value, prepared);
    case "startsWith":
      return holdsAffix(value, prepared, true);
    case "endsWith":
      return holdsAffix(value, prepared, false);
    case "gt":
      return holdsOrder(value, prepared, (order) => order > 0);
    case "gte":
      return holdsOrder(value, prepared, (order) => order >= 0);
    case "lt":
      return holdsOrder(value, prepared, (order) => order < 0);
    case "lte":
      return holdsOrder(value, prepared, (order) => order <= 0);
    case "exists":
      return value !== null && value !== undefined;
    case "notExists":
      return value === null || value === undefined;
    case "isEmpty":
      return isEmptyValue(value);
    case "notEmpty":
      return !isEmptyValue(value);
    case "in":
      return holdsIn(value, condition, prepared);
    case "notIn":
      return !holdsIn(value, condition, prepared);
    case "before":
      return holdsDate(value, filterDate(condition, prepared, context), (order) => order < 0);
    case "after":
      return holdsDate(value, filterDate(condition, prepared, context), (order) => order > 0);
    case "on":
      return holdsDate(value, filterDate(condition, prepared, context), (order) => order === 0);
    case "onOrBefore":
      return holdsDate(value, filterDate(condition, prepared, context), (order) => order <= 0);
    case "onOrAfter":
      return holdsDate(value, filterDate(condition, prepared, context), (order) => order >= 0);
    default:
      context.warnings.add(`Unknown filter operator "${condition.op}"`);
      return false;
  }
}

/** Whether a filter tree holds for a note: and-groups need every child, or-groups one, not-nodes the opposite. */
export function matchesFilter(note: DatabaseNoteRecord, node: FilterNode, context: FilterContext): boolean {
  if (isFilterCondition(node)) return evaluateFilter(noteField(note, node.property), node, context);
  if (Object.hasOwn(node, "and")) return (node as { and: readonly FilterNode[] }).and.every((child) => matchesFilter(note, child, context));
  if (Object.hasOwn(node, "or")) return (node as { or: readonly FilterNode[] }).or.some((child) => matchesFilter(note, child, context));
  return !matchesFilter(note, (node as { not: FilterNode }).not, context);
}
