import { checkEngineEntryPath, checkEnginePath } from "./enginePathRules";
import { decodeFileText, decodeUtf8Strict, encodeUtf8 } from "./utf8";
import { VaultError } from "./vaultError";
import { compareCodeUnits } from "./vaultPath";
import type {
  FileEntry,
  FsChange,
  ListOptions,
  RemoveOptions,
  VaultFs,
  WatchListener,
  WriteOptions,
} from "./vaultFs";

type MemoryNode =
  | { kind: "file"; data: Uint8Array; mtimeMs: number; ctimeMs: number }
  | { kind: "dir"; mtimeMs: number; ctimeMs: number };

/** Initial content of a memory vault: text (stored as UTF-8) or bytes (copied), by vault path. */
export type MemoryVaultFiles =
  | Record<string, string | Uint8Array>
  | Map<string, string | Uint8Array>
  | Iterable<readonly [string, string | Uint8Array]>;

/** Options of a `MemoryVaultFs`. */
export interface MemoryVaultFsOptions {
  /** The clock, in milliseconds since 1970 (default: the current time). */
  now?: () => number;
  /** A media URL maker; without it the engine makes object URLs itself. */
  mediaUrl?: (path: string) => string | null;
}

function entriesOf(files: MemoryVaultFiles | undefined): Iterable<readonly [string, string | Uint8Array]> {
  if (!files) return [];
  if (files instanceof Map) return files.entries();
  if (Symbol.iterator in files) return files as Iterable<readonly [string, string | Uint8Array]>;
  return Object.entries(files);
}

/**
 * A whole vault in memory: the demo vault, imported folders and the working copy
 * of browser vaults, and the vault engine's test double. Paths compare exactly
 * (letter case matters); every write moves a file's time forward by at least 1 ms.
 */
export class MemoryVaultFs implements VaultFs {
  readonly id = "memory" as const;
  private readonly nodes = new Map<string, MemoryNode>();
  /**
   * Every node's path in code-unit order once a listing asked for it, kept in
   * order as paths appear and go. Held in an object of its own, as the nodes
   * are, so that an object made with this one as its prototype shares it too.
   */
  private readonly order: { paths: string[] | null } = { paths: null };
  private readonly now: () => number;
  private readonly listeners = new Set<WatchListener>();
  private queue: FsChange[] = [];
  private deliveryTimer: ReturnType<typeof setTimeout> | null = null;
  /** Present only when a media URL maker was given. */
  readonly mediaUrl?: (path: string) => string | null;

  constructor(files?: MemoryVaultFiles, options: MemoryVaultFsOptions = {}) {
    this.now = options.now ?? (() => Date.now());
    if (options.mediaUrl) {
      const make = options.mediaUrl;
      this.mediaUrl = (path: string) => make(path);
    }
    const time = this.now();
    for (const [rawPath, content] of entriesOf(files)) {
      const path = checkEngineEntryPath(rawPath);
      this.createParents(path, time);
      const data = typeof content === "string" ? encodeUtf8(content) : new Uint8Array(content);
      this.setNode(path, { kind: "file", data, mtimeMs: time, ctimeMs: time });
    }
  }

  async list(dir = "", options: ListOptions = {}): Promise<FileEntry[]> {
    const folder = checkEnginePath(dir);
    if (folder !== "") {
      const node = this.nodes.get(folder);
      if (!node) throw new VaultError("NOT_FOUND", `Folder not found: ${folder}`, folder);
      if (node.kind !== "dir") throw new VaultError("NOT_A_DIR", `Not a folder: ${folder}`, folder);
    }
    const prefix = folder === "" ? "" : folder + "/";
    const recursive = options.recursive === true;
    // Strings sort by code unit when no comparison is given.
    this.order.paths ??= [...this.nodes.keys()].sort();
    const entries: FileEntry[] = [];
    for (const path of this.order.paths) {
      if (!path.startsWith(prefix)) continue;
      if (!recursive && path.indexOf("/", prefix.length) >= 0) continue;
      entries.push(entryOf(path, this.nodes.get(path)!));
    }
    return entries;
  }

  async stat(path: string): Promise<FileEntry | null> {
    const normalized = checkEnginePath(path);
    if (normalized === "") return { path: "", kind: "dir", size: 0, mtimeMs: 0, ctimeMs: 0 };
    const node = this.nodes.get(normalized);
    return node ? entryOf(normalized, node) : null;
  }

  async readText(path: string): Promise<string> {
    const normalized = checkEngineEntryPath(path);
    return decodeFileText(this.fileAt(normalized).data, normalized);
  }

  async readBytes(path: string): Promise<Uint8Array> {
    return new Uint8Array(this.fileAt(checkEngineEntryPath(path)).data);
  }

  async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    return this.writeBytes(path, encodeUtf8(text), options);
  }

  async writeBytes(path: string, bytes: Uint8Array, options: WriteOptions = {}): Promise<FileEntry> {
    return this.store(path, bytes, options, true);
  }

  /**
   * Writes as `writeBytes` does, but the file takes `bytes` themselves rather
   * than a copy of them: the caller changes them no more, or gives the file
   * a copy of its own first (`copyKeptBytes`). For a caller that measures its
   * own work, a copy of some hundreds of megabytes made here is work, and
   * garbage for the collector, that a file on disk never leaves in its heap.
   */
  async writeBytesKept(path: string, bytes: Uint8Array, options: WriteOptions = {}): Promise<FileEntry> {
    return this.store(path, bytes, options, false);
  }

  /**
   * A file written with `writeBytesKept` takes a copy of its bytes of its own,
   * so that whoever handed them over may change them again. Its times stay as
   * they are: its content is the same.
   */
  copyKeptBytes(path: string): void {
    const file = this.fileAt(checkEngineEntryPath(path));
    file.data = new Uint8Array(file.data);
  }

  /** A write of `bytes`, a copy of them when `copy` (made once the write is known to go ahead). */
  private store(path: string, bytes: Uint8Array, options: WriteOptions, copy: boolean): FileEntry {
    const normalized = checkEngineEntryPath(path);
    const existing = this.nodes.get(normalized);
    if (existing?.kind === "dir") {
      throw new VaultError("NOT_A_FILE", `A folder exists at ${normalized}`, normalized);
    }
    if (options.expectedMtimeMs === null && existing) {
      throw new VaultError("EXISTS", `File already exists: ${normalized}`, normalized);
    }
    if (typeof options.expectedMtimeMs === "number" && (!existing || existing.mtimeMs !== options.expectedMtimeMs)) {
      throw new VaultError("CONFLICT", `File changed on disk since it was read: ${normalized}`, normalized);
    }
    const clock = this.now();
    this.createParents(normalized, clock);
    const mtimeMs = Math.max(clock, (existing?.mtimeMs ?? 0) + 1);
    const node: MemoryNode = {
      kind: "file",
      data: copy ? new Uint8Array(bytes) : bytes,
      mtimeMs,
      ctimeMs: existing ? existing.ctimeMs : mtimeMs,
    };
    this.setNode(normalized, node);
    this.record({ kind: existing ? "modify" : "create", path: normalized });
    return entryOf(normalized, node);
  }

  async mkdir(path: string): Promise<void> {
    const normalized = checkEnginePath(path);
    if (normalized === "") return;
    const existing = this.nodes.get(normalized);
    if (existing?.kind === "file") {
      throw new VaultError("NOT_A_DIR", `A file exists at ${normalized}`, normalized);
    }
    if (existing) return;
    const time = this.now();
    this.createParents(normalized, time);
    this.setNode(normalized, { kind: "dir", mtimeMs: time, ctimeMs: time });
    this.record({ kind: "create", path: normalized });
  }

  async rename(from: string, to: string): Promise<void> {
    const source = checkEngineEntryPath(from);
    const target = checkEngineEntryPath(to);
    const node = this.nodes.get(source);
    if (!node) throw new VaultError("NOT_FOUND", `Not found: ${source}`, source);
    if (source === target) return;
    if (this.nodes.has(target)) throw new VaultError("EXISTS", `Destination already exists: ${target}`, target);
    if (node.kind === "dir" && target.startsWith(source + "/")) {
      throw new VaultError("INVALID_PATH", "Cannot move a folder into itself", target);
    }
    this.createParents(target, this.now());
    const moved: [string, MemoryNode][] = [[target, node]];
    if (node.kind === "dir") {
      const prefix = source + "/";
      for (const [path, child] of this.nodes) {
        if (path.startsWith(prefix)) moved.push([target + "/" + path.slice(prefix.length), child]);
      }
    }
    this.deleteSubtree(source);
    for (const [path, child] of moved) this.setNode(path, child);
    this.record({ kind: "rename", path: target, oldPath: source });
  }

  async remove(path: string, options: RemoveOptions = {}): Promise<void> {
    const normalized = checkEngineEntryPath(path);
    const node = this.nodes.get(normalized);
    if (!node) throw new VaultError("NOT_FOUND", `Not found: ${normalized}`, normalized);
    if (node.kind === "dir" && options.recursive !== true && this.hasChildren(normalized)) {
      throw new VaultError("IO", `Folder is not empty: ${normalized}`, normalized);
    }
    this.deleteSubtree(normalized);
    this.record({ kind: "delete", path: normalized });
  }

  async watch(listener: WatchListener): Promise<() => void> {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /**
   * Every file, by path in code-unit order: text when its bytes are strict UTF-8
   * (a leading byte-order mark kept as a character), otherwise a copy of the bytes.
   */
  snapshotAll(): Map<string, string | Uint8Array> {
    const files = [...this.nodes].filter(([, node]) => node.kind === "file");
    files.sort(([a], [b]) => compareCodeUnits(a, b));
    const snapshot = new Map<string, string | Uint8Array>();
    for (const [path, node] of files) {
      const data = (node as { data: Uint8Array }).data;
      snapshot.set(path, decodeUtf8Strict(data) ?? new Uint8Array(data));
    }
    return snapshot;
  }

  /** Delivers the queued changes now instead of on the next turn of the event loop. */
  flushWatchEvents(): void {
    if (this.deliveryTimer !== null) {
      clearTimeout(this.deliveryTimer);
      this.deliveryTimer = null;
    }
    if (this.queue.length === 0) return;
    const queued = this.queue;
    this.queue = [];
    const seen = new Set<string>();
    const changes: FsChange[] = [];
    for (const change of queued) {
      const key = JSON.stringify([change.kind, change.path, change.oldPath ?? null]);
      if (seen.has(key)) continue;
      seen.add(key);
      changes.push(change);
    }
    for (const listener of [...this.listeners]) {
      try {
        listener(changes.map((change) => ({ ...change })));
      } catch (error) {
        console.error("[corvane] watch listener threw", error);
      }
    }
  }

  private fileAt(path: string): { data: Uint8Array } {
    const node = this.nodes.get(path);
    if (!node) throw new VaultError("NOT_FOUND", `File not found: ${path}`, path);
    if (node.kind !== "file") throw new VaultError("NOT_A_FILE", `Not a file: ${path}`, path);
    return node;
  }

  private createParents(path: string, time: number): void {
    const segments = path.split("/");
    for (let depth = 1; depth < segments.length; depth++) {
      const ancestor = segments.slice(0, depth).join("/");
      const node = this.nodes.get(ancestor);
      if (node?.kind === "file") {
        throw new VaultError("NOT_A_DIR", `A file exists where a folder is needed: ${ancestor}`, ancestor);
      }
      if (!node) {
        this.setNode(ancestor, { kind: "dir", mtimeMs: time, ctimeMs: time });
        this.record({ kind: "create", path: ancestor });
      }
    }
  }

  private setNode(path: string, node: MemoryNode): void {
    const paths = this.order.paths;
    if (!this.nodes.has(path) && paths !== null) {
      let low = 0;
      let high = paths.length;
      while (low < high) {
        const middle = (low + high) >>> 1;
        if (paths[middle] < path) low = middle + 1;
        else high = middle;
      }
      paths.splice(low, 0, path);
    }
    this.nodes.set(path, node);
  }

  private hasChildren(folder: string): boolean {
    const prefix = folder + "/";
    for (const path of this.nodes.keys()) if (path.startsWith(prefix)) return true;
    return false;
  }

  private deleteSubtree(path: string): void {
    const prefix = path + "/";
    const gone = (key: string) => key === path || key.startsWith(prefix);
    for (const key of [...this.nodes.keys()]) if (gone(key)) this.nodes.delete(key);
    if (this.order.paths !== null) this.order.paths = this.order.paths.filter((key) => !gone(key));
  }

  private record(change: FsChange): void {
    // Nobody listening means nobody will ever ask for these changes.
    if (this.listeners.size === 0) return;
    this.queue.push(change);
    if (this.deliveryTimer === null) {
      this.deliveryTimer = setTimeout(() => {
        this.deliveryTimer = null;
        this.flushWatchEvents();
      }, 0);
    }
  }
}

function entryOf(path: string, node: MemoryNode): FileEntry {
  return {
    path,
    kind: node.kind,
    size: node.kind === "file" ? node.data.byteLength : 0,
    mtimeMs: node.mtimeMs,
    ctimeMs: node.ctimeMs,
  };
}
