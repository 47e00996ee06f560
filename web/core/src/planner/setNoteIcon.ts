import { toVaultError } from "@corvane/shared-types";
import type { SessionContext } from "../session/sessionContext";
import { noteIconKey } from "./noteIcon";

const CONFLICT_MESSAGE = "the note changed while you were dragging. Try again.";

/**
 * Stores a note's icon in its frontmatter (null removes it), under the key the
 * icon is read from; a failure shows an error notice and answers false.
 */
export async function setNoteIcon(ctx: Pick<SessionContext, "vault" | "notices">, path: string, emoji: string | null): Promise<boolean> {
  try {
    const key = noteIconKey(ctx.vault.getNote(path)?.frontmatter) ?? "icon";
    await ctx.vault.setProperties(path, { [key]: emoji ?? undefined });
    return true;
  } catch (error) {
    const failure = toVaultError(error);
    const message = failure.code === "CONFLICT" ? CONFLICT_MESSAGE : failure.message;
    ctx.notices.show(`Could not change the icon: ${message}`, { kind: "error" });
    return false;
  }
}
