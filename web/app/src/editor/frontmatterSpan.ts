import { Facet, type EditorState, type Text } from "@codemirror/state";

/** How the editor treats frontmatter: shown as source, or hidden and guarded. */
export type FrontmatterMode = "visible" | "hidden" | "source";

/** The effective frontmatter mode of an editor (the last provided value wins). */
export const frontmatterMode = Facet.define<FrontmatterMode, FrontmatterMode>({
  combine: (values) => (values.length ? values[values.length - 1] : "visible"),
});

/** Lines in which the frontmatter's closing line is looked for. */
export const FRONTMATTER_MAX_LINES = 4_000;
const OPENER = /^\ufeff?---[ \t]*$/;
const CLOSER = /^(?:---|\.\.\.)[ \t]*$/;

/** The end of the frontmatter (the end of its closing line), or null when the note has none. */
export function frontmatterEnd(state: EditorState): number | null {
  return frontmatterEndIn(state.doc);
}

/** The end of the frontmatter of a document, or null when it has none. */
export function frontmatterEndIn(doc: Text): number | null {
  if (doc.lines < 2 || !OPENER.test(doc.line(1).text)) return null;
  const last = Math.min(doc.lines, FRONTMATTER_MAX_LINES);
  for (let number = 2; number <= last; number++) {
    const line = doc.line(number);
    if (CLOSER.test(line.text)) return line.to;
  }
  return null;
}

/**
 * Where an insertion at [from, to) should go so it does not land in the
 * frontmatter: unchanged when there is none or `from` lies after it, else both
 * at its end with `moved` (callers then insert a line break first).
 */
export function placeAfterFrontmatter(state: EditorState, from: number, to: number): { from: number; to: number; moved: boolean } {
  const end = frontmatterEnd(state);
  if (end === null || from > end) return { from, to, moved: false };
  return { from: end, to: end, moved: true };
}
