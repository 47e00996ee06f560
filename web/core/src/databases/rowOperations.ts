import { joinVaultPath, sanitizeFileName, VaultError } from "@corvane/shared-types";
import { updateFrontmatter } from "@corvane/markdown";
import type { VaultEngine } from "@corvane/vault-engine";
import { TITLE_KEY, type DatabaseDefinition } from "./databaseModel";
import { dataRecord } from "./ownValues";
import { toFrontmatterValue } from "./propertyValues";

/** The engine operations the database changes go through. */
export type DatabaseVault = Pick<VaultEngine, "createNote" | "setProperties" | "rename" | "getNote" | "allNotes" | "freeName">;

/** Keys the row operations never write into a row: "title" names the row's file. */
export const RESERVED_ROW_KEYS: readonly string[] = [TITLE_KEY, "database"];

/** Values for a row by property key (or "title"); null or undefined removes the key. */
export type RowValuesInput = ReadonlyMap<string, unknown> | Readonly<Record<string, unknown>>;

const ROW_FALLBACK_NAME = "Untitled";
const UNLINKABLE_CHARACTERS = /[#^|[\]]/g;

function entriesOf(values: RowValuesInput | undefined): [string, unknown][] {
  if (values === undefined || values === null) return [];
  if (values instanceof Map) return [...values.entries()];
  const record = values as Readonly<Record<string, unknown>>;
  return Object.keys(record).map((key) => [key, record[key]]);
}

/**
 * A row's file name without extension: a trailing ".md" dropped, characters
 * links cannot hold made blanks, and the result made safe for every disk.
 */
export function rowFileName(title: unknown): string {
  if (typeof title !== "string" || title === "") return ROW_FALLBACK_NAME;
  let name = sanitizeFileName(title.replace(/\.md$/i, "").replace(UNLINKABLE_CHARACTERS, " "), ROW_FALLBACK_NAME);
  // Dropping leading dots can leave a leading blank ("../x"), which another pass removes.
  for (let next = sanitizeFileName(name, ROW_FALLBACK_NAME); next !== name; next = sanitizeFileName(name, ROW_FALLBACK_NAME)) name = next;
  return name;
}

/** The frontmatter patch for a set of row values: defined properties converted, reserved keys left out. */
export function rowPatch(def: DatabaseDefinition, values: RowValuesInput | undefined): Record<string, unknown> {
  const byKey = new Map(def.properties.map((property) => [property.key, property]));
  const patch = dataRecord();
  for (const [key, value] of entriesOf(values)) {
    if (RESERVED_ROW_KEYS.includes(key)) continue;
    const property = byKey.get(key);
    patch[key] = property !== undefined ? toFrontmatterValue(property, value) : value === null ? undefined : value;
  }
  return patch;
}

function titleOf(values: RowValuesInput | undefined): unknown {
  for (const [key, value] of entriesOf(values)) if (key === TITLE_KEY) return value;
  return undefined;
}

/** Creates a row note in the source folder under the first free name for its title; answers its path. */
export async function createDatabaseRow(
  vault: DatabaseVault,
  def: DatabaseDefinition,
  input: { title?: string; values?: RowValuesInput } = {},
): Promise<string> {
  const patch = rowPatch(def, input.values);
  for (const key of Object.keys(patch)) if (patch[key] === undefined) delete patch[key];
  const content = Object.keys(patch).length === 0 ? "" : updateFrontmatter("", patch);
  const note = await vault.createNote({ folder: def.source.folder, name: rowFileName(input.title), content });
  return note.path;
}

function escapeForPattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * Writes values into a row; a "title" renames the row to the first free name
 * for it (a change of letter case only renames the row itself).
 */
export async function updateDatabaseRow(vault: DatabaseVault, rowPath: string, def: DatabaseDefinition, values: RowValuesInput): Promise<void> {
  if (rowPath === def.path) throw new VaultError("INVALID_PATH", "The database note is not a row", rowPath);
  const patch = rowPatch(def, values);
  if (Object.keys(patch).length > 0) await vault.setProperties(rowPath, patch);
  const title = titleOf(values);
  if (typeof title !== "string") return;
  const name = rowFileName(title);
  const note = vault.getNote(rowPath);
  if (note === undefined || name === note.stem) return;
  let target: string;
  if (name.toLowerCase() === note.stem.toLowerCase()) {
    target = joinVaultPath(note.folder, name + ".md");
  } else {
    target = await vault.freeName(note.folder, name, "md");
    const free = target.slice(note.folder === "" ? 0 : note.folder.length + 1, -".md".length);
    // A row already named like a free variant of the title ("Plan 1" for "Plan") keeps its name.
    if (free !== name && new RegExp(`^${escapeForPattern(name)} \\d+$`, "i").test(note.stem)) return;
  }
  await vault.rename(rowPath, target);
}

/** Moves a row into a board column: writes the column's value into the grouped property. */
export async function moveRowToGroup(vault: DatabaseVault, def: DatabaseDefinition, rowPath: string, key: string, value: unknown): Promise<void> {
  const property = def.properties.find((candidate) => candidate.key === key);
  if (property === undefined) throw new VaultError("NOT_FOUND", `No property named "${key}"`);
  const written = property.type === "checkbox" ? value === true || value === "true" : value === null ? undefined : value;
  await updateDatabaseRow(vault, rowPath, def, new Map([[key, written]]));
}
