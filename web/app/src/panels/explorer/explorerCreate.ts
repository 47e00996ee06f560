import { VaultError, joinVaultPath, parentPath } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { ancestorFolders } from "./explorerStore";
import { showFailure, type ExplorerContext } from "./explorerContext";

/** The name of a new folder, before a number is added. */
export const NEW_FOLDER_NAME = "Untitled folder";
/** The highest number tried after "Untitled folder". */
export const MAX_FOLDER_NUMBER = 999;
/** The text of a new, empty canvas. */
export const EMPTY_CANVAS_TEXT = JSON.stringify({ nodes: [], edges: [] }, null, 2) + "\n";

/** Expands `folder` and every folder above it. */
function expandTo(ctx: ExplorerContext, folder: string): void {
  ctx.store.expandPaths(folder === "" ? [] : [...ancestorFolders(folder), folder]);
}

/** Creates a note in `folder`, opens it in a new tab and starts renaming it. */
export async function createNoteIn(ctx: ExplorerContext, folder: string): Promise<string | null> {
  try {
    const note = await ctx.vault.createNote({ folder });
    expandTo(ctx, folder);
    ctx.workspace.openFile(note.path, { newTab: true });
    ctx.store.reveal(note.path);
    ctx.store.startRename(note.path);
    return note.path;
  } catch (error) {
    showFailure(ctx, "Could not create the note", error);
    return null;
  }
}

/** The first free "Untitled folder" name in `folder`: no folder of that path in any letter case and no index entry. */
export function freeFolderPath(vault: Pick<VaultEngine, "allFolders" | "entryExists">, folder: string): string {
  const taken = new Set(vault.allFolders().map((path) => path.toLowerCase()));
  for (let number = 0; number <= MAX_FOLDER_NUMBER; number += 1) {
    const path = joinVaultPath(folder, number === 0 ? NEW_FOLDER_NAME : `${NEW_FOLDER_NAME} ${number}`);
    if (!taken.has(path.toLowerCase()) && !vault.entryExists(path)) return path;
  }
  throw new VaultError("EXISTS", "Could not find a free folder name", folder);
}

/** Creates a folder in `folder` and starts renaming it. */
export async function createFolderIn(ctx: ExplorerContext, folder: string): Promise<string | null> {
  try {
    const path = freeFolderPath(ctx.vault, folder);
    await ctx.vault.createFolder(path);
    expandTo(ctx, parentPath(path));
    ctx.store.reveal(path);
    ctx.store.startRename(path);
    return path;
  } catch (error) {
    showFailure(ctx, "Could not create the folder", error);
    return null;
  }
}

/** Creates an empty canvas in `folder` under the first free "Untitled" name and opens it in a new tab. */
export async function createCanvasIn(ctx: ExplorerContext, folder: string): Promise<string | null> {
  try {
    let path = "";
    for (let number = 0; ; number += 1) {
      path = joinVaultPath(folder, number === 0 ? "Untitled.canvas" : `Untitled ${number}.canvas`);
      if (!ctx.vault.entryExists(path) && (await ctx.vault.fs.stat(path)) === null) break;
    }
    await ctx.vault.saveNote(path, EMPTY_CANVAS_TEXT, { expectedMtimeMs: null, snapshot: false });
    expandTo(ctx, folder);
    ctx.workspace.openFile(path, { newTab: true });
    ctx.store.reveal(path);
    return path;
  } catch (error) {
    showFailure(ctx, "Could not create the canvas", error);
    return null;
  }
}
