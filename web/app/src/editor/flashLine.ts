import { StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";

/** How long a flashed line stays marked. */
export const FLASH_DURATION_MS = 1_400;

const setFlash = StateEffect.define<number | null>();
const flashMark = Decoration.line({ class: "cm-cr-flash" });

/** The flashed line, if any. */
export const flashLineField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(setFlash)) continue;
      value = effect.value === null ? Decoration.none : Decoration.set([flashMark.range(tr.state.doc.lineAt(effect.value).from)]);
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

/** Marks the line at `pos` with `cm-cr-flash` for `duration` ms. */
export function flashLine(view: EditorView, pos: number, duration = FLASH_DURATION_MS): void {
  view.dispatch({ effects: setFlash.of(Math.min(pos, view.state.doc.length)) });
  setTimeout(() => {
    if (view.dom.isConnected) view.dispatch({ effects: setFlash.of(null) });
  }, duration);
}
