import { parentPath } from "@corvane/shared-types";
import type { VaultConfig } from "@corvane/vault-engine";

/**
 * The folder a new note goes to when none is named: the vault's new-note
 * folder when its setting says "folder"; the active file's folder when it says
 * "current" and a file is active; else the vault root ("").
 */
export function defaultNewNoteFolder(vault: { readonly config: Pick<VaultConfig, "newNoteLocation" | "newNoteFolder"> }, activeFile: string | null): string {
  const { newNoteLocation, newNoteFolder } = vault.config;
  if (newNoteLocation === "folder") return newNoteFolder;
  if (newNoteLocation === "current" && activeFile) return parentPath(activeFile);
  return "";
}
