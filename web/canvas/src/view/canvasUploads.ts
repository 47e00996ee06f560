import type { CanvasController } from "../canvasController";
import type { Point } from "../rectangles";

/** The largest file the canvas takes in: 150 MiB. */
export const UPLOAD_LIMIT_BYTES = 157_286_400;
/** Uploaded cards step this far apart on both axes. */
export const UPLOAD_STEP = 36;

/** What an upload needs of the session. */
export interface UploadContext {
  controller: CanvasController;
  saveAttachment: (canvasPath: string, fileName: string, bytes: Uint8Array) => Promise<string>;
  notify: (message: string, kind: "info" | "warning" | "error") => void;
}

/**
 * Stores the files as attachments of the canvas, in order, and adds a card for each at `point`, stepping
 * diagonally; a file over the limit is refused unread, a failure is reported and the others go on.
 */
export async function uploadFiles(context: UploadContext, files: readonly File[], point: Point): Promise<number> {
  let added = 0;
  for (const file of files) {
    if (file.size > UPLOAD_LIMIT_BYTES) {
      context.notify(`"${file.name}" is larger than 150 MB and was not added.`, "warning");
      continue;
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const stored = await context.saveAttachment(context.controller.path, file.name, bytes);
      const at = { x: point.x + UPLOAD_STEP * added, y: point.y + UPLOAD_STEP * added };
      if (context.controller.addFile(stored, at) !== null) added += 1;
    } catch (error) {
      context.notify(`Could not add "${file.name}": ${error instanceof Error ? error.message : String(error)}`, "error");
    }
  }
  return added;
}
