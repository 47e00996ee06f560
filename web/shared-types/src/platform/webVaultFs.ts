import type { BrowserFileRecord, BrowserVaultStore } from "./browserVaultStore";
import { mediaTypeOf } from "./mediaType";
import { MemoryVaultFs, type MemoryVaultFiles } from "./memoryVaultFs";
import { type VaultError, toVaultError } from "./vaultError";
import { fileCategory, isSameOrInside } from "./vaultPath";
import type {
  FileEntry,
  FsChange,
  ListOptions,
  RemoveOptions,
  VaultFs,
  WatchListener,
  WriteOptions,
} from "./vaultFs";

/** How long after the last change a browser vault is written to the database. */
export const DEFAULT_FLUSH_DELAY_MS = 400;

/** How much of a browser vault is not yet in the database, and why the last write failed. */
export interface PersistStatus {
  pending: number;
  error: VaultError | null;
}

/** Options of `WebVaultFs.open`. */
export interface WebVaultFsOptions {
  /** Initial files of a vault that has none stored yet. */
  seed?: MemoryVaultFiles;
  now?: () => number;
  /** Flush when the page hides; by default whenever a window exists. */
  hookPageLifecycle?: boolean;
  flushDelayMs?: number;
}

const MEDIA_CATEGORIES: ReadonlySet<string> = new Set(["image", "audio", "video", "pdf"]);

function isMedia(path: string): boolean {
  return MEDIA_CATEGORIES.has(fileCategory(path));
}

function canMakeObjectUrls(): boolean {
  return typeof URL !== "undefined" && typeof URL.createObjectURL === "function" && typeof Blob !== "undefined";
}

/**
 * A vault stored in the browser's IndexedDB. Every operation works on an
 * in-memory mirror; changed paths reach the database shortly afterwards, one
 * transaction per flush, and a failed flush keeps them pending for the next.
 */
export class WebVaultFs implements VaultFs {
  readonly id = "web" as const;
  readonly vaultId: string;
  private readonly mirror: MemoryVaultFs;
  private readonly store: BrowserVaultStore;
  private readonly flushDelayMs: number;
  private readonly objectUrls = new Map<string, string>();
  private readonly statusListeners = new Set<(status: PersistStatus) => void>();
  private readonly dirty = new Set<string>();
  private readonly deletedSubtrees = new Set<string>();
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  private processing: Promise<void> = Promise.resolve();
  private flushing: Promise<void> = Promise.resolve();
  private lastError: VaultError | null = null;
  private disposed = false;
  private disposing: Promise<void> | null = null;
  private unsubscribeMirror: (() => void) | null = null;
  private unhookPage: (() => void) | null = null;

  private constructor(store: BrowserVaultStore, vaultId: string, mirror: MemoryVaultFs, flushDelayMs: number) {
    this.store = store;
    this.vaultId = vaultId;
    this.mirror = mirror;
    this.flushDelayMs = flushDelayMs;
  }

  /** Loads a stored vault (or seeds an empty one) and starts persisting it. */
  static async open(store: BrowserVaultStore, vaultId: string, options: WebVaultFsOptions = {}): Promise<WebVaultFs> {
    const records = await store.loadFiles(vaultId);
    const clock = options.now ?? (() => Date.now());
    let override: number | null = null;
    const mirror = new MemoryVaultFs({}, { now: () => override ?? clock() });

    const restore = async (record: BrowserFileRecord, action: () => Promise<unknown>) => {
      override = record.mtimeMs;
      try {
        await action();
      } catch (error) {
        // One unusable record must not make the whole vault unopenable; it stays stored.
        console.warn(`[corvane] skipped the stored entry "${record.path}" of a browser vault`, error);
      } finally {
        override = null;
      }
    };
    const folders = records.filter((r) => r.kind === "dir").sort((a, b) => a.path.localeCompare(b.path));
    for (const folder of folders) await restore(folder, () => mirror.mkdir(folder.path));
    for (const file of records) {
      if (file.kind !== "file") continue;
      await restore(file, () => mirror.writeBytes(file.path, file.data ?? new Uint8Array()));
    }
    const seeded = records.length === 0 && options.seed !== undefined;
    if (seeded) {
      const seedVault = new MemoryVaultFs(options.seed);
      for (const [path, content] of seedVault.snapshotAll()) {
        if (typeof content === "string") await mirror.writeText(path, content);
        else await mirror.writeBytes(path, content);
      }
    }

    const vault = new WebVaultFs(store, vaultId, mirror, options.flushDelayMs ?? DEFAULT_FLUSH_DELAY_MS);
    vault.unsubscribeMirror = await mirror.watch((changes) => vault.onMirrorChanges(changes));
    for (const entry of await mirror.list("", { recursive: true })) {
      if (entry.kind === "file" && isMedia(entry.path)) await vault.refreshObjectUrl(entry.path);
    }
    if (seeded) {
      for (const entry of await mirror.list("", { recursive: true })) vault.dirty.add(entry.path);
      await vault.flush();
    }
    const hook = options.hookPageLifecycle ?? typeof window !== "undefined";
    if (hook && typeof window !== "undefined") vault.hookPage();
    return vault;
  }

  list(dir?: string, options?: ListOptions): Promise<FileEntry[]> {
    return this.mirror.list(dir, options);
  }

  stat(path: string): Promise<FileEntry | null> {
    return this.mirror.stat(path);
  }

  readText(path: string): Promise<string> {
    return this.mirror.readText(path);
  }

  readBytes(path: string): Promise<Uint8Array> {
    return this.mirror.readBytes(path);
  }

  async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    const entry = await this.mirror.writeText(path, text, options);
    // An image written as text (an SVG) must not keep showing its old picture.
    if (isMedia(entry.path)) await this.refreshObjectUrl(entry.path);
    return entry;
  }

  async writeBytes(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileEntry> {
    const entry = await this.mirror.writeBytes(path, bytes, options);
    if (isMedia(entry.path)) this.setObjectUrl(entry.path, bytes);
    return entry;
  }

  mkdir(path: string): Promise<void> {
    return this.mirror.mkdir(path);
  }

  rename(from: string, to: string): Promise<void> {
    return this.mirror.rename(from, to);
  }

  remove(path: string, options?: RemoveOptions): Promise<void> {
    return this.mirror.remove(path, options);
  }

  watch(listener: WatchListener): Promise<() => void> {
    return this.mirror.watch(listener);
  }

  /** The object URL of a media file at exactly this path, or null. */
  mediaUrl(path: string): string | null {
    return this.objectUrls.get(path) ?? null;
  }

  /** How much is still to be written, and the last flush's failure. */
  status(): PersistStatus {
    return { pending: this.dirty.size + this.deletedSubtrees.size, error: this.lastError };
  }

  /** Tells `listener` of every change of the status; answers the function that stops it. */
  onStatus(listener: (status: PersistStatus) => void): () => void {
    this.statusListeners.add(listener);
    return () => {
      this.statusListeners.delete(listener);
    };
  }

  /** Delivers the mirror's queued changes now. */
  flushWatchEvents(): void {
    this.mirror.flushWatchEvents();
  }

  /** Writes every pending change to the database; fails (keeping them pending) when the write fails. */
  flush(): Promise<void> {
    const run = () => this.flushOnce();
    const result = this.flushing.then(run, run);
    this.flushing = result.catch(() => undefined);
    return result;
  }

  /** Flushes once more, then stops persisting and releases the object URLs. */
  dispose(): Promise<void> {
    this.disposing ??= (async () => {
      try {
        await this.flush();
      } finally {
        this.disposed = true;
        if (this.flushTimer !== null) clearTimeout(this.flushTimer);
        this.flushTimer = null;
        this.unhookPage?.();
        this.unhookPage = null;
        this.unsubscribeMirror?.();
        this.unsubscribeMirror = null;
        for (const url of this.objectUrls.values()) URL.revokeObjectURL(url);
        this.objectUrls.clear();
      }
    })();
    return this.disposing;
  }

  private onMirrorChanges(changes: FsChange[]): void {
    this.processing = this.processing.then(() => this.process(changes)).catch((error) => {
      console.error("[corvane] could not track browser vault changes", error);
    });
  }

  private async process(changes: FsChange[]): Promise<void> {
    for (const change of changes) {
      if (change.kind === "create" || change.kind === "modify") {
        this.dirty.add(change.path);
      } else if (change.kind === "delete") {
        this.forget(change.path);
      } else {
        if (change.oldPath !== undefined) this.forget(change.oldPath);
        const moved = await this.mirror.stat(change.path);
        if (!moved) continue;
        this.dirty.add(change.path);
        if (moved.kind === "dir") {
          for (const entry of await this.mirror.list(change.path, { recursive: true })) {
            this.dirty.add(entry.path);
            if (entry.kind === "file" && isMedia(entry.path)) await this.refreshObjectUrl(entry.path);
          }
        } else if (isMedia(change.path)) {
          await this.refreshObjectUrl(change.path);
        }
      }
    }
    if (changes.length > 0) this.scheduleFlush();
  }

  /** A deleted subtree: nothing below it is to be written, and its URLs go. */
  private forget(path: string): void {
    this.deletedSubtrees.add(path);
    for (const dirtyPath of [...this.dirty]) if (isSameOrInside(path, dirtyPath)) this.dirty.delete(dirtyPath);
    for (const [urlPath, url] of [...this.objectUrls]) {
      if (!isSameOrInside(path, urlPath)) continue;
      URL.revokeObjectURL(url);
      this.objectUrls.delete(urlPath);
    }
  }

  private scheduleFlush(): void {
    if (this.disposed) return;
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = setTimeout(() => {
      this.flushTimer = null;
      // The failure is in the status; the changes stay pending for the next flush.
      this.flush().catch(() => undefined);
    }, this.flushDelayMs);
    this.tellStatus();
  }

  private async flushOnce(): Promise<void> {
    this.mirror.flushWatchEvents();
    await this.processing;
    if (this.dirty.size === 0 && this.deletedSubtrees.size === 0) return;
    const dirty = [...this.dirty];
    const deleted = [...this.deletedSubtrees];
    this.dirty.clear();
    this.deletedSubtrees.clear();
    try {
      const put: Omit<BrowserFileRecord, "vaultId">[] = [];
      for (const path of dirty) {
        if (path === "") continue;
        const entry = await this.mirror.stat(path);
        if (!entry) continue;
        if (entry.kind === "dir") {
          put.push({ path, kind: "dir", mtimeMs: entry.mtimeMs, ctimeMs: entry.ctimeMs });
        } else {
          const data = await this.mirror.readBytes(path);
          put.push({ path, kind: "file", data, mtimeMs: entry.mtimeMs, ctimeMs: entry.ctimeMs });
        }
      }
      await this.store.applyChanges(this.vaultId, { put, deleteSubtrees: deleted });
    } catch (error) {
      for (const path of dirty) this.dirty.add(path);
      for (const path of deleted) this.deletedSubtrees.add(path);
      this.lastError = toVaultError(error);
      this.tellStatus();
      throw this.lastError;
    }
    this.lastError = null;
    this.tellStatus();
  }

  private tellStatus(): void {
    const status = this.status();
    for (const listener of [...this.statusListeners]) {
      try {
        listener(status);
      } catch (error) {
        console.error("[corvane] persist status listener threw", error);
      }
    }
  }

  private async refreshObjectUrl(path: string): Promise<void> {
    this.setObjectUrl(path, await this.mirror.readBytes(path));
  }

  private setObjectUrl(path: string, bytes: Uint8Array): void {
    if (!canMakeObjectUrls()) return;
    const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mediaTypeOf(path) }));
    if (this.disposed) {
      URL.revokeObjectURL(url);
      return;
    }
    const previous = this.objectUrls.get(path);
    if (previous !== undefined) URL.revokeObjectURL(previous);
    this.objectUrls.set(path, url);
  }

  private hookPage(): void {
    const flushQuietly = () => {
      this.flush().catch(() => undefined);
    };
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flushQuietly();
    };
    window.addEventListener("pagehide", flushQuietly);
    if (typeof document !== "undefined") document.addEventListener("visibilitychange", onVisibility);
    this.unhookPage = () => {
      window.removeEventListener("pagehide", flushQuietly);
      if (typeof document !== "undefined") document.removeEventListener("visibilitychange", onVisibility);
    };
  }
}
