// Spans of a document: the parts of one outside another, and joining overlaps.

/** A span of the document. */
export interface Span {
  readonly from: number;
  readonly to: number;
}

/** Parts of `span` outside `other`. */
export function spanOutside(span: Span, other: Span | null): Span[] {
  if (other === null || other.to < span.from || other.from > span.to) return [span];
  const parts: Span[] = [];
  if (span.from < other.from) parts.push({ from: span.from, to: other.from });
  if (span.to > other.to) parts.push({ from: other.to, to: span.to });
  return parts;
}

/** Sorted spans with overlapping or touching ones joined. */
export function joinedSpans(spans: readonly Span[]): Span[] {
  const sorted = spans.slice().sort((a, b) => a.from - b.from);
  const result: Span[] = [];
  for (const span of sorted) {
    const last = result[result.length - 1];
    if (last && span.from <= last.to) result[result.length - 1] = { from: last.from, to: Math.max(last.to, span.to) };
    else result.push(span);
  }
  return result;
}
