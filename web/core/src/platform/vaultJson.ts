import type { VaultFs } from "@corvane/shared-types";

/** The shell's files in a vault's reserved folder. */
export const WORKSPACE_FILE = ".corvane/workspace.json";
/** Saved layouts and the layout history. */
export const WORKSPACES_FILE = ".corvane/workspaces.json";
/** The per-vault settings. */
export const APP_SETTINGS_FILE = ".corvane/app-settings.json";
/** The file explorer's state. */
export const EXPLORER_FILE = ".corvane/explorer.json";

// Files found damaged by a read, per vault: the next write first moves them aside.
const damaged = new WeakMap<VaultFs, Set<string>>();

function markDamaged(fs: VaultFs, path: string): void {
  let paths = damaged.get(fs);
  if (!paths) {
    paths = new Set();
    damaged.set(fs, paths);
  }
  paths.add(path);
}

/** Where a damaged file is kept: beside it, as "<name>.corrupt-<ms>.json". */
export function corruptCopyPath(path: string, now: number): string {
  const base = path.endsWith(".json") ? path.slice(0, -".json".length) : path;
  return `${base}.corrupt-${now}.json`;
}

/**
 * Reads a vault JSON file: its value, or undefined when it is absent, cannot be
 * read or does not parse. Never fails. A file that exists but is damaged is
 * remembered, so the next write keeps a copy of it instead of replacing it.
 */
export async function readVaultJson(fs: VaultFs, path: string): Promise<unknown> {
  try {
    const entry = await fs.stat(path);
    if (!entry) return undefined;
  } catch {
    return undefined;
  }
  try {
    return JSON.parse(await fs.readText(path)) as unknown;
  } catch (error) {
    console.warn(`[corvane] ${path} could not be read; it will be kept aside before it is written again`, error);
    markDamaged(fs, path);
    return undefined;
  }
}

/**
 * Writes a value as JSON with 2-space indentation. A file that the last read
 * found damaged is first moved aside as "<name>.corrupt-<ms>.json"; when that
 * move fails the write is skipped, so the damaged file is never lost. A failure
 * goes to `onError` when given and is otherwise dropped. Never fails.
 */
export async function writeVaultJson(
  fs: VaultFs,
  path: string,
  value: unknown,
  onError?: (error: unknown) => void,
  now: () => number = Date.now,
): Promise<void> {
  try {
    const paths = damaged.get(fs);
    if (paths?.has(path)) {
      try {
        if (await fs.stat(path)) await fs.rename(path, corruptCopyPath(path, now()));
      } catch (error) {
        console.warn(`[corvane] could not keep the damaged ${path} aside; not writing over it`, error);
        throw error;
      }
      paths.delete(path);
    }
    await fs.writeText(path, JSON.stringify(value, null, 2));
  } catch (error) {
    onError?.(error);
  }
}
