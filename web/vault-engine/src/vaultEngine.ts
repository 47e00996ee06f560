import {
  Emitter,
  isVaultError,
  toVaultError,
  type FileEntry,
  type FsChange,
  type VaultFs,
} from "@corvane/shared-types";
import { inferPropertyType, parseNote, type ParsedNote } from "@corvane/markdown";
import { WorkSlicer, mapWithConcurrency } from "./concurrency";
import type { VaultEngineEvents } from "./engineEvents";
import { checkUserPath, isExcludedPath, isHiddenPath, shouldIndexPath } from "./enginePaths";
import {
  INDEX_CACHE_MAX_BYTES,
  parserFingerprint,
  readIndexCache,
  writeIndexCache,
  type IndexCacheEntry,
} from "./indexCache";
import {
  createdMsOf,
  makeIndexedFile,
  makeNoteRecord,
  type IndexedFile,
  type IndexedNote,
  type NoteRecord,
} from "./indexRecords";
import { IndexStore, type PropertyKeySummary, type TagSummary, type TreeFolderNode } from "./indexStore";
import {
  rankSwitchCandidates,
  suggestionOf,
  switchCandidateOf,
  type LinkSuggestion,
  type SwitchCandidate,
} from "./quickSwitch";
import type { SearchHit, SearchOptions } from "./searchIndex";
import {
  CONFIG_FILE,
  INDEX_CACHE_FILE,
  MANIFEST_FILE,
  defaultVaultConfig,
  formatSettingsJson,
  makeVaultManifest,
  parseVaultConfig,
  type VaultConfig,
} from "./vaultConfig";

/** What `createVaultEngine` is given. */
export interface VaultEngineOptions {
  fs: VaultFs;
  /** The vault's display name: the file tree's root and the manifest's name. */
  name?: string;
  /** Wall clock in milliseconds since 1970. */
  now?: () => number;
  /** Monotonic clock for progress, yields and durations. */
  monotonic?: () => number;
  /** Archive limits laid over their defaults (archives). */
  zipLimits?: Record<string, number>;
  watchDebounceMs?: number;
  updateBatchMs?: number;
  cacheDelayMs?: number;
}

/** Options of `quickSwitch`. */
export interface QuickSwitchOptions {
  limit?: number;
  includeAttachments?: boolean;
  recents?: readonly string[];
}

/** Options of one reconciliation. */
interface ReconcileOptions {
  external: boolean;
  quiet?: boolean;
  /** The path's entry when already known; null when it is known to be gone. */
  stat?: FileEntry | null;
}

const PROGRESS_INTERVAL_MS = 80;
const NOTE_READ_CONCURRENCY = 16;
const CANVAS_READ_CONCURRENCY = 8;
const DEFAULT_SWITCH_LIMIT = 30;

const MESSAGES = {
  configUnreadable: "The vault settings file was unreadable; defaults are used (the file is left untouched).",
  cacheUnreadable: "The index cache could not be read and will be rebuilt.",
  cacheCorrupt: "The index cache was corrupt and has been rebuilt.",
};

function parse(text: string, path: string): ParsedNote {
  return parseNote(text, { path });
}

/** The vault paths that a canvas's file cards name; none when the text is not a canvas. */
export function canvasFileRefs(text: string): string[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return [];
  }
  const nodes = (data as { nodes?: unknown } | null)?.nodes;
  if (!Array.isArray(nodes)) return [];
  const refs: string[] = [];
  for (const node of nodes) {
    if (node && typeof node === "object" && node.type === "file" && typeof node.file === "string") refs.push(node.file);
  }
  return refs;
}

function messageOf(error: unknown): string {
  return toVaultError(error).message;
}

/**
 * The web half's model of one open vault: builds and keeps the note index,
 * reconciles outside changes, serialises every mutation behind one lock, and
 * answers searches and lookups from memory.
 */
export class VaultEngine {
  readonly name: string;
  readonly fs: VaultFs;
  readonly now: () => number;
  readonly events = new Emitter<VaultEngineEvents>();
  readonly store: IndexStore;
  readonly zipLimits: Record<string, number>;
  readonly watchDebounceMs: number;
  readonly updateBatchMs: number;
  readonly cacheDelayMs: number;
  private readonly monotonic: () => number;
  private cfg: VaultConfig = defaultVaultConfig();

  private openPromise: Promise<void> | null = null;
  private opened = false;
  private unwatch: (() => void) | null = null;
  private tail: Promise<unknown> = Promise.resolve();

  private readonly dirty = new Set<string>();
  private pendingFs: FsChange[] = [];
  private watchTimer: ReturnType<typeof setTimeout> | null = null;

  private changed = new Set<string>();
  private updatedTimer: ReturnType<typeof setTimeout> | null = null;

  private cacheDirty = false;
  private cacheTimer: ReturnType<typeof setTimeout> | null = null;
  private cacheWrite: Promise<void> = Promise.resolve();
  private fingerprintValue: string | null = null;

  /** Object URLs made for vault files, by path. */
  readonly blobUrls = new Map<string, { url: string; mtimeMs: number }>();
  private switchCache: { version: number; notes: SwitchCandidate[]; all: SwitchCandidate[] } | null = null;
  private libraryFill: Promise<void> | null = null;

  constructor(options: VaultEngineOptions) {
    this.fs = options.fs;
    this.name = options.name ?? "Vault";
    this.now = options.now ?? (() => Date.now());
    this.monotonic = options.monotonic ?? (() => performance.now());
    this.zipLimits = { ...(options.zipLimits ?? {}) };
    this.watchDebounceMs = options.watchDebounceMs ?? 60;
    this.updateBatchMs = options.updateBatchMs ?? 10;
    this.cacheDelayMs = options.cacheDelayMs ?? 15_000;
    this.store = new IndexStore(this.cfg, inferPropertyType);
  }

  /** The settings in force. */
  get config(): VaultConfig {
    return this.cfg;
  }

  /** Whether the first build of an opening has finished. */
  get isOpen(): boolean {
    return this.opened;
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

  // ---- the lock ------------------------------------------------------------

  /**
   * Runs `operation` after every earlier one has settled. Its result or failure
   * goes to its own caller; a failure never blocks the operations behind it.
   */
  lock<T>(operation: () => T | Promise<T>): Promise<T> {
    const run = this.tail.then(() => operation());
    this.tail = run.catch(() => undefined);
    return run;
  }

  // ---- change batching -----------------------------------------------------

  markChanged(...paths: string[]): void {
    for (const path of paths) this.changed.add(path);
    if (this.updatedTimer === null && this.changed.size > 0) {
      this.updatedTimer = setTimeout(() => this.flushUpdated(), this.updateBatchMs);
    }
  }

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

  private warn(message: string, path?: string): void {
    this.events.emit("warning", path === undefined ? { message } : { message, path });
  }

  // ---- opening and closing -----------------------------------------------

  /** Opens the engine; concurrent and repeated calls share one opening, a failed one is forgotten. */
  open(): Promise<void> {
    if (!this.openPromise) {
      const opening = this.runOpen();
      this.openPromise = opening;
      opening.catch(() => {
        if (this.openPromise === opening) this.openPromise = null;
      });
    }
    return this.openPromise;
  }

  private async runOpen(): Promise<void> {
    const started = this.monotonic();
    if (this.fs.watch) {
      this.unwatch = await this.fs.watch((changes) => this.onFsEvents(changes));
    }
    await this.loadConfigFiles();
    const { notes, files, stale } = await this.buildIndex(true);
    this.opened = true;
    this.events.emit("indexed", { notes, files, durationMs: Math.round(this.monotonic() - started) });
    if (stale) this.markCacheDirty();
    if (this.pendingFs.length > 0) this.scheduleWatch();
  }

  /**
   * Ends the engine's work: every operation queued before it answers (also
   * those queued while it runs) finishes first, and a stale cache is written.
   */
  async close(): Promise<void> {
    if (this.openPromise) await this.openPromise.catch(() => undefined);
    await this.settleLock();
    if (this.unwatch) {
      const unwatch = this.unwatch;
      this.unwatch = null;
      try {
        unwatch();
      } catch (error) {
        console.warn("[corvane] could not stop watching the vault", error);
      }
    }
    if (this.watchTimer !== null) clearTimeout(this.watchTimer);
    this.watchTimer = null;
    this.pendingFs = [];
    if (this.cacheTimer !== null) clearTimeout(this.cacheTimer);
    this.cacheTimer = null;
    this.flushUpdated();
    // Saves may still arrive while the cache is written; each round writes what they changed.
    for (;;) {
      if (this.opened && this.cacheDirty) await this.persistCache();
      await this.cacheWrite;
      const before = this.tail;
      await this.settleLock();
      if (this.tail === before && !(this.opened && this.cacheDirty)) break;
    }
    this.flushUpdated();
    for (const { url } of this.blobUrls.values()) revokeObjectUrl(url);
    this.blobUrls.clear();
    this.opened = false;
    this.openPromise = null;
  }

  /** Waits until the lock holds nothing more, including work queued while waiting. */
  private async settleLock(): Promise<void> {
    for (;;) {
      const tail = this.tail;
      await tail;
      if (tail === this.tail) return;
    }
  }

  /** Reads the vault's settings files, writing the missing ones. */
  async loadConfigFiles(): Promise<void> {
    let missing = false;
    try {
      const text = await this.fs.readText(CONFIG_FILE);
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        this.warn(MESSAGES.configUnreadable, CONFIG_FILE);
        value = undefined;
      }
      this.installConfig(value === undefined ? defaultVaultConfig() : parseVaultConfig(value, defaultVaultConfig()));
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) missing = true;
      else this.warn(MESSAGES.configUnreadable, CONFIG_FILE);
      this.installConfig(defaultVaultConfig());
    }
    if (missing) await this.writeOnce(CONFIG_FILE, formatSettingsJson(this.cfg));
    const manifest = await this.fs.stat(MANIFEST_FILE);
    if (manifest === null) {
      await this.writeOnce(MANIFEST_FILE, formatSettingsJson(makeVaultManifest(this.name, this.now())));
    }
  }

  private async writeOnce(path: string, text: string): Promise<void> {
    try {
      await this.fs.writeText(path, text, { expectedMtimeMs: null });
    } catch (error) {
      // Another engine opening the same new vault wrote it first.
      if (isVaultError(error, "EXISTS")) return;
      this.warn(`Could not write ${path}: ${messageOf(error)}`, path);
    }
  }

  private installConfig(config: VaultConfig): void {
    this.cfg = config;
    this.store.config = config;
  }

  /** Changes some settings and writes the file; a changed exclusion list re-indexes the vault. */
  updateConfig(patch: Partial<VaultConfig>): Promise<VaultConfig> {
    return this.lock(async () => {
      const current = this.cfg;
      const merged = { ...current, ...(typeof patch === "object" && patch !== null ? patch : {}) };
      const next = parseVaultConfig(merged, current);
      await this.fs.writeText(CONFIG_FILE, formatSettingsJson(next));
      this.installConfig(next);
      if (JSON.stringify(current.excludedFolders) !== JSON.stringify(next.excludedFolders) && this.opened) {
        const before = [...this.store.files.keys()];
        const { stale } = await this.buildIndex(true);
        this.markChanged(...before, ...this.store.files.keys());
        if (stale) this.markCacheDirty();
      }
      return next;
    });
  }

  /** Deletes the cache and builds the index from the files alone. */
  rebuildIndex(): Promise<void> {
    return this.lock(async () => {
      const started = this.monotonic();
      await this.fs.remove(INDEX_CACHE_FILE).catch(() => undefined);
      const before = [...this.store.files.keys()];
      const { notes, files } = await this.buildIndex(false);
      this.cacheDirty = true;
      this.startCacheTimer();
      this.markChanged(...before, ...this.store.files.keys());
      this.events.emit("indexed", { notes, files, durationMs: Math.round(this.monotonic() - started) });
    });
  }

  // ---- the index build -----------------------------------------------------

  private async buildIndex(useCache: boolean): Promise<{ notes: number; files: number; stale: boolean }> {
    try {
      return await this.buildIndexDeferred(useCache);
    } finally {
      this.store.search.deferLibrary = false;
      this.startLibraryFill();
    }
  }

  private async buildIndexDeferred(useCache: boolean): Promise<{ notes: number; files: number; stale: boolean }> {
    const store = this.store;
    store.clear();
    store.search.deferLibrary = true;
    const listing = await this.fs.list("", { recursive: true });
    const files: FileEntry[] = [];
    for (const entry of listing) {
      if (!this.shouldIndex(entry.path)) continue;
      if (entry.kind === "dir") store.folders.add(entry.path);
      else files.push(entry);
    }
    const cache = useCache ? await this.loadCache() : null;

    const total = files.length;
    let done = 0;
    let lastReport = this.monotonic();
    const slicer = new WorkSlicer(this.monotonic);
    const progressStep = async () => {
      const now = this.monotonic();
      if (now - lastReport > PROGRESS_INTERVAL_MS) {
        lastReport = now;
        this.events.emit("index-progress", { done, total });
      }
      await slicer.maybeYield();
    };

    const canvases: FileEntry[] = [];
    const waiting: FileEntry[] = [];
    const fromCache: [FileEntry, IndexCacheEntry][] = [];
    for (const entry of files) {
      const file = makeIndexedFile(entry.path, entry);
      if (file.category !== "note") {
        store.upsertFile(file);
        if (file.category === "canvas") canvases.push(entry);
        done++;
        continue;
      }
      const cached = cache?.get(entry.path);
      if (cached && cached.s === entry.size && cached.m === entry.mtimeMs) fromCache.push([entry, cached]);
      else waiting.push(entry);
    }
    for (const [entry, cached] of fromCache) {
      this.storeFromCache(entry, cached);
      done++;
      await progressStep();
    }
    await mapWithConcurrency(waiting, NOTE_READ_CONCURRENCY, async (entry) => {
      try {
        const text = await this.fs.readText(entry.path);
        this.storeParsed(makeIndexedFile(entry.path, entry), text);
      } catch (error) {
        this.warn(`Could not read ${entry.path}: ${messageOf(error)}`, entry.path);
      }
      done++;
      await progressStep();
    });
    await mapWithConcurrency(canvases, CANVAS_READ_CONCURRENCY, async (entry) => {
      try {
        store.setCanvasRefs(entry.path, canvasFileRefs(await this.fs.readText(entry.path)));
      } catch {
        // An unreadable canvas simply names no files.
      }
    });
    await this.resolveAllSliced(slicer);
    this.events.emit("index-progress", { done: total, total });
    const stale = cache === null || waiting.length > 0 || cache.size !== fromCache.length;
    return { notes: store.notes.size, files: store.files.size, stale };
  }

  private async resolveAllSliced(slicer: WorkSlicer): Promise<void> {
    const store = this.store;
    store.backlinkMap.clear();
    for (const entry of store.notes.values()) entry.resolved = [];
    for (const path of [...store.notes.keys()]) {
      store.resolveNote(path);
      await slicer.maybeYield();
    }
  }

  private storeFromCache(entry: FileEntry, cached: IndexCacheEntry): void {
    const file = makeIndexedFile(entry.path, entry);
    const record: NoteRecord = { ...cached.r, ...file, createdMs: createdMsOf(cached.r.frontmatter, file.ctimeMs) };
    this.store.setNote({
      record,
      content: cached.c,
      bodyStart: cached.bs,
      bodyStartLine: cached.bl,
      resolved: [],
      linkKeys: [],
    });
  }

  /** Parses a note's text and stores it (links unresolved); answers the aliases it gained or lost. */
  private storeParsed(file: IndexedFile, text: string): string[] {
    const parsed = parse(text, file.path);
    const entry: IndexedNote = {
      record: makeNoteRecord(file, parsed),
      content: text,
      bodyStart: parsed.bodyStart,
      bodyStartLine: parsed.bodyStartLine,
      resolved: [],
      linkKeys: [],
    };
    return this.store.setNote(entry);
  }

  /** Hands the notes to the full-text library in slices once the vault is open. */
  private startLibraryFill(): void {
    if (this.libraryFill) return;
    const fill = async () => {
      const slicer = new WorkSlicer(this.monotonic);
      while (this.openPromise !== null && this.store.search.pendingCount > 0) {
        this.store.search.flushLibrary(LIBRARY_FILL_BATCH);
        await slicer.maybeYield();
      }
    };
    this.libraryFill = fill().finally(() => {
      this.libraryFill = null;
    });
  }

  /** Resolves when the full-text library holds every indexed note (searches never need to wait for it). */
  async whenSearchReady(): Promise<void> {
    while (this.libraryFill) await this.libraryFill;
    this.store.search.flushLibrary();
  }

  // ---- the index cache -----------------------------------------------------

  /** The parser's fingerprint, computed once per engine. */
  fingerprint(): string {
    if (this.fingerprintValue === null) this.fingerprintValue = parserFingerprint(parse);
    return this.fingerprintValue;
  }

  private async loadCache(): Promise<Map<string, IndexCacheEntry> | null> {
    let text: string;
    try {
      text = await this.fs.readText(INDEX_CACHE_FILE);
    } catch (error) {
      if (!isVaultError(error, "NOT_FOUND")) this.warn(MESSAGES.cacheUnreadable, INDEX_CACHE_FILE);
      return null;
    }
    const read = readIndexCache(text, this.fingerprint());
    if (read.kind === "corrupt") {
      this.warn(MESSAGES.cacheCorrupt, INDEX_CACHE_FILE);
      return null;
    }
    return read.kind === "entries" ? read.entries : null;
  }

  /** Marks the cache stale; while open, the file is written 15 s after the first change since the last write. */
  markCacheDirty(): void {
    this.cacheDirty = true;
    this.startCacheTimer();
  }

  private startCacheTimer(): void {
    if (!this.opened || this.cacheTimer !== null) return;
    this.cacheTimer = setTimeout(() => {
      this.cacheTimer = null;
      void this.persistCache();
    }, this.cacheDelayMs);
  }

  /** Writes a stale cache behind any write in progress; answers when it is written. */
  persistCache(): Promise<void> {
    if (!this.cacheDirty) return this.cacheWrite;
    this.cacheDirty = false;
    let text: string;
    try {
      text = writeIndexCache(this.store.notes.values(), this.fingerprint(), INDEX_CACHE_MAX_BYTES).text;
    } catch (error) {
      this.warn(`Could not serialise the index cache: ${error instanceof Error ? error.message : String(error)}`);
      return this.cacheWrite;
    }
    this.cacheWrite = this.cacheWrite.then(async () => {
      try {
        await this.fs.writeText(INDEX_CACHE_FILE, text);
      } catch (error) {
        this.cacheDirty = true;
        this.warn(`Could not write the index cache: ${messageOf(error)}`, INDEX_CACHE_FILE);
      }
    });
    return this.cacheWrite;
  }

  // ---- outside changes -----------------------------------------------------

  /** Records whether an editor holds unsaved text for a path. */
  markDirty(path: string, dirty: boolean): void {
    if (dirty) this.dirty.add(path);
    else this.dirty.delete(path);
  }

  /** Whether an editor holds unsaved text for a path. */
  isDirty(path: string): boolean {
    return this.dirty.has(path);
  }

  private onFsEvents(changes: readonly FsChange[]): void {
    if (!this.openPromise) return;
    for (const change of changes) {
      if (this.shouldIndex(change.path) || (change.oldPath !== undefined && this.shouldIndex(change.oldPath))) {
        this.pendingFs.push(change);
      }
    }
    if (this.opened) this.scheduleWatch();
  }

  private scheduleWatch(): void {
    if (this.pendingFs.length === 0) return;
    if (this.watchTimer !== null) clearTimeout(this.watchTimer);
    this.watchTimer = setTimeout(() => {
      this.watchTimer = null;
      this.lock(() => this.processExternal()).catch((error) => {
        this.warn(`Watcher error: ${messageOf(error)}`);
      });
    }, this.watchDebounceMs);
  }

  private async processExternal(): Promise<void> {
    const batch = this.pendingFs;
    this.pendingFs = [];
    const handled = new Set<string>();
    for (const change of batch) {
      if (change.kind !== "rename" || change.oldPath === undefined) continue;
      const oldPath = change.oldPath;
      const heldOld = this.store.files.has(oldPath) || this.store.folders.has(oldPath);
      // Dropping the old path forgets its dirty mark; the mark follows the file.
      const dirtyMarks = [...this.dirty].filter((path) => path === oldPath || path.startsWith(oldPath + "/"));
      await this.reconcileOne(oldPath, { external: true, quiet: true });
      await this.reconcileOne(change.path, { external: true, quiet: true });
      handled.add(oldPath);
      handled.add(change.path);
      const heldNew = this.store.files.has(change.path) || this.store.folders.has(change.path);
      if (heldOld && heldNew) {
        for (const path of dirtyMarks) {
          const moved = change.path + path.slice(oldPath.length);
          if (this.store.files.has(moved)) this.dirty.add(moved);
        }
        this.events.emit("file-renamed", { path: change.path, oldPath, external: true });
      }
    }
    for (const change of batch) {
      if (handled.has(change.path)) continue;
      handled.add(change.path);
      await this.reconcileOne(change.path, { external: true });
    }
  }

  /** Brings one path of the index in line with the disk. */
  async reconcileOne(path: string, options: ReconcileOptions): Promise<void> {
    if (!this.shouldIndex(path)) return;
    let state: FileEntry | null;
    if (options.stat !== undefined) state = options.stat;
    else state = await this.fs.stat(path).catch(() => null);
    if (state === null) {
      this.dropWithEvents(path, options);
      return;
    }
    if (state.kind === "dir") {
      if (this.store.files.has(path)) this.dropWithEvents(path, options);
      await this.reconcileDir(path, options);
      return;
    }
    if (path !== "" && this.store.folders.has(path)) this.dropWithEvents(path, options);
    const known = this.store.files.get(path);
    if (known && known.size === state.size && known.mtimeMs === state.mtimeMs) return;
    const category = makeIndexedFile(path, state).category;
    let text: string | undefined;
    if (category === "note" || category === "canvas") {
      try {
        text = await this.fs.readText(path);
      } catch (error) {
        if (isVaultError(error, "NOT_FOUND")) {
          this.dropWithEvents(path, options);
        } else {
          this.warn(`Could not read ${path}: ${messageOf(error)}`, path);
        }
        return;
      }
    }
    const isNew = this.applyContent(path, text, state);
    if (options.quiet) return;
    if (isNew) this.events.emit("file-created", { path, external: options.external });
    else if (category === "note" && this.dirty.has(path) && options.external) {
      this.events.emit("external-conflict", { path, diskMtimeMs: state.mtimeMs });
    } else this.events.emit("file-modified", { path, external: options.external });
  }

  private dropWithEvents(path: string, options: ReconcileOptions): void {
    const removed = this.dropIndexed(path);
    if (options.quiet) return;
    for (const file of removed) this.events.emit("file-deleted", { path: file, external: options.external });
  }

  /** Brings a folder and everything under it in line with the disk. */
  async reconcileDir(folder: string, options: ReconcileOptions): Promise<void> {
    let listing: FileEntry[];
    try {
      listing = await this.fs.list(folder, { recursive: true });
    } catch {
      this.dropWithEvents(folder, options);
      return;
    }
    const store = this.store;
    if (folder !== "") store.addFolder(folder);
    const listedFiles = new Map<string, FileEntry>();
    const listedFolders = new Set<string>();
    for (const entry of listing) {
      if (!this.shouldIndex(entry.path)) continue;
      if (entry.kind === "dir") {
        listedFolders.add(entry.path);
        store.addFolderChain(entry.path);
      } else listedFiles.set(entry.path, entry);
    }
    const prefix = folder === "" ? "" : folder + "/";
    for (const path of [...store.files.keys()]) {
      if (path.startsWith(prefix) && path !== folder && !listedFiles.has(path)) {
        await this.reconcileOne(path, { ...options, stat: null });
      }
    }
    for (const known of [...store.folders]) {
      if (known.startsWith(prefix) && known !== folder && !listedFolders.has(known)) store.folders.delete(known);
    }
    store.touch();
    const slicer = new WorkSlicer(this.monotonic);
    for (const entry of listedFiles.values()) {
      await this.reconcileOne(entry.path, { ...options, stat: entry });
      await slicer.maybeYield();
    }
  }

  /**
   * Stores a file's new state (and a note's or canvas's text); re-resolves the
   * notes its keys meet unless the caller collects the keys. Answers whether the
   * path was new to the index.
   */
  applyContent(path: string, text: string | undefined, stat: FileEntry, keys?: Set<string>): boolean {
    const store = this.store;
    const isNew = !store.files.has(path);
    const file = makeIndexedFile(path, stat);
    const collected = new Set<string>(store.upsertFile(file) ?? []);
    if (file.category === "note" && text !== undefined) {
      for (const alias of this.storeParsed(file, text)) collected.add(alias);
      store.resolveNote(path);
    } else if (file.category === "canvas" && text !== undefined) {
      store.setCanvasRefs(path, canvasFileRefs(text));
    }
    this.revokeResourceUrl(path);
    this.settleKeys(collected, keys);
    this.markChanged(path);
    this.markCacheDirty();
    return isNew;
  }

  /** Removes a file or folder from the index; answers the file paths removed. */
  dropIndexed(path: string, keys?: Set<string>): string[] {
    const store = this.store;
    let removed: string[];
    let collected: string[];
    if (store.files.has(path)) {
      collected = store.removeFile(path) ?? [];
      removed = [path];
    } else if (path !== "" && store.folders.has(path)) {
      ({ keys: collected, removed } = store.removeFolder(path));
    } else {
      return [];
    }
    for (const file of removed) {
      this.revokeResourceUrl(file);
      this.dirty.delete(file);
    }
    this.settleKeys(new Set(collected), keys);
    this.markChanged(path, ...removed);
    this.markCacheDirty();
    return removed;
  }

  private settleKeys(collected: Set<string>, into?: Set<string>): void {
    if (into) {
      for (const key of collected) into.add(key);
      return;
    }
    if (collected.size === 0) return;
    for (const affected of this.store.resolveForKeys(collected)) this.markChanged(affected);
  }

  private revokeResourceUrl(path: string): void {
    const cached = this.blobUrls.get(path);
    if (!cached) return;
    revokeObjectUrl(cached.url);
    this.blobUrls.delete(path);
  }

  // ---- reading the index ---------------------------------------------------

  getTree(): TreeFolderNode {
    return this.store.buildTree(this.name);
  }

  getEntry(path: string): IndexedFile | undefined {
    return this.store.files.get(path);
  }

  getNote(path: string): NoteRecord | undefined {
    return this.store.notes.get(path)?.record;
  }

  allFiles(): IndexedFile[] {
    return this.store.allFiles();
  }

  allFolders(): string[] {
    return this.store.allFolders();
  }

  allNotes(): NoteRecord[] {
    return this.store.allNotes();
  }

  allTags(): TagSummary[] {
    return this.store.allTags();
  }

  allPropertyKeys(): PropertyKeySummary[] {
    return this.store.allPropertyKeys();
  }

  entryExists(path: string): boolean {
    return this.store.files.has(path);
  }

  // ---- search and the quick switcher ---------------------------------------

  /** Full-text search in the query language (synchronous; no lock). */
  search(query: string, options?: SearchOptions): SearchHit[] {
    return this.store.search.search(query, options);
  }

  /** The switcher's candidates, rebuilt only when the index changed. */
  switchCandidates(includeAttachments: boolean): SwitchCandidate[] {
    const version = this.store.version;
    if (!this.switchCache || this.switchCache.version !== version) {
      const all: SwitchCandidate[] = [];
      const notes: SwitchCandidate[] = [];
      for (const file of this.store.files.values()) {
        const candidate = switchCandidateOf(file);
        all.push(candidate);
        if (file.category === "note" || file.category === "canvas") notes.push(candidate);
      }
      this.switchCache = { version, notes, all };
    }
    return includeAttachments ? this.switchCache.all : this.switchCache.notes;
  }

  /** The quick switcher's entries for typed text (synchronous; no lock). */
  quickSwitch(query: string, options: QuickSwitchOptions = {}): LinkSuggestion[] {
    const limit = Math.max(1, Math.floor(options.limit ?? DEFAULT_SWITCH_LIMIT));
    const ranked = rankSwitchCandidates(
      this.switchCandidates(options.includeAttachments === true),
      query,
      options.recents ?? [],
    );
    return ranked.slice(0, limit).map((entry) => {
      const { candidate } = entry;
      const insertText = candidate.isNote ? candidate.path.slice(0, candidate.path.length - candidate.name.length) + candidate.stem : candidate.path;
      return suggestionOf(entry, insertText);
    });
  }
}

/** Notes handed to the full-text library between two yields. */
const LIBRARY_FILL_BATCH = 50;

function revokeObjectUrl(url: string): void {
  if (url.startsWith("blob:") && typeof URL !== "undefined" && typeof URL.revokeObjectURL === "function") {
    URL.revokeObjectURL(url);
  }
}

/** A new, unopened engine. */
export function createVaultEngine(options: VaultEngineOptions): VaultEngine {
  return new VaultEngine(options);
}
