import { createNoteFailureText, type NoteCreationContext } from "./createNoteHere";
import { defaultNewNoteFolder } from "../newNote/defaultNewNoteFolder";
import { parseNewNoteQuery } from "./parseNewNoteQuery";

/**
 * The quick switcher's creation: the typed "folder/name" (see
 * `parseNewNoteQuery`) becomes a note, opened in the current tab or a new one.
 * A name that comes out empty creates nothing. Answers the new path, or null;
 * a failure is shown as an error notice.
 */
export async function createNoteFromQuery(ctx: NoteCreationContext, query: string, options: { newTab?: boolean } = {}): Promise<string | null> {
  const { folderParts, name } = parseNewNoteQuery(query.trim());
  if (name === "") return null;
  try {
    const folder = folderParts.length > 0 ? folderParts.join("/") : defaultNewNoteFolder(ctx.vault, ctx.workspace.activeFile());
    const note = await ctx.vault.createNote({ folder, name });
    ctx.workspace.openFile(note.path, { newTab: options.newTab === true });
    return note.path;
  } catch (error) {
    ctx.notices.show(createNoteFailureText(error), { kind: "error" });
    return null;
  }
}
