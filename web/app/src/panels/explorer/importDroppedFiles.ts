import { sanitizeFileName } from "@corvane/shared-types";
import { countLabel } from "../fileProperties/formats";
import type { ExplorerContext } from "./explorerContext";

/** The largest file the vault writes; a bigger dropped file is refused before it is read. */
export const MAX_IMPORT_BYTES = 512 * 1024 * 1024;

/** A file dropped from the operating system, as the page receives it. */
export interface DroppedFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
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
function writeUnderFreeName(ctx: ExplorerContext, folder: string, name: string, bytes: Uint8Array): Promise<string> {
  return ctx.vault.importFile(folder, name, bytes);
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
