import { EDITOR_DIRTY_EVENT, type EditorDirtyDetail } from "@corvane/core";
import type { VaultEngine } from "@corvane/vault-engine";

const dirtyPaths = new Set<string>();
let installed = false;

function onEditorDirty(event: Event): void {
  const detail = (event as CustomEvent<Partial<EditorDirtyDetail> | null>).detail;
  if (!detail || typeof detail.path !== "string") return;
  if (detail.dirty === true) dirtyPaths.add(detail.path);
  else dirtyPaths.delete(detail.path);
}

/**
 * Starts the page-wide record of editors holding unsaved text. It runs when the
 * page starts, before any editor opens, so a note made dirty before a panel is
 * first shown still counts as dirty. Installing twice does nothing.
 */
export function installEditorDirtyRegistry(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener(EDITOR_DIRTY_EVENT, onEditorDirty);
}

/** Whether the last editor signal for `path` said it holds unsaved text. */
export function isEditorDirty(path: string): boolean {
  return dirtyPaths.has(path);
}

/**
 * The one answer both link panels ask before writing into a note: whether an
 * editor holds unsaved text for `path`, by its last signal or by the engine's
 * own record of unsaved editors.
 */
export function holdsUnsavedEditorText(vault: Pick<VaultEngine, "isDirty">, path: string): boolean {
  return isEditorDirty(path) || vault.isDirty(path);
}

installEditorDirtyRegistry();
