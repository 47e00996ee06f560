import { EditorSelection, type StateCommand } from "@codemirror/state";

/** The markers the inline toggles put around text. */
export type InlineMarker = "**" | "*" | "~~" | "==" | "`" | "$";
const CONTEXT = 4;

function runLength(text: string, char: string, fromEnd: boolean): number {
  let count = 0;
  if (fromEnd) while (count < text.length && text[text.length - 1 - count] === char) count++;
  else while (count < text.length && text[count] === char) count++;
  return count;
}

/**
 * Toggles an inline marker around every selection range: removes markers
 * around or at the ends of the selection, inserts a pair at an empty cursor,
 * else wraps the selection.
 */
export function toggleInline(marker: InlineMarker): StateCommand {
  return ({ state, dispatch }) => {
    const size = marker.length;
    const spec = state.changeByRange((range) => {
      const text = state.sliceDoc(range.from, range.to);
      const before = state.sliceDoc(Math.max(0, range.from - CONTEXT), range.from);
      const after = state.sliceDoc(range.to, Math.min(state.doc.length, range.to + CONTEXT));
      let remove = 0;
      if (marker === "*" || marker === "**") {
        const around = Math.min(runLength(before, "*", true), runLength(after, "*", false));
        if (marker === "**") remove = around >= 2 ? 2 : 0;
        else remove = around % 2 === 1 ? 1 : 0;
      } else if (before.endsWith(marker) && after.startsWith(marker)) {
        remove = size;
      }
      if (remove > 0) {
        return {
          changes: [
            { from: range.from - remove, to: range.from },
            { from: range.to, to: range.to + remove },
          ],
          range: EditorSelection.range(range.anchor - remove, range.head - remove),
        };
      }
      if (text.length >= 2 * size && text.startsWith(marker) && text.endsWith(marker) && !(marker === "*" && text.startsWith("**"))) {
        return {
          changes: { from: range.from, to: range.to, insert: text.slice(size, text.length - size) },
          range: EditorSelection.range(range.from, range.to - 2 * size),
        };
      }
      if (range.empty) {
        return { changes: { from: range.from, insert: marker + marker }, range: EditorSelection.cursor(range.from + size) };
      }
      return {
        changes: [
          { from: range.from, insert: marker },
          { from: range.to, insert: marker },
        ],
        range: EditorSelection.range(range.from + size, range.to + size),
      };
    });
    dispatch(state.update(spec, { userEvent: "input.format", scrollIntoView: true }));
    return true;
  };
}
