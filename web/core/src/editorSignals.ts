/** The window event that says whether an editor holds unsaved text for a note. */
export const EDITOR_DIRTY_EVENT = "corvane:editor-dirty";
/** The window event that names the line the cursor of a note's editor is on. */
export const EDITOR_HEADING_EVENT = "corvane:editor-heading";

/** Detail of `EDITOR_DIRTY_EVENT`. */
export interface EditorDirtyDetail {
  readonly path: string;
  readonly dirty: boolean;
}

/** Detail of `EDITOR_HEADING_EVENT`: the cursor's zero-based line. */
export interface EditorHeadingDetail {
  readonly path: string;
  readonly line: number;
}

function send(name: string, detail: object): void {
  // Documents also live where no window exists (unit tests, workers): nobody listens there.
  if (typeof window === "undefined" || typeof CustomEvent === "undefined") return;
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Tells the panels that a note's editor now holds (or no longer holds) unsaved text. */
export function sendEditorDirty(path: string, dirty: boolean): void {
  send(EDITOR_DIRTY_EVENT, { path, dirty } satisfies EditorDirtyDetail);
}

/** Tells the panels which line of a note the editor's cursor is on. */
export function sendEditorHeading(path: string, line: number): void {
  send(EDITOR_HEADING_EVENT, { path, line } satisfies EditorHeadingDetail);
}
