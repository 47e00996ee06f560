// Edits of a note's properties, each answering the note's new text. Every key
// travels in a Map, so names such as `__proto__` are ordinary properties.
import { locateFrontmatter, parseFrontmatter, updateFrontmatter, type PropertyType } from "@corvane/markdown";
import { propertyTypeInfo } from "./propertyTypes";

/** A key written bare in YAML; anything else is written as a JSON string. */
const BARE_KEY = /^[A-Za-z_][A-Za-z0-9_ .-]*$/;
/** Bare words YAML would read as a boolean or null. */
const RESERVED_WORDS = new Set(["true", "false", "null", "yes", "no", "on", "off", "~"]);
/** Key-name endings that make a new property a date. */
const DATE_WORDS = ["date", "created", "modified", "updated", "due", "deadline", "start", "end"];

const alreadyExists = (key: string): string => `A property named "${key}" already exists.`;

/** Sets one property (undefined removes it). */
export function setProperty(text: string, key: string, value: unknown): string {
  return updateFrontmatter(text, new Map([[key, value]]) as unknown as Record<string, unknown>);
}

/** How a key is written in YAML. */
export function yamlKey(key: string): string {
  return BARE_KEY.test(key) && !RESERVED_WORDS.has(key.toLowerCase()) ? key : JSON.stringify(key);
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** Renames a property, keeping its value, comments and formatting where the key line is found. */
export function renameProperty(text: string, oldKey: string, newKeyGiven: string): string {
  const newKey = newKeyGiven.trim();
  if (newKey === "" || newKey === oldKey) return text;
  const info = parseFrontmatter(text);
  if (!info.exists) throw new Error("This note has no properties.");
  if (info.error !== null) throw new Error("The frontmatter is not valid YAML (" + info.error + ").");
  const data = info.data as Record<string, unknown>;
  if (Object.prototype.hasOwnProperty.call(data, newKey)) throw new Error(alreadyExists(newKey));
  const block = locateFrontmatter(text);
  const raw = text.slice(block.rawStart, block.rawEnd);
  const key = escapeRegExp(oldKey);
  const line = new RegExp(`^(?:${key}|'${key}'|"${key}")(?=[ \\t]*:)`, "m").exec(raw);
  if (line !== null) {
    const at = block.rawStart + line.index;
    return text.slice(0, at) + yamlKey(newKey) + text.slice(at + line[0].length);
  }
  const value = data[oldKey];
  return updateFrontmatter(text, new Map<string, unknown>([[oldKey, undefined], [newKey, value]]) as unknown as Record<string, unknown>);
}

/** The type a newly added property starts with. */
export function newPropertyType(keyGiven: string, vaultTypes: ReadonlyMap<string, PropertyType>): PropertyType {
  const key = keyGiven.trim();
  const lower = key.toLowerCase();
  if (lower === "tags" || lower === "aliases") return lower;
  const known = vaultTypes.get(key) ?? vaultTypes.get(lower);
  if (known !== undefined && known !== "unknown") return known;
  if (DATE_WORDS.some((word) => lower === word || ["-", "_", " "].some((separator) => lower.endsWith(separator + word)))) return "date";
  return "text";
}

/** Adds a property with its type's empty value; answers the text and the type to remember. */
export function addProperty(text: string, keyGiven: string, vaultTypes: ReadonlyMap<string, PropertyType>): { text: string; type: PropertyType } | null {
  const key = keyGiven.trim();
  if (key === "") return null;
  const info = parseFrontmatter(text);
  if (info.exists && Object.prototype.hasOwnProperty.call(info.data, key)) throw new Error(alreadyExists(key));
  const type = newPropertyType(key, vaultTypes);
  return { text: setProperty(text, key, propertyTypeInfo(type).empty()), type };
}
