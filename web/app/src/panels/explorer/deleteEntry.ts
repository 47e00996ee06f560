import { baseName, isSameOrInside } from "@corvane/shared-types";
import { countLabel } from "../fileProperties/formats";
import { showFailure, type ExplorerContext } from "./explorerContext";

/** How long the "Moved to trash" notice with its Undo stays. */
export const TRASH_NOTICE_MS = 7_000;

/** The number of indexed files under a folder. */
export function filesUnder(ctx: Pick<ExplorerContext, "vault">, folder: string): number {
  let count = 0;
  for (const file of ctx.vault.allFiles()) if (file.path !== folder && isSameOrInside(folder, file.path)) count += 1;
  return count;
}

/**
 * Moves a file (at once) or a folder (after asking) to the trash and offers
 * Undo, which restores it. Answers whether it was moved.
 */
export async function deleteEntry(ctx: ExplorerContext, path: string, isFolder: boolean): Promise<boolean> {
  const name = baseName(path);
  if (isFolder) {
    const count = filesUnder(ctx, path);
    const agreed = await ctx.dialogs.confirm({
      title: "Delete folder",
      message: `Move the folder "${name}" and its ${countLabel(count, "file")} to the trash? You can restore it from the trash.`,
      confirmLabel: "Move to trash",
      destructive: true,
    });
    if (!agreed) return false;
  }
  try {
    const entry = await ctx.vault.trash(path);
    ctx.notices.show(`Moved "${name}" to trash`, {
      kind: "info",
      durationMs: TRASH_NOTICE_MS,
      action: {
        label: "Undo",
        run: () => {
          ctx.vault.restoreFromTrash(entry.id).catch((error: unknown) => showFailure(ctx, "Could not restore", error));
        },
      },
    });
    return true;
  } catch (error) {
    showFailure(ctx, "Could not move to trash", error);
    return false;
  }
}
