import { groupBoardRows, type BoardGroup } from "./boardGroups";
import { findDatabaseView, DEFAULT_VIEW_NAME } from "./databaseDefinition";
import {
  TITLE_KEY,
  type DatabaseDefinition,
  type DatabaseNoteRecord,
  type DatabaseProperty,
  type DatabaseViewDef,
  type DateRangeValue,
  type FilterNode,
  type PropertyValue,
  type SortRule,
} from "./databaseModel";
import { databaseRows, isDatabaseRow, visibleColumns, type DatabaseRow } from "./databaseRows";
import { mapFilterConditions } from "./filterReading";
import { buildMonthGrid, type MonthGrid } from "./monthGrid";
import { compareSortEntries, runNoteQuery, sortEntryOf } from "./noteQuery";
import { createFilterContext, matchesFilter, type NoteFieldReader } from "./filterEvaluation";
import type { TypedValueMemo } from "./typedValues";
import { noteField } from "./noteFields";
import { ownValue } from "./ownValues";
import { RowValueMap } from "./rowValueMap";
import { isPriorityProperty, priorityLevelFor } from "./priority";
import { coercePropertyValue, normalizeRelationTarget } from "./propertyValues";

/** What a view shows. */
export interface DatabaseQueryResult {
  readonly view: DatabaseViewDef;
  readonly columns: string[];
  /** In display order; for a board, the groups' rows in group order. */
  readonly rows: DatabaseRow[];
  readonly groups: BoardGroup[] | null;
  readonly calendar: MonthGrid<DatabaseRow> | null;
  /** Rows that passed the filter, before the limit. */
  readonly total: number;
  readonly warnings: string[];
}

/** Options of `queryDatabase`: the present moment and the month a calendar shows (default: now's). */
export interface DatabaseQueryOptions {
  readonly now?: number;
  readonly year?: number;
  readonly month0?: number;
}

// Hidden fields start with NUL, which no key written by hand carries.
const FILTER_FIELD = "\u0000db:";
const SORT_FIELD = "\u0000dbs:";
const BASENAME_FIELD = "file.basename";

/** The field that holds a property's filter value for the query. */
export function hiddenFilterField(key: string): string {
  return FILTER_FIELD + key;
}

/** The field that holds a property's sort key for the query. */
export function hiddenSortField(key: string): string {
  return SORT_FIELD + key;
}

/** How a property's sort key is made from its typed value, with the option positions looked up once per query. */
function sortKeyMaker(property: DatabaseProperty): (value: PropertyValue) => unknown {
  if (property.type === "date-range") return (value) => (value === null ? null : (value as { start: string }).start);
  if (property.type !== "select") return (value) => value;
  const options = property.options ?? [];
  if (isPriorityProperty(property)) {
    const positions = new Map<string, number>();
    options.forEach((option, index) => {
      const lower = option.value.toLowerCase();
      if (!positions.has(lower)) positions.set(lower, index);
    });
    return (value) => {
      if (value === null || value === "") return null;
      const level = priorityLevelFor(value as string);
      if (level) return level.rank;
      // Set values that name no level sort before Low, in option order.
      const position = positions.get((value as string).toLowerCase()) ?? options.length;
      return (position + 1) / (options.length + 2);
    };
  }
  const positions = new Map<string, number>();
  options.forEach((option, index) => {
    if (!positions.has(option.value)) positions.set(option.value, index);
  });
  return (value) => (value === null ? null : positions.get(value as string) ?? options.length);
}

/** Types whose rows repeat a few values (a stage, a day), worth coercing once per value. */
const REPEATING_TYPES: ReadonlySet<string> = new Set(["select", "multi-select", "date", "date-range", "checkbox", "relation"]);
/** Distinct values a coercion memo keeps at most, so a column of unique texts cannot grow it without end. */
const MEMO_LIMIT = 2_000;
/** Lists of at most this many texts share a memo entry with the lists holding the same texts. */
const MEMO_LIST_LENGTH = 8;

/** A memo key for a short list of texts, else null. */
function textListKey(raw: object): string | null {
  if (!Array.isArray(raw) || raw.length > MEMO_LIST_LENGTH) return null;
  for (const element of raw) if (typeof element !== "string" || element.includes("\u0000")) return null;
  return raw.join("\u0000");
}

/**
 * `coercePropertyValue` for one query: rows repeat the same few plain values
 * (a stage, a date, a short list of labels), so each is coerced once per property.
 */
function memoCoercer(property: DatabaseProperty): (raw: unknown) => PropertyValue {
  if (!REPEATING_TYPES.has(property.type)) return (raw) => coercePropertyValue(property, raw);
  const plain = new Map<unknown, PropertyValue>();
  const lists = new Map<string, PropertyValue>();
  return (raw) => {
    let memo: Map<unknown, PropertyValue> = plain;
    let key: unknown = raw;
    if (typeof raw === "object" && raw !== null) {
      key = textListKey(raw);
      if (key === null) return coercePropertyValue(property, raw);
      memo = lists;
    }
    let value = memo.get(key);
    if (value === undefined) {
      value = coercePropertyValue(property, raw);
      if (memo.size < MEMO_LIMIT) memo.set(key, value);
    }
    return value;
  };
}

/**
 * Typed values of rows met in earlier queries, per note record and schema.
 * Records are never changed in place (an edited note gets a new record), so
 * an entry can never be stale; it goes with its record. A view reruns its
 * query on every index change, and then only the changed rows are read again.
 */
const rowValueCache = new WeakMap<DatabaseNoteRecord, { schema: object; list: PropertyValue[]; filled: Uint8Array }>();

/** Schemas seen lately, so equal property lists (a definition read again) share one token. */
const schemaTokens = new Map<string, object>();
const SCHEMA_TOKEN_LIMIT = 32;

function schemaToken(properties: readonly DatabaseProperty[]): object {
  const signature = JSON.stringify(properties);
  let token = schemaTokens.get(signature);
  if (token === undefined) {
    if (schemaTokens.size >= SCHEMA_TOKEN_LIMIT) schemaTokens.delete(schemaTokens.keys().next().value as string);
    token = {};
    schemaTokens.set(signature, token);
  }
  return token;
}

/** What the translated filter and sort read: the hidden fields of some properties. */
interface QueryNeeds {
  readonly filter: Set<DatabaseProperty>;
  readonly sort: Set<DatabaseProperty>;
}

function translateFilter(filter: FilterNode, byKey: ReadonlyMap<string, DatabaseProperty>, needs: QueryNeeds): FilterNode | null {
  return mapFilterConditions(filter, (condition) => {
    if (condition.property === TITLE_KEY) return { ...condition, property: BASENAME_FIELD };
    const property = byKey.get(condition.property);
    if (property === undefined) return condition;
    needs.filter.add(property);
    const translated = { ...condition, property: FILTER_FIELD + property.key };
    if (property.type === "relation" && Object.hasOwn(condition, "value")) {
      const value = condition.value;
      if (typeof value === "string") translated.value = normalizeRelationTarget(value);
      else if (Array.isArray(value)) translated.value = value.map((element) => (typeof element === "string" ? normalizeRelationTarget(element) : element));
    }
    return translated;
  });
}

/** What a query was asked and how it reads its rows, kept to place changed rows later. */
interface QueryPlan {
  readonly def: DatabaseDefinition;
  readonly viewName: string | null | undefined;
  readonly options: DatabaseQueryOptions;
  readonly now: number;
  readonly view: DatabaseViewDef;
  readonly byKey: ReadonlyMap<string, DatabaseProperty>;
  readonly slots: ReadonlyMap<string, number>;
  /** The warnings met before any row was read. */
  readonly warnings: readonly string[];
  readonly filter: FilterNode | null;
  readonly sort: readonly SortRule[];
  /** The typed values of a row: those the filter and sort read, or all. */
  readonly fill: (note: DatabaseNoteRecord, all: boolean) => PropertyValue[];
  /** The typed values the filter and sort read, by row; the hidden fields point into them. */
  readonly valueLists: Map<DatabaseNoteRecord, PropertyValue[]>;
  readonly field: NoteFieldReader;
}

/**
 * A query's answer kept with what it read, so that `updateDatabaseQuery` can
 * place the rows of changed notes again rather than query every row.
 */
export interface DatabaseQueryRun {
  readonly result: DatabaseQueryResult;
  readonly plan: QueryPlan;
  readonly notes: readonly DatabaseNoteRecord[];
  /** Every kept row in order (before grouping), beside its note; null when changed rows cannot be placed alone. */
  readonly ordered: { readonly rows: DatabaseRow[]; readonly records: DatabaseNoteRecord[] } | null;
}

function planQuery(def: DatabaseDefinition, viewName: string | null | undefined, options: DatabaseQueryOptions): QueryPlan {
  const now = options.now ?? Date.now();
  const view: DatabaseViewDef = def.views.length > 0 ? findDatabaseView(def, viewName) : { name: DEFAULT_VIEW_NAME, kind: "table" };
  const warnings: string[] = [];
  if (typeof viewName === "string" && view.name.toLowerCase() !== viewName.toLowerCase()) {
    warnings.push(`View "${viewName}" does not exist; showing "${view.name}"`);
  }
  const byKey = new Map(def.properties.map((property) => [property.key, property]));
  const needs: QueryNeeds = { filter: new Set(), sort: new Set() };

  let sort: SortRule[] = (view.sort ?? []).map((rule) => {
    if (rule.property === TITLE_KEY) return { property: BASENAME_FIELD, direction: rule.direction };
    const property = byKey.get(rule.property);
    if (property !== undefined) {
      needs.sort.add(property);
      return { property: SORT_FIELD + rule.property, direction: rule.direction };
    }
    warnings.push(`View "${view.name}": sorting by unknown property "${rule.property}"`);
    return rule;
  });
  if (sort.length === 0) sort = [{ property: BASENAME_FIELD, direction: "asc" }];
  const filter = view.filter === undefined ? null : translateFilter(view.filter, byKey, needs);

  // Each row's typed values; the hidden fields the view reads point into them.
  const coercers = def.properties.map(memoCoercer);
  const slots = new Map(def.properties.map((property, index) => [property.key, index]));
  const schema = schemaToken(def.properties);
  // The values the filter and sort read are needed for every row; the rest only for the rows shown.
  const early = def.properties.flatMap((property, index) => (needs.filter.has(property) || needs.sort.has(property) ? [index] : []));
  const late = def.properties.flatMap((property, index) => (early.includes(index) ? [] : [index]));
  const fill = (note: DatabaseNoteRecord, all: boolean): PropertyValue[] => {
    let cached = rowValueCache.get(note);
    if (cached === undefined || cached.schema !== schema) {
      cached = { schema, list: new Array<PropertyValue>(def.properties.length).fill(null), filled: new Uint8Array(def.properties.length) };
      rowValueCache.set(note, cached);
    }
    for (const index of all ? late : early) {
      if (cached.filled[index] === 1) continue;
      cached.list[index] = coercers[index](ownValue(note.frontmatter, def.properties[index].key));
      cached.filled[index] = 1;
    }
    return cached.list;
  };
  const valueLists = new Map<DatabaseNoteRecord, PropertyValue[]>();
  const hidden = new Map<string, (values: readonly PropertyValue[]) => unknown>();
  for (const property of needs.filter) {
    const slot = slots.get(property.key)!;
    hidden.set(FILTER_FIELD + property.key, (values) => {
      const value = values[slot];
      return property.type === "date-range" && value !== null ? (value as DateRangeValue).start : value;
    });
  }
  for (const property of needs.sort) {
    const slot = slots.get(property.key)!;
    const key = sortKeyMaker(property);
    hidden.set(SORT_FIELD + property.key, (values) => key(values[slot]));
  }
  // Names starting with NUL are the hidden fields; no key written in a note reaches them.
  const field = (note: DatabaseNoteRecord, name: string): unknown => {
    if (name.charCodeAt(0) !== 0) return noteField(note, name);
    const read = hidden.get(name);
    return read === undefined ? undefined : read(valueLists.get(note) ?? fill(note, false));
  };
  return { def, viewName, options, now, view, byKey, slots, warnings, filter, sort, fill, valueLists, field };
}

/** A row as the view shows it, with all its typed values. */
function rowOf(plan: QueryPlan, note: DatabaseNoteRecord): DatabaseRow {
  return { path: note.path, title: note.stem, values: new RowValueMap(plan.slots, plan.fill(note, true)) };
}

/** Filter values read against the present moment ("today", "now", "today+3d"…): a later query may keep other rows. */
const MOMENT_WORDS = /now|today|tomorrow|yesterday/i;

/** The result from the ordered rows: grouped into a board's columns or placed on a calendar's month. */
function shape(plan: QueryPlan, ordered: DatabaseRow[], total: number, queryWarnings: readonly string[]): DatabaseQueryResult {
  const { def, view, options } = plan;
  const warnings = [...plan.warnings, ...queryWarnings];
  let rows = ordered;
  let groups: BoardGroup[] | null = null;
  let calendar: MonthGrid<DatabaseRow> | null = null;
  if (view.kind === "board") {
    groups = groupBoardRows(def, view, rows, warnings);
    rows = groups.flatMap((group) => group.rows);
  } else if (view.kind === "calendar") {
    const today = new Date(plan.now);
    const year = options.year ?? today.getFullYear();
    const month0 = options.month0 ?? today.getMonth();
    const property = view.date === undefined ? undefined : plan.byKey.get(view.date);
    if (property === undefined) {
      warnings.push(`View "${view.name}" has no date property`);
      calendar = { ...buildMonthGrid([], "", year, month0), unscheduled: rows.slice() };
    } else {
      if (property.type !== "date" && property.type !== "date-range") warnings.push(`View "${view.name}" has no date property`);
      calendar = buildMonthGrid(rows, property.key, year, month0);
    }
  }
  return { view, columns: visibleColumns(def, view), rows, groups, calendar, total, warnings };
}

/** `queryDatabase`, keeping what `updateDatabaseQuery` needs. */
export function runDatabaseQuery(
  def: DatabaseDefinition,
  viewName: string | null | undefined,
  notes: readonly DatabaseNoteRecord[],
  options: DatabaseQueryOptions = {},
): DatabaseQueryRun {
  const plan = planQuery(def, viewName, options);
  const rowNotes = databaseRows(def, notes);
  for (const note of rowNotes) plan.valueLists.set(note, plan.fill(note, false));
  const { view } = plan;
  const result = runNoteQuery(rowNotes, { filter: plan.filter, sort: plan.sort, limit: view.limit }, { now: plan.now, field: plan.field });
  const rows = result.rows.map((note) => rowOf(plan, note));
  // Changed rows are placed alone only where the order is total, every kept row is shown, no row met a warning and
  // neither the filter nor the month shown depend on the present moment.
  const placeable =
    result.totalOrder &&
    result.warnings.length === 0 &&
    !(typeof view.limit === "number" && view.limit >= 0) &&
    !(view.filter !== undefined && MOMENT_WORDS.test(JSON.stringify(view.filter))) &&
    !(view.kind === "calendar" && (options.year === undefined || options.month0 === undefined));
  return {
    result: shape(plan, rows, result.total, result.warnings),
    plan,
    notes,
    ordered: placeable ? { rows, records: result.rows } : null,
  };
}

/** Changes past this many notes are answered by a whole query. */
const PLACED_CHANGES_LIMIT = 64;

/** The notes changed, added (no `before`) or removed (no `after`) between two lists ordered by path; null past the limit. */
function changedNotes(
  before: readonly DatabaseNoteRecord[],
  after: readonly DatabaseNoteRecord[],
): { before?: DatabaseNoteRecord; after?: DatabaseNoteRecord }[] | null {
  const changes: { before?: DatabaseNoteRecord; after?: DatabaseNoteRecord }[] = [];
  let at = 0;
  let to = 0;
  while (at < before.length && to < after.length) {
    const old = before[at];
    const next = after[to];
    if (old === next) {
      at++;
      to++;
      continue;
    }
    if (old.path === next.path) {
      changes.push({ before: old, after: next });
      at++;
      to++;
    } else if (next.path < old.path) {
      changes.push({ after: next });
      to++;
    } else {
      changes.push({ before: old });
      at++;
    }
    if (changes.length > PLACED_CHANGES_LIMIT) return null;
  }
  for (; at < before.length; at++) changes.push({ before: before[at] });
  for (; to < after.length; to++) changes.push({ after: after[to] });
  return changes.length > PLACED_CHANGES_LIMIT ? null : changes;
}

/**
 * The query answered again over changed notes: with the same definition, view
 * and month, only the rows of notes that changed, came or went are taken out
 * and placed again (unchanged rows keep their objects); otherwise, or where a
 * row's place depends on more than itself, the whole query runs again.
 */
export function updateDatabaseQuery(
  previous: DatabaseQueryRun,
  def: DatabaseDefinition,
  viewName: string | null | undefined,
  notes: readonly DatabaseNoteRecord[],
  options: DatabaseQueryOptions = {},
): DatabaseQueryRun {
  const { plan, ordered } = previous;
  if (
    ordered === null ||
    def !== plan.def ||
    viewName !== plan.viewName ||
    options.now !== plan.options.now ||
    options.year !== plan.options.year ||
    options.month0 !== plan.options.month0
  ) {
    return runDatabaseQuery(def, viewName, notes, options);
  }
  if (notes === previous.notes) return previous;
  const changes = changedNotes(previous.notes, notes);
  if (changes === null) return runDatabaseQuery(def, viewName, notes, options);
  const rows = ordered.rows.slice();
  const records = ordered.records.slice();
  const context = createFilterContext(plan.now, plan.field);
  const memo: TypedValueMemo = new Map();
  for (const change of changes) {
    if (change.before !== undefined && isDatabaseRow(def, change.before)) {
      const index = records.indexOf(change.before);
      if (index >= 0) {
        records.splice(index, 1);
        rows.splice(index, 1);
      }
      plan.valueLists.delete(change.before);
    }
  }
  for (const change of changes) {
    const note = change.after;
    if (note === undefined || !isDatabaseRow(def, note)) continue;
    plan.valueLists.set(note, plan.fill(note, false));
    if (plan.filter !== null && !matchesFilter(note, plan.filter, context)) continue;
    const entry = sortEntryOf(note, plan.sort, plan.field, memo);
    if (entry === null || context.warnings.size > 0) return runDatabaseQuery(def, viewName, notes, options);
    // The first kept row that comes after the changed one.
    let low = 0;
    let high = records.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      const other = sortEntryOf(records[middle], plan.sort, plan.field, memo);
      if (other === null) return runDatabaseQuery(def, viewName, notes, options);
      if (compareSortEntries(plan.sort, other, entry) < 0) low = middle + 1;
      else high = middle;
    }
    records.splice(low, 0, note);
    rows.splice(low, 0, rowOf(plan, note));
  }
  if (context.warnings.size > 0) return runDatabaseQuery(def, viewName, notes, options);
  return { result: shape(plan, rows, rows.length, []), plan, notes, ordered: { rows, records } };
}

/**
 * Everything a database view shows: its rows filtered, ordered and cut to
 * the limit, grouped into columns for a board or placed on a month for a
 * calendar, with the warnings met on the way.
 */
export function queryDatabase(
  def: DatabaseDefinition,
  viewName: string | null | undefined,
  notes: readonly DatabaseNoteRecord[],
  options: DatabaseQueryOptions = {},
): DatabaseQueryResult {
  return runDatabaseQuery(def, viewName, notes, options).result;
}
