import { lineDiff } from "./lineDiff";

/** A row of the conflict listing: a diff line, or a gap standing for hidden unchanged lines. */
export interface ConflictRow {
  readonly kind: "same" | "del" | "add" | "gap";
  readonly text: string;
}

/** The conflict listing: rows to show and the number of changed lines. */
export interface ConflictListing {
  readonly rows: ConflictRow[];
  readonly changed: number;
}

/** Rows shown at most; the rest are summed up in one last row. */
export const CONFLICT_ROW_LIMIT = 400;
/** Unchanged lines kept on each side of a change. */
const CONTEXT_LINES = 2;
const GAP_TEXT = "…";

/**
 * The rows of the difference listing between the disk text and the editor's
 * text: every change with two unchanged lines of context around it, each run
 * of other unchanged lines folded into one "…" row, at most 400 rows.
 */
export function conflictListing(diskText: string, mine: string): ConflictListing {
  const entries = lineDiff(diskText, mine);
  const near = new Uint8Array(entries.length);
  let changed = 0;
  entries.forEach((entry, index) => {
    if (entry.kind === "same") return;
    changed++;
    const from = Math.max(0, index - CONTEXT_LINES);
    const to = Math.min(entries.length - 1, index + CONTEXT_LINES);
    for (let k = from; k <= to; k++) near[k] = 1;
  });
  const rows: ConflictRow[] = [];
  entries.forEach((entry, index) => {
    if (entry.kind !== "same" || near[index]) rows.push(entry);
    else if (rows.at(-1)?.kind !== "gap") rows.push({ kind: "gap", text: GAP_TEXT });
  });
  if (rows.length <= CONFLICT_ROW_LIMIT) return { rows, changed };
  const shown = rows.slice(0, CONFLICT_ROW_LIMIT);
  shown.push({ kind: "gap", text: `${GAP_TEXT} ${rows.length - CONFLICT_ROW_LIMIT} more lines` });
  return { rows: shown, changed };
}

/** The legend's count: "0 changed lines", "1 changed line", … */
export function changedLinesLabel(changed: number): string {
  return `${changed} changed ${changed === 1 ? "line" : "lines"}`;
}
