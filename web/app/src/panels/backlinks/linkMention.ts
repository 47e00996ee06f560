import { findMentions } from "@corvane/markdown";
import { isVaultError } from "@corvane/shared-types";
import type { FormatLinkOptions, UnlinkedMention, VaultEngine } from "@corvane/vault-engine";
import { holdsUnsavedEditorText } from "./editorDirtyRegistry";
import { mentionNames } from "./mentionNames";

/** What `linkMention` uses of the engine. */
export type LinkMentionVault = Pick<VaultEngine, "readNote" | "saveNote" | "formatLink" | "getNote" | "isDirty">;

/** Why a mention was not linked. */
export type LinkMentionRefusal = "dirty" | "missing" | "stale" | "conflict" | "error";

/** What linking a mention answers. */
export type LinkMentionResult =
  | { ok: true; path: string; line: number; before: string; after: string }
  | { ok: false; reason: LinkMentionRefusal; message: string };

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Turns an unlinked mention of `target` into a link in its source note. Refuses
 * (writing nothing) while an editor holds unsaved text for the source, when the
 * mention moved, and when the file changed on disk after it was read: the save
 * always carries the modification time that was read.
 */
export async function linkMention(
  vault: LinkMentionVault,
  target: string,
  mention: UnlinkedMention,
  dirty: (path: string) => boolean = (path) => holdsUnsavedEditorText(vault, path),
): Promise<LinkMentionResult> {
  const source = mention.source;
  const title = vault.getNote(source)?.title ?? mention.sourceTitle;
  const dirtyRefusal: LinkMentionResult = {
    ok: false,
    reason: "dirty",
    message: `“${title}” has unsaved changes in the editor. Save it first, then link the mention.`,
  };
  if (dirty(source)) return dirtyRefusal;

  let text: string;
  let mtimeMs: number;
  try {
    const read = await vault.readNote(source);
    text = read.content;
    mtimeMs = read.stat.mtimeMs;
  } catch (error) {
    if (isVaultError(error, "NOT_FOUND")) return { ok: false, reason: "missing", message: `“${title}” no longer exists.` };
    return { ok: false, reason: "error", message: errorText(error) };
  }

  const targetNote = vault.getNote(target);
  if (!targetNote) return { ok: false, reason: "error", message: `The linked note no longer exists.` };
  const found = findMentions(text, mentionNames(targetNote));
  let hit = found.find((candidate) => candidate.start === mention.start && candidate.end === mention.end);
  if (!hit) {
    const onLine = found.filter((candidate) => candidate.line === mention.line);
    if (onLine.length === 1) hit = onLine[0];
  }
  if (!hit) {
    return { ok: false, reason: "stale", message: `The text changed in “${title}” since the list was built. The list has been refreshed.` };
  }

  const before = text.slice(hit.start, hit.end);
  const options: FormatLinkOptions = before === targetNote.stem ? {} : { alias: before };
  let after: string;
  try {
    after = vault.formatLink(target, source, options);
  } catch (error) {
    return { ok: false, reason: "error", message: errorText(error) };
  }
  const next = text.slice(0, hit.start) + after + text.slice(hit.end);
  if (dirty(source)) return dirtyRefusal;

  try {
    await vault.saveNote(source, next, { expectedMtimeMs: mtimeMs });
  } catch (error) {
    if (isVaultError(error, "CONFLICT")) {
      return { ok: false, reason: "conflict", message: `“${title}” changed on disk while linking. Nothing was written; try again.` };
    }
    return { ok: false, reason: "error", message: errorText(error) };
  }
  return { ok: true, path: source, line: hit.line, before, after };
}
