import {
  VaultError,
  encodeUtf8,
  fileCategory,
  hashPath,
  isVaultError,
  type FileEntry,
  type VaultFs,
} from "@corvane/shared-types";
import type { VaultConfig } from "./vaultConfig";

/** The folder that holds one history folder per file. */
export const SNAPSHOT_ROOT = ".corvane/snapshots";
const META_FILE = "meta.json";
/** Snapshot times are written with at least this many digits so names sort by time. */
const TIME_DIGITS = 13;

const SNAPSHOT_ID = /^([0-9a-f]{20})\/(\d{13,}\.(?:md|bin))$/;
const SNAPSHOT_FILE = /^(\d{13,})\.(?:md|bin)$/;

/** One snapshot file of a history folder. */
interface SnapshotEntry {
  time: number;
  name: string;
  size: number;
}

/** One stored earlier version of a file. */
export interface Snapshot {
  /** History folder, "/", file name. */
  readonly id: string;
  readonly path: string;
  readonly takenAt: number;
  readonly size: number;
}

/** What a snapshot store is given. */
export interface SnapshotStoreOptions {
  fs: VaultFs;
  now: () => number;
  /** The settings in force; read at each use. */
  config: () => Pick<VaultConfig, "snapshotIntervalMs" | "snapshotsPerNote">;
}

function invalidId(id: unknown): VaultError {
  return new VaultError("INVALID_PATH", "Invalid snapshot id: " + String(id));
}

function notFound(id: string): VaultError {
  return new VaultError("NOT_FOUND", "Snapshot not found: " + id);
}

function snapshotFileName(time: number, path: string): string {
  const category = fileCategory(path);
  const ext = category === "note" || category === "canvas" ? "md" : "bin";
  return String(time).padStart(TIME_DIGITS, "0") + "." + ext;
}

/**
 * The version history of the vault's files, kept under the reserved folder:
 * one folder per file (named by the hash of its path) holding the file's
 * earlier contents, one file per snapshot named by its time.
 */
export class SnapshotStore {
  private readonly fs: VaultFs;
  private readonly now: () => number;
  private readonly config: SnapshotStoreOptions["config"];
  /** Per path, the time of the last snapshot (found on disk at first need). */
  private readonly lastTaken = new Map<string, number>();
  /**
   * Per path, the newest snapshot time and the number of snapshots as last
   * listed and then taken here: later snapshots of a file need no listing
   * until it is due for pruning, so their cost does not grow with the vault.
   */
  private readonly known = new Map<string, { newest: number; count: number }>();

  constructor(options: SnapshotStoreOptions) {
    this.fs = options.fs;
    this.now = options.now;
    this.config = options.config;
  }

  /** The history folder name of a path. */
  hashOf(path: string): string {
    return hashPath(path);
  }

  private dirOf(path: string): string {
    return SNAPSHOT_ROOT + "/" + this.hashOf(path);
  }

  /** Reads a history folder's owner; null when the file is missing or unreadable. */
  private async metaPath(dir: string): Promise<string | null> {
    try {
      const meta = JSON.parse(await this.fs.readText(dir + "/" + META_FILE)) as unknown;
      const path = (meta as { path?: unknown } | null)?.path;
      return typeof path === "string" ? path : null;
    } catch {
      return null;
    }
  }

  /** The snapshots of a path, newest first; none when its folder belongs to another path. */
  private async entries(path: string): Promise<SnapshotEntry[]> {
    return (await this.folderState(path)).entries;
  }

  /** A history folder's snapshots, newest first, and whether it names its path in a readable meta file. */
  private async folderState(path: string): Promise<{ entries: SnapshotEntry[]; hasMeta: boolean }> {
    const dir = this.dirOf(path);
    let listing: FileEntry[];
    try {
      listing = await this.fs.list(dir);
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) return { entries: [], hasMeta: false };
      throw error;
    }
    let hasMeta = false;
    if (listing.some((entry) => entry.path === dir + "/" + META_FILE)) {
      const owner = await this.metaPath(dir);
      // A folder whose meta file names another path is that path's history (a hash collision).
      if (owner !== null && owner !== path) return { entries: [], hasMeta: true };
      hasMeta = owner !== null;
    }
    const entries: SnapshotEntry[] = [];
    for (const entry of listing) {
      if (entry.kind !== "file") continue;
      const name = entry.path.slice(dir.length + 1);
      const match = SNAPSHOT_FILE.exec(name);
      if (match) entries.push({ time: Number(match[1]), name, size: entry.size });
    }
    entries.sort((a, b) => b.time - a.time || (a.name < b.name ? 1 : a.name > b.name ? -1 : 0));
    return { entries, hasMeta };
  }

  private async lastTime(path: string): Promise<number> {
    let last = this.lastTaken.get(path);
    if (last === undefined) {
      last = (await this.entries(path))[0]?.time ?? 0;
      this.lastTaken.set(path, last);
    }
    return last;
  }

  /** Whether an automatic snapshot of a path is due; an interval of 0 makes every save due, whatever the clock does. */
  async due(path: string): Promise<boolean> {
    const interval = this.config().snapshotIntervalMs;
    if (interval <= 0) return true;
    const last = await this.lastTime(path);
    return this.now() - last >= interval;
  }

  /** Stores a snapshot of the content; answers nothing when not forced and not due. */
  async take(path: string, content: string | Uint8Array, options: { force?: boolean } = {}): Promise<Snapshot | undefined> {
    if (!options.force && !(await this.due(path))) return undefined;
    const bytes = typeof content === "string" ? encodeUtf8(content) : content;
    const dir = this.dirOf(path);
    let state = this.known.get(path);
    // The history folder may have gone since it was last seen (removed by hand, by a
    // restore or by another device's sync): then it is looked at afresh.
    if (state && (await this.fs.stat(dir + "/" + META_FILE)) === null) {
      this.known.delete(path);
      state = undefined;
    }
    let listed: SnapshotEntry[] | null = null;
    if (!state) {
      const folder = await this.folderState(path);
      if (!folder.hasMeta) await this.writeInHistory(path, META_FILE, encodeUtf8(JSON.stringify({ path })), {});
      listed = folder.entries;
      state = { newest: listed[0]?.time ?? -1, count: listed.length };
    }
    // Never older than the newest snapshot already there, so names keep time order.
    let time = Math.max(this.now(), state.newest + 1);
    let written: FileEntry;
    for (;;) {
      try {
        written = await this.writeInHistory(path, snapshotFileName(time, path), bytes, { expectedMtimeMs: null });
        break;
      } catch (error) {
        if (!isVaultError(error, "EXISTS")) throw error;
        time++;
      }
    }
    const name = snapshotFileName(time, path);
    this.lastTaken.set(path, time);
    const count = state.count + 1;
    const keep = Math.max(1, this.config().snapshotsPerNote);
    if (count > keep) {
      const entries = listed ? [{ time, name, size: written.size }, ...listed] : await this.entries(path);
      await this.removeBeyondLimit(path, entries);
      this.known.set(path, { newest: time, count: Math.min(entries.length, keep) });
    } else {
      this.known.set(path, { newest: time, count });
    }
    return { id: this.hashOf(path) + "/" + name, path, takenAt: time, size: written.size };
  }

  /**
   * Writes one file of a history folder. On a back end that does not make
   * missing folders, a folder that vanished is made again and the write retried.
   */
  private async writeInHistory(path: string, name: string, bytes: Uint8Array, options: { expectedMtimeMs?: null }): Promise<FileEntry> {
    const dir = this.dirOf(path);
    try {
      return await this.fs.writeBytes(dir + "/" + name, bytes, options);
    } catch (error) {
      if (!isVaultError(error, "NOT_FOUND")) throw error;
      await this.fs.mkdir(dir);
      if (name !== META_FILE) await this.fs.writeText(dir + "/" + META_FILE, JSON.stringify({ path }));
      return this.fs.writeBytes(dir + "/" + name, bytes, options);
    }
  }

  /** Keeps the newest `snapshotsPerNote` snapshots of a path; failures are ignored. */
  async prune(path: string): Promise<void> {
    let entries: SnapshotEntry[];
    try {
      entries = await this.entries(path);
    } catch {
      return;
    }
    await this.removeBeyondLimit(path, entries);
    this.known.delete(path);
  }

  private async removeBeyondLimit(path: string, newestFirst: readonly SnapshotEntry[]): Promise<void> {
    const keep = Math.max(1, this.config().snapshotsPerNote);
    const dir = this.dirOf(path);
    for (const entry of newestFirst.slice(keep)) {
      await this.fs.remove(dir + "/" + entry.name).catch(() => undefined);
    }
  }

  /** The snapshots of a path, newest first. */
  async list(path: string): Promise<Snapshot[]> {
    const hash = this.hashOf(path);
    return (await this.entries(path)).map((entry) => ({ id: hash + "/" + entry.name, path, takenAt: entry.time, size: entry.size }));
  }

  private checkId(id: unknown): RegExpExecArray {
    const match = typeof id === "string" ? SNAPSHOT_ID.exec(id) : null;
    if (!match) throw invalidId(id);
    return match;
  }

  /** The path whose history holds the snapshot. */
  async pathOf(id: string): Promise<string> {
    const match = this.checkId(id);
    const owner = await this.metaPath(SNAPSHOT_ROOT + "/" + match[1]);
    if (owner === null) throw notFound(id);
    return owner;
  }

  private async read<T>(id: string, reader: (path: string) => Promise<T>): Promise<T> {
    this.checkId(id);
    try {
      return await reader(SNAPSHOT_ROOT + "/" + id);
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) throw notFound(id);
      throw error;
    }
  }

  readText(id: string): Promise<string> {
    return this.read(id, (path) => this.fs.readText(path));
  }

  readBytes(id: string): Promise<Uint8Array> {
    return this.read(id, (path) => this.fs.readBytes(path));
  }

  /**
   * Lets a history follow its file to a new path. Onto an existing history the
   * snapshots are merged; a name clash takes the next free time, and the old
   * folder goes only once it is empty, so no snapshot is ever lost.
   */
  async move(oldPath: string, newPath: string): Promise<void> {
    const oldDir = this.dirOf(oldPath);
    const newDir = this.dirOf(newPath);
    if (oldDir === newDir) {
      await this.fs.writeText(newDir + "/" + META_FILE, JSON.stringify({ path: newPath }));
      this.followLastTaken(oldPath, newPath);
      return;
    }
    if ((await this.fs.stat(oldDir)) === null) return;
    if ((await this.fs.stat(newDir)) === null) {
      await this.fs.rename(oldDir, newDir);
    } else {
      const listing = await this.fs.list(oldDir);
      for (const entry of listing) {
        if (entry.kind !== "file") continue;
        const name = entry.path.slice(oldDir.length + 1);
        const match = SNAPSHOT_FILE.exec(name);
        if (!match) continue;
        await this.moveInto(entry.path, newDir, Number(match[1]), name.slice(match[1].length)).catch(() => undefined);
      }
      await this.fs.remove(oldDir + "/" + META_FILE).catch(() => undefined);
      // Not recursive: whatever could not move stays where it was.
      await this.fs.remove(oldDir).catch(() => undefined);
    }
    await this.fs.writeText(newDir + "/" + META_FILE, JSON.stringify({ path: newPath }));
    this.followLastTaken(oldPath, newPath);
  }

  private async moveInto(source: string, dir: string, time: number, suffix: string): Promise<void> {
    for (let candidate = time; ; candidate++) {
      const target = dir + "/" + String(candidate).padStart(TIME_DIGITS, "0") + suffix;
      try {
        await this.fs.rename(source, target);
        return;
      } catch (error) {
        if (!isVaultError(error, "EXISTS")) throw error;
      }
    }
  }

  private followLastTaken(oldPath: string, newPath: string): void {
    // The merged folder's newest snapshot is read from disk at the next need.
    this.lastTaken.delete(oldPath);
    this.lastTaken.delete(newPath);
    this.known.delete(oldPath);
    this.known.delete(newPath);
  }

  /** The history folders present on disk. */
  async existingDirs(): Promise<string[]> {
    try {
      const listing = await this.fs.list(SNAPSHOT_ROOT);
      return listing.filter((entry) => entry.kind === "dir").map((entry) => entry.path.slice(SNAPSHOT_ROOT.length + 1));
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) return [];
      throw error;
    }
  }
}
