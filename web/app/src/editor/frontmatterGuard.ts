import { EditorSelection, EditorState, Text, Transaction, type TransactionSpec } from "@codemirror/state";
import { frontmatterEnd, frontmatterEndIn, frontmatterMode } from "./frontmatterSpan";

/** One line break, as editor lines. */
const LINE_BREAK = Text.of(["", ""]);

const GUARDED_EVENTS = ["input", "input.paste", "input.drop"];

/** Edits that mean to change the frontmatter itself: the properties panel's. */
const FRONTMATTER_EDITS = ["input.format", "input.properties"];

function guardedInput(tr: Transaction): boolean {
  return GUARDED_EVENTS.some((event) => tr.isUserEvent(event)) && !FRONTMATTER_EDITS.some((event) => tr.isUserEvent(event));
}

/**
 * Keeps hidden frontmatter out of reach: typing, pasting or dropping into it
 * lands after it instead, and the cursor never rests inside it.
 */
export const frontmatterGuard = EditorState.transactionFilter.of((tr): Transaction | TransactionSpec | readonly TransactionSpec[] => {
  const state = tr.startState;
  if (state.facet(frontmatterMode) === "source") return tr;
  const end = frontmatterEnd(state);
  if (end === null) return tr;

  if (tr.docChanged && guardedInput(tr)) {
    // Inserted texts stay editor lines (never strings), so a CRLF note keeps its line breaks.
    let inserted = Text.empty;
    let onlyInsertions = true;
    let reaches = false;
    tr.changes.iterChanges((fromA, toA, _fromB, _toB, text) => {
      if (toA > fromA) onlyInsertions = false;
      inserted = inserted.append(text);
      const startsWithBreak = text.lines > 1 && text.line(1).length === 0;
      if (fromA < end || (fromA === end && !startsWithBreak)) reaches = true;
    });
    if (onlyInsertions && reaches) {
      const doc = state.doc;
      const closing = doc.lineAt(end);
      const at = closing.number < doc.lines ? doc.line(closing.number + 1).from : end;
      const insert = at === end ? LINE_BREAK.append(inserted) : inserted;
      return {
        changes: { from: at, insert },
        selection: EditorSelection.cursor(at + insert.length),
        scrollIntoView: true,
        userEvent: tr.annotation(Transaction.userEvent) ?? "input",
      };
    }
  }

  // The cursor never rests in hidden frontmatter, also after an edit that set it.
  if (tr.selection) {
    const doc = tr.newDoc;
    const end = tr.docChanged ? frontmatterEndIn(doc) : frontmatterEnd(state);
    if (end === null || end >= doc.length) return tr;
    const after = doc.line(doc.lineAt(end).number + 1).from;
    const ranges = tr.selection.ranges;
    if (!ranges.some((range) => range.anchor <= end || range.head <= end)) return tr;
    const moved = ranges.map((range) =>
      EditorSelection.range(range.anchor <= end ? after : range.anchor, range.head <= end ? after : range.head),
    );
    return [tr, { selection: EditorSelection.create(moved, tr.selection.mainIndex), sequential: true }];
  }
  return tr;
});
