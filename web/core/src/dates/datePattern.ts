/** The tokens of the date pattern language, in the order they are tried at each position. */
export const DATE_TOKENS = [
  "YYYY", "YY", "MMMM", "MMM", "MM", "M", "Do", "DD", "D", "dddd", "ddd", "dd", "d",
  "HH", "H", "hh", "h", "mm", "m", "ss", "s", "SSS", "A", "a", "Q", "WW", "W", "GGGG", "X", "x",
] as const;

/** One token of a date pattern. */
export type DateToken = (typeof DATE_TOKENS)[number];

/** A piece of a scanned pattern: a token, or text copied (and matched) as it is. */
export type PatternPart = { readonly token: DateToken } | { readonly literal: string };

/**
 * Scans a pattern from left to right: a bracketed text is a literal without its
 * brackets (an unclosed "[" is an ordinary character), else the first token
 * that matches, else one literal character. Adjacent literals are joined.
 */
export function scanDatePattern(pattern: string): PatternPart[] {
  const parts: PatternPart[] = [];
  let literal = "";
  const flush = () => {
    if (literal !== "") parts.push({ literal });
    literal = "";
  };
  let index = 0;
  while (index < pattern.length) {
    if (pattern[index] === "[") {
      const close = pattern.indexOf("]", index + 1);
      if (close >= 0) {
        literal += pattern.slice(index + 1, close);
        index = close + 1;
        continue;
      }
    }
    const token = DATE_TOKENS.find((candidate) => pattern.startsWith(candidate, index));
    if (token) {
      flush();
      parts.push({ token });
      index += token.length;
    } else {
      literal += pattern[index];
      index += 1;
    }
  }
  flush();
  return parts;
}
