import type { ListboxItem } from "@corvane/ui";
import type { LinkSuggestion } from "@corvane/vault-engine";

/** The most results the quick switcher asks the engine for. */
export const SWITCHER_RESULT_LIMIT = 40;

/** A row of the quick switcher: a found note or file, or the row that creates the typed note. */
export type SwitcherRow = ListboxItem & ({ readonly kind: "open"; readonly path: string } | { readonly kind: "create"; readonly query: string });

/** The id of the create row; result rows use their path (or title), which never starts with a NUL. */
export const CREATE_ROW_ID = "\u0000create";

/**
 * The switcher's rows for the engine's results and the typed text: one row per
 * result (alias results name the note they stand for), then, when the trimmed
 * text is not empty and no result is titled exactly that in any letter case,
 * the row that creates it.
 */
export function switcherRows(results: readonly LinkSuggestion[], query: string): SwitcherRow[] {
  const rows: SwitcherRow[] = results.map((result) => ({
    kind: "open",
    id: result.path === "" ? result.title : result.path,
    path: result.path,
    label: result.title,
    secondary: result.kind === "alias" ? `Alias of ${result.path}` : result.detail,
    icon: result.kind === "file" ? "file" : "file-text",
    highlight: result.matchRanges,
  }));
  const typed = query.trim();
  if (typed === "") return rows;
  const lower = typed.toLowerCase();
  if (results.some((result) => result.title.toLowerCase() === lower)) return rows;
  rows.push({ kind: "create", id: CREATE_ROW_ID, query: typed, label: `Create "${typed}"`, icon: "file-plus" });
  return rows;
}

/** Whether two highlights mark the same ranges. */
export function sameRanges(a: ListboxItem["highlight"], b: ListboxItem["highlight"]): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  return a.every((range, index) => range[0] === b[index]![0] && range[1] === b[index]![1]);
}

/** Whether two rows draw the same option. */
export function drawsSame(a: SwitcherRow, b: SwitcherRow): boolean {
  return (
    a.kind === b.kind &&
    a.id === b.id &&
    a.label === b.label &&
    a.secondary === b.secondary &&
    a.icon === b.icon &&
    (a.kind === "open" ? b.kind === "open" && a.path === b.path : b.kind === "create" && a.query === b.query) &&
    sameRanges(a.highlight, b.highlight)
  );
}

/** The least heights of the switcher's drawn rows: of one line, and of two (with a second text). */
export interface RowHeights {
  readonly oneLine: number;
  readonly twoLines: number;
}

/** Heights assumed until the list's own rows tell theirs: below any row's. */
export const LEAST_ROW_HEIGHTS: RowHeights = { oneLine: 24, twoLines: 24 };

/** How many of `rows`, from the first, can be seen in a list `viewHeight` high (the heights are the least a row has). */
export function rowsInView(rows: readonly SwitcherRow[], heights: RowHeights, viewHeight: number): number {
  let filled = 0;
  for (let index = 0; index < rows.length; index += 1) {
    if (filled >= viewHeight) return index;
    filled += rows[index]!.secondary ? heights.twoLines : heights.oneLine;
  }
  return rows.length;
}
