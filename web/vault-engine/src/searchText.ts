import type { MatchRange } from "@corvane/shared-types";

/** Occurrences collected per text before ranges are merged. */
const MAX_OCCURRENCES = 80;
/** Ranges kept per snippet after merging. */
const MAX_RANGES = 20;
/** Longest snippet shown whole; longer texts are cut to a window this long. */
export const SNIPPET_LENGTH = 170;
/** Characters of a long text shown before its first highlighted range. */
const SNIPPET_LEAD = 60;

/** Escapes a text for use as a literal inside a regular expression. */
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

/**
 * Every occurrence of every pattern (global expressions), at most 80 collected,
 * sorted by start (longer first on ties), overlapping or touching ones merged,
 * at most 20 kept.
 */
export function rangesIn(text: string, patterns: readonly RegExp[]): MatchRange[] {
  const found: MatchRange[] = [];
  outer: for (const pattern of patterns) {
    pattern.lastIndex = 0;
    for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
      if (match[0].length === 0) {
        pattern.lastIndex++;
        continue;
      }
      found.push([match.index, match.index + match[0].length]);
      if (found.length >= MAX_OCCURRENCES) break outer;
    }
  }
  found.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const merged: MatchRange[] = [];
  for (const range of found) {
    const last = merged[merged.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push([range[0], range[1]]);
  }
  return merged.slice(0, MAX_RANGES);
}

/** Whether any pattern occurs in the text. */
export function patternsHit(text: string, patterns: readonly RegExp[]): boolean {
  return patterns.some((pattern) => {
    pattern.lastIndex = 0;
    const hit = pattern.test(text);
    pattern.lastIndex = 0;
    return hit;
  });
}

/** A snippet and its highlighted ranges. */
export interface ShapedSnippet {
  snippet: string;
  ranges: MatchRange[];
}

/**
 * Shapes a matched text for display: leading white space removed; a long text
 * cut to a 170-character window starting 60 characters before the first range,
 * with ellipses where it was cut.
 */
export function shapeSnippet(text: string, ranges: readonly MatchRange[]): ShapedSnippet {
  const lead = text.length - text.trimStart().length;
  const body = text.slice(lead);
  const shifted: MatchRange[] = [];
  for (const [start, end] of ranges) {
    const s = Math.max(0, start - lead);
    const e = Math.min(body.length, end - lead);
    if (e > s) shifted.push([s, e]);
  }
  if (body.length <= SNIPPET_LENGTH) return { snippet: body, ranges: shifted };
  const windowStart = shifted.length > 0 ? Math.max(0, shifted[0][0] - SNIPPET_LEAD) : 0;
  const windowEnd = Math.min(body.length, windowStart + SNIPPET_LENGTH);
  const before = windowStart > 0 ? "…" : "";
  const after = windowEnd < body.length ? "…" : "";
  const clipped: MatchRange[] = [];
  for (const [start, end] of shifted) {
    const s = Math.max(start, windowStart);
    const e = Math.min(end, windowEnd);
    if (e > s) clipped.push([s - windowStart + before.length, e - windowStart + before.length]);
  }
  return { snippet: before + body.slice(windowStart, windowEnd) + after, ranges: clipped };
}

/** The start offset of every line of a text. */
export function lineStarts(text: string): number[] {
  const starts = [0];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
  return starts;
}

/** The 0-based line holding `offset`, by binary search over the line starts. */
export function lineAt(starts: readonly number[], offset: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}
