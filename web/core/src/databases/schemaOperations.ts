import { VaultError } from "@corvane/shared-types";
import { updateFrontmatter } from "@corvane/markdown";
import { isDatabaseNote } from "./databaseNote";
import { DEFAULT_VIEW_NAME, parseDatabaseDefinition, serializeDatabaseDefinition } from "./databaseDefinition";
import { TITLE_KEY, type DatabaseDefinition, type DatabaseNoteRecord, type DatabaseProperty, type DatabaseViewDef, type FilterNode, type SelectOption } from "./databaseModel";
import { databaseRows } from "./databaseRows";
import { mapFilterConditions } from "./filterReading";
import { dataRecord, ownValue } from "./ownValues";
import type { OptionColor } from "./propertyTypes";
import { rowFileName, type DatabaseVault } from "./rowOperations";
import { mergeStoredDefinition } from "./storedDefinition";
import { compareNatural } from "./typedValues";

/**
 * Stores a definition in its note under `database`; the rest of the note stays
 * as it is, and so does every part of the stored definition the change did not
 * touch, including what the reader could not use.
 */
export async function saveDatabaseDefinition(vault: DatabaseVault, def: DatabaseDefinition): Promise<void> {
  const patch = dataRecord();
  const stored = vault.getNote(def.path)?.frontmatter;
  patch.database = mergeStoredDefinition(stored === undefined ? undefined : ownValue(stored, "database"), def);
  await vault.setProperties(def.path, patch);
}

/** What a new database is made of. */
export interface NewDatabase {
  readonly folder: string;
  readonly name: string;
  readonly properties?: readonly DatabaseProperty[];
  readonly views?: readonly DatabaseViewDef[];
  readonly description?: string;
}

/** Creates a database note over its own folder under the first free name; answers its path. */
export async function createDatabase(vault: DatabaseVault, input: NewDatabase): Promise<string> {
  const views: readonly DatabaseViewDef[] = input.views !== undefined && input.views.length > 0 ? input.views : [{ name: DEFAULT_VIEW_NAME, kind: "table" }];
  const name = rowFileName(input.name);
  const def: DatabaseDefinition = {
    version: 1,
    path: input.folder === "" ? `${name}.md` : `${input.folder}/${name}.md`,
    source: { folder: input.folder, recursive: false },
    properties: input.properties ?? [],
    views,
    defaultView: views[0].name,
  };
  const patch = dataRecord();
  patch.database = serializeDatabaseDefinition(def);
  const content = updateFrontmatter("", patch) + "\n" + (input.description ?? "");
  const note = await vault.createNote({ folder: input.folder, name, content });
  return note.path;
}

/** A new property key, trimmed; refuses empty, built-in and taken keys. */
export function validatePropertyKey(def: DatabaseDefinition, key: string): string {
  const trimmed = key.trim();
  const lower = trimmed.toLowerCase();
  if (trimmed === "" || lower === TITLE_KEY || lower === "database") {
    throw new VaultError("INVALID_PATH", `"${key}" cannot be used as a property key`);
  }
  if (def.properties.some((property) => property.key === trimmed)) {
    throw new VaultError("EXISTS", `A property named "${trimmed}" already exists`);
  }
  return trimmed;
}

function propertyNamed(def: DatabaseDefinition, key: string): DatabaseProperty {
  const property = def.properties.find((candidate) => candidate.key === key);
  if (property === undefined) throw new VaultError("NOT_FOUND", `No property named "${key}"`);
  return property;
}

/** Adds a property at `index` (clamped) or at the end, saves and answers the new definition. */
export async function addDatabaseProperty(
  vault: DatabaseVault,
  def: DatabaseDefinition,
  property: DatabaseProperty,
  options: { index?: number } = {},
): Promise<DatabaseDefinition> {
  const key = validatePropertyKey(def, property.key);
  const properties = def.properties.slice();
  const index = options.index === undefined || !Number.isFinite(options.index) ? properties.length : Math.max(0, Math.min(properties.length, Math.floor(options.index)));
  properties.splice(index, 0, { ...property, key });
  const next: DatabaseDefinition = { ...def, properties };
  await saveDatabaseDefinition(vault, next);
  return next;
}

/** Every view with its references to `oldKey` changed to `newKey`. */
function renameInViews(views: readonly DatabaseViewDef[], oldKey: string, newKey: string): DatabaseViewDef[] {
  const swap = (key: string | undefined) => (key === oldKey ? newKey : key);
  return views.map((view) => {
    const next: { -readonly [K in keyof DatabaseViewDef]: DatabaseViewDef[K] } = { ...view };
    if (view.columns) next.columns = view.columns.map((column) => (column === oldKey ? newKey : column));
    if (view.sort) next.sort = view.sort.map((rule) => (rule.property === oldKey ? { ...rule, property: newKey } : rule));
    if (view.groupBy !== undefined) next.groupBy = swap(view.groupBy);
    if (view.cover !== undefined) next.cover = swap(view.cover);
    if (view.date !== undefined) next.date = swap(view.date);
    if (view.filter) {
      const filter = mapFilterConditions(view.filter, (condition) => (condition.property === oldKey ? { ...condition, property: newKey } : condition));
      if (filter !== null) next.filter = filter;
    }
    return next;
  });
}

function jsonText(value: unknown): string {
  try {
    return JSON.stringify(value) ?? "undefined";
  } catch {
    return String(value);
  }
}

/**
 * Renames a property in every row that has it and then in the definition and
 * its views; answers how many rows were rewritten. Rows are rewritten one by
 * one, so after a failure part-way, running it again finishes the move.
 */
export async function renameDatabaseProperty(vault: DatabaseVault, def: DatabaseDefinition, oldKey: string, newKey: string): Promise<number> {
  propertyNamed(def, oldKey);
  const trimmed = newKey.trim();
  if (trimmed === oldKey) return 0;
  const key = validatePropertyKey(def, newKey);
  const rows = databaseRows(def, vault.allNotes()).filter((note) => Object.hasOwn(note.frontmatter, oldKey));
  const clashing = rows
    .filter((note) => Object.hasOwn(note.frontmatter, key) && jsonText(note.frontmatter[key]) !== jsonText(note.frontmatter[oldKey]))
    .map((note) => note.stem)
    .sort(compareNatural);
  if (clashing.length > 0) throw new VaultError("EXISTS", `These rows already have a "${key}" value: ${clashing.join(", ")}`);
  let count = 0;
  for (const row of rows) {
    const patch = dataRecord();
    patch[oldKey] = undefined;
    patch[key] = row.frontmatter[oldKey];
    await vault.setProperties(row.path, patch);
    count++;
  }
  const properties = def.properties.map((property) => (property.key === oldKey ? { ...property, key } : property));
  await saveDatabaseDefinition(vault, { ...def, properties, views: renameInViews(def.views, oldKey, key) });
  return count;
}

/** Every view with its references to `key` removed (a filter left empty goes too). */
function removeFromViews(views: readonly DatabaseViewDef[], key: string): DatabaseViewDef[] {
  return views.map((view) => {
    const next: { -readonly [K in keyof DatabaseViewDef]: DatabaseViewDef[K] } = { ...view };
    if (view.columns) next.columns = view.columns.filter((column) => column !== key);
    if (view.sort) {
      const sort = view.sort.filter((rule) => rule.property !== key);
      if (sort.length > 0) next.sort = sort;
      else delete next.sort;
    }
    if (view.groupBy === key) delete next.groupBy;
    if (view.cover === key) delete next.cover;
    if (view.date === key) delete next.date;
    if (view.filter) {
      const filter: FilterNode | null = mapFilterConditions(view.filter, (condition) => (condition.property === key ? null : condition));
      if (filter !== null) next.filter = filter;
      else delete next.filter;
    }
    return next;
  });
}

/** Removes a property from the definition and its views (the rows keep their values); saves and answers the new definition. */
export async function removeDatabaseProperty(vault: DatabaseVault, def: DatabaseDefinition, key: string): Promise<DatabaseDefinition> {
  if (!def.properties.some((property) => property.key === key)) return def;
  const next: DatabaseDefinition = {
    ...def,
    properties: def.properties.filter((property) => property.key !== key),
    views: removeFromViews(def.views, key),
  };
  await saveDatabaseDefinition(vault, next);
  return next;
}

/** Appends an option to a select or multi-select property unless one with that value exists (ignoring case). */
export async function addPropertyOption(
  vault: DatabaseVault,
  def: DatabaseDefinition,
  key: string,
  option: { value: string; color?: OptionColor },
): Promise<DatabaseDefinition> {
  const property = def.properties.find((candidate) => candidate.key === key);
  if (property === undefined || (property.type !== "select" && property.type !== "multi-select")) {
    throw new VaultError("UNSUPPORTED", `"${key}" is not a select property`);
  }
  const value = option.value.trim();
  const lower = value.toLowerCase();
  if (value === "" || (property.options ?? []).some((existing) => existing.value.toLowerCase() === lower)) return def;
  const added: SelectOption = option.color === undefined ? { value } : { value, color: option.color };
  const next: DatabaseDefinition = {
    ...def,
    properties: def.properties.map((candidate) => (candidate === property ? { ...property, options: [...(property.options ?? []), added] } : candidate)),
  };
  await saveDatabaseDefinition(vault, next);
  return next;
}

/** The row names a relation property may point to: the rows of its target database, in natural order. */
export function relationChoices(property: DatabaseProperty, notes: readonly DatabaseNoteRecord[]): string[] {
  if (property.type !== "relation" || property.target === undefined) return [];
  const target = property.target.toLowerCase();
  const withExtension = target + ".md";
  const note = notes.find((candidate) => {
    const path = candidate.path.toLowerCase();
    return path === target || path === withExtension;
  });
  if (note === undefined || !isDatabaseNote(note)) return [];
  const { def } = parseDatabaseDefinition(note);
  return databaseRows(def, notes)
    .map((row) => row.stem)
    .sort(compareNatural);
}
