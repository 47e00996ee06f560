const TAG_LETTER = /^[\p{L}\p{N}\p{M}\p{Extended_Pictographic}]$/u;
const SIMPLE_TAG = /^[A-Za-z0-9_/-]+$/;
const ALL_DIGITS = /^[0-9]+$/;
const LEADING_HASHES = /^#+/;
const WHITESPACE_RUN = /\s+/g;
const SLASH_RUN = /\/{2,}/g;
const EDGE_SLASHES = /^\/+|\/+$/g;

const tagCodePointCache = new Map<number, boolean>();
const TAG_CACHE_LIMIT = 20_000;

/** Whether a code point may stand in a tag: ASCII letters, digits, "_", "-", "/"; beyond ASCII letters, numbers, marks, pictographs and the emoji joiners. */
export function isTagCodePoint(code: number): boolean {
  if (code < 128) {
    return (
      (code >= 0x30 && code <= 0x39) ||
      (code >= 0x41 && code <= 0x5a) ||
      (code >= 0x61 && code <= 0x7a) ||
      code === 0x5f ||
      code === 0x2d ||
      code === 0x2f
    );
  }
  if (code === 0x200d || code === 0xfe0f) return true;
  const cached = tagCodePointCache.get(code);
  if (cached !== undefined) return cached;
  const result = TAG_LETTER.test(String.fromCodePoint(code));
  if (tagCodePointCache.size < TAG_CACHE_LIMIT) tagCodePointCache.set(code, result);
  return result;
}

/** The canonical form of a tag, or the empty text when the text is no valid tag. */
export function normalizeTag(text: string): string {
  if (typeof text !== "string") return "";
  if (SIMPLE_TAG.test(text)) {
    const lower = text.toLowerCase();
    if (!lower.includes("//") && !lower.startsWith("/") && !lower.endsWith("/")) {
      return ALL_DIGITS.test(lower) ? "" : lower;
    }
  }
  const cleaned = text.normalize("NFC").trim().replace(LEADING_HASHES, "").trim().toLowerCase().replace(WHITESPACE_RUN, "-");
  let kept = "";
  for (const character of cleaned) {
    if (isTagCodePoint(character.codePointAt(0) ?? 0)) kept += character;
  }
  const result = kept.replace(SLASH_RUN, "/").replace(EDGE_SLASHES, "");
  return result === "" || ALL_DIGITS.test(result) ? "" : result;
}
