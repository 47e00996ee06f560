import { StateEffect, StateField, type ChangeDesc, type EditorState, type Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { parseContainerBlocks, type ContainerBlock } from "@corvane/markdown";
import { frontmatterEnd } from "../frontmatterSpan";

/** Flips the fold state of the callout whose first line starts at the position. */
export const flipCallout = StateEffect.define<number>({ map: (pos, mapping) => mapping.mapPos(pos, -1) });
/** Flips the toggle container whose head line holds the position. */
export const flipToggle = StateEffect.define<number>({ map: (pos, mapping) => mapping.mapPos(pos, -1) });
/** Forces the live preview to recompute (after index updates, so links re-check their targets). */
export const refreshPreview = StateEffect.define<null>();

/** How many refreshes the preview has seen: widgets that show link targets compare it, so a refresh redraws them. */
export const previewRefreshes = StateField.define<number>({
  create: () => 0,
  update: (count, tr) => (tr.effects.some((effect) => effect.is(refreshPreview)) ? count + 1 : count),
});

type FoldMap = ReadonlyMap<number, boolean>;

function mapFolds(folds: FoldMap, changes: ChangeDesc): FoldMap {
  if (changes.empty || folds.size === 0) return folds;
  const next = new Map<number, boolean>();
  for (const [pos, folded] of folds) next.set(changes.mapPos(pos, -1), folded);
  return next;
}

const CALLOUT_FOLD_SIGN = /^\s*>[ \t]?\[![\w-]+\]([+-])/;

/** Per callout first line (its start), whether the user folded it. */
export const calloutFolds = StateField.define<FoldMap>({
  create: () => new Map(),
  update(value, tr) {
    let folds = mapFolds(value, tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(flipCallout)) continue;
      const line = tr.state.doc.lineAt(effect.value);
      const sign = CALLOUT_FOLD_SIGN.exec(line.text)?.[1];
      if (!sign) continue;
      const current = folds.get(line.from) ?? sign === "-";
      folds = new Map(folds).set(line.from, !current);
    }
    return folds;
  },
});

/** Whether some line of the note holds ":::", with which toggle and embed containers begin and end. */
export function mentionsContainers(state: EditorState): boolean {
  return mentions(state.doc);
}

/**
 * Whether each piece of a document's text holds ":::". A document shares all
 * pieces an edit did not touch with the one before it, so after an edit only
 * the few new pieces are read again.
 */
const piecesMentioning = new WeakMap<Text, boolean>();

function mentions(text: Text): boolean {
  let known = piecesMentioning.get(text);
  if (known === undefined) {
    // Pieces hold whole lines, and joining them with line breaks makes no ":::" that was not there.
    known = text.children ? text.children.some((child) => mentions(child)) : text.sliceString(0).includes(":::");
    piecesMentioning.set(text, known);
  }
  return known;
}

/** The toggle and embed containers after the frontmatter, when the note holds ":::". */
export function containersOf(state: EditorState): ContainerBlock[] {
  return mentionsContainers(state) ? parsedContainers(state) : [];
}

/** The toggle and embed containers after the frontmatter. */
export function parsedContainers(state: EditorState): ContainerBlock[] {
  const end = frontmatterEnd(state);
  const first = end === null ? 0 : state.doc.lineAt(end).number;
  return parseContainerBlocks(state.doc.toJSON(), first);
}

/** Per toggle head line (its start), whether the user folded it. */
export const toggleFolds = StateField.define<FoldMap>({
  create: () => new Map(),
  update(value, tr) {
    let folds = mapFolds(value, tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(flipToggle)) continue;
      const line = tr.state.doc.lineAt(effect.value);
      const block = containersOf(tr.state).find((candidate) => candidate.kind === "toggle" && candidate.openLine === line.number - 1);
      if (!block) continue;
      const current = folds.get(line.from) ?? !block.open;
      folds = new Map(folds).set(line.from, !current);
    }
    return folds;
  },
});

/** Whether a toggle container is folded: the user's choice, else folded unless written open. */
export function isToggleFolded(state: EditorState, block: ContainerBlock): boolean {
  const from = state.doc.line(block.openLine + 1).from;
  return state.field(toggleFolds, false)?.get(from) ?? !block.open;
}

/** Flips the toggle whose head line holds the cursor; false (letting the key through) elsewhere. */
export function flipToggleAtCursor(view: EditorView): boolean {
  const line = view.state.doc.lineAt(view.state.selection.main.head);
  const block = containersOf(view.state).find((candidate) => candidate.kind === "toggle" && candidate.openLine === line.number - 1);
  if (!block) return false;
  view.dispatch({ effects: flipToggle.of(line.from) });
  return true;
}
