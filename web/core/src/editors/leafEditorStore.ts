import { useCallback, useSyncExternalStore } from "react";
import { createObservableStore, type ObservableStore } from "../stores/observableStore";

/** What an open editor publishes about its tab; any field may be missing. */
export interface LeafEditorState {
  /** Counts of the note body. */
  readonly words?: number;
  readonly chars?: number;
  readonly selectionWords?: number;
  readonly selectionChars?: number;
  /** One-based cursor position. */
  readonly line?: number;
  readonly col?: number;
  readonly mode?: "source" | "live" | "reading";
  readonly saveState?: "saved" | "saving" | "unsaved" | "error" | "conflict";
}

/** A patch of a leaf's record: an undefined value removes its key. */
export type LeafEditorPatch = { -readonly [K in keyof LeafEditorState]?: LeafEditorState[K] | undefined };

/** The records of every leaf, keyed by leaf id. */
export type LeafEditorRecords = ReadonlyMap<string, LeafEditorState>;

const EMPTY_RECORD: LeafEditorState = Object.freeze({});

/** The page's store of what the open editors publish, keyed by tab (leaf) id. */
export const leafEditorStore: ObservableStore<LeafEditorRecords> = createObservableStore<LeafEditorRecords>(new Map(), {
  listenerError: "[corvane] leaf editor listener threw",
});

/** Merges a patch into a leaf's record; nothing changes (and nobody hears) when the patch changes nothing. */
export function setLeafEditorState(leafId: string, patch: LeafEditorPatch): void {
  leafEditorStore.setState((records) => {
    const previous = records.get(leafId) ?? EMPTY_RECORD;
    const next: Record<string, unknown> = { ...previous };
    let changed = !records.has(leafId) && Object.values(patch).some((value) => value !== undefined);
    for (const [key, value] of Object.entries(patch)) {
      if (value === undefined) {
        if (Object.prototype.hasOwnProperty.call(next, key)) {
          delete next[key];
          changed = true;
        }
      } else if (!Object.is(next[key], value)) {
        next[key] = value;
        changed = true;
      }
    }
    if (!changed) return records;
    const copy = new Map(records);
    copy.set(leafId, Object.freeze(next) as LeafEditorState);
    return copy;
  });
}

/** Removes a leaf's record. */
export function clearLeafEditorState(leafId: string): void {
  leafEditorStore.setState((records) => {
    if (!records.has(leafId)) return records;
    const copy = new Map(records);
    copy.delete(leafId);
    return copy;
  });
}

/** Empties the store; the session does this when its vault closes. */
export function clearAllLeafEditorState(): void {
  leafEditorStore.setState((records) => (records.size === 0 ? records : new Map()));
}

/** A leaf's record; one shared empty record for an unknown or null leaf. */
export function leafEditorStateOf(leafId: string | null | undefined): LeafEditorState {
  return (leafId ? leafEditorStore.getState().get(leafId) : undefined) ?? EMPTY_RECORD;
}

/** A leaf's published record, re-rendering when it changes. */
export function useLeafEditorState(leafId: string | null | undefined): LeafEditorState {
  const subscribe = useCallback((listener: () => void) => leafEditorStore.subscribe(listener), []);
  return useSyncExternalStore(subscribe, () => leafEditorStateOf(leafId));
}
