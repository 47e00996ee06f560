import { parentPath } from "@corvane/shared-types";

/** The drag type of a vault path; the canvas editor accepts it too. */
export const VAULT_PATH_TYPE = "application/x-corvane-path";
/** How long a drag must rest on a closed folder before it opens. */
export const DRAG_OPEN_DELAY_MS = 700;

/** What a drag over the explorer carries. */
export type DragPayload = "path" | "files" | null;

/** Whether a drag carries a vault path, files of the operating system, or nothing the explorer takes. */
export function dragPayload(types: readonly string[]): DragPayload {
  if (types.includes(VAULT_PATH_TYPE)) return "path";
  if (types.includes("Files")) return "files";
  return null;
}

/** The folder a row stands for as a drop target: the folder itself, or the folder holding the file. */
export function rowFolder(row: { path: string; kind: "file" | "folder" }): string {
  return row.kind === "folder" ? row.path : parentPath(row.path);
}
