import { type Extension, type Range } from "@codemirror/state";
import { Decoration, type EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { glyph } from "./livePreview/widgetContent";
import { codeFolding, foldable, foldEffect, foldedRanges, unfoldEffect } from "@codemirror/language";

const FOLD_GLYPH_SIZE = 14;
const FOLDABLE_LINE = /^(?:#{1,6}[ \t]|\s*(?:[-*+]|\d+[.)])[ \t])/;

function placeholder(onclick: (event: Event) => void): HTMLElement {
  const element = document.createElement("span");
  element.className = "cm-cr-folded-placeholder";
  element.textContent = "…";
  element.setAttribute("role", "button");
  element.setAttribute("aria-label", "Unfold");
  element.addEventListener("click", onclick);
  return element;
}

function foldedOn(view: EditorView, lineFrom: number, lineTo: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null;
  foldedRanges(view.state).between(lineFrom, lineTo, (from, to) => {
    if (!found && from >= lineFrom && from <= lineTo) found = { from, to };
  });
  return found;
}

class FoldWidget extends WidgetType {
  // The line is found from the widget's place when pressed, so widgets that an
  // edit only moved keep their elements.
  constructor(readonly folded: boolean) {
    super();
  }

  override eq(other: FoldWidget): boolean {
    return other.folded === this.folded;
  }

  toDOM(view: EditorView): HTMLElement {
    const element = document.createElement("span");
    element.className = this.folded ? "cm-cr-fold cm-cr-fold-closed" : "cm-cr-fold";
    element.setAttribute("role", "button");
    element.setAttribute("aria-label", this.folded ? "Unfold" : "Fold");
    element.setAttribute("aria-expanded", String(!this.folded));
    element.append(glyph("chevron-down", FOLD_GLYPH_SIZE));
    element.addEventListener("mousedown", (event) => {
      event.preventDefault();
      const line = view.state.doc.lineAt(view.posAtDOM(element));
      const folded = foldedOn(view, line.from, line.to);
      if (folded) {
        view.dispatch({ effects: unfoldEffect.of(folded) });
        return;
      }
      const range = foldable(view.state, line.from, line.to);
      if (range) view.dispatch({ effects: foldEffect.of(range) });
    });
    return element;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}

function foldWidgets(view: EditorView): DecorationSet {
  const widgets: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      if (FOLDABLE_LINE.test(line.text)) {
        const folded = foldedOn(view, line.from, line.to) !== null;
        if (folded || foldable(view.state, line.from, line.to)) {
          widgets.push(Decoration.widget({ widget: new FoldWidget(folded), side: -1 }).range(line.from));
        }
      }
      pos = line.to + 1;
    }
  }
  return Decoration.set(widgets, true);
}

const foldWidgetPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = foldWidgets(view);
    }
    update(update: ViewUpdate) {
      const folding = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(foldEffect) || effect.is(unfoldEffect)));
      if (update.docChanged || update.viewportChanged || folding) this.decorations = foldWidgets(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** Folding with the "…" placeholder; with `foldHeadings` also the fold widgets on heading and list lines. */
export function noteFolding(foldHeadings: boolean): Extension {
  const base = codeFolding({ placeholderDOM: (_view, onclick) => placeholder(onclick) });
  return foldHeadings ? [base, foldWidgetPlugin] : base;
}
