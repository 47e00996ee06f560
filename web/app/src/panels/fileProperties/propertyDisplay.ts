import { comparePathNames } from "@corvane/shared-types";

/** How a property value is shown: pills for a list, else one text. */
export type PropertyDisplay = { readonly kind: "pills"; readonly items: readonly string[] } | { readonly kind: "text"; readonly text: string };

/** What an absent or empty value reads as. */
export const EMPTY_VALUE = "Empty";

function jsonText(value: unknown): string {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}

// A date-only YAML value is midnight UTC: its calendar date is the UTC one.
function isoDate(date: Date): string {
  return date.toISOString().slice(0, "YYYY-MM-DD".length);
}

/** A frontmatter value for the panel: lists as pills, Yes and No, dates as YYYY-MM-DD, "Empty" for nothing. */
export function propertyDisplay(value: unknown): PropertyDisplay {
  if (Array.isArray(value)) {
    if (value.length === 0) return { kind: "text", text: EMPTY_VALUE };
    return { kind: "pills", items: value.map((item) => (typeof item === "string" ? item : jsonText(item))) };
  }
  if (value === null || value === undefined) return { kind: "text", text: EMPTY_VALUE };
  if (value === true) return { kind: "text", text: "Yes" };
  if (value === false) return { kind: "text", text: "No" };
  if (typeof value === "string") return { kind: "text", text: value === "" ? EMPTY_VALUE : value };
  if (typeof value === "number") return { kind: "text", text: String(value) };
  if (value instanceof Date && !Number.isNaN(value.getTime())) return { kind: "text", text: isoDate(value) };
  return { kind: "text", text: jsonText(value) };
}

/** A key of the vault's properties as the panel lists it. */
export interface PropertyKeyEntry {
  readonly key: string;
  readonly type: string;
  readonly count: number;
}

/** How "All properties" is ordered. */
export type PropertySort = "count" | "name";

/** The keys whose lower-case form holds the filter, in the chosen order. */
export function listedPropertyKeys(keys: readonly PropertyKeyEntry[], filter: string, sort: PropertySort): PropertyKeyEntry[] {
  const needle = filter.trim().toLowerCase();
  const kept = needle === "" ? [...keys] : keys.filter((entry) => entry.key.toLowerCase().includes(needle));
  return kept.sort(sort === "count" ? (a, b) => b.count - a.count || comparePathNames(a.key, b.key) : (a, b) => comparePathNames(a.key, b.key));
}

/** The search for notes that have a property. */
export function propertySearchQuery(key: string): string {
  return `[${key}]`;
}
