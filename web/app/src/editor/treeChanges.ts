// Where a change to the document changed its parse: the top-level blocks
// around the changed text, and those after it that parse differently since.
import type { ChangeDesc, EditorState } from "@codemirror/state";
import type { Tree } from "@lezer/common";

/** The span of whole top-level blocks (or lines between them) around [from, to]. */
export function blockSpan(state: EditorState, tree: Tree, from: number, to: number): { from: number; to: number } {
  const top = tree.topNode;
  const doc = state.doc;
  const before = top.childBefore(Math.min(from + 1, doc.length));
  const after = top.childAfter(Math.max(to - 1, 0));
  const start = before && before.to >= from ? Math.min(before.from, doc.lineAt(from).from) : doc.lineAt(from).from;
  const end = after && after.from <= to ? Math.max(after.to, doc.lineAt(Math.min(to, doc.length)).to) : doc.lineAt(Math.min(to, doc.length)).to;
  return { from: start, to: end };
}

/**
 * Moves `end` (a position after `changes`, in a document of `length`) past
 * every following top-level block whose parse the change altered (a removed
 * fence makes the next one open, and so on), until the next block is the
 * same as in `oldTree`.
 */
export function settledEnd(oldTree: Tree, newTree: Tree, changes: ChangeDesc, length: number, end: number): number {
  const oldTop = oldTree.topNode;
  const newTop = newTree.topNode;
  const back = changes.invertedDesc;
  for (;;) {
    const next = newTop.childAfter(end);
    const previous = oldTop.childAfter(back.mapPos(end, 1));
    if (next === null && previous === null) return end;
    if (next !== null && previous !== null) {
      const from = changes.mapPos(previous.from, 1);
      const to = changes.mapPos(previous.to, -1);
      if (next.from > end && next.name === previous.name && next.from === from && next.to === to) return end;
      const further = Math.max(next.to, to);
      if (further <= end) return end;
      end = further;
      continue;
    }
    return length;
  }
}
