import type { PropertyType } from "@corvane/markdown";
import type { IconName } from "@corvane/ui";

/** The icon of each property type. */
export const PROPERTY_TYPE_ICONS: Readonly<Record<PropertyType, IconName>> = {
  text: "text",
  list: "list",
  number: "hash",
  checkbox: "checkbox",
  date: "calendar",
  datetime: "clock",
  tags: "tag",
  aliases: "unlink",
  link: "link",
  unknown: "properties",
};

/** The label of each property type. */
export const PROPERTY_TYPE_LABELS: Readonly<Record<PropertyType, string>> = {
  text: "Text",
  list: "List",
  number: "Number",
  checkbox: "Checkbox",
  date: "Date",
  datetime: "Date & time",
  tags: "Tags",
  aliases: "Aliases",
  link: "Link",
  unknown: "Other",
};

const TYPES: ReadonlySet<string> = new Set(Object.keys(PROPERTY_TYPE_LABELS));

/** A type name from the index as one of the known types ("unknown" otherwise). */
export function propertyTypeOf(name: string): PropertyType {
  return TYPES.has(name) ? (name as PropertyType) : "unknown";
}
