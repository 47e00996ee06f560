/** A [start, end) range of characters. */
export type TextRange = readonly [number, number];

/**
 * Makes highlight ranges safe to draw over a text of `length` characters:
 * bounds are clamped to the text (a reversed range is read start to end),
 * non-numbers and empty ranges are dropped, and the rest are sorted and
 * merged where they overlap or touch.
 */
export function normalizeRanges(ranges: readonly TextRange[] | null | undefined, length: number): [number, number][] {
  if (!ranges) return [];
  const clamped: [number, number][] = [];
  for (const range of ranges) {
    if (!Array.isArray(range) || range.length < 2) continue;
    let [start, end] = [Number(range[0]), Number(range[1])];
    if (!Number.isFinite(start) || !Number.isFinite(end)) continue;
    if (end < start) [start, end] = [end, start];
    start = Math.max(0, Math.min(length, Math.floor(start)));
    end = Math.max(0, Math.min(length, Math.ceil(end)));
    if (end > start) clamped.push([start, end]);
  }
  clamped.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const merged: [number, number][] = [];
  for (const range of clamped) {
    const last = merged[merged.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push([range[0], range[1]]);
  }
  return merged;
}

/** A text cut into plain and marked pieces by `normalizeRanges`. */
export function splitByRanges(text: string, ranges: readonly TextRange[] | null | undefined): { text: string; marked: boolean }[] {
  const pieces: { text: string; marked: boolean }[] = [];
  let at = 0;
  for (const [start, end] of normalizeRanges(ranges, text.length)) {
    if (start > at) pieces.push({ text: text.slice(at, start), marked: false });
    pieces.push({ text: text.slice(start, end), marked: true });
    at = end;
  }
  if (at < text.length || pieces.length === 0) pieces.push({ text: text.slice(at), marked: false });
  return pieces;
}
