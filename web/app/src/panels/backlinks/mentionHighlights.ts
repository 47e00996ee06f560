import type { TextRange } from "@corvane/ui";

const WORD_CHARACTER = /[\p{L}\p{N}_]/u;

function isWord(character: string | undefined): boolean {
  return character !== undefined && WORD_CHARACTER.test(character);
}

/** The `occurrence`-th appearance of `needle` in `text` (0 = the first), as a range; none when it has fewer. */
export function nthOccurrence(text: string, needle: string, occurrence: number): TextRange[] {
  if (needle === "") return [];
  let from = 0;
  for (let seen = 0; ; seen += 1) {
    const at = text.indexOf(needle, from);
    if (at < 0) return [];
    if (seen === occurrence) return [[at, at + needle.length]];
    from = at + needle.length;
  }
}

/**
 * Whole-word, case-insensitive matches of the names in a line: longest names
 * first, overlaps skipped, then in order of position. Names are compared as
 * plain text, never as patterns.
 */
export function nameMatches(text: string, names: readonly string[]): TextRange[] {
  const lower = text.toLowerCase();
  // Lower-casing keeps offsets only where it keeps lengths; otherwise search the text as written.
  const haystack = lower.length === text.length ? lower : text;
  const taken: TextRange[] = [];
  const sorted = [...new Set(names.map((name) => name.toLowerCase()))].sort((a, b) => b.length - a.length);
  for (const name of sorted) {
    if (name === "") continue;
    for (let at = haystack.indexOf(name); at >= 0; at = haystack.indexOf(name, at + 1)) {
      const end = at + name.length;
      if (isWord(name[0]) && isWord(text[at - 1])) continue;
      if (isWord(name[name.length - 1]) && isWord(text[end])) continue;
      if (taken.some(([start, stop]) => at < stop && end > start)) continue;
      taken.push([at, end]);
    }
  }
  return taken.sort((a, b) => a[0] - b[0]);
}

/** The `occurrence`-th name match of a line, as the one range to highlight. */
export function nthNameMatch(text: string, names: readonly string[], occurrence: number): TextRange[] {
  const match = nameMatches(text, names)[occurrence];
  return match ? [match] : [];
}
