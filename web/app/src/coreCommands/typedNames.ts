import { extName, joinVaultPath, parentPath, sanitizeFileName, stemName } from "@corvane/shared-types";

/**
 * The folder a typed name makes under `base`: the text split at "/" and "\",
 * each piece trimmed and made a safe file name, empty pieces dropped. Null when
 * no piece is left or a piece has nothing safe in it (such as "..").
 */
export function typedFolderPath(base: string, text: string): string | null {
  const pieces = text
    .split(/[/\\]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "")
    .map((piece) => sanitizeFileName(piece, ""));
  if (pieces.length === 0 || pieces.some((piece) => piece === "")) return null;
  return joinVaultPath(base, ...pieces);
}

/**
 * Where a file goes when renamed to a typed name: beside itself, keeping its
 * extension in lower case (a typed ending of that extension, in any case, is
 * taken off first). Null when nothing safe is left of the name.
 */
export function typedRenameTarget(path: string, text: string): string | null {
  const extension = extName(path);
  let name = text.trim();
  if (extension !== "" && name.toLowerCase().endsWith("." + extension)) name = name.slice(0, -(extension.length + 1));
  const safe = sanitizeFileName(name, "");
  if (safe === "") return null;
  return joinVaultPath(parentPath(path), extension === "" ? safe : `${safe}.${extension}`);
}

/** The stem shown in the rename prompt. */
export function renamePromptValue(path: string): string {
  return extName(path) === "" ? path.slice(path.lastIndexOf("/") + 1) : stemName(path);
}
