import { baseName, comparePathNames, isSameOrInside, joinVaultPath, parentPath } from "@corvane/shared-types";
import type { PickItem } from "@corvane/core";
import { countLabel } from "../fileProperties/formats";
import { ancestorFolders } from "./explorerStore";
import { type ExplorerContext } from "./explorerContext";
import { renameWithLinks } from "./renameWithLinks";

/** The label of the vault root among the move targets. */
export const VAULT_ROOT_LABEL = "Vault root";

/** Whether moving `path` into `folder` would do anything: not into itself, below itself, or where it already is. */
export function canMoveInto(path: string, folder: string): boolean {
  return !isSameOrInside(path, folder) && parentPath(path) !== folder;
}

/**
 * Moves a file or folder into `folder` through `renameWithLinks`; a name
 * already taken there gives a warning and moves nothing. Answers the new path.
 */
export async function moveEntry(ctx: ExplorerContext, path: string, folder: string): Promise<string | null> {
  if (path === "" || !canMoveInto(path, folder)) return null;
  const name = baseName(path);
  const target = joinVaultPath(folder, name);
  if (ctx.vault.entryExists(target) || ctx.vault.allFolders().includes(target)) {
    const where = folder === "" ? "the vault root." : `"${folder}".`;
    ctx.notices.show(`"${name}" already exists in ${where}`, { kind: "warning" });
    return null;
  }
  const outcome = await renameWithLinks(ctx.vault, path, target, (options) => ctx.dialogs.confirm(options));
  if (outcome.kind === "error") {
    ctx.notices.show(`Could not move: ${outcome.message}`, { kind: "error" });
    return null;
  }
  if (outcome.kind !== "renamed") return null;
  ctx.store.expandPaths(folder === "" ? [] : [...ancestorFolders(folder), folder]);
  ctx.store.reveal(outcome.to);
  if (outcome.updatedFiles.length > 0) {
    ctx.notices.show(`Moved and updated links in ${countLabel(outcome.updatedFiles.length, "note")}.`, { kind: "success" });
  }
  return outcome.to;
}

/** The folders `path` can be moved to: the vault root and every visible folder, less the item, its descendants and its own folder. */
export function moveTargets(folders: readonly string[], path: string): PickItem<string>[] {
  const items: PickItem<string>[] = [];
  if (canMoveInto(path, "")) items.push({ label: VAULT_ROOT_LABEL, icon: "folder", value: "" });
  for (const folder of folders) {
    if (folder.startsWith(".") || !canMoveInto(path, folder)) continue;
    items.push({ label: folder, icon: "folder", value: folder });
  }
  return items;
}

/** "Move to...": asks for a folder and moves the item there. */
export async function moveWithPicker(ctx: ExplorerContext, path: string): Promise<string | null> {
  const folder = await ctx.dialogs.pick<string>({
    title: `Move "${baseName(path)}" to`,
    placeholder: "Choose a folder",
    emptyText: "There is no other folder to move to.",
    items: moveTargets([...ctx.vault.allFolders()].sort(comparePathNames), path),
  });
  if (folder === null) return null;
  return moveEntry(ctx, path, folder);
}
