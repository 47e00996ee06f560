// Most notes' frontmatter is a short list of "key: value" lines: a few words,
// a number, a date, a list of tags. Reading those with the YAML library costs
// more than the rest of a note's parse. This reader takes only that plain
// shape, gives exactly the data the library would, and answers null for
// anything else, which then goes to the library.
import type { FrontmatterData } from "./types";

type SimpleValue = string | number | boolean | null;

/** A key that reads as itself: an ASCII letter, then letters, digits, "_" and "-" (far below the library's limit on key length). */
const PLAIN_KEY = /^[A-Za-z][A-Za-z0-9_-]{0,127}$/;
/** Anything but printable ASCII and line feeds: such text goes to the library. */
const NOT_PLAIN_TEXT = /[^\n -~]/;
/** Keys the library reads as something else than their text. */
const SPECIAL_KEY = /^(?:[Nn]ull|NULL|[Tt]rue|TRUE|[Ff]alse|FALSE)$/;
/** A plain value left as it is written: ASCII letters, digits, blanks and a few marks, led by a letter or digit. */
const PLAIN_VALUE = /^[A-Za-z0-9][A-Za-z0-9 _./,-]*$/;
/** As `PLAIN_VALUE`, inside brackets, where a comma separates. */
const PLAIN_ITEM = /^[A-Za-z0-9][A-Za-z0-9 _./-]*$/;
/** A whole number the library reads as the same number. */
const CANONICAL_INT = /^(?:0|[1-9][0-9]{0,14})$/;
/** The forms the library reads as numbers, null or booleans: any of them but `CANONICAL_INT` is left to it. */
const NUMBER_LIKE = [
  /^[-+]?[0-9]+$/,
  /^0o[0-7]+$/,
  /^0x[0-9a-fA-F]+$/,
  /^(?:[-+]?\.(?:inf|Inf|INF)|\.nan|\.NaN|\.NAN)$/,
  /^[-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)[eE][-+]?[0-9]+$/,
  /^[-+]?(?:\.[0-9]+|[0-9]+\.[0-9]*)$/,
];
const NULL_WORD = /^(?:[Nn]ull|NULL)$/;
const TRUE_WORD = /^(?:[Tt]rue|TRUE)$/;
const FALSE_WORD = /^(?:[Ff]alse|FALSE)$/;

/** No value: the text is not of the plain shape. */
const NOT_SIMPLE = Symbol("not simple");

function plainScalar(text: string, pattern: RegExp): SimpleValue | typeof NOT_SIMPLE {
  if (!pattern.test(text)) return NOT_SIMPLE;
  if (CANONICAL_INT.test(text)) return Number(text);
  if (NULL_WORD.test(text)) return null;
  if (TRUE_WORD.test(text)) return true;
  if (FALSE_WORD.test(text)) return false;
  for (const form of NUMBER_LIKE) if (form.test(text)) return NOT_SIMPLE;
  return text;
}

/** A value written on its key's line, trimmed: plain, quoted with nothing to unescape, or a bracketed list of plain items. */
function lineValue(text: string): SimpleValue | SimpleValue[] | typeof NOT_SIMPLE {
  const first = text.charCodeAt(0);
  if (first === 0x22 || first === 0x27) {
    const quote = text[0];
    if (text.length < 2 || text[text.length - 1] !== quote) return NOT_SIMPLE;
    const content = text.slice(1, -1);
    if (content.includes(quote) || content.includes("\\")) return NOT_SIMPLE;
    return content;
  }
  if (first === 0x5b) {
    if (text[text.length - 1] !== "]") return NOT_SIMPLE;
    const inner = text.slice(1, -1).trim();
    if (inner === "") return [];
    const items: SimpleValue[] = [];
    for (const piece of inner.split(",")) {
      const item = plainScalar(piece.trim(), PLAIN_ITEM);
      if (item === NOT_SIMPLE) return NOT_SIMPLE;
      items.push(item);
    }
    return items;
  }
  return plainScalar(text, PLAIN_VALUE);
}

/** The blanks that lead a line. */
function indentOf(line: string): number {
  let indent = 0;
  while (line.charCodeAt(indent) === 0x20) indent++;
  return indent;
}

/**
 * The data of frontmatter YAML of the plain shape, the same as the YAML
 * library gives for it; null when the text is of any other shape.
 */
export function simpleFrontmatterData(raw: string): FrontmatterData | null {
  if (raw === "" || NOT_PLAIN_TEXT.test(raw)) return null;
  const lines = raw.split("\n");
  const data: FrontmatterData = Object.create(null);
  let index = 0;
  while (index < lines.length) {
    const line = lines[index++];
    const colon = line.indexOf(":");
    if (colon <= 0) return null;
    const key = line.slice(0, colon);
    if (!PLAIN_KEY.test(key) || SPECIAL_KEY.test(key) || key in data) return null;
    const rest = line.slice(colon + 1);
    if (rest !== "" && rest.charCodeAt(0) !== 0x20) return null;
    const text = rest.trim();
    if (text !== "") {
      const value = lineValue(text);
      if (value === NOT_SIMPLE) return null;
      data[key] = value;
      continue;
    }
    // No value on the line: a list of "- item" lines below it, all at one indent, or null.
    const items: SimpleValue[] = [];
    const indent = index < lines.length ? indentOf(lines[index]) : 0;
    while (index < lines.length && lines[index].startsWith("- ", indent) && indentOf(lines[index]) === indent) {
      const item = lines[index].slice(indent + 2).trim();
      const first = item.charCodeAt(0);
      const value = first === 0x22 || first === 0x27 ? lineValue(item) : plainScalar(item, PLAIN_VALUE);
      if (value === NOT_SIMPLE || Array.isArray(value)) return null;
      items.push(value);
      index++;
    }
    data[key] = items.length > 0 ? items : null;
  }
  return data;
}
