// Which mode a pane shows, from its leaf state and the default-mode setting.
import type { EditorMode } from "../editor/noteEditor";

const MODES: readonly EditorMode[] = ["source", "live", "reading"];

/** Whether a value read from a leaf state is a mode. */
export function isEditorMode(value: unknown): value is EditorMode {
  return typeof value === "string" && (MODES as readonly string[]).includes(value);
}

/** The mode a leaf shows: its own when it is one, else the default mode. */
export function effectiveMode(leafMode: unknown, defaultMode: EditorMode): EditorMode {
  return isEditorMode(leafMode) ? leafMode : defaultMode;
}

/** The editing mode a pane returns to from reading before the user chose one. */
export function initialEditingMode(defaultMode: EditorMode): Exclude<EditorMode, "reading"> {
  return defaultMode === "reading" ? "live" : defaultMode;
}
