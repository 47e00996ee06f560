import { isVaultError } from "@corvane/shared-types";
import type { SessionContext } from "@corvane/core";
import { defaultNewNoteFolder } from "../newNote/defaultNewNoteFolder";

/** What creating a note needs of the session. */
export type NoteCreationContext = Pick<SessionContext, "vault" | "workspace" | "notices">;

/** The error notice of a failed note creation. */
export function createNoteFailureText(error: unknown): string {
  const message = isVaultError(error) || error instanceof Error ? error.message : String(error);
  return `Could not create the note: ${message}`;
}

/**
 * The shared "new note" action: creates an unnamed note in `folder` (the
 * default new-note folder of the active file when absent) and opens it.
 * Answers the new path, or null after showing the failure as an error notice.
 */
export async function createNoteHere(ctx: NoteCreationContext, folder?: string): Promise<string | null> {
  try {
    const target = folder ?? defaultNewNoteFolder(ctx.vault, ctx.workspace.activeFile());
    const note = await ctx.vault.createNote({ folder: target });
    ctx.workspace.openFile(note.path);
    return note.path;
  } catch (error) {
    ctx.notices.show(createNoteFailureText(error), { kind: "error" });
    return null;
  }
}
