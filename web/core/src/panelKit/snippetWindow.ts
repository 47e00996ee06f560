import { normalizeRanges, type TextRange } from "@corvane/ui";

/** The part of a long line a snippet shows. */
export interface SnippetWindow {
  text: string;
  /** Ranges moved into the window and clipped to it. */
  ranges: [number, number][];
  /** Where the window starts in the line. */
  start: number;
  ellipsisBefore: boolean;
  ellipsisAfter: boolean;
}

/**
 * Cuts a line longer than `maxChars` to a window of `maxChars` characters
 * that starts a quarter window before the first match (kept inside the line).
 */
export function snippetWindow(text: string, ranges: readonly TextRange[] | null | undefined, maxChars: number): SnippetWindow {
  const all = normalizeRanges(ranges, text.length);
  if (text.length <= maxChars) return { text, ranges: all, start: 0, ellipsisBefore: false, ellipsisAfter: false };
  const first = all[0];
  const start = first ? Math.max(0, Math.min(first[0] - Math.floor(maxChars / 4), text.length - maxChars)) : 0;
  const end = start + maxChars;
  const moved = normalizeRanges(
    all.map(([from, to]) => [from - start, to - start] as [number, number]).filter(([from, to]) => to > 0 && from < maxChars),
    maxChars,
  );
  return { text: text.slice(start, end), ranges: moved, start, ellipsisBefore: start > 0, ellipsisAfter: end < text.length };
}
