import { isSameOrInside } from "@corvane/shared-types";
import type { NoteRecord, VaultEngine } from "@corvane/vault-engine";

/** Where `pickRandomNote` may pick from. */
export interface RandomNoteOptions {
  /** Only notes inside one of these folders, when given and not empty. */
  folders?: readonly string[];
  /** Never notes inside these folders (empty entries are ignored). */
  excludeFolders?: readonly string[];
  /** Paths to avoid, unless nothing else is left. */
  exclude?: readonly string[];
  /** A uniform source in [0, 1). */
  random?: () => number;
}

/** A note picked at random from the vault, or undefined when there is none to pick. */
export function pickRandomNote(vault: Pick<VaultEngine, "allNotes">, options: RandomNoteOptions = {}): NoteRecord | undefined {
  const { folders = [], excludeFolders = [], exclude = [], random = Math.random } = options;
  const inside = (path: string, list: readonly string[]) => list.some((folder) => folder !== "" && isSameOrInside(folder, path));
  let candidates = vault.allNotes();
  if (folders.length > 0) candidates = candidates.filter((note) => folders.some((folder) => isSameOrInside(folder, note.path)));
  candidates = candidates.filter((note) => !inside(note.path, excludeFolders));
  const avoided = new Set(exclude);
  const preferred = candidates.filter((note) => !avoided.has(note.path));
  const pool = preferred.length > 0 ? preferred : candidates;
  if (pool.length === 0) return undefined;
  return pool[Math.min(pool.length - 1, Math.max(0, Math.floor(random() * pool.length)))];
}
