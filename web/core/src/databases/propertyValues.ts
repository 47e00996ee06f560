import type { DatabaseProperty, PropertyValue, SelectOption } from "./databaseModel";
import { normalizeDateValue, parseDateRange } from "./dateValues";

const CURRENCY_SIGNS = "$€£¥";
const CURRENCY_PREFIX = /^[$€£¥]\s*/;
const PERCENT_SUFFIX = /\s*%$/;
const THOUSANDS_COMMA = /(\d),(?=\d{3}\b)/g;
const DECIMAL_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;
const CHECKED_WORDS: ReadonlySet<string> = new Set(["true", "yes", "y", "on", "1", "x", "checked", "done"]);
const WIKILINK = /^!?\[\[([\s\S]*)\]\]$/;

/**
 * The text form of a raw value: lists joined with ", " (empty parts dropped),
 * dates normalised, other objects as JSON, anything else trimmed; null for
 * nothing or an empty result.
 */
export function valueText(raw: unknown): string | null {
  if (raw === null || raw === undefined) return null;
  let text: string | null;
  if (raw instanceof Date) text = normalizeDateValue(raw);
  else if (Array.isArray(raw)) {
    const parts: string[] = [];
    for (const element of raw) {
      const part = valueText(element);
      if (part !== null) parts.push(part);
    }
    text = parts.length === 0 ? null : parts.join(", ");
  } else if (typeof raw === "object") {
    try {
      text = JSON.stringify(raw) ?? null;
    } catch {
      // A structure JSON cannot hold (a cycle made with YAML anchors) has no text.
      text = null;
    }
  } else text = String(raw).trim();
  return text === null || text === "" ? null : text;
}

/** A one-element list stands for its element, however deeply wrapped. */
function unwrapSingle(raw: unknown): unknown {
  let value = raw;
  while (Array.isArray(value) && value.length === 1) value = value[0];
  return value;
}

function numberValue(raw: unknown): number | null {
  const value = unwrapSingle(raw);
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  let text = value.trim();
  // The replacements run only where their character occurs: most numbers need none.
  if (CURRENCY_SIGNS.includes(text.charAt(0))) text = text.replace(CURRENCY_PREFIX, "");
  if (text.endsWith("%")) text = text.replace(PERCENT_SUFFIX, "");
  if (text.includes(",")) text = text.replace(THOUSANDS_COMMA, "$1");
  if (!DECIMAL_NUMBER.test(text)) return null;
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}

function checkboxValue(raw: unknown): boolean {
  const value = unwrapSingle(raw);
  if (typeof value === "boolean") return value;
  if (typeof value === "number") return value !== 0;
  if (typeof value === "string") return CHECKED_WORDS.has(value.trim().toLowerCase());
  return false;
}

/** The option of `property` whose value equals `text` ignoring case, by a lookup built once per property. */
const optionIndexes = new WeakMap<readonly SelectOption[], Map<string, SelectOption>>();

function optionFor(property: DatabaseProperty, text: string): SelectOption | undefined {
  const options = property.options;
  if (!options || options.length === 0) return undefined;
  let index = optionIndexes.get(options);
  if (!index) {
    index = new Map();
    for (const option of options) {
      const key = option.value.toLowerCase();
      if (!index.has(key)) index.set(key, option);
    }
    optionIndexes.set(options, index);
  }
  return index.get(text.toLowerCase());
}

function selectValue(property: DatabaseProperty, raw: unknown): string | null {
  let text: string | null = null;
  if (Array.isArray(raw)) {
    for (const element of raw) {
      text = valueText(element);
      if (text !== null) break;
    }
  } else text = valueText(raw);
  if (text === null) return null;
  return optionFor(property, text)?.value ?? text;
}

function listValue(property: DatabaseProperty, raw: unknown, relation: boolean): string[] {
  const parts: string[] = [];
  if (Array.isArray(raw)) {
    for (const element of raw) {
      const text = valueText(element);
      if (text !== null) parts.push(text);
    }
  } else {
    const text = valueText(raw);
    if (text !== null) parts.push(...(relation ? [text] : text.split(",")));
  }
  const seen = new Set<string>();
  const result: string[] = [];
  for (const part of parts) {
    let item = relation ? normalizeRelationTarget(part) : part.trim();
    if (item === "") continue;
    if (!relation) item = optionFor(property, item)?.value ?? item;
    const key = item.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    result.push(item);
  }
  return result;
}

/** A raw frontmatter value as the typed value of `property`. */
export function coercePropertyValue(property: DatabaseProperty, raw: unknown): PropertyValue {
  switch (property.type) {
    case "number":
      return numberValue(raw);
    case "checkbox":
      return checkboxValue(raw);
    case "date":
      return normalizeDateValue(Array.isArray(raw) && raw.length === 1 ? raw[0] : raw);
    case "date-range":
      return parseDateRange(raw);
    case "select":
      return selectValue(property, raw);
    case "multi-select":
      return listValue(property, raw, false);
    case "relation":
      return listValue(property, raw, true);
    default:
      return valueText(raw);
  }
}

/**
 * The value to write into a row note for `property`, or undefined when the key
 * is to be removed (a checkbox is always written).
 */
export function toFrontmatterValue(property: DatabaseProperty, value: unknown): unknown {
  const typed = coercePropertyValue(property, value);
  switch (property.type) {
    case "multi-select":
      return (typed as string[]).length === 0 ? undefined : typed;
    case "relation":
      return (typed as string[]).length === 0 ? undefined : (typed as string[]).map((target) => `[[${target}]]`);
    case "date-range": {
      if (typed === null) return undefined;
      const range = typed as { start: string; end?: string };
      return range.end === undefined ? { start: range.start } : { start: range.start, end: range.end };
    }
    default:
      return typed === null ? undefined : typed;
  }
}

/** A relation target: the inside of a whole-text wikilink (embed or not), cut at its first "|", trimmed. */
export function normalizeRelationTarget(text: string): string {
  let target = text.trim();
  const link = WIKILINK.exec(target);
  if (link) target = link[1];
  const bar = target.indexOf("|");
  if (bar >= 0) target = target.slice(0, bar);
  return target.trim();
}
