// The property types the panel offers, and converting a value between them.
import type { PropertyType } from "@corvane/markdown";
import type { IconName } from "@corvane/ui";

/** One entry of the type menu. */
export interface PropertyTypeInfo {
  readonly type: PropertyType;
  readonly label: string;
  readonly icon: IconName;
  /** Written when a property of this type is added. */
  readonly empty: () => unknown;
}

/** The types in menu order; "unknown" comes last and is never offered. */
export const PROPERTY_TYPES: readonly PropertyTypeInfo[] = [
  { type: "text", label: "Text", icon: "file-text", empty: () => "" },
  { type: "list", label: "List", icon: "list", empty: () => [] },
  { type: "number", label: "Number", icon: "hash", empty: () => "" },
  { type: "checkbox", label: "Checkbox", icon: "checkbox", empty: () => false },
  { type: "date", label: "Date", icon: "calendar", empty: () => "" },
  { type: "datetime", label: "Date & time", icon: "clock", empty: () => "" },
  { type: "tags", label: "Tags", icon: "tag", empty: () => [] },
  { type: "aliases", label: "Aliases", icon: "link", empty: () => [] },
  { type: "link", label: "Link", icon: "link", empty: () => "" },
  { type: "unknown", label: "Other", icon: "database", empty: () => "" },
];

/** The menu entry of a type. */
export function propertyTypeInfo(type: PropertyType): PropertyTypeInfo {
  return PROPERTY_TYPES.find((info) => info.type === type) ?? PROPERTY_TYPES[PROPERTY_TYPES.length - 1];
}

const TRUE_WORDS = new Set(["true", "yes", "y", "1", "on"]);
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const DATE_TIME_START = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}/;
const LEADING_NUMBER = /^\s*[-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/i;

function asText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (Array.isArray(value)) return value.map(asText).join(", ");
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? "" : value.toISOString();
  return String(value);
}

function asList(value: unknown): string[] {
  if (Array.isArray(value)) return value.map(asText).filter((item) => item !== "");
  if (value === null || value === undefined || value === "") return [];
  return asText(value)
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item !== "");
}

/** The value converted for a property that changes to `type`. */
export function convertPropertyValue(value: unknown, type: PropertyType): unknown {
  switch (type) {
    case "number": {
      if (typeof value === "number") return value;
      const match = LEADING_NUMBER.exec(asText(value));
      const number = match === null ? NaN : Number(match[0]);
      return Number.isFinite(number) ? number : "";
    }
    case "checkbox":
      return typeof value === "boolean" ? value : TRUE_WORDS.has(asText(value).trim().toLowerCase());
    case "list":
    case "aliases":
      return asList(value);
    case "tags":
      return asList(value)
        .map((item) => item.replace(/^#+/, ""))
        .filter((item) => item !== "");
    case "date": {
      const text = asText(value);
      if (DATE.test(text)) return text;
      return DATE_TIME_START.test(text) ? text.slice(0, 10) : "";
    }
    case "datetime": {
      const text = asText(value);
      if (DATE_TIME_START.test(text)) return text;
      return DATE.test(text) ? text + "T00:00" : "";
    }
    case "link": {
      const text = asText(value).trim();
      return text === "" || (text.startsWith("[[") && text.endsWith("]]")) ? text : "[[" + text + "]]";
    }
    default:
      return asText(value);
  }
}
