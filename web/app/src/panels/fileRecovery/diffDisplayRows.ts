import type { DiffLine } from "./lineDiff";

/** Unchanged lines shown on each side of a change. */
export const DIFF_CONTEXT_LINES = 3;
/** Display items drawn per page of a comparison. */
export const DIFF_PAGE_SIZE = 400;

/** An item of the drawn comparison: a line, or a run of hidden unchanged lines. */
export type DiffDisplayItem =
  | { kind: "line"; line: DiffLine; index: number }
  | { kind: "gap"; start: number; count: number };

/**
 * The items to draw: lines within `DIFF_CONTEXT_LINES` of a change, and each
 * other run of unchanged lines as a gap unless it is a single line or its start
 * index is in `expanded`. Without any change every line is shown.
 */
export function diffDisplayRows(lines: readonly DiffLine[], expanded: ReadonlySet<number> = new Set()): DiffDisplayItem[] {
  const near = new Uint8Array(lines.length);
  let changed = false;
  for (let index = 0; index < lines.length; index += 1) {
    if (lines[index]!.op === "equal") continue;
    changed = true;
    const from = Math.max(0, index - DIFF_CONTEXT_LINES);
    const to = Math.min(lines.length - 1, index + DIFF_CONTEXT_LINES);
    for (let k = from; k <= to; k += 1) near[k] = 1;
  }
  const items: DiffDisplayItem[] = [];
  let index = 0;
  while (index < lines.length) {
    if (!changed || near[index] === 1) {
      items.push({ kind: "line", line: lines[index]!, index });
      index += 1;
      continue;
    }
    let end = index;
    while (end < lines.length && near[end] === 0) end += 1;
    const count = end - index;
    if (count === 1 || expanded.has(index)) {
      for (let k = index; k < end; k += 1) items.push({ kind: "line", line: lines[k]!, index: k });
    } else {
      items.push({ kind: "gap", start: index, count });
    }
    index = end;
  }
  return items;
}

/** One row of the side-by-side comparison. */
export type SplitRow =
  | { kind: "pair"; key: string; left: DiffLine | null; right: DiffLine | null }
  | { kind: "gap"; key: string; start: number; count: number };

/** Pairs display items for two columns: equal lines on both sides, each run of removals beside its additions. */
export function splitDisplayRows(items: readonly DiffDisplayItem[]): SplitRow[] {
  const rows: SplitRow[] = [];
  let removals: DiffLine[] = [];
  let additions: DiffLine[] = [];
  let runKey = "";
  const flush = () => {
    const length = Math.max(removals.length, additions.length);
    for (let k = 0; k < length; k += 1) rows.push({ kind: "pair", key: `${runKey}:${k}`, left: removals[k] ?? null, right: additions[k] ?? null });
    removals = [];
    additions = [];
  };
  for (const item of items) {
    if (item.kind === "line" && item.line.op !== "equal") {
      if (removals.length === 0 && additions.length === 0) runKey = "c" + item.index;
      if (item.line.op === "remove") {
        if (additions.length > 0) {
          flush();
          runKey = "c" + item.index;
        }
        removals.push(item.line);
      } else additions.push(item.line);
      continue;
    }
    flush();
    if (item.kind === "gap") rows.push({ kind: "gap", key: "g" + item.start, start: item.start, count: item.count });
    else rows.push({ kind: "pair", key: "e" + item.index, left: item.line, right: item.line });
  }
  flush();
  return rows;
}
