import { baseName } from "@corvane/shared-types";
import type { ConflictChoice, NoteDocumentState } from "./noteDocumentController";

/** The save status label of a document's header. */
export function saveStatusLabel(state: NoteDocumentState): string {
  switch (state.saveState) {
    case "saving":
      return "Saving…";
    case "unsaved":
      return "Unsaved changes";
    case "conflict":
      return "Conflict";
    case "error":
      return "Not saved";
    default:
      return "Saved";
  }
}

/** The information notice after a resolution that made the copy at `copyPath`. */
export function resolutionNotice(choice: ConflictChoice, copyPath: string): string {
  const name = `"${baseName(copyPath)}"`;
  return choice === "keep-mine" ? `The version from disk was saved as ${name}` : `Your version was saved as ${name}`;
}
