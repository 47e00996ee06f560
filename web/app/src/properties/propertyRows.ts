// The panel's rows, read from a note's frontmatter.
import { inferPropertyType, parseFrontmatter, type PropertyType } from "@corvane/markdown";

/** Only this much of a note is searched for its frontmatter. */
export const PROPERTIES_SCAN_CHARS = 60_000;

/** One property as the panel shows it. */
export interface PropertyRow {
  readonly key: string;
  readonly value: unknown;
  readonly type: PropertyType;
}

/** What the panel shows for a note: rows, or the YAML error that disables every control. */
export interface PropertiesReading {
  readonly rows: readonly PropertyRow[];
  /** The YAML error; while set the panel shows its banner and nothing can be edited. */
  readonly error: string | null;
  /** The raw frontmatter block, to skip re-reading when it is unchanged. */
  readonly signature: string | null;
}

const isEmpty = (value: unknown): boolean => value === null || value === undefined || value === "";

/** The type of one row, given the user's choices and the vault-wide types by key. */
export function rowType(key: string, value: unknown, choices: ReadonlyMap<string, PropertyType>, vaultTypes: ReadonlyMap<string, PropertyType>): PropertyType {
  const derived = inferPropertyType(key, value);
  if (derived === "tags" || derived === "aliases") return derived;
  const chosen = choices.get(key);
  if (chosen !== undefined && (isEmpty(value) || derived === "text" || derived === chosen)) return chosen;
  if (isEmpty(value)) return vaultTypes.get(key) ?? "text";
  return derived;
}

/** Reads the rows of a note's frontmatter (own keys only, so any key is an ordinary name). */
export function readProperties(
  text: string,
  choices: ReadonlyMap<string, PropertyType> = new Map(),
  vaultTypes: ReadonlyMap<string, PropertyType> = new Map(),
): PropertiesReading {
  const info = parseFrontmatter(text.slice(0, PROPERTIES_SCAN_CHARS));
  if (!info.exists) return { rows: [], error: null, signature: null };
  if (info.error !== null) return { rows: [], error: info.error, signature: info.raw };
  const data = info.data as Record<string, unknown>;
  const rows = Object.keys(data).map((key) => ({ key, value: data[key], type: rowType(key, data[key], choices, vaultTypes) }));
  return { rows, error: null, signature: info.raw };
}

/** The banner shown instead of the rows when the frontmatter is not valid YAML. */
export function invalidYamlBanner(error: string): string {
  return "The properties block is not valid YAML (" + error + "). It was left untouched. Fix it in the source to edit properties here.";
}
