import { parentPath } from "@corvane/shared-types";
import {
  TITLE_KEY,
  type DatabaseDefinition,
  type DatabaseProperty,
  type DatabaseViewDef,
  type FilterNode,
  type SelectOption,
  type SortRule,
} from "./databaseModel";
import { isFilterCondition, readFilterNode, readSortRules } from "./filterReading";
import { dataRecord, isMapping, ownValue } from "./ownValues";
import { isNumberFormat, isOptionColor, isPropertyType, isViewKind, type DatabasePropertyType, type DatabaseViewKind } from "./propertyTypes";
import { valueText } from "./propertyValues";
import { displayText } from "./typedValues";

/** The note a definition is read from: its path and parsed frontmatter. */
export interface DefinitionNote {
  readonly path: string;
  readonly frontmatter: Readonly<Record<string, unknown>>;
}

/** A definition as read, with a warning for every problem met. */
export interface ParsedDatabaseDefinition {
  readonly def: DatabaseDefinition;
  readonly warnings: string[];
}

/** The name of the view every new database starts with. */
export const DEFAULT_VIEW_NAME = "All";

const MIN_DUPLICATE_SUFFIX = 2;

function present(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** A folder path with backslashes as "/", no leading or trailing slashes and no runs of them. */
export function normalizeFolderPath(text: string): string {
  return text.replace(/\\/g, "/").replace(/\/{2,}/g, "/").replace(/^\/+|\/+$/g, "");
}

/** A database over its own note's folder with one table view "All". */
export function defaultDatabaseDefinition(note: { readonly path: string }): DatabaseDefinition {
  return {
    version: 1,
    path: note.path,
    source: { folder: parentPath(note.path), recursive: false },
    properties: [],
    views: [{ name: DEFAULT_VIEW_NAME, kind: "table" }],
    defaultView: DEFAULT_VIEW_NAME,
  };
}

function readSource(raw: unknown, noteFolder: string, warnings: string[]): { folder: string; recursive: boolean } {
  let folder = noteFolder;
  let recursive = false;
  if (typeof raw === "string" && raw.trim() !== "") {
    folder = normalizeFolderPath(raw.trim());
  } else if (isMapping(raw)) {
    const given = ownValue(raw, "folder");
    if (typeof given === "string") folder = normalizeFolderPath(given.trim());
    else if (present(given)) warnings.push("Source folder must be text; using this note's folder");
    recursive = ownValue(raw, "recursive") === true;
  } else if (present(raw)) {
    warnings.push("Unreadable source; using this note's folder");
  }
  if (folder.split("/").some((segment) => segment === "." || segment === "..")) {
    warnings.push(`Source folder may not contain "." or ".."; using this note's folder`);
    folder = noteFolder;
  }
  return { folder, recursive };
}

function readOptions(key: string, raw: unknown, warnings: string[]): SelectOption[] | undefined {
  if (!present(raw)) return undefined;
  if (!Array.isArray(raw)) {
    warnings.push(`Property "${key}": options must be a list`);
    return undefined;
  }
  const options: SelectOption[] = [];
  const seen = new Set<string>();
  for (const entry of raw) {
    const mapping = isMapping(entry);
    const value = valueText(mapping ? ownValue(entry, "value") : entry);
    if (value === null) {
      warnings.push(`Property "${key}": ignored an option without a value`);
      continue;
    }
    const lower = value.toLowerCase();
    if (seen.has(lower)) {
      warnings.push(`Property "${key}": ignored duplicate option "${value}"`);
      continue;
    }
    seen.add(lower);
    const color = mapping ? ownValue(entry, "color") : undefined;
    if (isOptionColor(color)) options.push({ value, color });
    else {
      if (present(color)) warnings.push(`Property "${key}": unknown colour "${displayText(color)}" on option "${value}"`);
      options.push({ value });
    }
  }
  return options;
}

function readProperty(key: string, definition: unknown, warnings: string[]): DatabaseProperty {
  let spec: Readonly<Record<string, unknown>>;
  if (typeof definition === "string") spec = { type: definition };
  else if (isMapping(definition)) spec = definition;
  else {
    warnings.push(`Property "${key}": unreadable definition, treated as text`);
    return { key, type: "text" };
  }
  const rawType = ownValue(spec, "type");
  let type: DatabasePropertyType = "text";
  if (isPropertyType(rawType)) type = rawType;
  else if (rawType === undefined) warnings.push(`Property "${key}": missing type, treated as text`);
  else warnings.push(`Property "${key}": unknown type "${displayText(rawType)}", treated as text`);

  const property: { -readonly [K in keyof DatabaseProperty]: DatabaseProperty[K] } = { key, type };
  const label = ownValue(spec, "label");
  if (typeof label === "string" && label.trim() !== "") property.label = label.trim();
  if (type === "select" || type === "multi-select") {
    const options = readOptions(key, ownValue(spec, "options"), warnings);
    if (options !== undefined) property.options = options;
  }
  if (type === "relation") {
    const target = ownValue(spec, "target");
    if (typeof target === "string" && target.trim() !== "") property.target = normalizeFolderPath(target.trim());
    else warnings.push(`Property "${key}": relation without a target database`);
  }
  if (type === "number") {
    const format = ownValue(spec, "format");
    if (isNumberFormat(format)) property.format = format;
    else if (present(format)) warnings.push(`Property "${key}": unknown number format "${displayText(format)}"`);
  }
  return property;
}

function readProperties(raw: unknown, warnings: string[]): DatabaseProperty[] {
  const entries: [string, unknown][] = [];
  if (isMapping(raw)) {
    for (const key of Object.keys(raw)) entries.push([key, raw[key]]);
  } else if (Array.isArray(raw)) {
    for (const entry of raw) {
      const key = isMapping(entry) ? ownValue(entry, "key") : undefined;
      if (typeof key === "string") entries.push([key, entry]);
      else warnings.push("Ignored a property without a key");
    }
  } else if (present(raw)) {
    warnings.push("Properties must be a mapping");
  }
  const properties: DatabaseProperty[] = [];
  const keys = new Set<string>();
  for (const [rawKey, definition] of entries) {
    const key = rawKey.trim();
    if (key === "") warnings.push("Ignored a property with an empty key");
    else if (key.toLowerCase() === TITLE_KEY) warnings.push(`"title" is built in (the row's file name) and cannot be redefined`);
    else if (key === "database") warnings.push(`"database" cannot be used as a property key`);
    else if (keys.has(key)) warnings.push(`Ignored duplicate property "${key}"`);
    else {
      keys.add(key);
      properties.push(readProperty(key, definition, warnings));
    }
  }
  return properties;
}

function readColumns(name: string, raw: unknown, byKey: ReadonlyMap<string, DatabaseProperty>, warnings: string[]): string[] | undefined {
  if (!Array.isArray(raw)) {
    warnings.push(`View "${name}": columns must be a list`);
    return undefined;
  }
  const columns: string[] = [];
  const seen = new Set<string>();
  for (const entry of raw) {
    const given = isMapping(entry) ? ownValue(entry, "property") : entry;
    const column = typeof given === "string" ? given.trim() : displayText(given);
    if (column !== TITLE_KEY && !byKey.has(column)) {
      warnings.push(`View "${name}": ignored unknown column "${column}"`);
    } else if (!seen.has(column)) {
      seen.add(column);
      columns.push(column);
    }
  }
  return columns;
}

/** A view's reference to a property: the trimmed key when it names a property `fits` accepts. */
function readReference(
  raw: unknown,
  byKey: ReadonlyMap<string, DatabaseProperty>,
  fits: (property: DatabaseProperty) => boolean,
): { key: string | undefined; shown: string } {
  const shown = typeof raw === "string" ? raw.trim() : displayText(raw);
  const property = typeof raw === "string" ? byKey.get(shown) : undefined;
  return { key: property !== undefined && fits(property) ? property.key : undefined, shown };
}

const groupable = (property: DatabaseProperty) => property.type === "select" || property.type === "checkbox";
const datable = (property: DatabaseProperty) => property.type === "date" || property.type === "date-range";

function readView(
  entry: Readonly<Record<string, unknown>>,
  position: number,
  properties: readonly DatabaseProperty[],
  byKey: ReadonlyMap<string, DatabaseProperty>,
  warnings: string[],
): { -readonly [K in keyof DatabaseViewDef]: DatabaseViewDef[K] } {
  const rawName = ownValue(entry, "name");
  const name = typeof rawName === "string" && rawName.trim() !== "" ? rawName.trim() : `View ${position}`;
  const rawKind = ownValue(entry, "kind");
  let kind: DatabaseViewKind = "table";
  if (isViewKind(rawKind)) kind = rawKind;
  else if (present(rawKind)) warnings.push(`View "${name}": unknown kind "${displayText(rawKind)}", shown as a table`);
  const view: { -readonly [K in keyof DatabaseViewDef]: DatabaseViewDef[K] } = { name, kind };

  if (present(ownValue(entry, "filter"))) {
    const filterWarnings: string[] = [];
    const filter = readFilterNode(entry.filter, filterWarnings, 0);
    for (const warning of filterWarnings) warnings.push(`View "${name}": ${warning}`);
    if (filter !== null) view.filter = filter;
  }
  const sort = readSortRules(ownValue(entry, "sort"));
  if (sort.length > 0) view.sort = sort;
  if (present(ownValue(entry, "columns"))) {
    const columns = readColumns(name, entry.columns, byKey, warnings);
    if (columns !== undefined) view.columns = columns;
  }

  if (present(ownValue(entry, "groupBy"))) {
    const { key, shown } = readReference(entry.groupBy, byKey, groupable);
    if (key !== undefined) view.groupBy = key;
    else warnings.push(`View "${name}": groupBy "${shown}" is not a select or checkbox property`);
  }
  if (present(ownValue(entry, "cover"))) {
    const { key, shown } = readReference(entry.cover, byKey, () => true);
    if (key !== undefined) view.cover = key;
    else warnings.push(`View "${name}": cover "${shown}" is not a property`);
  }
  if (present(ownValue(entry, "date"))) {
    const { key, shown } = readReference(entry.date, byKey, datable);
    if (key !== undefined) view.date = key;
    else warnings.push(`View "${name}": date "${shown}" is not a date or date-range property`);
  }
  if (kind === "board" && view.groupBy === undefined) {
    warnings.push(`View "${name}": a board needs a select or checkbox property to group by`);
    const first = properties.find(groupable);
    if (first) view.groupBy = first.key;
  }
  if (kind === "calendar" && view.date === undefined) {
    warnings.push(`View "${name}": a calendar needs a date property`);
    const first = properties.find(datable);
    if (first) view.date = first.key;
  }
  const limit = ownValue(entry, "limit");
  if (typeof limit === "number" && Number.isFinite(limit) && limit >= 0) view.limit = Math.floor(limit);
  else if (present(limit)) warnings.push(`View "${name}": limit must be a non-negative number`);
  return view;
}

function readViews(raw: unknown, properties: readonly DatabaseProperty[], warnings: string[]): DatabaseViewDef[] {
  if (!Array.isArray(raw)) {
    warnings.push("Views must be a list");
    return [];
  }
  const byKey = new Map(properties.map((property) => [property.key, property]));
  const views: DatabaseViewDef[] = [];
  const taken = new Set<string>();
  // The next suffix to try per clashing name, so a thousand clashes stay linear.
  const nextSuffix = new Map<string, number>();
  raw.forEach((entry: unknown, index) => {
    if (!isMapping(entry)) {
      warnings.push(`Ignored view #${index + 1}: not a mapping`);
      return;
    }
    const view = readView(entry, index + 1, properties, byKey, warnings);
    const lower = view.name.toLowerCase();
    if (taken.has(lower)) {
      let suffix = nextSuffix.get(lower) ?? MIN_DUPLICATE_SUFFIX;
      while (taken.has(`${lower} ${suffix}`)) suffix++;
      nextSuffix.set(lower, suffix + 1);
      const renamed = `${view.name} ${suffix}`;
      warnings.push(`Renamed duplicate view "${view.name}" to "${renamed}"`);
      view.name = renamed;
    }
    taken.add(view.name.toLowerCase());
    views.push(view);
  });
  return views;
}

/**
 * Reads a database definition from its note, leniently: every problem becomes
 * a warning and a fallback, and reading never throws.
 */
export function parseDatabaseDefinition(note: DefinitionNote): ParsedDatabaseDefinition {
  const warnings: string[] = [];
  const fallback = defaultDatabaseDefinition(note);
  const raw = ownValue(note.frontmatter, "database");
  if (raw === undefined) return { def: fallback, warnings: ["This note is not a database"] };
  if (!isMapping(raw)) return { def: fallback, warnings: [`The "database" property must be a mapping`] };

  const version = ownValue(raw, "version");
  if (version !== undefined && version !== 1) warnings.push(`Unsupported database version "${displayText(version)}", read as version 1`);
  const source = readSource(ownValue(raw, "source"), fallback.source.folder, warnings);
  const properties = readProperties(ownValue(raw, "properties"), warnings);
  let views: DatabaseViewDef[] = fallback.views.slice();
  if (Object.hasOwn(raw, "views")) {
    const read = readViews(raw.views, properties, warnings);
    if (read.length > 0) views = read;
  }

  let defaultView = views[0].name;
  const wanted = ownValue(raw, "defaultView");
  const wantedText = typeof wanted === "string" ? wanted.trim() : present(wanted) ? displayText(wanted) : "";
  if (wantedText !== "") {
    const lower = wantedText.toLowerCase();
    const match = views.find((view) => view.name.toLowerCase() === lower);
    if (match) defaultView = match.name;
    else warnings.push(`Default view "${wantedText}" does not exist; using "${defaultView}"`);
  }
  return { def: { version: 1, path: note.path, source, properties, views, defaultView }, warnings };
}

/** The view named `name` (ignoring case), else the default view, else the first. */
export function findDatabaseView(def: DatabaseDefinition, name?: string | null): DatabaseViewDef {
  const byName = (wanted: string) => {
    const lower = wanted.toLowerCase();
    return def.views.find((view) => view.name.toLowerCase() === lower);
  };
  return (typeof name === "string" ? byName(name) : undefined) ?? byName(def.defaultView) ?? def.views[0];
}

function serializeFilter(node: FilterNode): Record<string, unknown> {
  if (isFilterCondition(node)) {
    const leaf: Record<string, unknown> = { property: node.property, op: node.op };
    if (Object.hasOwn(node, "value") && node.value !== undefined) leaf.value = node.value;
    return leaf;
  }
  if (Object.hasOwn(node, "and")) return { and: (node as { and: readonly FilterNode[] }).and.map(serializeFilter) };
  if (Object.hasOwn(node, "or")) return { or: (node as { or: readonly FilterNode[] }).or.map(serializeFilter) };
  return { not: serializeFilter((node as { not: FilterNode }).not) };
}

function serializeProperty(property: DatabaseProperty): Record<string, unknown> {
  const stored: Record<string, unknown> = { type: property.type };
  if (property.label !== undefined) stored.label = property.label;
  if (property.options !== undefined && property.options.length > 0) {
    stored.options = property.options.map((option) => (option.color === undefined ? { value: option.value } : { value: option.value, color: option.color }));
  }
  if (property.target !== undefined) stored.target = property.target;
  if (property.format !== undefined) stored.format = property.format;
  return stored;
}

function serializeView(view: DatabaseViewDef): Record<string, unknown> {
  const stored: Record<string, unknown> = { name: view.name, kind: view.kind };
  if (view.filter !== undefined) stored.filter = serializeFilter(view.filter);
  if (view.sort !== undefined && view.sort.length > 0) {
    stored.sort = view.sort.map((rule: SortRule) => ({ property: rule.property, direction: rule.direction }));
  }
  if (view.columns !== undefined) stored.columns = view.columns.slice();
  if (view.groupBy !== undefined) stored.groupBy = view.groupBy;
  if (view.cover !== undefined) stored.cover = view.cover;
  if (view.date !== undefined) stored.date = view.date;
  if (view.limit !== undefined) stored.limit = view.limit;
  return stored;
}

/** The canonical mapping to store under `database`: keys in a fixed order, the note's own folder left out. */
export function serializeDatabaseDefinition(def: DatabaseDefinition): Record<string, unknown> {
  const stored: Record<string, unknown> = { version: 1 };
  if (def.source.folder !== parentPath(def.path) || def.source.recursive) {
    stored.source = { folder: def.source.folder, recursive: def.source.recursive };
  }
  // Property keys come from notes: they go into a record without a prototype.
  const properties = dataRecord();
  for (const property of def.properties) properties[property.key] = serializeProperty(property);
  stored.properties = properties;
  stored.views = def.views.map(serializeView);
  stored.defaultView = def.defaultView;
  return stored;
}
