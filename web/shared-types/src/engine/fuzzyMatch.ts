/** Highlighted spans of a match: start and end (exclusive) offsets into the text. */
export type MatchRange = [start: number, end: number];

/** A fuzzy match: higher scores are better; `ranges` are sorted and never overlap. */
export interface FuzzyMatch {
  score: number;
  ranges: MatchRange[];
}

/** Words longer than this are only matched as substrings. */
const MAX_ALIGNED_WORD = 24;
/** Texts longer than this are only matched as substrings. */
const MAX_ALIGNED_TEXT = 256;

const SUBSTRING_BASE = 100;
const SUBSTRING_PER_CHARACTER = 2;
const SUBSTRING_AT_START = 40;
const SUBSTRING_AT_WORD_START = 25;
const SUBSTRING_WHOLE_TEXT = 60;
const SUBSTRING_POSITION_PENALTY = 0.4;
const SUBSTRING_POSITION_CAP = 30;
const TEXT_LENGTH_PENALTY = 0.05;

const ALIGNED_CHARACTER = 2;
const ALIGNED_WORD_START = 8;
const ALIGNED_SAME_CASE = 0.5;
const ALIGNED_FIRST_POSITION_PENALTY = 0.3;
const ALIGNED_FIRST_POSITION_CAP = 20;
const ALIGNED_SKIP_PENALTY = 1.5;
const ALIGNED_ADJACENT_BONUS = 6;

/** The score of a query whose text changes length when lower-cased and holds the query. */
const UNALIGNED_SUBSTRING_SCORE = 50;

const WORD_SEPARATORS = new Set([" ", "\t", "\n", "\r", "\f", "\v", "-", "_", "/", ".", "\\", "(", ")", ",", ":", ";"]);

/** ASCII characters after which a word starts (the separators above, white space included). */
const ASCII_SEPARATOR = new Uint8Array(128);
for (const separator of WORD_SEPARATORS) ASCII_SEPARATOR[separator.charCodeAt(0)] = 1;
for (const space of [" ", "\t", "\n", "\r", "\f", "\v"]) ASCII_SEPARATOR[space.charCodeAt(0)] = 1;
const ASCII_LIMIT = 128;
const UPPER_A = 65;
const UPPER_Z = 90;
const LOWER_A = 97;
const LOWER_Z = 122;

function isUpper(character: string): boolean {
  return character !== character.toLowerCase() && character === character.toUpperCase();
}

function isLower(character: string): boolean {
  return character !== character.toUpperCase() && character === character.toLowerCase();
}

/**
 * Whether a word starts at `position`: the text's start, after white space or
 * a separator, or an upper-case letter right after a lower-case one (camelCase).
 */
export function isWordStart(text: string, position: number): boolean {
  if (position === 0) return true;
  const before = text.charCodeAt(position - 1);
  const at = text.charCodeAt(position);
  if (before < ASCII_LIMIT && at < ASCII_LIMIT) {
    // The same rules, read from a table for the common case of plain ASCII.
    if (ASCII_SEPARATOR[before] === 1) return true;
    return at >= UPPER_A && at <= UPPER_Z && before >= LOWER_A && before <= LOWER_Z;
  }
  const previous = text[position - 1];
  if (WORD_SEPARATORS.has(previous) || /\s/.test(previous)) return true;
  return isUpper(text[position]) && isLower(previous);
}

function substringMatch(lowerWord: string, text: string, lowerText: string): FuzzyMatch | null {
  let position = lowerText.indexOf(lowerWord);
  if (position < 0) return null;
  let atWordStart = isWordStart(text, position);
  if (!atWordStart) {
    for (let next = lowerText.indexOf(lowerWord, position + 1); next >= 0; next = lowerText.indexOf(lowerWord, next + 1)) {
      if (isWordStart(text, next)) {
        position = next;
        atWordStart = true;
        break;
      }
    }
  }
  let score = SUBSTRING_BASE + SUBSTRING_PER_CHARACTER * lowerWord.length;
  if (position === 0) score += SUBSTRING_AT_START;
  else if (atWordStart) score += SUBSTRING_AT_WORD_START;
  if (lowerWord.length === text.length) score += SUBSTRING_WHOLE_TEXT;
  score -= SUBSTRING_POSITION_PENALTY * Math.min(position, SUBSTRING_POSITION_CAP);
  score -= TEXT_LENGTH_PENALTY * text.length;
  return { score, ranges: [[position, position + lowerWord.length]] };
}

function occursInOrder(lowerWord: string, lowerText: string): boolean {
  let from = 0;
  for (const character of lowerWord) {
    const found = lowerText.indexOf(character, from);
    if (found < 0) return false;
    from = found + character.length;
  }
  return true;
}

/**
 * The best in-order alignment of the word's characters in the text. Two rows of
 * scores and a table of 16-bit back-pointers: the text is at most 256 long.
 */
/** Working rows of `alignedMatch`, kept between calls and grown as needed (the matcher runs once per candidate typed against). */
let scratchRows: [Float64Array, Float64Array] = [new Float64Array(MAX_ALIGNED_TEXT), new Float64Array(MAX_ALIGNED_TEXT)];
let scratchBack = new Int16Array(MAX_ALIGNED_WORD * MAX_ALIGNED_TEXT);
let scratchStarts = new Uint8Array(MAX_ALIGNED_TEXT);

function alignedMatch(word: string, lowerWord: string, text: string, lowerText: string): FuzzyMatch | null {
  const m = lowerWord.length;
  const n = text.length;
  const none = Number.NEGATIVE_INFINITY;
  if (scratchRows[0].length < n) scratchRows = [new Float64Array(n), new Float64Array(n)];
  if (scratchBack.length < m * n) scratchBack = new Int16Array(m * n);
  if (scratchStarts.length < n) scratchStarts = new Uint8Array(n);
  let previousRow = scratchRows[0].subarray(0, n).fill(none);
  let row = scratchRows[1].subarray(0, n).fill(none);
  const back = scratchBack.subarray(0, m * n).fill(-1);
  const wordStarts = scratchStarts.subarray(0, n);
  for (let j = 0; j < n; j++) wordStarts[j] = isWordStart(text, j) ? 1 : 0;

  for (let j = 0; j < n; j++) {
    if (lowerText[j] !== lowerWord[0]) continue;
    previousRow[j] =
      ALIGNED_CHARACTER +
      ALIGNED_WORD_START * wordStarts[j] +
      (text[j] === word[0] ? ALIGNED_SAME_CASE : 0) -
      ALIGNED_FIRST_POSITION_PENALTY * Math.min(j, ALIGNED_FIRST_POSITION_CAP);
  }
  for (let i = 1; i < m; i++) {
    row.fill(none);
    // Best earlier alignment with its skip penalty folded in: score + 1.5 × k.
    let bestEarlier = none;
    let bestEarlierAt = -1;
    for (let j = 0; j < n; j++) {
      if (j > 0 && previousRow[j - 1] !== none) {
        const candidate = previousRow[j - 1] + ALIGNED_SKIP_PENALTY * (j - 1);
        if (candidate > bestEarlier) {
          bestEarlier = candidate;
          bestEarlierAt = j - 1;
        }
      }
      if (lowerText[j] !== lowerWord[i] || bestEarlierAt < 0) continue;
      const gain = ALIGNED_CHARACTER + ALIGNED_WORD_START * wordStarts[j] + (text[j] === word[i] ? ALIGNED_SAME_CASE : 0);
      const viaGap = bestEarlier - ALIGNED_SKIP_PENALTY * (j - 1) + gain;
      const adjacent = previousRow[j - 1];
      const viaAdjacent = adjacent === none ? none : adjacent + ALIGNED_ADJACENT_BONUS + gain;
      if (viaAdjacent >= viaGap) {
        row[j] = viaAdjacent;
        back[i * n + j] = j - 1;
      } else {
        row[j] = viaGap;
        back[i * n + j] = bestEarlierAt;
      }
    }
    [previousRow, row] = [row, previousRow];
  }
  let best = none;
  let bestAt = -1;
  for (let j = 0; j < n; j++) {
    if (previousRow[j] > best) {
      best = previousRow[j];
      bestAt = j;
    }
  }
  if (bestAt < 0) return null;
  const positions: number[] = new Array(m);
  for (let i = m - 1, j = bestAt; i >= 0; i--) {
    positions[i] = j;
    j = back[i * n + j];
  }
  const ranges: MatchRange[] = [];
  for (const position of positions) {
    const last = ranges[ranges.length - 1];
    if (last && last[1] === position) last[1] = position + 1;
    else ranges.push([position, position + 1]);
  }
  return { score: best - TEXT_LENGTH_PENALTY * n, ranges };
}

/** Scores one query word against a text: a substring first, else an in-order alignment. */
export function fuzzyScoreTerm(word: string, text: string): FuzzyMatch | null {
  return termMatch(word, text, text.toLowerCase());
}

function termMatch(word: string, text: string, lowerText: string): FuzzyMatch | null {
  const lowerWord = word.toLowerCase();
  if (lowerWord === "") return { score: 0, ranges: [] };
  if (lowerWord.length > text.length) return null;
  const substring = substringMatch(lowerWord, text, lowerText);
  if (substring) return substring;
  if (lowerWord.length > MAX_ALIGNED_WORD || text.length > MAX_ALIGNED_TEXT) return null;
  if (!occursInOrder(lowerWord, lowerText)) return null;
  return alignedMatch(word, lowerWord, text, lowerText);
}

/** Sorts ranges and merges those that overlap or touch. */
export function mergeRanges(ranges: readonly MatchRange[]): MatchRange[] {
  if (ranges.length <= 1) return ranges.map((range) => [range[0], range[1]] as MatchRange);
  const sorted = ranges.map((range) => [range[0], range[1]] as MatchRange).sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const merged: MatchRange[] = [];
  for (const range of sorted) {
    const last = merged[merged.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push(range);
  }
  return merged;
}

/** The words of the last query split, kept because one query is scored against many texts in a row. */
let lastQuery: string | null = null;
let lastWords: readonly string[] = [];

function queryWords(query: string): readonly string[] {
  if (query !== lastQuery) {
    lastWords = query.split(/\s+/).filter((word) => word !== "");
    lastQuery = query;
  }
  return lastWords;
}

/**
 * The one fuzzy matcher of the program (quick switcher, link suggestions,
 * palette, pick dialog, explorer filter): every white-space-separated word of
 * the query must match, in any order; scores add up and ranges merge.
 */
export function fuzzyScore(query: string, text: string): FuzzyMatch | null {
  return fuzzyScoreLowered(query, text, text.toLowerCase());
}

/** `fuzzyScore` for a caller that holds the text's lower-case form already (it scores one text against many queries). */
export function fuzzyScoreLowered(query: string, text: string, lowerText: string): FuzzyMatch | null {
  const words = queryWords(query);
  if (words.length === 0) return { score: 0, ranges: [] };
  if (lowerText.length !== text.length) {
    // Offsets of the lower-case text no longer line up with the text's own.
    return lowerText.includes(query.toLowerCase()) ? { score: UNALIGNED_SUBSTRING_SCORE, ranges: [] } : null;
  }
  let score = 0;
  const ranges: MatchRange[] = [];
  for (const word of words) {
    const match = termMatch(word, text, lowerText);
    if (!match) return null;
    score += match.score;
    ranges.push(...match.ranges);
  }
  return { score, ranges: mergeRanges(ranges) };
}

/** The most a word's in-order alignment gains per character after the first. */
const ALIGNED_CHARACTER_MAX = ALIGNED_CHARACTER + ALIGNED_WORD_START + ALIGNED_SAME_CASE;

/** An upper bound of `termMatch`'s score, or null exactly when it answers null. */
function termBound(word: string, text: string, lowerText: string): number | null {
  const lowerWord = word.toLowerCase();
  if (lowerWord === "") return 0;
  const m = lowerWord.length;
  const n = text.length;
  if (m > n) return null;
  const position = lowerText.indexOf(lowerWord);
  if (position >= 0) {
    const base = SUBSTRING_BASE + SUBSTRING_PER_CHARACTER * m - TEXT_LENGTH_PENALTY * n;
    if (position === 0) return base + SUBSTRING_AT_START + (m === n ? SUBSTRING_WHOLE_TEXT : 0);
    // A later occurrence at a word start may be chosen: further on, with the smaller bonus.
    return base + SUBSTRING_AT_WORD_START - SUBSTRING_POSITION_PENALTY * Math.min(position, SUBSTRING_POSITION_CAP);
  }
  if (m > MAX_ALIGNED_WORD || n > MAX_ALIGNED_TEXT) return null;
  if (!occursInOrder(lowerWord, lowerText)) return null;
  return ALIGNED_CHARACTER_MAX + (m - 1) * (ALIGNED_CHARACTER_MAX + ALIGNED_ADJACENT_BONUS) - TEXT_LENGTH_PENALTY * n;
}

/**
 * A cheap upper bound of `fuzzyScoreLowered`'s score (no alignment is made and
 * nothing is allocated), or null exactly when it answers null: a caller keeping
 * only the best of many texts scores in full only those that may be among them.
 */
export function fuzzyScoreBound(query: string, text: string, lowerText: string): number | null {
  const words = queryWords(query);
  if (words.length === 0) return 0;
  if (lowerText.length !== text.length) return lowerText.includes(query.toLowerCase()) ? UNALIGNED_SUBSTRING_SCORE : null;
  let bound = 0;
  for (const word of words) {
    const one = termBound(word, text, lowerText);
    if (one === null) return null;
    bound += one;
  }
  return bound;
}
