import type { VaultFs } from "@corvane/shared-types";

/** A crash copy of unsaved editor text, kept in the vault's reserved folder. */
export interface NoteDraft {
  /** Format version, always 1. */
  readonly v: 1;
  /** The note's vault path when the draft was written. */
  readonly path: string;
  /** The editor's whole text, lines joined with the note's line ending. */
  readonly text: string;
  /** Modification time of the disk version the text was based on; null when none. */
  readonly baseMtimeMs: number | null;
  /** When the draft was written, in milliseconds since 1970. */
  readonly savedAt: number;
}

/** The folder drafts live in. */
export const DRAFT_FOLDER = ".corvane/drafts";
const DRAFT_FORMAT = 1;
const FNV_OFFSET_BASIS = 2166136261;
const FNV_PRIME = 16777619;
const HASH_HEX_DIGITS = 8;

/**
 * The draft file of a note: a 32-bit FNV-1a hash of its path over UTF-16 code
 * units, in eight hexadecimal digits. Letter case matters.
 */
export function draftPath(notePath: string): string {
  let hash = FNV_OFFSET_BASIS;
  for (let i = 0; i < notePath.length; i++) {
    hash ^= notePath.charCodeAt(i);
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return `${DRAFT_FOLDER}/${hash.toString(16).padStart(HASH_HEX_DIGITS, "0")}.json`;
}

/** Writes a draft over any older one of the same note. Callers ignore failures. */
export async function writeDraft(fs: VaultFs, draft: NoteDraft): Promise<void> {
  const record = { v: DRAFT_FORMAT, path: draft.path, text: draft.text, baseMtimeMs: draft.baseMtimeMs, savedAt: draft.savedAt };
  await fs.writeText(draftPath(draft.path), JSON.stringify(record));
}

function own(record: object, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(record, key) ? (record as Record<string, unknown>)[key] : undefined;
}

/** The draft of a note, or null when there is none or it cannot be used. Never fails. */
export async function readDraft(fs: VaultFs, notePath: string): Promise<NoteDraft | null> {
  try {
    const file = draftPath(notePath);
    const stat = await fs.stat(file);
    if (stat === null || stat.kind !== "file") return null;
    const record: unknown = JSON.parse(await fs.readText(file));
    if (record === null || typeof record !== "object" || Array.isArray(record)) return null;
    const text = own(record, "text");
    const savedAt = own(record, "savedAt");
    const base = own(record, "baseMtimeMs");
    if (own(record, "v") !== DRAFT_FORMAT || own(record, "path") !== notePath) return null;
    if (typeof text !== "string" || typeof savedAt !== "number") return null;
    return { v: DRAFT_FORMAT, path: notePath, text, baseMtimeMs: typeof base === "number" ? base : null, savedAt };
  } catch {
    return null;
  }
}

/** Removes a note's draft; a missing file or any failure is ignored. */
export async function deleteDraft(fs: VaultFs, notePath: string): Promise<void> {
  try {
    await fs.remove(draftPath(notePath));
  } catch {
    // Losing a draft only loses the crash fallback.
  }
}
