import { isVaultError } from "@corvane/shared-types";
import type { RenamePreview, VaultEngine } from "@corvane/vault-engine";
import type { ConfirmOptions } from "@corvane/core";
import { countLabel } from "../fileProperties/formats";

/** How many files `linkUpdateSummary` lists before "and <n> more". */
export const SUMMARY_FILE_LIMIT = 8;

/** What a rename from the explorer came to. */
export type RenameOutcome =
  | { readonly kind: "unchanged" }
  | { readonly kind: "cancelled" }
  | { readonly kind: "renamed"; readonly from: string; readonly to: string; readonly updatedFiles: readonly string[] }
  | { readonly kind: "error"; readonly message: string };

/** The part of the engine a rename needs. */
export type RenameVault = Pick<VaultEngine, "config" | "previewRename" | "rename">;

/** The user's text for a failed explorer operation. */
export function explorerErrorText(error: unknown): string {
  if (isVaultError(error)) {
    switch (error.code) {
      case "EXISTS":
        return "A file or folder with that name already exists.";
      case "INVALID_PATH":
      case "OUTSIDE_VAULT":
        return "That name is not allowed.";
      case "NOT_FOUND":
        return "The item no longer exists.";
      default:
        return error.message;
    }
  }
  return error instanceof Error ? error.message : String(error);
}

/** The confirmation text of a rename that rewrites links: the counts, up to eight files and one example. */
export function linkUpdateSummary(preview: RenamePreview): string {
  const links = preview.updates.reduce((sum, file) => sum + file.changes.length, 0);
  const notes = preview.updates.length;
  const lines = [`Renaming will update ${countLabel(links, "link")} in ${countLabel(notes, "note")}:`];
  for (const file of preview.updates.slice(0, SUMMARY_FILE_LIMIT)) lines.push(`- ${file.file} (${file.changes.length})`);
  if (notes > SUMMARY_FILE_LIMIT) lines.push(`- and ${notes - SUMMARY_FILE_LIMIT} more`);
  const example = preview.updates[0]?.changes[0];
  if (example) lines.push("", `Example: ${example.before.trim()}  ->  ${example.after.trim()}`);
  return lines.join("\n");
}

/**
 * Renames or moves `from` to `to`. When the vault always updates links and the
 * rename would rewrite some, `confirm` is asked first; a refusal changes nothing.
 */
export async function renameWithLinks(vault: RenameVault, from: string, to: string, confirm: (options: ConfirmOptions) => Promise<boolean>): Promise<RenameOutcome> {
  if (from === to) return { kind: "unchanged" };
  try {
    const updateLinks = vault.config.alwaysUpdateLinks;
    if (updateLinks) {
      const preview = await vault.previewRename(from, to);
      if (preview.updates.length > 0) {
        const agreed = await confirm({ title: "Update links?", message: linkUpdateSummary(preview), confirmLabel: "Rename and update links" });
        if (!agreed) return { kind: "cancelled" };
      }
    }
    const result = await vault.rename(from, to, { updateLinks });
    return { kind: "renamed", from: result.from, to: result.to, updatedFiles: result.updatedFiles };
  } catch (error) {
    return { kind: "error", message: explorerErrorText(error) };
  }
}
