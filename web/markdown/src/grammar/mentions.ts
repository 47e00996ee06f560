import { locateFrontmatter } from "./frontmatter";
import { scanMarkdown } from "./scanner";
import type { Mention, SkipRange } from "./types";

// Names come from note titles and aliases: every pattern character is escaped so
// a name such as "(a+)+$" is searched for literally.
const PATTERN_SYNTAX = /[\\^$.*+?()[\]{}|/]/g;
const WHITESPACE_RUN = /\s+/g;
const SPACE_IN_NAME = "[^\\S\\r\\n]+";
// A word character for the boundary rule; Han, Hiragana and Katakana are exempt.
const WORD = "(?:(?![\\p{sc=Han}\\p{sc=Hiragana}\\p{sc=Katakana}])[\\p{L}\\p{N}_])";
const WORD_TEST = new RegExp(`^${WORD}$`, "u");

function isWordCharacter(character: string | undefined): boolean {
  return character !== undefined && WORD_TEST.test(character);
}

function namePattern(name: string): string {
  const body = name
    .split(" ")
    .map((piece) => piece.replace(PATTERN_SYNTAX, "\\$&"))
    .join(SPACE_IN_NAME);
  const characters = [...name];
  const before = isWordCharacter(characters[0]) ? `(?<!${WORD})` : "";
  const after = isWordCharacter(characters[characters.length - 1]) ? `(?!${WORD})` : "";
  return `(${before}${body}${after})`;
}

function mergeRanges(ranges: SkipRange[]): Array<[number, number]> {
  const sorted = ranges.map((range): [number, number] => [range.start, range.end]).sort((a, b) => a[0] - b[0]);
  const merged: Array<[number, number]> = [];
  for (const range of sorted) {
    const last = merged[merged.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push([range[0], range[1]]);
  }
  return merged;
}

/**
 * Whole-word, case-insensitive occurrences of the names in the note's body,
 * longest name first, outside code, math, comments, links, tags and addresses.
 * Never throws: on an internal failure it answers the hits found so far.
 */
export function findMentions(text: string, names: readonly string[]): Mention[] {
  const hits: Mention[] = [];
  try {
    if (typeof text !== "string" || text === "" || !Array.isArray(names)) return hits;
    const seen = new Set<string>();
    const needles: string[] = [];
    for (const name of names) {
      if (typeof name !== "string") continue;
      const cleaned = name.trim().replace(WHITESPACE_RUN, " ");
      const key = cleaned.toLowerCase();
      if (cleaned === "" || seen.has(key)) continue;
      seen.add(key);
      needles.push(cleaned);
    }
    if (needles.length === 0) return hits;
    needles.sort((a, b) => b.length - a.length);
    const pattern = new RegExp(needles.map(namePattern).join("|"), "giu");
    const bodyStart = locateFrontmatter(text).bodyStart;
    const skips = mergeRanges(scanMarkdown(text, bodyStart, 0, { collectSkips: true }).skips);
    let skipIndex = 0;
    let line = 0;
    let nextLineFeed = text.indexOf("\n");
    pattern.lastIndex = bodyStart;
    for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
      const start = match.index;
      const end = start + match[0].length;
      if (end === start) {
        pattern.lastIndex = start + 1;
        continue;
      }
      while (skipIndex < skips.length && skips[skipIndex][1] <= start) skipIndex++;
      if (skipIndex < skips.length && skips[skipIndex][0] < end) continue;
      let group = 1;
      while (group < match.length && match[group] === undefined) group++;
      while (nextLineFeed >= 0 && nextLineFeed < start) {
        line++;
        nextLineFeed = text.indexOf("\n", nextLineFeed + 1);
      }
      hits.push({ needle: needles[group - 1], line, start, end });
    }
    return hits;
  } catch {
    return hits;
  }
}
