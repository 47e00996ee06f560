// Opening links from notes: internal links open (or create) notes in the
// workspace, outside links go to the system through the checked opener. Every
// failure becomes a notice; nothing is thrown to the view.

import { VaultError, normalizeVaultPath, openExternal, toVaultError, type IpcBridge } from "@corvane/shared-types";
import { parentPath, stemName } from "@corvane/shared-types";
import type { LinkTarget, OpenLinkOptions, ReadingVault } from "./readingTypes";

/** The notices service: a toast of a kind. */
export interface Notices {
  show(message: string, options: { kind: "info" | "success" | "warning" | "error"; durationMs?: number }): void;
}

/** What opening internal links needs of the session. */
export interface LinkOpeningContext {
  vault: ReadingVault & {
    createNote(options: { folder: string; name: string; content?: string }): Promise<{ path: string }>;
  };
  workspace: {
    openFile(
      path: string,
      options: { newTab?: boolean; split?: "right"; heading?: string; block?: string },
    ): unknown;
  };
  notices: Notices;
  bridge?: IpcBridge;
}

/** Opens an outside link; a failure shows a warning notice instead of raising. */
export async function openExternalWithNotice(url: string, notices: Notices, bridge?: IpcBridge): Promise<void> {
  try {
    await openExternal(url, bridge);
  } catch (error) {
    notices.show(`Could not open this link: ${toVaultError(error).message}`, { kind: "warning" });
  }
}

/** `openExternalWithNotice` bound to the context's notices, for the reading view and the editor. */
export function externalOpener(context: Pick<LinkOpeningContext, "notices" | "bridge">): (url: string) => Promise<void> {
  return (url) => openExternalWithNotice(url, context.notices, context.bridge);
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Refuses a link target that points outside the vault: an absolute, drive or
 * UNC path, or one that climbs out with "..". A note is never created for it,
 * however the engine would have cleaned the name up.
 */
function refuseEscapingTarget(target: string): void {
  if (target.startsWith("/") || target.startsWith("\\")) throw new VaultError("INVALID_PATH", "Absolute paths are not allowed", target);
  normalizeVaultPath(target);
}

/** Opens an internal link from `fromPath`, creating the note when the link names a new one. */
export async function openLinkTarget(
  context: LinkOpeningContext,
  fromPath: string,
  link: LinkTarget,
  options: OpenLinkOptions = {},
): Promise<void> {
  const where = {
    ...(options.newTab ? { newTab: true } : {}),
    ...(options.split ? { split: "right" as const } : {}),
    ...(link.subpath && "heading" in link.subpath ? { heading: link.subpath.heading } : {}),
    ...(link.subpath && "block" in link.subpath ? { block: link.subpath.block } : {}),
  };
  try {
    const resolved = context.vault.resolveLink(fromPath, link.target, link.subpath);
    if (resolved.exists && resolved.path) {
      await context.workspace.openFile(resolved.path, where);
      return;
    }
    if (!resolved.createPath) {
      context.notices.show(`Could not open "${link.target}"`, { kind: "warning" });
      return;
    }
    try {
      refuseEscapingTarget(link.target);
      const created = await context.vault.createNote({ folder: parentPath(resolved.createPath), name: stemName(resolved.createPath) });
      await context.workspace.openFile(created.path, where);
    } catch (error) {
      context.notices.show(`Could not create "${link.target}": ${errorMessage(error)}`, { kind: "error" });
    }
  } catch {
    context.notices.show(`Could not open "${link.target}"`, { kind: "warning" });
  }
}
