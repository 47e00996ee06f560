import type { DatabaseDefinition, DatabaseNoteRecord, DatabaseProperty, PropertyValue } from "./databaseModel";
import { ownValue } from "./ownValues";
import { coercePropertyValue } from "./propertyValues";

/** The extension of a note that can be a row (the index keeps extensions in lower case). */
const ROW_EXTENSION = "md";

/** A row as a view shows it: its note, its file name without extension and its typed values by property key. */
export interface DatabaseRow {
  readonly path: string;
  readonly title: string;
  readonly values: ReadonlyMap<string, PropertyValue>;
}

/**
 * The notes that are rows of a database: Markdown notes of its source folder
 * (or anywhere under it when recursive), never the definition note itself.
 */
export function databaseRows<N extends { readonly path: string; readonly ext: string; readonly folder: string }>(
  def: DatabaseDefinition,
  notes: readonly N[],
): N[] {
  return notes.filter((note) => isDatabaseRow(def, note));
}

/** Whether a note is a row of a database (see `databaseRows`). */
export function isDatabaseRow(def: DatabaseDefinition, note: { readonly path: string; readonly ext: string; readonly folder: string }): boolean {
  if (note.path === def.path || note.ext !== ROW_EXTENSION) return false;
  const folder = def.source.folder;
  if (!def.source.recursive) return note.folder === folder;
  return folder === "" || note.folder === folder || note.folder.startsWith(folder + "/");
}

/** The typed value of every property for one row, looked up by exact own key. */
export function rowValues(def: DatabaseDefinition, note: Pick<DatabaseNoteRecord, "frontmatter">): Map<string, PropertyValue> {
  const values = new Map<string, PropertyValue>();
  for (const property of def.properties) values.set(property.key, coercePropertyValue(property, ownValue(note.frontmatter, property.key)));
  return values;
}

/** The columns a view shows besides the title: its own list or every property, only defined keys. */
export function visibleColumns(def: DatabaseDefinition, view: { readonly columns?: readonly string[] }): string[] {
  if (view.columns === undefined) return def.properties.map((property: DatabaseProperty) => property.key);
  const defined = new Set(def.properties.map((property) => property.key));
  return view.columns.filter((column) => column !== "title" && defined.has(column));
}
