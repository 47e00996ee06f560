import type { Counts } from "./types";

// Character classes: 0 ends a word, 1 is a word character, 2 may join two word
// characters (apostrophe, hyphen, right single quotation mark), 3 is CJK (a word of its own).
const OTHER = 0;
const WORD = 1;
const JOINER = 2;
const CJK = 3;
const UNKNOWN = 255;

const UNICODE_WORD_CHARACTER = /^[\p{L}\p{N}\p{M}]$/u;
// The Unicode letter test is costly: the basic plane is cached in a table, other planes in a bounded map.
const ASTRAL_CACHE_LIMIT = 20_000;
const basicPlaneClass = new Uint8Array(0x10000).fill(UNKNOWN);
const astralClass = new Map<number, number>();

for (let code = 0; code < 128; code++) {
  const character = String.fromCharCode(code);
  basicPlaneClass[code] = /[A-Za-z0-9]/.test(character) ? WORD : OTHER;
}
basicPlaneClass[0x27] = JOINER;
basicPlaneClass[0x2d] = JOINER;
basicPlaneClass[0x2019] = JOINER;

/** Ideographs, kana and their compatibility forms each count as one word. */
export function isCjkCodePoint(code: number): boolean {
  return (
    (code >= 0x4e00 && code <= 0x9fff) ||
    (code >= 0x3400 && code <= 0x4dbf) ||
    (code >= 0x3040 && code <= 0x30ff && code !== 0x30fb) ||
    (code >= 0x31f0 && code <= 0x31ff) ||
    (code >= 0xff66 && code <= 0xff9f) ||
    (code >= 0xf900 && code <= 0xfaff) ||
    (code >= 0x20000 && code <= 0x2fa1f)
  );
}

function classify(code: number): number {
  if (isCjkCodePoint(code)) return CJK;
  return UNICODE_WORD_CHARACTER.test(String.fromCodePoint(code)) ? WORD : OTHER;
}

function classOf(code: number): number {
  if (code < 0x10000) {
    let kind = basicPlaneClass[code];
    if (kind === UNKNOWN) basicPlaneClass[code] = kind = classify(code);
    return kind;
  }
  let kind = astralClass.get(code);
  if (kind === undefined) {
    kind = classify(code);
    if (astralClass.size < ASTRAL_CACHE_LIMIT) astralClass.set(code, kind);
  }
  return kind;
}

function classAt(text: string, index: number): number {
  if (index >= text.length) return OTHER;
  const code = text.charCodeAt(index);
  if (code >= 0xd800 && code <= 0xdbff) {
    const low = text.charCodeAt(index + 1);
    if (low >= 0xdc00 && low <= 0xdfff) return classOf(((code - 0xd800) << 10) + (low - 0xdc00) + 0x10000);
  }
  return classOf(code);
}

/** Words and characters of the text from `from`: the counts of the status bar and the note records. */
export function countWords(text: string, from = 0): Counts {
  if (typeof text !== "string") return { words: 0, chars: 0 };
  const length = text.length;
  const start = Math.max(0, Math.floor(Number.isFinite(from) ? from : 0));
  if (start >= length) return { words: 0, chars: 0 };
  // Characters are code units less the second half of each surrogate pair and each "\r" before "\n".
  let chars = length - start;
  let words = 0;
  let inWord = false;
  let index = start;
  while (index < length) {
    let code = text.charCodeAt(index);
    if (code < 128 && basicPlaneClass[code] === WORD) {
      // Runs of ASCII letters and digits are the common case: take them in one tight loop.
      if (!inWord) {
        words++;
        inWord = true;
      }
      index++;
      while (index < length) {
        const next = text.charCodeAt(index);
        if (next >= 128 || basicPlaneClass[next] !== WORD) break;
        index++;
      }
      continue;
    }
    let width = 1;
    if (code >= 0xd800 && code <= 0xdbff && index + 1 < length) {
      const low = text.charCodeAt(index + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        code = ((code - 0xd800) << 10) + (low - 0xdc00) + 0x10000;
        width = 2;
        chars--;
      }
    } else if (code === 0x0d && text.charCodeAt(index + 1) === 0x0a) {
      chars--;
    }
    const kind = code < 0x10000 ? (basicPlaneClass[code] !== UNKNOWN ? basicPlaneClass[code] : classOf(code)) : classOf(code);
    if (kind === WORD) {
      if (!inWord) {
        words++;
        inWord = true;
      }
    } else if (kind === CJK) {
      words++;
      inWord = false;
    } else if (kind === JOINER && inWord && classAt(text, index + width) === WORD) {
      // An apostrophe or hyphen between two word characters keeps the word going.
    } else {
      inWord = false;
    }
    index += width;
  }
  return { words, chars };
}
