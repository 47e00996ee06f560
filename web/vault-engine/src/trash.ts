import { VaultError, baseName, isVaultError, type VaultFs } from "@corvane/shared-types";

/** The folder that holds one folder per trashed item. */
export const TRASH_ROOT = ".corvane/trash";
const ENTRY_FILE = "entry.json";
const TRASH_ID = /^[0-9a-z]{9}-[0-9a-z]{5}$/;
const TIME_DIGITS = 9;
const RANDOM_DIGITS = 5;
const RANDOM_RANGE = 36 ** RANDOM_DIGITS;

/** One trashed file or folder, as recorded in its `entry.json`. */
export interface TrashEntry {
  id: string;
  originalPath: string;
  trashedAt: number;
  kind: "file" | "dir";
  /** Bytes; for a folder the sum of its files' sizes when it was trashed. */
  size: number;
}

/** A trash entry and where its item lies now. */
export interface TrashEntryWithData extends TrashEntry {
  dataPath: string;
}

/** A trash id: the time in base 36 (9 digits), "-", 5 random base-36 digits. */
export function newTrashId(time: number, random: () => number = Math.random): string {
  const stamp = Math.max(0, Math.floor(time)).toString(36).padStart(TIME_DIGITS, "0");
  const tail = Math.floor(random() * RANDOM_RANGE)
    .toString(36)
    .padStart(RANDOM_DIGITS, "0");
  return stamp + "-" + tail;
}

/** Whether a name is a trash id. */
export function isTrashId(id: unknown): id is string {
  return typeof id === "string" && TRASH_ID.test(id);
}

function checkId(id: unknown): string {
  if (!isTrashId(id)) throw new VaultError("INVALID_PATH", "Invalid trash id: " + String(id));
  return id;
}

function entryNotFound(id: string): VaultError {
  return new VaultError("NOT_FOUND", "Trash entry not found: " + id);
}

/**
 * The vault's trash inside the reserved folder: each deleted item moves into a
 * folder of its own with a record of where it came from, until it is restored
 * or deleted for good.
 */
export class TrashStore {
  constructor(
    private readonly fs: VaultFs,
    private readonly now: () => number,
    private readonly random: () => number = Math.random,
  ) {}

  private dirOf(id: string): string {
    return TRASH_ROOT + "/" + id;
  }

  /** Moves the file or folder at `path` into the trash. */
  async put(path: string, kind: "file" | "dir", size: number): Promise<TrashEntry> {
    const trashedAt = this.now();
    let id = newTrashId(trashedAt, this.random);
    while ((await this.fs.stat(this.dirOf(id))) !== null) id = newTrashId(trashedAt, this.random);
    const entry: TrashEntry = { id, originalPath: path, trashedAt, kind, size };
    const dir = this.dirOf(id);
    await this.fs.writeText(dir + "/" + ENTRY_FILE, JSON.stringify(entry, null, 2));
    try {
      await this.fs.rename(path, dir + "/data/" + baseName(path));
    } catch (error) {
      await this.fs.remove(dir, { recursive: true }).catch(() => undefined);
      throw error;
    }
    return entry;
  }

  /** An entry's record; null when it is missing or unreadable. */
  private async read(id: string): Promise<TrashEntry | null> {
    let data: unknown;
    try {
      data = JSON.parse(await this.fs.readText(this.dirOf(id) + "/" + ENTRY_FILE));
    } catch {
      return null;
    }
    if (data === null || typeof data !== "object") return null;
    const record = data as Record<string, unknown>;
    if (typeof record.originalPath !== "string" || typeof record.trashedAt !== "number") return null;
    // The item lies under the original path's last segment; without a usable one it cannot be found.
    const name = baseName(record.originalPath);
    if (name === "" || name === "." || name === "..") return null;
    return {
      id,
      originalPath: record.originalPath,
      trashedAt: record.trashedAt,
      kind: record.kind === "dir" ? "dir" : "file",
      size: typeof record.size === "number" ? record.size : 0,
    };
  }

  /** Every readable entry, newest first. */
  async list(): Promise<TrashEntry[]> {
    let ids: string[];
    try {
      ids = (await this.fs.list(TRASH_ROOT))
        .filter((entry) => entry.kind === "dir")
        .map((entry) => baseName(entry.path))
        .filter(isTrashId);
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) return [];
      throw error;
    }
    const entries: TrashEntry[] = [];
    for (const id of ids) {
      const entry = await this.read(id);
      if (entry) entries.push(entry);
    }
    return entries.sort((a, b) => b.trashedAt - a.trashedAt || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0));
  }

  /** An entry with the vault path of its data. */
  async get(id: string): Promise<TrashEntryWithData> {
    checkId(id);
    const entry = await this.read(id);
    if (!entry) throw entryNotFound(id);
    return { ...entry, dataPath: this.dirOf(id) + "/data/" + baseName(entry.originalPath) };
  }

  /** Moves an entry's item to `target` and forgets the entry. */
  async restoreTo(id: string, target: string): Promise<void> {
    const entry = await this.get(id);
    await this.fs.rename(entry.dataPath, target);
    await this.fs.remove(this.dirOf(id), { recursive: true }).catch(() => undefined);
  }

  /** Deletes one entry for good. */
  async remove(id: string): Promise<void> {
    checkId(id);
    if ((await this.fs.stat(this.dirOf(id))) === null) throw entryNotFound(id);
    await this.fs.remove(this.dirOf(id), { recursive: true });
  }

  /** Deletes everything in the trash, stray files included; answers the number of entries. */
  async empty(): Promise<number> {
    const entries = await this.list();
    for (const entry of entries) await this.fs.remove(this.dirOf(entry.id), { recursive: true });
    try {
      for (const child of await this.fs.list(TRASH_ROOT)) {
        await this.fs.remove(child.path, { recursive: true }).catch(() => undefined);
      }
    } catch {
      // Nothing left to list.
    }
    return entries.length;
  }
}
