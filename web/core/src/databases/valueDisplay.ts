import type { DatabaseProperty, SelectOption } from "./databaseModel";
import { OPTION_COLORS, type NumberFormat, type OptionColor } from "./propertyTypes";

const MAX_FRACTION_DIGITS = 2;
const CURRENCY_FRACTION_DIGITS = 2;

/** A property's label: its own, else its key made readable ("due_date" → "Due date", "dueDate" → "Due date"). */
export function propertyLabel(property: Pick<DatabaseProperty, "key" | "label">): string {
  if (property.label !== undefined && property.label.trim() !== "") return property.label;
  const spaced = property.key
    .replace(/[-_]+/g, " ")
    .replace(/(\p{Ll})(\p{Lu})/gu, (_all, lower: string, upper: string) => `${lower} ${upper.toLowerCase()}`)
    .trim();
  if (spaced === "") return property.key;
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** A number in the user's locale with at most two decimals; "percent" adds "%", "currency" shows exactly two decimals. */
export function formatNumberValue(n: number, format?: NumberFormat): string {
  if (format === "currency") {
    return n.toLocaleString(undefined, { minimumFractionDigits: CURRENCY_FRACTION_DIGITS, maximumFractionDigits: CURRENCY_FRACTION_DIGITS });
  }
  const text = n.toLocaleString(undefined, { maximumFractionDigits: MAX_FRACTION_DIGITS });
  return format === "percent" ? `${text}%` : text;
}

const MAILTO = /^mailto:\S+$/i;
const WEB_URL = /^https?:\/\/\S+$/i;
const BARE_DOMAIN = /^[a-z0-9-]+(?:\.[a-z0-9-]+)+(?:\/\S*)?$/i;

/** The URL a url value opens: mail and web addresses as written, a bare domain over https; anything else null. */
export function normalizeUrl(text: string): string | null {
  const trimmed = text.trim();
  if (MAILTO.test(trimmed) || WEB_URL.test(trimmed)) return trimmed;
  if (BARE_DOMAIN.test(trimmed)) return `https://${trimmed}`;
  return null;
}

const WHOLE_LINK = /^!?\[\[([^\]|#]+)(?:[|#][^\]]*)?\]\]$/;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const IMAGE_EXTENSION = /\.(png|jpe?g|gif|webp|avif|svg|bmp)$/i;

/** The vault image a cover value names, or null (remote addresses never qualify). */
export function coverImagePath(value: unknown): string | null {
  const first = Array.isArray(value) ? value[0] : value;
  if (typeof first !== "string") return null;
  let text = first.trim();
  const link = WHOLE_LINK.exec(text);
  if (link) text = link[1].trim();
  else if (SCHEME.test(text)) return null;
  return IMAGE_EXTENSION.test(text) ? text : null;
}

/** One or two letters standing for a title on a cover without a picture. */
export function initialsFor(title: string): string {
  const parts = title.split(/[\s\-_.]+/).filter((part) => /[\p{L}\p{N}]/u.test(part));
  if (parts.length === 0) return "?";
  if (parts.length === 1) return [...parts[0]].slice(0, 2).join("").toUpperCase();
  return ([...parts[0]][0] + [...parts[1]][0]).toUpperCase();
}

/** A stable option colour for a text (the same text always gets the same colour). */
export function colorForText(text: string): OptionColor {
  let hash = 0;
  for (let index = 0; index < text.length; index += 1) hash = (Math.imul(hash, 31) + text.charCodeAt(index)) >>> 0;
  return OPTION_COLORS[hash % OPTION_COLORS.length];
}

/** The option of a property with this value (letter case ignored), else a bare option. */
export function optionFor(property: Pick<DatabaseProperty, "options">, value: string): SelectOption {
  const lower = value.toLowerCase();
  return property.options?.find((option) => option.value.toLowerCase() === lower) ?? { value };
}

/** Whether a value shows as nothing: absent, null, "" or an empty list. */
export function isEmptyValue(value: unknown): boolean {
  return value === undefined || value === null || value === "" || (Array.isArray(value) && value.length === 0);
}

/** The properties a view shows, in its column order (all of them when it names no columns). */
export function orderedProperties(properties: readonly DatabaseProperty[], view: { readonly columns?: readonly string[] }): DatabaseProperty[] {
  if (view.columns === undefined) return properties.slice();
  const byKey = new Map(properties.map((property) => [property.key, property]));
  return view.columns.flatMap((key) => {
    const property = byKey.get(key);
    return property === undefined ? [] : [property];
  });
}

/** The text of a failure for a notice. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}
