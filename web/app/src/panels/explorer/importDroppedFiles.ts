import { isVaultError, joinVaultPath, sanitizeFileName } from "@corvane/shared-types";
import { countLabel } from "../fileProperties/formats";
import type { ExplorerContext } from "./explorerContext";

/** The largest file the vault writes; a bigger dropped file is refused before it is read. */
export const MAX_IMPORT_BYTES = 512 * 1024 * 1024;
/** The highest number tried after a taken name. */
export const MAX_IMPORT_NUMBER = 999;

/** A file dropped from the operating system, as the page receives it. */
export interface DroppedFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** The stem and extension (with its dot) of a name; a leading dot is part of the stem. */
function splitDroppedName(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? { stem: name, ext: "" } : { stem: name.slice(0, dot), ext: name.slice(dot) };
}

/**
 * A dropped file's name made safe for one path segment: a name from another
 * system may hold backslashes, leading dots or control characters, which
 * would otherwise place the file in another folder or the reserved one.
 */
export function droppedFileName(name: string): string {
  return sanitizeFileName(name, "Dropped file");
}

/** Writes `bytes` under the first free name in `folder`: the name, else the stem with " 1", " 2", … */
async function writeUnderFreeName(ctx: ExplorerContext, folder: string, name: string, bytes: Uint8Array): Promise<string> {
  const { stem, ext } = splitDroppedName(name);
  for (let number = 0; number <= MAX_IMPORT_NUMBER; number += 1) {
    const path = joinVaultPath(folder, number === 0 ? name : `${stem} ${number}${ext}`);
    if (ctx.vault.entryExists(path)) continue;
    try {
      const stat = await ctx.vault.fs.writeBytes(path, bytes, { expectedMtimeMs: null });
      // The shell's watcher keeps quiet about the page's own writes: the index learns of the file here.
      await ctx.vault.reconcileOne(path, { external: false, stat });
      return path;
    } catch (error) {
      // A file the index does not know yet holds the name: try the next one.
      if (!isVaultError(error, "EXISTS")) throw error;
    }
  }
  throw new Error(`No free name for "${name}"`);
}

/**
 * Imports files dropped from the desktop: into `folder` under free names, or,
 * with no folder, as attachments of the active note. Each failure has its
 * notice and the next file continues; answers the paths written.
 */
export async function importDroppedFiles(ctx: ExplorerContext, files: readonly DroppedFile[], folder: string | null): Promise<string[]> {
  const written: string[] = [];
  for (const file of files) {
    try {
      if (file.size > MAX_IMPORT_BYTES) throw new Error("The file is larger than 512 MB.");
      const bytes = new Uint8Array(await file.arrayBuffer());
      const name = droppedFileName(file.name);
      written.push(
        folder === null ? await ctx.vault.saveAttachment(ctx.workspace.activeFile() ?? "", name, bytes) : await writeUnderFreeName(ctx, folder, name, bytes),
      );
    } catch (error) {
      ctx.notices.show(`Could not import "${file.name}": ${error instanceof Error ? error.message : String(error)}`, { kind: "error" });
    }
  }
  if (written.length > 0) ctx.notices.show(`Imported ${countLabel(written.length, "file")}.`, { kind: "success" });
  return written;
}
