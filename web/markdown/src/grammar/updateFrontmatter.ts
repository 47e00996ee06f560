import { isMap, isNode, isScalar, isSeq, type Document, type Pair, type ToStringOptions, type YAMLMap } from "yaml";
import { FRONTMATTER_MAX_ALIAS_COUNT, FrontmatterError, locateFrontmatter, parseFrontmatterDocument, readFrontmatterYaml } from "./frontmatter";

const NOT_VALID_YAML = "Cannot edit properties: the frontmatter is not valid YAML (";
const NOT_A_MAPPING = "Cannot edit properties: the frontmatter is not a key/value mapping";
const MAPPING_PARSE_ERROR = "Frontmatter must be a key/value mapping";
const MIN_INDENT = 2;
const MAX_INDENT = 8;

function unstorable(key: string): TypeError {
  return new TypeError(`Property "${key}" has a value that cannot be stored in YAML`);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** The value as it will be stored: dates as ISO text, undefined list items as null, undefined object entries dropped. */
function normaliseValue(value: unknown, key: string): unknown {
  if (typeof value === "function" || typeof value === "symbol") throw unstorable(key);
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) throw unstorable(key);
    const iso = value.toISOString();
    return iso.endsWith("T00:00:00.000Z") ? iso.slice(0, 10) : iso;
  }
  if (Array.isArray(value)) return value.map((element) => (element === undefined ? null : normaliseValue(element, key)));
  if (isPlainObject(value)) {
    const result: Record<string, unknown> = Object.create(null);
    for (const entryKey of Object.keys(value)) {
      const entry = value[entryKey];
      if (entry !== undefined) result[entryKey] = normaliseValue(entry, key);
    }
    return result;
  }
  return value;
}

function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a === "number" && typeof b === "number") return Number.isNaN(a) && Number.isNaN(b);
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    return a.every((element, index) => deepEqual(element, b[index]));
  }
  if (a !== null && b !== null && typeof a === "object" && typeof b === "object") {
    if (a instanceof Date || b instanceof Date) return false;
    const aKeys = Object.keys(a);
    const bKeys = Object.keys(b);
    if (aKeys.length !== bKeys.length) return false;
    return aKeys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && deepEqual((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
  }
  return false;
}

function keyText(pair: Pair): string | null {
  const key = pair.key;
  if (isScalar(key)) return String(key.value);
  if (key === null || typeof key !== "object") return key === null ? null : String(key);
  return null;
}

function currentValue(document: Document, pair: Pair): unknown {
  const value = pair.value;
  return isNode(value) ? value.toJS(document, { maxAliasCount: FRONTMATTER_MAX_ALIAS_COUNT }) : value;
}

/**
 * The mapping's pairs by key text, each key's pairs in file order (a file may
 * repeat a key): a patch finds its pair without walking the mapping, so a
 * patch of many keys on a large mapping costs the sum of their sizes.
 */
class PairIndex {
  private readonly byKey = new Map<string, Pair[]>();
  private readonly removed = new Set<Pair>();

  constructor(private readonly map: YAMLMap) {
    for (const pair of map.items as Pair[]) {
      const key = keyText(pair);
      if (key === null) continue;
      const pairs = this.byKey.get(key);
      if (pairs) pairs.push(pair);
      else this.byKey.set(key, [pair]);
    }
  }

  /** The first pair with this key that is still in the mapping. */
  first(key: string): Pair | undefined {
    return this.byKey.get(key)?.[0];
  }

  remove(key: string): void {
    const pair = this.byKey.get(key)?.shift();
    if (pair) this.removed.add(pair);
  }

  append(key: string, pair: Pair): void {
    this.map.items.push(pair);
    const pairs = this.byKey.get(key);
    if (pairs) pairs.push(pair);
    else this.byKey.set(key, [pair]);
  }

  /** Takes the removed pairs out of the mapping, in one pass. */
  settle(): void {
    if (this.removed.size > 0) this.map.items = (this.map.items as Pair[]).filter((pair) => !this.removed.has(pair));
    this.removed.clear();
  }
}

/** Sets one key: answers whether the mapping changed. */
function applyValue(document: Document, pairs: PairIndex, key: string, value: unknown): boolean {
  const pair = pairs.first(key);
  if (value === undefined) {
    if (!pair) return false;
    pairs.remove(key);
    return true;
  }
  const normalised = normaliseValue(value, key);
  if (!pair) {
    pairs.append(key, document.createPair(key, normalised));
    return true;
  }
  if (deepEqual(currentValue(document, pair), normalised)) return false;
  const old = pair.value;
  const replacement = document.createNode(normalised);
  if (isScalar(old) && isScalar(replacement)) {
    if (typeof replacement.value === "string" && typeof old.value === "string" && (old.type === "QUOTE_DOUBLE" || old.type === "QUOTE_SINGLE")) {
      replacement.type = old.type;
    }
    replacement.comment = old.comment;
    replacement.commentBefore = old.commentBefore;
    replacement.spaceBefore = old.spaceBefore;
  } else if (isSeq(old) && isSeq(replacement)) {
    replacement.flow = old.flow;
    replacement.comment = old.comment;
  }
  pair.value = replacement;
  return true;
}

/** The file's own layout: indentation width and whether sequences sit indented under their key. */
function layoutOf(raw: string): { indent: number; indentSeq: boolean } {
  const lines = raw.split("\n").map((line) => (line.endsWith("\r") ? line.slice(0, -1) : line));
  let indent = MIN_INDENT;
  for (const line of lines) {
    const width = line.length - line.trimStart().length;
    const rest = line.trimStart();
    if (width > 0 && rest !== "" && !rest.startsWith("#") && !line.startsWith("\t")) {
      indent = Math.min(MAX_INDENT, Math.max(MIN_INDENT, width));
      break;
    }
  }
  let indentSeq = true;
  for (let index = 0; index + 1 < lines.length; index++) {
    const line = lines[index];
    if (/^\s*[^\s#-][^#]*:\s*$/.test(line) && /^-(?: |$)/.test(lines[index + 1])) {
      indentSeq = false;
      break;
    }
  }
  return { indent, indentSeq };
}

function patchEntries(patch: unknown): Array<[string, unknown]> {
  if (patch instanceof Map) return [...patch.entries()].map(([key, value]) => [String(key), value]);
  if (patch === null || typeof patch !== "object") return [];
  return Object.keys(patch).map((key) => [key, (patch as Record<string, unknown>)[key]]);
}

/**
 * Applies a patch of frontmatter keys (undefined removes a key) to a note's text,
 * editing the YAML in place so comments, quoting, flow style, indentation, line
 * endings and the byte-order mark survive. Answers the given text itself when
 * nothing changes.
 */
export function updateFrontmatter(text: string, patch: Record<string, unknown>): string {
  if (typeof text !== "string") throw new TypeError("The note text must be a string");
  const entries = patchEntries(patch);
  if (entries.length === 0) return text;

  const block = locateFrontmatter(text);
  const raw = block.exists ? text.slice(block.rawStart, block.rawEnd) : "";
  let document: Document;
  if (block.exists) {
    const reading = readFrontmatterYaml(raw);
    if (reading.error === MAPPING_PARSE_ERROR) throw new FrontmatterError(NOT_A_MAPPING);
    if (reading.error !== null || reading.document === null) throw new FrontmatterError(`${NOT_VALID_YAML}${reading.error ?? "Invalid YAML"})`);
    document = reading.document;
  } else {
    document = parseFrontmatterDocument(raw);
  }
  if (document.contents === null) document.contents = document.createNode({}) as YAMLMap;
  const map = document.contents;
  if (!isMap(map)) throw new FrontmatterError(NOT_A_MAPPING);

  const pairs = new PairIndex(map);
  let changed = false;
  for (const [key, value] of entries) {
    if (applyValue(document, pairs, key, value)) changed = true;
  }
  pairs.settle();
  if (!changed) return text;

  const eol = block.eol;
  const withEol = (printed: string): string => (eol === "\r\n" ? printed.replace(/\r?\n/g, "\r\n") : printed);
  const bom = block.bom ? "\ufeff" : "";

  if (map.items.length === 0) {
    if (!block.exists) return text;
    const printed = document
      .toString()
      .split("\n")
      .filter((line) => line.trim() !== "{}")
      .join("\n")
      .trim();
    if (printed === "") return bom + text.slice(block.bodyStart);
    return text.slice(0, block.rawStart) + withEol(printed + "\n") + text.slice(block.closeStart);
  }

  const { indent, indentSeq } = block.exists ? layoutOf(raw) : { indent: MIN_INDENT, indentSeq: true };
  const options: ToStringOptions = { lineWidth: 0, flowCollectionPadding: false, indent, indentSeq };
  const printed = withEol(document.toString(options));
  if (block.exists) return text.slice(0, block.rawStart) + printed + text.slice(block.closeStart);
  const body = block.bom ? text.slice(1) : text;
  return `${bom}---${eol}${printed}---${eol}${body}`;
}
