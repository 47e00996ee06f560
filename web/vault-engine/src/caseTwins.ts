// Vault files travel to disks that ignore letter case (synced, restored, copied
// to another system): there, two names that differ only in case are one file.
// The engine therefore never makes a second entry beside one that differs only
// in case, even on a disk where both could exist.
import { baseName, isVaultError, joinVaultPath, type VaultFs } from "@corvane/shared-types";

/** A folder's entry names by their lower-case form (the first name of each form); empty when the folder is missing. */
export async function namesByLowerCase(fs: VaultFs, folder: string): Promise<Map<string, string>> {
  const names = new Map<string, string>();
  let listing;
  try {
    listing = await fs.list(folder);
  } catch (error) {
    if (isVaultError(error, "NOT_FOUND") || isVaultError(error, "NOT_A_DIR")) return names;
    throw error;
  }
  for (const entry of listing) {
    const name = baseName(entry.path);
    const lower = name.toLowerCase();
    if (!names.has(lower)) names.set(lower, name);
  }
  return names;
}

/**
 * The existing entry that `path` would twin: walking from the root, the first
 * segment that does not exist as written while an entry differing from it only
 * in letter case does. Null when `path` (or what exists of it) twins nothing.
 */
export async function caseTwinOf(fs: VaultFs, path: string): Promise<string | null> {
  let folder = "";
  for (const segment of path.split("/")) {
    const names = await namesByLowerCase(fs, folder);
    const exact = joinVaultPath(folder, segment);
    const existing = names.get(segment.toLowerCase());
    if (existing === undefined) return null;
    if (existing !== segment && (await fs.stat(exact)) === null) return joinVaultPath(folder, existing);
    folder = exact;
  }
  return null;
}

/**
 * `folder` spelled as the disk has it: each segment that does not exist as
 * written but exists in another letter case takes the existing spelling, so
 * that a new file joins that folder instead of starting its twin.
 */
export async function existingSpelling(fs: VaultFs, folder: string): Promise<string> {
  if (folder === "") return folder;
  let spelled = "";
  const segments = folder.split("/");
  for (let index = 0; index < segments.length; index++) {
    const segment = segments[index];
    const names = await namesByLowerCase(fs, spelled);
    const existing = names.get(segment.toLowerCase());
    if (existing === undefined) return joinVaultPath(spelled, segments.slice(index).join("/"));
    const exact = joinVaultPath(spelled, segment);
    spelled = existing === segment || (await fs.stat(exact)) !== null ? exact : joinVaultPath(spelled, existing);
  }
  return spelled;
}
