// Finding the parts of an index cache text without parsing the note texts it
// holds: an opening needs every note's record at once but its text only when
// something reads it, and parsing a large cache whole makes a fresh copy of
// every note text before the vault can open.

import { markStep } from "./timingMarks";

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const LETTER_U = 0x75;

/** 1 for each character that may follow a backslash in a JSON text (besides "u"), by its code. */
const SIMPLE_ESCAPES = new Uint8Array(0x80);
for (const code of [QUOTE, BACKSLASH, 0x2f, 0x62, 0x66, 0x6e, 0x72, 0x74]) SIMPLE_ESCAPES[code] = 1;

/** Whether a character code is a hexadecimal digit (NaN, past a text's end, is none). */
function isHexDigit(code: number): boolean {
  const lower = code | 0x20;
  return (code >= 0x30 && code <= 0x39) || (lower >= 0x61 && lower <= 0x66);
}

/**
 * Characters of a string looked at one by one before its end is searched for:
 * the cache's keys and most of its records' texts end sooner, and each search
 * costs as much as looking at some tens of characters.
 */
const SHORT_STRING_CHARS = 32;

/** Where the JSON text's string starting with the quote at `at` ends (just past its closing quote); -1 when it does not end. */
export function skipString(text: string, at: number): number {
  let from = at + 1;
  const shortEnd = Math.min(text.length, from + SHORT_STRING_CHARS);
  for (; from < shortEnd; from++) {
    const code = text.charCodeAt(from);
    if (code === QUOTE) return from + 1;
    // From a backslash on, quotes are told from escaped ones below.
    if (code === BACKSLASH) break;
  }
  for (;;) {
    const quote = text.indexOf('"', from);
    if (quote < 0) return -1;
    let before = quote - 1;
    while (text.charCodeAt(before) === BACKSLASH) before--;
    // An even number of backslashes before the quote escape one another, not it.
    if ((quote - 1 - before) % 2 === 0) return quote + 1;
    from = quote + 1;
  }
}

/**
 * Where the JSON value starting at `at` ends (just past it); -1 when the text
 * plainly holds none there. Only the nesting is followed: what is skipped is
 * checked by whoever parses it.
 */
export function skipValue(text: string, at: number): number {
  let depth = 0;
  let i = at;
  const end = text.length;
  while (i < end) {
    const code = text.charCodeAt(i);
    if (code === QUOTE) {
      i = skipString(text, i);
      if (i < 0) return -1;
      if (depth === 0) return i;
      continue;
    }
    if (code === OPEN_BRACE || code === OPEN_BRACKET) depth++;
    else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      if (depth === 0) return i === at ? -1 : i;
      depth--;
      if (depth === 0) return i + 1;
    } else if (code === COMMA && depth === 0) return i === at ? -1 : i;
    i++;
  }
  return depth === 0 && i > at ? i : -1;
}

/**
 * Whether every backslash of the string between `start` and `end` begins an
 * escape JSON allows, so that parsing the string later cannot fail on one.
 */
export function escapesValid(text: string, start: number, end: number): boolean {
  let at = text.indexOf("\\", start);
  while (at >= 0 && at < end) {
    const next = text.charCodeAt(at + 1);
    if (next === LETTER_U) {
      // Checked where they stand: a note in another script holds an escape for nearly every character.
      if (!isHexDigit(text.charCodeAt(at + 2)) || !isHexDigit(text.charCodeAt(at + 3)) || !isHexDigit(text.charCodeAt(at + 4)) || !isHexDigit(text.charCodeAt(at + 5))) {
        return false;
      }
      at += 6;
    } else {
      if (SIMPLE_ESCAPES[next] !== 1) return false;
      at += 2;
    }
    // Escapes often follow one another (such a note is little else): the next one is looked for only when none follows.
    if (text.charCodeAt(at) !== BACKSLASH) at = text.indexOf("\\", at);
  }
  return true;
}

/** One entry of the cache's note list as found in the text. */
export interface ScannedEntry {
  /**
   * The entry's JSON text without its `c` member (the whole entry when `c` is
   * not its last member) and without its record's `lists` member when that is
   * found apart.
   */
  json: string;
  /** Where the `c` string stands (its quotes included), when it is the entry's last member; else -1. */
  textStart: number;
  textEnd: number;
  /** Where the record's `lists` string stands (its quotes included), when found apart; else -1. */
  listsStart: number;
  listsEnd: number;
  /** Where the entry's `x` list stands, when found apart (then left out of `json`); else -1. */
  xStart: number;
  xEnd: number;
  /** Where the record's `frontmatter` object stands, when found apart with its lists (then left out of `json`); else -1. */
  frontmatterStart: number;
  frontmatterEnd: number;
}

/** What a cache text's outline holds: the text before the note list, and the list's entries. */
export interface ScannedCache {
  /** The JSON text of the object without its note list (`notes` is 0 there). */
  head: string;
  entries: ScannedEntry[];
}

const NOTES_KEY = '"notes":[';
const TEXT_KEY = '"c"';
const RECORD_KEY = '"r"';
const LISTS_KEY = '"lists"';
const RESOLUTIONS_KEY = '"x"';
const FRONTMATTER_KEY = '"frontmatter"';

/** Whether the key string between `at` and `end` is `key` (quotes included). */
function isKey(text: string, at: number, end: number, key: string): boolean {
  return end - at === key.length && text.startsWith(key, at);
}

/** Where a record's members that may wait apart from it stand (each -1 when not found apart). */
interface RecordOutline {
  end: number;
  listsKey: number;
  listsStart: number;
  listsEnd: number;
  frontmatterKey: number;
  frontmatterStart: number;
  frontmatterEnd: number;
}

/**
 * A record object's end (just past it), where its `lists` string member
 * stands and where its `frontmatter` object stands, each when it is not the
 * first member.
 */
function scanRecord(text: string, start: number): RecordOutline | null {
  let at = start + 1;
  let listsKey = -1;
  let listsStart = -1;
  let listsEnd = -1;
  let frontmatterKey = -1;
  let frontmatterStart = -1;
  let frontmatterEnd = -1;
  if (text.charCodeAt(at) === CLOSE_BRACE) return { end: at + 1, listsKey, listsStart, listsEnd, frontmatterKey, frontmatterStart, frontmatterEnd };
  for (;;) {
    if (text.charCodeAt(at) !== QUOTE) return null;
    const keyEnd = skipString(text, at);
    if (keyEnd < 0 || text.charCodeAt(keyEnd) !== COLON) return null;
    const valueAt = keyEnd + 1;
    const valueEnd = skipValue(text, valueAt);
    if (valueEnd < 0) return null;
    const first = text.charCodeAt(valueAt);
    if (first === QUOTE && isKey(text, at, keyEnd, LISTS_KEY) && text.charCodeAt(at - 1) === COMMA) {
      listsKey = at;
      listsStart = valueAt;
      listsEnd = valueEnd;
    } else if (first === OPEN_BRACE && isKey(text, at, keyEnd, FRONTMATTER_KEY) && text.charCodeAt(at - 1) === COMMA) {
      frontmatterKey = at;
      frontmatterStart = valueAt;
      frontmatterEnd = valueEnd;
    }
    const next = text.charCodeAt(valueEnd);
    if (next === COMMA) at = valueEnd + 1;
    else if (next === CLOSE_BRACE) return { end: valueEnd + 1, listsKey, listsStart, listsEnd, frontmatterKey, frontmatterStart, frontmatterEnd };
    else return null;
  }
}

/**
 * Told each entry of the note list as the scan finds it: the text it was found
 * in, the entry's JSON text and where in that text its text, its record's
 * lists, its resolutions and its record's frontmatter stand (see `ScannedEntry`).
 */
export type EntryTaker = (
  source: string,
  json: string,
  textStart: number,
  textEnd: number,
  listsStart: number,
  listsEnd: number,
  xStart: number,
  xEnd: number,
  frontmatterStart: number,
  frontmatterEnd: number,
) => void;

/**
 * Scans a cache text as this program writes it: the object's members with the
 * note list last, each note an object. `takeHead` is given the JSON text of the
 * object without its note list (`notes` is 0 there) before any entry is
 * scanned, and answers whether to go on; `takeEntry` is then given each entry
 * as it is found, so that no list of them is built. False when the text is
 * laid out otherwise or is damaged in a way the outline shows (entries may
 * have been given by then), or when `takeHead` stopped the scan or either
 * taker threw; the caller
 * then parses it whole, which tells a damaged text from one merely laid out
 * otherwise. Note texts (each entry's `c`) are not copied out; their escapes
 * are checked.
 */
export function scanIndexCacheEntries(text: string, takeHead: (head: string) => boolean, takeEntry: EntryTaker): boolean {
  // The whole text is the one part of a text given in parts.
  const scanner = new PartScanner(takeHead, takeEntry);
  scanner.push(text);
  return scanner.finish();
}

/** The outline of a cache text as `scanIndexCacheEntries` finds it, gathered; null where it answers false. */
export function scanIndexCache(text: string): ScannedCache | null {
  let head = "";
  const entries: ScannedEntry[] = [];
  const scanned = scanIndexCacheEntries(
    text,
    (found) => {
      head = found;
      return true;
    },
    (_source, json, textStart, textEnd, listsStart, listsEnd, xStart, xEnd, frontmatterStart, frontmatterEnd) =>
      entries.push({ json, textStart, textEnd, listsStart, listsEnd, xStart, xEnd, frontmatterStart, frontmatterEnd }),
  );
  return scanned ? { head, entries } : null;
}

/**
 * Where an entry's parts stand, as `outlineEntry` finds them: one run of
 * `OUTLINE_FIELDS` integers per entry, each -1 where the entry has no such
 * part apart (see `ScannedEntry`). Plain integers, so that a worker can find
 * them in its share of a text and hand them back cheaply.
 */
export const OUTLINE_FIELDS = 14;
const O_START = 0;
const O_END = 1;
/** Where the entry's JSON text ends before what is left out of it (its `c` member, when apart). */
const O_JSON_END = 2;
const O_TEXT_START = 3;
const O_TEXT_END = 4;
/** Where the key of the record's `lists` stands. */
const O_LISTS_KEY = 5;
const O_LISTS_START = 6;
const O_LISTS_END = 7;
const O_X_KEY = 8;
const O_X_START = 9;
const O_X_END = 10;
const O_FRONTMATTER_KEY = 11;
const O_FRONTMATTER_START = 12;
const O_FRONTMATTER_END = 13;

/**
 * Finds the parts of the entry starting at `start` and writes where they stand
 * into `out` from `at` on; answers where the entry ends (just past it), or -1
 * when it is not complete in the text or is damaged.
 */
export function outlineEntry(text: string, start: number, out: Int32Array, at: number): number {
  if (text.charCodeAt(start) !== OPEN_BRACE) return -1;
  let key = start + 1;
  let textKey = -1;
  let textStart = -1;
  let textEnd = -1;
  let listsKey = -1;
  let listsStart = -1;
  let listsEnd = -1;
  let xKey = -1;
  let xStart = -1;
  let xEnd = -1;
  let frontmatterKey = -1;
  let frontmatterStart = -1;
  let frontmatterEnd = -1;
  for (;;) {
    if (text.charCodeAt(key) !== QUOTE) return -1;
    const keyEnd = skipString(text, key);
    if (keyEnd < 0 || text.charCodeAt(keyEnd) !== COLON) return -1;
    const valueAt = keyEnd + 1;
    let valueEnd: number;
    if (isKey(text, key, keyEnd, TEXT_KEY) && text.charCodeAt(valueAt) === QUOTE) {
      valueEnd = skipString(text, valueAt);
      if (valueEnd < 0 || !escapesValid(text, valueAt + 1, valueEnd - 1)) return -1;
      textKey = key;
      textStart = valueAt;
      textEnd = valueEnd;
    } else if (isKey(text, key, keyEnd, RECORD_KEY) && text.charCodeAt(valueAt) === OPEN_BRACE) {
      const record = scanRecord(text, valueAt);
      if (record === null) return -1;
      valueEnd = record.end;
      ({ listsKey, listsStart, listsEnd, frontmatterKey, frontmatterStart, frontmatterEnd } = record);
      // The lists' escapes are not checked here: a damaged list text is made again from the note's text.
    } else {
      valueEnd = skipValue(text, valueAt);
      if (valueEnd < 0) return -1;
      if (isKey(text, key, keyEnd, RESOLUTIONS_KEY) && text.charCodeAt(valueAt) === OPEN_BRACKET && text.charCodeAt(key - 1) === COMMA) {
        // Read when first asked for; a damaged list is then no list, and the note's links are resolved.
        xKey = key;
        xStart = valueAt;
        xEnd = valueEnd;
      }
    }
    const next = text.charCodeAt(valueEnd);
    if (next === COMMA) {
      key = valueEnd + 1;
      continue;
    }
    if (next !== CLOSE_BRACE) return -1;
    const end = valueEnd + 1;
    const textApart = textEnd === valueEnd && text.charCodeAt(textKey - 1) === COMMA;
    const jsonEnd = textApart ? textKey - 1 : end;
    // What is found apart is left out of the JSON text with the comma before it:
    // the record's frontmatter (only beside its lists), its lists, then the resolutions.
    const listsApart = listsKey >= 0 && listsEnd < jsonEnd;
    const frontmatterApart = listsApart && frontmatterKey >= 0 && frontmatterEnd < listsKey;
    const xApart = xKey >= 0 && xEnd <= jsonEnd && xKey > listsEnd;
    out[at + O_START] = start;
    out[at + O_END] = end;
    out[at + O_JSON_END] = jsonEnd;
    out[at + O_TEXT_START] = textApart ? textStart : -1;
    out[at + O_TEXT_END] = textApart ? textEnd : -1;
    out[at + O_LISTS_KEY] = listsApart ? listsKey : -1;
    out[at + O_LISTS_START] = listsApart ? listsStart : -1;
    out[at + O_LISTS_END] = listsApart ? listsEnd : -1;
    out[at + O_X_KEY] = xApart ? xKey : -1;
    out[at + O_X_START] = xApart ? xStart : -1;
    out[at + O_X_END] = xApart ? xEnd : -1;
    out[at + O_FRONTMATTER_KEY] = frontmatterApart ? frontmatterKey : -1;
    out[at + O_FRONTMATTER_START] = frontmatterApart ? frontmatterStart : -1;
    out[at + O_FRONTMATTER_END] = frontmatterApart ? frontmatterEnd : -1;
    return end;
  }
}

/** A place of an outline moved by `offset`; -1 (none) stays -1. */
function placeAt(out: Int32Array, at: number, offset: number): number {
  const place = out[at]!;
  return place < 0 ? -1 : place + offset;
}

/**
 * Gives `take` the entry outlined in `out` from `at` on, its places counted
 * from `offset` in `text` (where the outlined share of the text starts).
 */
export function takeOutlined(text: string, out: Int32Array, at: number, offset: number, take: EntryTaker): void {
  take(
    text,
    outlinedJson(text, out, at, offset),
    placeAt(out, at + O_TEXT_START, offset),
    placeAt(out, at + O_TEXT_END, offset),
    placeAt(out, at + O_LISTS_START, offset),
    placeAt(out, at + O_LISTS_END, offset),
    placeAt(out, at + O_X_START, offset),
    placeAt(out, at + O_X_END, offset),
    placeAt(out, at + O_FRONTMATTER_START, offset),
    placeAt(out, at + O_FRONTMATTER_END, offset),
  );
}

/** The JSON text of the entry outlined in `out` from `at` on, without what is found apart (see `ScannedEntry`). */
export function outlinedJson(text: string, out: Int32Array, at: number, offset: number): string {
  const start = out[at + O_START]! + offset;
  const jsonEnd = out[at + O_JSON_END]! + offset;
  const listsKey = placeAt(out, at + O_LISTS_KEY, offset);
  const listsEnd = placeAt(out, at + O_LISTS_END, offset);
  const xKey = placeAt(out, at + O_X_KEY, offset);
  const xEnd = placeAt(out, at + O_X_END, offset);
  const frontmatterKey = placeAt(out, at + O_FRONTMATTER_KEY, offset);
  const frontmatterEnd = placeAt(out, at + O_FRONTMATTER_END, offset);
  const listsApart = listsKey >= 0;
  const xApart = xKey >= 0;
  const frontmatterApart = frontmatterKey >= 0;
  let json = text.slice(start, frontmatterApart ? frontmatterKey - 1 : listsApart ? listsKey - 1 : xApart ? xKey - 1 : jsonEnd);
  if (frontmatterApart) json += text.slice(frontmatterEnd, listsKey - 1);
  if (listsApart) json += text.slice(listsEnd, xApart ? xKey - 1 : jsonEnd);
  if (xApart) json += text.slice(xEnd, jsonEnd);
  if (out[at + O_TEXT_START]! >= 0) json += "}";
  return json;
}

/**
 * Whether the entry outlined in `out` from `at` on has its text and its
 * record's lists and frontmatter apart: every entry this program writes with
 * its text (its resolutions, when it has them, are apart too).
 */
export function outlinedAllApart(out: Int32Array, at: number): boolean {
  return out[at + O_TEXT_START]! >= 0 && out[at + O_LISTS_KEY]! >= 0 && out[at + O_FRONTMATTER_KEY]! >= 0;
}

/** Whether the entry outlined in `out` from `at` on has its resolutions apart. */
export function outlinedResolutionsApart(out: Int32Array, at: number): boolean {
  return out[at + O_X_KEY]! >= 0;
}

/**
 * What a worker reads of the entries of its share besides their outline,
 * so that the page makes their records without parsing their JSON (see
 * `entryValues`): `VALUE_FIELDS` numbers an entry, in the outline's order,
 * and the texts of the entries taken so (`VALUES_TAKEN`) one after another.
 */
export interface ShareValues {
  readonly numbers: Float64Array;
  readonly strings: readonly string[];
}

/** A share's outline with the values of its entries. */
export interface OutlinedShare {
  readonly outline: Int32Array;
  readonly values: ShareValues;
}

/** A share's outline, alone or with the values of its entries. */
export type ShareOutline = Int32Array | OutlinedShare;

/**
 * An entry's numbers: whether it is taken from its values (`VALUES_TAKEN`,
 * else 0: the page parses its JSON), its `s`, `m`, `bs` and `bl`, its record's
 * five counts, and how many aliases and tags it has. Its texts are its path,
 * name and title, then its aliases, then its tags.
 */
export const VALUE_FIELDS = 12;
export const VALUES_TAKEN = 1;
/** Where an entry's count of aliases stands among its numbers; its count of tags follows. */
export const VALUE_ALIASES = 10;
/** An entry's texts besides its aliases and tags: path, name and title. */
export const VALUE_TEXTS = 3;

/** The values that go with an outline, when they are whole and consistent with it; else null. */
function valuesFitting(outline: Int32Array, values: ShareValues | null | undefined): ShareValues | null {
  if (values === null || values === undefined) return null;
  const { numbers, strings } = values;
  if (!(numbers instanceof Float64Array) || !Array.isArray(strings) || numbers.length !== (outline.length / OUTLINE_FIELDS) * VALUE_FIELDS) return null;
  let texts = 0;
  for (let at = 0; at < numbers.length; at += VALUE_FIELDS) {
    if (numbers[at] !== VALUES_TAKEN) continue;
    const aliases = numbers[at + VALUE_ALIASES]!;
    const tags = numbers[at + VALUE_ALIASES + 1]!;
    if (!Number.isInteger(aliases) || !Number.isInteger(tags) || aliases < 0 || tags < 0) return null;
    texts += VALUE_TEXTS + aliases + tags;
  }
  if (texts !== strings.length) return null;
  for (const item of strings) if (typeof item !== "string") return null;
  return values;
}

/**
 * Told an entry whose values a worker read (see `ShareValues`): the text it
 * stands in, its numbers from `base` on and its texts from `textAt` on,
 * and where its text, its record's lists, its resolutions (-1 when it has
 * none) and its record's frontmatter stand (see `EntryTaker`).
 */
export type ValuesTaker = (
  source: string,
  numbers: Float64Array,
  base: number,
  strings: readonly string[],
  textAt: number,
  textStart: number,
  textEnd: number,
  listsStart: number,
  listsEnd: number,
  xStart: number,
  xEnd: number,
  frontmatterStart: number,
  frontmatterEnd: number,
) => void;

/** Gives the entries of a share outlined elsewhere in their order, each from its values where they came with it, else by its JSON text. */
function takeShare(text: string, answer: ShareOutline, offset: number, takeEntry: EntryTaker, takeValues: ValuesTaker | null): void {
  const outline = answer instanceof Int32Array ? answer : answer.outline;
  const values = takeValues === null || answer instanceof Int32Array ? null : valuesFitting(outline, answer.values);
  let textAt = 0;
  for (let at = 0, base = 0; at < outline.length; at += OUTLINE_FIELDS, base += VALUE_FIELDS) {
    if (values === null || values.numbers[base] !== VALUES_TAKEN) {
      takeOutlined(text, outline, at, offset, takeEntry);
      continue;
    }
    const numbers = values.numbers;
    const from = textAt;
    textAt += VALUE_TEXTS + numbers[base + VALUE_ALIASES]! + numbers[base + VALUE_ALIASES + 1]!;
    // Values only stand for an entry with every part apart: any other is read from its JSON.
    if (!outlinedAllApart(outline, at)) takeOutlined(text, outline, at, offset, takeEntry);
    else {
      takeValues!(
        text,
        numbers,
        base,
        values.strings,
        from,
        placeAt(outline, at + O_TEXT_START, offset),
        placeAt(outline, at + O_TEXT_END, offset),
        placeAt(outline, at + O_LISTS_START, offset),
        placeAt(outline, at + O_LISTS_END, offset),
        placeAt(outline, at + O_X_START, offset),
        placeAt(outline, at + O_X_END, offset),
        placeAt(outline, at + O_FRONTMATTER_START, offset),
        placeAt(outline, at + O_FRONTMATTER_END, offset),
      );
    }
  }
}

/** The outline of the one entry the scan of a text in parts is at. */
const ENTRY_OUTLINE = new Int32Array(OUTLINE_FIELDS);

/** Scans the entry starting at `start` and gives it to `take`; answers where it ends (just past it), or -1. */
function scanEntry(text: string, start: number, take: EntryTaker): number {
  const end = outlineEntry(text, start, ENTRY_OUTLINE, 0);
  if (end >= 0) takeOutlined(text, ENTRY_OUTLINE, 0, 0, take);
  return end;
}

/** `out`, or a copy twice as large, with room for one more entry after its first `count`. */
function withRoomForOne(out: Int32Array<ArrayBuffer>, count: number): Int32Array<ArrayBuffer> {
  if ((count + 1) * OUTLINE_FIELDS <= out.length) return out;
  const larger = new Int32Array(out.length * 2);
  larger.set(out);
  return larger;
}

/**
 * The outline of a share of a cache's note list: whole entries, each followed
 * by a comma but for the last share's last. Null when the share is laid out
 * otherwise or an entry in it does not end within it.
 */
export function outlineShare(share: string, last: boolean): Int32Array | null {
  let out = new Int32Array(OUTLINE_FIELDS * 1024);
  let count = 0;
  let at = 0;
  while (at < share.length) {
    out = withRoomForOne(out, count);
    const end = outlineEntry(share, at, out, count * OUTLINE_FIELDS);
    if (end < 0) return null;
    count++;
    if (end === share.length) return last ? out.slice(0, count * OUTLINE_FIELDS) : null;
    if (share.charCodeAt(end) !== COMMA) return null;
    at = end + 1;
  }
  return count > 0 && !last ? out.slice(0, count * OUTLINE_FIELDS) : null;
}

/**
 * Finds the outline of a share of a cache's note list elsewhere (see
 * `outlineShare`), with the values of its entries where it read them too;
 * null when it could not.
 */
export type ShareOutliner = (share: string, last: boolean) => Promise<ShareOutline | null>;

/**
 * Whether `from` to `to` is a value within an entry from `start` to `end` (or
 * -1 to -1: none) just after `key` at `keyAt`, opening and closing with the
 * given characters and followed by a comma or a closing brace.
 */
function placeFits(text: string, keyAt: number, key: string, from: number, to: number, start: number, end: number, open: number, close: number): boolean {
  if (from === -1 && to === -1) return true;
  if (!(keyAt > start && from === keyAt + key.length && to > from && to < end)) return false;
  const after = text.charCodeAt(to);
  return text.startsWith(key, keyAt) && text.charCodeAt(from) === open && text.charCodeAt(to - 1) === close && (after === COMMA || after === CLOSE_BRACE);
}

/**
 * As `placeFits`, for a member found apart by its key: with no value, no key
 * either (a key alone would have the entry's JSON text cut short there).
 */
function memberFits(text: string, keyAt: number, key: string, from: number, to: number, start: number, end: number, open: number, close: number): boolean {
  if (from === -1 && to === -1) return keyAt === -1;
  return placeFits(text, keyAt, key, from, to, start, end, open, close);
}

/**
 * Whether an outline found elsewhere fits the share of `text` from `offset`
 * to `shareEnd`: entries one after another with a comma between them, each
 * part where it could stand. What it cannot prove (a place moved within its
 * entry) fails when the entry is made or its parts read, as damage does.
 */
function outlineFits(text: string, out: Int32Array, offset: number, shareEnd: number, last: boolean): boolean {
  if (out.length % OUTLINE_FIELDS !== 0) return false;
  const end = outlineChainEnd(text, out, offset, offset, shareEnd);
  if (end < 0) return false;
  // The last share ends with the list; any other with the comma before the next share.
  return last ? end === shareEnd : end + 1 === shareEnd && text.charCodeAt(end) === COMMA;
}

/**
 * Whether the entry outlined in `out` from `at` on (its places counted from
 * `offset` in `text`) starts at `expected` and ends by `bound`, each of its
 * parts where it could stand: answers where it ends, or -1.
 */
function entryFits(text: string, out: Int32Array, at: number, offset: number, expected: number, bound: number): number {
  const start = out[at + O_START]! + offset;
  const end = out[at + O_END]! + offset;
  const jsonEnd = out[at + O_JSON_END]! + offset;
  if (start !== expected || end <= start || end > bound || jsonEnd <= start || jsonEnd > end) return -1;
  if (text.charCodeAt(start) !== OPEN_BRACE || text.charCodeAt(end - 1) !== CLOSE_BRACE) return -1;
  const textStart = placeAt(out, at + O_TEXT_START, offset);
  const textEnd = placeAt(out, at + O_TEXT_END, offset);
  if (!placeFits(text, jsonEnd, TEXT_MEMBER, textStart, textEnd, start, end, QUOTE, QUOTE) || (textStart >= 0 && textEnd !== end - 1)) return -1;
  const listsKey = placeAt(out, at + O_LISTS_KEY, offset);
  const listsStart = placeAt(out, at + O_LISTS_START, offset);
  const listsEnd = placeAt(out, at + O_LISTS_END, offset);
  if (!memberFits(text, listsKey, LISTS_MEMBER, listsStart, listsEnd, start, end, QUOTE, QUOTE) || listsEnd >= jsonEnd) return -1;
  const xKey = placeAt(out, at + O_X_KEY, offset);
  const xStart = placeAt(out, at + O_X_START, offset);
  const xEnd = placeAt(out, at + O_X_END, offset);
  if (!memberFits(text, xKey, RESOLUTIONS_MEMBER, xStart, xEnd, start, end, OPEN_BRACKET, CLOSE_BRACKET)) return -1;
  if (xStart >= 0 && (xKey <= listsEnd || xEnd > jsonEnd)) return -1;
  const frontmatterKey = placeAt(out, at + O_FRONTMATTER_KEY, offset);
  const frontmatterStart = placeAt(out, at + O_FRONTMATTER_START, offset);
  const frontmatterEnd = placeAt(out, at + O_FRONTMATTER_END, offset);
  if (
    !memberFits(text, frontmatterKey, FRONTMATTER_MEMBER, frontmatterStart, frontmatterEnd, start, end, OPEN_BRACE, CLOSE_BRACE) ||
    (frontmatterStart >= 0 && (listsKey < 0 || frontmatterEnd >= listsKey))
  ) {
    return -1;
  }
  return end;
}

/** Each member found apart as it stands before its value (the text's with the comma before it, where the entry's JSON text ends). */
const TEXT_MEMBER = `,${TEXT_KEY}:`;
const LISTS_MEMBER = `${LISTS_KEY}:`;
const RESOLUTIONS_MEMBER = `${RESOLUTIONS_KEY}:`;
const FRONTMATTER_MEMBER = `${FRONTMATTER_KEY}:`;

/**
 * What marks the start of an entry after the one before it: no string of a
 * text that parses holds it (its quote is not escaped, and a closing quote is
 * not followed by a letter).
 */
const ENTRY_BOUNDARY = '},{"s":';

/** How an entry of the note list begins. */
const ENTRY_HEAD = '{"s":';

/**
 * The outline of the whole entries of a piece of a cache text decoded apart
 * from the rest (as a decompressing worker holds it): from the first entry
 * boundary in the piece, entries one after another with a comma between them,
 * until one does not end in the piece or is not followed by a comma. Empty
 * when there is none. Its places count from the piece's first character; the
 * page's part of the text may begin a character or two apart from it, one
 * straddling the bounds of the pieces, which `PartScanner` finds.
 */
export function outlinePiece(text: string): Int32Array {
  const boundary = text.indexOf(ENTRY_BOUNDARY);
  if (boundary < 0) return new Int32Array(0);
  let out = new Int32Array(OUTLINE_FIELDS * 256);
  let count = 0;
  let at = boundary + 2;
  for (;;) {
    out = withRoomForOne(out, count);
    const end = outlineEntry(text, at, out, count * OUTLINE_FIELDS);
    if (end < 0) break;
    count++;
    if (text.charCodeAt(end) !== COMMA) break;
    at = end + 1;
  }
  return out.slice(0, count * OUTLINE_FIELDS);
}

/**
 * How far the page's part of a text stands from a piece's outline whose first
 * entry starts at `first`: the part may begin with a character the pieces'
 * bound split (one or two code units more) or without a byte-order mark the
 * piece kept (one fewer). Null when no entry boundary stands there.
 */
function outlineShift(part: string, first: number): number | null {
  for (let shift = -1; shift <= 2; shift++) {
    const from = first + shift;
    if (from > 0 && part.charCodeAt(from - 1) === COMMA && part.startsWith(ENTRY_HEAD, from)) return shift;
  }
  return null;
}

/**
 * The end of the entries an outline found elsewhere gives for `part`, its
 * places moved by `shift`, its first entry at `from`: entries one after another
 * with a comma between them, none ending past `bound`, each part where it
 * could stand (see `entryFits`). -1 when they are not, or there are none.
 */
function outlineChainEnd(part: string, outline: Int32Array, shift: number, from: number, bound: number): number {
  let expected = from;
  let end = -1;
  for (let at = 0; at < outline.length; at += OUTLINE_FIELDS) {
    if (at > 0) {
      if (part.charCodeAt(end) !== COMMA) return -1;
      expected = end + 1;
    }
    end = entryFits(part, outline, at, shift, expected, bound);
    if (end < 0) return -1;
  }
  return end;
}

/** How many times smaller than the others the share the page outlines itself is. */
const OWN_SHARE_PART = 4;

/**
 * Scans a cache text laid out as `scanIndexCacheEntries` reads it, its note
 * list cut at entry boundaries into `shares` shares. `outlineElsewhere` is
 * asked for every share but the first, which the page outlines meanwhile; a
 * share not answered by the time the page comes to it is outlined here too,
 * so that workers that start late, or not at all, never keep the page waiting. The entries are given to
 * `takeEntry` in their order. A boundary is found by a mark that may also
 * stand deeper in an entry (in a frontmatter): each share must then be whole
 * entries ending just where the next share starts, which only the true
 * boundaries give. `pause` lets the answers that came in be heard.
 *
 * True when the whole text scanned so; false otherwise (entries may have been
 * given by then), where only the scan of the whole text can tell: a damaged
 * text, one laid out otherwise, a share outlined wrongly or found odd.
 */
export async function scanIndexCacheInShares(
  text: string,
  takeHead: (head: string) => boolean,
  takeEntry: EntryTaker,
  outlineElsewhere: ShareOutliner,
  shares: number,
  pause: () => Promise<void> = () => Promise.resolve(),
  takeValues: ValuesTaker | null = null,
): Promise<boolean> {
  const listAt = text.indexOf(NOTES_KEY);
  if (listAt < 0 || text.charCodeAt(listAt - 1) !== COMMA || !takeHead(text.slice(0, listAt) + '"notes":0}')) return false;
  const first = listAt + NOTES_KEY.length;
  // The list closes just before the object does, and the text ends there.
  const listEnd = text.length - 2;
  if (!text.endsWith("]}") || listEnd <= first || text.charCodeAt(first) !== OPEN_BRACE) return false;
  const starts = [first];
  // The page's own share is the smaller: it has every entry to make besides,
  // and the workers' first answers are in by the time it has made its own.
  const own = Math.ceil((listEnd - first) / Math.max(1, shares) / OWN_SHARE_PART);
  const step = Math.ceil((listEnd - first - own) / Math.max(1, shares - 1));
  for (let share = 1; share < shares; share++) {
    const found = text.indexOf(ENTRY_BOUNDARY, Math.max(first + own + (share - 1) * step, starts[starts.length - 1]! + 1));
    if (found < 0 || found + 2 >= listEnd) break;
    starts.push(found + 2);
  }
  starts.push(listEnd);
  const count = starts.length - 1;
  /** Each share's outline from elsewhere once answered (null when it could not be); undefined while it is not. */
  const answers: (ShareOutline | null | undefined)[] = new Array(count).fill(undefined);
  for (let share = 1; share < count; share++) {
    void outlineElsewhere(text.slice(starts[share], starts[share + 1]), share === count - 1)
      .catch(() => null)
      .then((outline) => void (answers[share] = outline));
  }
  markStep("cache-shares-sent");
  for (let share = 0; share < count; share++) {
    const offset = starts[share]!;
    const shareEnd = starts[share + 1]!;
    const last = share === count - 1;
    if (share > 0 && answers[share] === undefined) await pause();
    const answer = answers[share];
    // A share not answered yet, or not outlined elsewhere, is outlined here.
    const here = answer === undefined || answer === null;
    const outlined = here ? outlineShare(text.slice(offset, shareEnd), last) : answer;
    if (here && share > 0) markStep("cache-share-outlined-here");
    if (outlined === null) return false;
    const outline = outlined instanceof Int32Array ? outlined : outlined.outline;
    if (!(outline instanceof Int32Array) || !outlineFits(text, outline, offset, shareEnd, last)) return false;
    takeShare(text, outlined, offset, takeEntry, takeValues);
  }
  return true;
}

/**
 * Text carried from one part to the next beyond which parts are no longer
 * scanned as they come: an entry this long is a note of tens of megabytes, or
 * damage that would have every later part joined to it and scanned again. The
 * whole text is then read once it is in.
 */
const CARRY_LIMIT = 32 << 20;
/** Characters of the next part joined first to the carried start of an entry; four times as many at each further try. */
const STRADDLE_HEAD = 64 * 1024;

/**
 * Scans a cache text laid out as `scanIndexCacheEntries` reads it, given in
 * parts in their order as they come (each part decoded while the next ones still arrive or
 * decompress), so that the scan need not wait for the whole text nor join it.
 * Entries are scanned in the part they lie in; one that straddles two parts is
 * scanned from its carried start joined with the next part's head. An entry
 * not complete in the text so far waits for the next part; what is damaged is
 * told only at `finish`, which answers as `scanIndexCacheEntries` would over
 * the whole text (entries given before may have to be discarded then).
 */
export class PartScanner {
  private state: "head" | "entry" | "separator" | "after" | "stopped" = "head";
  /** Text not scanned yet: the head until the note list starts, then the start of an entry not complete so far. */
  private carry = "";
  /** How far the carried head has been searched for the note list's start. */
  private searched = 0;
  /** Whether no entry has been scanned yet (the list may then close at once). */
  private first = true;
  /** What follows the note list's end: only the object's closing brace may. */
  private tail = "";
  /** How many entries were given from outlines found elsewhere rather than scanned here. */
  outlinedEntries = 0;

  constructor(
    private readonly takeHead: (head: string) => boolean,
    private readonly takeEntry: EntryTaker,
  ) {}

  /**
   * Scans the next part. Its entries may come outlined already (by
   * `outlinePiece`, elsewhere): the outline is taken where the scan of what
   * comes before it ends just at its first entry and every entry of it fits
   * the part; the part is scanned here otherwise. Either way the same entries
   * are given.
   */
  push(part: string, outline: Int32Array | null = null): void {
    if (this.state === "stopped" || part.length === 0) return;
    if (outline !== null && outline.length >= OUTLINE_FIELDS && outline.length % OUTLINE_FIELDS === 0) {
      const shift = outlineShift(part, outline[O_START]!);
      if (shift !== null) {
        const from = outline[O_START]! + shift;
        this.pushPart(part.slice(0, from));
        if (this.state === "entry" && this.carry.length === 0 && this.takeOutline(part, outline, shift, from)) return;
        this.pushPart(part.slice(from));
        return;
      }
    }
    this.pushPart(part);
  }

  /**
   * Gives the entries `outline` outlines in `part` from `from` on (where the
   * scan stands), then scans the rest of the part; false, having given
   * nothing, when the outline does not fit the part.
   */
  private takeOutline(part: string, outline: Int32Array, shift: number, from: number): boolean {
    const end = outlineChainEnd(part, outline, shift, from, part.length);
    if (end < 0) return false;
    try {
      for (let at = 0; at < outline.length; at += OUTLINE_FIELDS) {
        takeOutlined(part, outline, at, shift, this.takeEntry);
        this.outlinedEntries++;
      }
      this.first = false;
      this.state = "separator";
      this.keep(part, this.run(part, end, part.length));
    } catch {
      this.stop();
    }
    return true;
  }

  /** Scans the next part here. */
  private pushPart(part: string): void {
    if (this.state === "stopped" || part.length === 0) return;
    try {
      if (this.state === "head") this.pushHead(part);
      else if (this.carry.length === 0) this.keep(part, this.run(part, 0, part.length));
      else this.pushStraddling(part);
    } catch {
      // A record that does not parse, or a head that does not: the whole text is read to tell.
      this.stop();
    }
  }

  /** Whether the whole text, every part given, scans as `scanIndexCacheEntries` would have it (false when it would not, or may not). */
  finish(): boolean {
    return this.state === "after" && this.tail === "}";
  }

  private stop(): void {
    this.state = "stopped";
    this.carry = "";
    this.tail = "";
  }

  private pushHead(part: string): void {
    this.carry += part;
    const text = this.carry;
    const listAt = text.indexOf(NOTES_KEY, Math.max(0, this.searched - NOTES_KEY.length + 1));
    if (listAt < 0) {
      this.searched = text.length;
      if (text.length > CARRY_LIMIT) this.stop();
      return;
    }
    if (text.charCodeAt(listAt - 1) !== COMMA || !this.takeHead(text.slice(0, listAt) + '"notes":0}')) {
      this.stop();
      return;
    }
    this.carry = "";
    this.state = "entry";
    this.keep(text, this.run(text, listAt + NOTES_KEY.length, text.length));
  }

  /** The next part, when an entry begun before it is carried: that entry is scanned from the carried text joined with as much of the part as it needs. */
  private pushStraddling(part: string): void {
    const carried = this.carry;
    for (let head = STRADDLE_HEAD; ; head *= 4) {
      const whole = head >= part.length;
      const joined = carried + (whole ? part : part.slice(0, head));
      const at = this.run(joined, 0, carried.length);
      if (this.state === "stopped") return;
      if (at >= carried.length) {
        // Past the carried text: the rest is scanned in the part itself.
        this.carry = "";
        this.keep(part, this.run(part, at - carried.length, part.length));
        return;
      }
      if (at > 0 || whole) {
        this.keep(whole ? joined : carried + part, at);
        return;
      }
    }
  }

  /** Carries the text from `at` on to the next part. */
  private keep(text: string, at: number): void {
    if (this.state === "stopped") return;
    this.carry = at >= text.length ? "" : text.slice(at);
    if (this.carry.length > CARRY_LIMIT) this.stop();
  }

  /**
   * Scans `text` from `at` until its end, or until past `until`; answers where
   * it stopped: the end, or the start of an entry not complete in the text.
   */
  private run(text: string, at: number, until: number): number {
    while (at < until && at < text.length) {
      if (this.state === "entry") {
        if (this.first && text.charCodeAt(at) === CLOSE_BRACKET) {
          this.state = "after";
          at++;
          continue;
        }
        const end = scanEntry(text, at, this.takeEntry);
        // Not complete in the text so far, or damaged: the next parts tell.
        if (end < 0) return at;
        this.first = false;
        this.state = "separator";
        at = end;
      } else if (this.state === "separator") {
        const next = text.charCodeAt(at);
        if (next === COMMA) this.state = "entry";
        else if (next === CLOSE_BRACKET) this.state = "after";
        else {
          this.stop();
          return text.length;
        }
        at++;
      } else if (this.state === "after") {
        this.tail += text.slice(at);
        if (this.tail.length > 1) this.stop();
        return text.length;
      } else return text.length;
    }
    return at;
  }
}
