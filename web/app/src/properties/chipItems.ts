// The items a chip input adds when committed.
import type { PropertyType } from "@corvane/markdown";

/** Splits typed text at ",", cleans each part (tags lose leading "#" and join words with "-"), drops empty and present items. */
export function chipItems(text: string, type: PropertyType, existing: readonly string[]): string[] {
  const added: string[] = [];
  for (const part of text.split(",")) {
    let item = part.trim();
    if (type === "tags") item = item.replace(/^#+/, "").replace(/\s+/g, "-");
    if (item === "" || existing.includes(item) || added.includes(item)) continue;
    added.push(item);
  }
  return added;
}

/** The items of a list value as strings. */
export function listItems(value: unknown): string[] {
  if (Array.isArray(value)) return value.filter((item) => item !== null && item !== undefined).map((item) => String(item));
  if (value === null || value === undefined || value === "") return [];
  return [String(value)];
}
