import { bookmarksFor } from "@corvane/core";
import { extName } from "@corvane/shared-types";
import type { ExplorerContext } from "./explorerContext";
import { showFailure } from "./explorerContext";

/** How long "Bookmarked." stays. */
export const BOOKMARK_NOTICE_MS = 2_000;

/** Bookmarks a folder, canvas or file; "Bookmarked." also when it was bookmarked already. */
export async function addExplorerBookmark(ctx: Pick<ExplorerContext, "vault" | "notices">, path: string, kind: "file" | "folder"): Promise<void> {
  try {
    const type = kind === "folder" ? "folder" : extName(path) === "canvas" ? "canvas" : "file";
    await bookmarksFor(ctx.vault).add({ type, path });
    ctx.notices.show("Bookmarked.", { kind: "success", durationMs: BOOKMARK_NOTICE_MS });
  } catch (error) {
    showFailure(ctx, "Could not bookmark", error);
  }
}
