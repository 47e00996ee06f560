import { Emitter, toVaultError, type FsChange, type VaultFs } from "@corvane/shared-types";
import { inferPropertyType } from "@corvane/markdown";
import type { VaultEngineEvents } from "./engineEvents";
import type { CacheCompressor, VaultEngineOptions } from "./engineOptions";
import { checkUserPath, isExcludedPath, isHiddenPath, shouldIndexPath } from "./enginePaths";
import { FilePlaces, RecordSizes, type LoadedCache } from "./indexCache";
import { IndexStore } from "./indexStore";
import type { PieceInflatePool } from "./inflatePool";
import type { NoteParsePool } from "./parsePool";
import type { SwitchRanker } from "./quickSwitch";
import { SnapshotStore } from "./snapshots";
import { TrashStore } from "./trash";
import { defaultVaultConfig, type VaultConfig } from "./vaultConfig";

/** Outside changes are gathered this long before they are reconciled. */
const DEFAULT_WATCH_DEBOUNCE_MS = 60;
/** "updated" events of changed paths are batched over this long. */
const DEFAULT_UPDATE_BATCH_MS = 10;
/** The index cache is written this long after the index last changed. */
const DEFAULT_CACHE_DELAY_MS = 15_000;

/** An error's message as the engine's warnings show it. */
export function messageOf(error: unknown): string {
  return toVaultError(error).message;
}

/**
 * The state one open vault's engine shares between its parts (opening,
 * reconciling, saves, renames, the trash, archives): the index store, the
 * settings in force, the lock that serialises every mutation, the batching of
 * changed paths and the timers. The engine's public face is `VaultEngine`;
 * this object stays inside the package.
 */
export class EngineCore {
  readonly name: string;
  readonly fs: VaultFs;
  readonly now: () => number;
  /** Monotonic clock for progress, yields and durations. */
  readonly monotonic: () => number;
  readonly events = new Emitter<VaultEngineEvents>();
  readonly store: IndexStore;
  readonly zipLimits: Record<string, number>;
  readonly watchDebounceMs: number;
  readonly updateBatchMs: number;
  readonly cacheDelayMs: number;
  /** Workers for parsing many notes at once, when given. */
  readonly parsePool: NoteParsePool | null;
  /** Workers for decompressing the index cache, when given. */
  readonly inflatePool: PieceInflatePool | null;
  /** Compresses the index cache before it is written, when given. */
  readonly cacheCompressor: CacheCompressor | null;
  /** The version history of the vault's files. */
  readonly snapshots: SnapshotStore;
  /** The vault's trash. */
  readonly trashStore: TrashStore;
  /** The settings in force. */
  cfg: VaultConfig = defaultVaultConfig();

  openPromise: Promise<void> | null = null;
  /** Whether the first build of an opening has finished. */
  opened = false;
  unwatch: (() => void) | null = null;
  private tail: Promise<unknown> = Promise.resolve();
  /** Locked operations under way. */
  running = 0;

  /** Paths an editor holds unsaved text for. */
  readonly dirty = new Set<string>();
  /** Outside changes waiting for the watch timer. */
  pendingFs: FsChange[] = [];
  watchTimer: ReturnType<typeof setTimeout> | null = null;

  private changed = new Set<string>();
  private updatedTimer: ReturnType<typeof setTimeout> | null = null;

  cacheDirty = false;
  cacheTimer: ReturnType<typeof setTimeout> | null = null;
  cacheWrite: Promise<void> = Promise.resolve();
  fingerprintValue: string | null = null;
  /** The cache file as an opening started reading it, until the index build takes it. */
  cacheRead: Promise<LoadedCache | null> | null = null;
  /** The index cache's file table as last written, with the places of its paths. */
  readonly filePlaces = new FilePlaces();
  /** The sizes of the records the index cache last held, measured once. */
  readonly recordSizes = new RecordSizes();

  /** Object URLs made for vault files, by path. */
  readonly blobUrls = new Map<string, { url: string; mtimeMs: number }>();
  switchCache: { version: number; notes: SwitchRanker; all: SwitchRanker } | null = null;
  libraryFill: Promise<void> | null = null;

  constructor(options: VaultEngineOptions) {
    this.fs = options.fs;
    this.name = options.name ?? "Vault";
    this.now = options.now ?? (() => Date.now());
    this.monotonic = options.monotonic ?? (() => performance.now());
    this.zipLimits = { ...(options.zipLimits ?? {}) };
    this.watchDebounceMs = options.watchDebounceMs ?? DEFAULT_WATCH_DEBOUNCE_MS;
    this.updateBatchMs = options.updateBatchMs ?? DEFAULT_UPDATE_BATCH_MS;
    this.cacheDelayMs = options.cacheDelayMs ?? DEFAULT_CACHE_DELAY_MS;
    this.parsePool = options.parsePool ?? null;
    this.inflatePool = options.inflatePool ?? null;
    this.cacheCompressor = options.cacheCompressor ?? null;
    this.store = new IndexStore(this.cfg, inferPropertyType);
    this.snapshots = new SnapshotStore({ fs: this.fs, now: () => this.now(), config: () => this.cfg });
    this.trashStore = new TrashStore(this.fs, () => this.now(), options.random);
  }

  // ---- paths -------------------------------------------------------------

  isHidden(path: string): boolean {
    return isHiddenPath(path);
  }

  isExcluded(path: string): boolean {
    return isExcludedPath(path, this.cfg.excludedFolders);
  }

  shouldIndex(path: string): boolean {
    return shouldIndexPath(path, this.cfg.excludedFolders);
  }

  /** The gate for a path handed to a reading or mutating operation on a file or folder. */
  userPath(path: unknown): string {
    return checkUserPath(path);
  }

  installConfig(config: VaultConfig): void {
    this.cfg = config;
    this.store.config = config;
  }

  // ---- the lock ------------------------------------------------------------

  /**
   * Runs `operation` after every earlier one has settled. Its result or failure
   * goes to its own caller; a failure never blocks the operations behind it.
   */
  lock<T>(operation: () => T | Promise<T>): Promise<T> {
    const run = this.tail.then(async () => {
      this.running++;
      try {
        return await operation();
      } finally {
        this.running--;
      }
    });
    this.tail = run.catch(() => undefined);
    return run;
  }

  /** Waits until the lock holds nothing more, including work queued while waiting. */
  async settleLock(): Promise<void> {
    for (;;) {
      const tail = this.tail;
      await tail;
      if (tail === this.tail) return;
    }
  }

  /** The last operation queued on the lock, to tell whether more arrived meanwhile. */
  get lockTail(): Promise<unknown> {
    return this.tail;
  }

  // ---- change batching -----------------------------------------------------

  /** Reports paths in the next "index-updated" batch. */
  markChanged(...paths: string[]): void {
    for (const path of paths) this.changed.add(path);
    if (this.updatedTimer === null && this.changed.size > 0) {
      this.updatedTimer = setTimeout(() => this.flushUpdated(), this.updateBatchMs);
    }
  }

  /** Emits the pending "index-updated" batch now. */
  flushUpdated(): void {
    if (this.updatedTimer !== null) {
      clearTimeout(this.updatedTimer);
      this.updatedTimer = null;
    }
    if (this.changed.size === 0) return;
    const changed = [...this.changed];
    this.changed = new Set();
    this.events.emit("index-updated", { changed });
  }

  warn(message: string, path?: string): void {
    this.events.emit("warning", path === undefined ? { message } : { message, path });
  }
}
