import type { Counts } from "./types";

// The Unicode letter test is costly; notes reuse few distinct characters.
const LETTER_CACHE_LIMIT = 20_000;
const letterCache = new Map<number, boolean>();
const UNICODE_WORD_CHARACTER = /^[\p{L}\p{N}\p{M}]$/u;

// ASCII letters and digits.
const ASCII_WORD = new Uint8Array(128);
for (let code = 0; code < 128; code++) {
  const character = String.fromCharCode(code);
  ASCII_WORD[code] = /[A-Za-z0-9]/.test(character) ? 1 : 0;
}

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

function isUnicodeWordCharacter(code: number): boolean {
  const cached = letterCache.get(code);
  if (cached !== undefined) return cached;
  const result = UNICODE_WORD_CHARACTER.test(String.fromCodePoint(code));
  if (letterCache.size < LETTER_CACHE_LIMIT) letterCache.set(code, result);
  return result;
}

function isWordCharacter(code: number): boolean {
  return code < 128 ? ASCII_WORD[code] === 1 : isUnicodeWordCharacter(code);
}

function isJoiner(code: number): boolean {
  return code === 0x27 || code === 0x2d || code === 0x2019;
}

/** Words and characters of the text from `from`: the counts of the status bar and the note records. */
export function countWords(text: string, from = 0): Counts {
  if (typeof text !== "string") return { words: 0, chars: 0 };
  let chars = 0;
  let words = 0;
  let inWord = false;
  const length = text.length;
  let index = Math.max(0, Math.floor(Number.isFinite(from) ? from : 0));
  while (index < length) {
    let code = text.charCodeAt(index);
    let width = 1;
    if (code >= 0xd800 && code <= 0xdbff && index + 1 < length) {
      const low = text.charCodeAt(index + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        code = ((code - 0xd800) << 10) + (low - 0xdc00) + 0x10000;
        width = 2;
      }
    }
    if (!(code === 0x0d && text.charCodeAt(index + 1) === 0x0a)) chars += 1;
    if (code >= 128 && isCjkCodePoint(code)) {
      words += 1;
      inWord = false;
    } else if (isWordCharacter(code)) {
      if (!inWord) words += 1;
      inWord = true;
    } else if (inWord && isJoiner(code) && index + width < length && isWordCharacter(codePointAt(text, index + width)) && !isCjkCodePoint(codePointAt(text, index + width))) {
      // An apostrophe or hyphen between two word characters keeps the word going.
    } else {
      inWord = false;
    }
    index += width;
  }
  return { words, chars };
}

function codePointAt(text: string, index: number): number {
  return text.codePointAt(index) ?? 0;
}
