import { baseName, joinVaultPath, parentPath } from "@corvane/shared-types";
import { countLabel } from "../fileProperties/formats";
import type { ExplorerContext } from "./explorerContext";
import { renameWithLinks } from "./renameWithLinks";

/** A file's extension as written in its name, with its dot; "" for folders and names without one. */
export function presentExtension(path: string, kind: "file" | "folder"): string {
  if (kind === "folder") return "";
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot);
}

/** Where a row renamed to `name` goes: its folder, the name and the file's extension in its own letter case. */
export function renameTarget(path: string, kind: "file" | "folder", name: string): string {
  return joinVaultPath(parentPath(path), name + presentExtension(path, kind));
}

/**
 * Commits the rename box: an empty or unchanged name does nothing; otherwise
 * the row is renamed with its links, the new path revealed, and a notice
 * tells how many notes had links rewritten.
 */
export async function commitRename(ctx: ExplorerContext, path: string, kind: "file" | "folder", typed: string): Promise<string | null> {
  const name = typed.trim();
  if (name === "") return null;
  const target = renameTarget(path, kind, name);
  const outcome = await renameWithLinks(ctx.vault, path, target, (options) => ctx.dialogs.confirm(options));
  if (outcome.kind === "error") {
    ctx.notices.show(`Could not rename: ${outcome.message}`, { kind: "error" });
    return null;
  }
  if (outcome.kind !== "renamed") return null;
  ctx.store.reveal(outcome.to);
  if (outcome.updatedFiles.length > 0) {
    ctx.notices.show(`Updated links in ${countLabel(outcome.updatedFiles.length, "note")}.`, { kind: "success" });
  }
  return outcome.to;
}
