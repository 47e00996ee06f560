import { groupBoardRows, type BoardGroup } from "./boardGroups";
import { findDatabaseView, DEFAULT_VIEW_NAME } from "./databaseDefinition";
import {
  TITLE_KEY,
  type DatabaseDefinition,
  type DatabaseNoteRecord,
  type DatabaseProperty,
  type DatabaseViewDef,
  type FilterNode,
  type PropertyValue,
  type SortRule,
} from "./databaseModel";
import { databaseRows, rowValues, visibleColumns, type DatabaseRow } from "./databaseRows";
import { mapFilterConditions } from "./filterReading";
import { buildMonthGrid, type MonthGrid } from "./monthGrid";
import { runNoteQuery } from "./noteQuery";
import { dataRecord } from "./ownValues";
import { isPriorityProperty, priorityLevelFor } from "./priority";
import { normalizeRelationTarget } from "./propertyValues";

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

/** A row note as the query sees it: its frontmatter with the hidden fields added, and its typed values. */
interface QueryRow extends DatabaseNoteRecord {
  readonly values: Map<string, PropertyValue>;
}

function queryRow(note: DatabaseNoteRecord, values: Map<string, PropertyValue>, properties: readonly DatabaseProperty[], sortKeys: readonly ((value: PropertyValue) => unknown)[]): QueryRow {
  const frontmatter = dataRecord();
  const source = note.frontmatter;
  for (const key of Object.keys(source)) if (!key.startsWith("\u0000")) frontmatter[key] = source[key];
  properties.forEach((property, index) => {
    const value = values.get(property.key) ?? null;
    frontmatter[FILTER_FIELD + property.key] = property.type === "date-range" && value !== null ? (value as { start: string }).start : value;
    frontmatter[SORT_FIELD + property.key] = sortKeys[index](value);
  });
  return {
    path: note.path,
    name: note.name,
    stem: note.stem,
    ext: note.ext,
    folder: note.folder,
    size: note.size,
    mtimeMs: note.mtimeMs,
    ctimeMs: note.ctimeMs,
    title: note.title,
    tags: note.tags,
    aliases: note.aliases,
    links: note.links,
    wordCount: note.wordCount,
    taskTotal: note.taskTotal,
    taskDone: note.taskDone,
    frontmatter,
    values,
  };
}

function translateFilter(filter: FilterNode, byKey: ReadonlyMap<string, DatabaseProperty>): FilterNode | null {
  return mapFilterConditions(filter, (condition) => {
    if (condition.property === TITLE_KEY) return { ...condition, property: BASENAME_FIELD };
    const property = byKey.get(condition.property);
    if (property === undefined) return condition;
    const translated = { ...condition, property: FILTER_FIELD + property.key };
    if (property.type === "relation" && Object.hasOwn(condition, "value")) {
      const value = condition.value;
      if (typeof value === "string") translated.value = normalizeRelationTarget(value);
      else if (Array.isArray(value)) translated.value = value.map((element) => (typeof element === "string" ? normalizeRelationTarget(element) : element));
    }
    return translated;
  });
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
  const now = options.now ?? Date.now();
  const view: DatabaseViewDef = def.views.length > 0 ? findDatabaseView(def, viewName) : { name: DEFAULT_VIEW_NAME, kind: "table" };
  const warnings: string[] = [];
  if (typeof viewName === "string" && view.name.toLowerCase() !== viewName.toLowerCase()) {
    warnings.push(`View "${viewName}" does not exist; showing "${view.name}"`);
  }
  const byKey = new Map(def.properties.map((property) => [property.key, property]));
  const sortKeys = def.properties.map(sortKeyMaker);
  const candidates = databaseRows(def, notes).map((note) => queryRow(note, rowValues(def, note), def.properties, sortKeys));

  let sort: SortRule[] = (view.sort ?? []).map((rule) => {
    if (rule.property === TITLE_KEY) return { property: BASENAME_FIELD, direction: rule.direction };
    if (byKey.has(rule.property)) return { property: SORT_FIELD + rule.property, direction: rule.direction };
    warnings.push(`View "${view.name}": sorting by unknown property "${rule.property}"`);
    return rule;
  });
  if (sort.length === 0) sort = [{ property: BASENAME_FIELD, direction: "asc" }];
  const filter = view.filter === undefined ? null : translateFilter(view.filter, byKey);

  const result = runNoteQuery(candidates, { filter, sort, limit: view.limit }, { now });
  warnings.push(...result.warnings);
  let rows: DatabaseRow[] = result.rows.map((row) => ({ path: row.path, title: row.stem, values: row.values }));

  let groups: BoardGroup[] | null = null;
  let calendar: MonthGrid<DatabaseRow> | null = null;
  if (view.kind === "board") {
    groups = groupBoardRows(def, view, rows, warnings);
    rows = groups.flatMap((group) => group.rows);
  } else if (view.kind === "calendar") {
    const today = new Date(now);
    const year = options.year ?? today.getFullYear();
    const month0 = options.month0 ?? today.getMonth();
    const property = view.date === undefined ? undefined : byKey.get(view.date);
    if (property === undefined) {
      warnings.push(`View "${view.name}" has no date property`);
      calendar = { ...buildMonthGrid([], "", year, month0), unscheduled: rows.slice() };
    } else {
      if (property.type !== "date" && property.type !== "date-range") warnings.push(`View "${view.name}" has no date property`);
      calendar = buildMonthGrid(rows, property.key, year, month0);
    }
  }
  return { view, columns: visibleColumns(def, view), rows, groups, calendar, total: result.total, warnings };
}
