import {
  Emitter,
  VaultError,
  baseName,
  checkEngineEntryPath,
  checkEnginePath,
  decodeFileText,
  fileCategory,
  isSameOrInside,
  isVaultError,
  joinVaultPath,
  mediaTypeOf,
  parentPath,
  rebasePath,
  sanitizeFileName,
  toVaultError,
  type FileEntry,
  type FsChange,
  type VaultFs,
} from "@corvane/shared-types";
import {
  FrontmatterError,
  inferPropertyType,
  isFailedParse,
  parseLinkSubpath,
  parseNote,
  updateFrontmatter,
  type LinkSubpath,
  type NoteLink,
  type ParsedNote,
} from "@corvane/markdown";
import { backlinksOf, unlinkedMentionsOf, type Backlink, type UnlinkedMention } from "./backlinks";
import { fileStamp } from "./fileStamp";
import { shortestLinkSuffix } from "./linkResolution";
import { suggestLinkTargets, type SuggestLinksOptions } from "./linkSuggestions";
import { formatLinkText, type FormatLinkOptions } from "./linkText";
import {
  RenameView,
  applyTextEdits,
  renamePreviewFile,
  rewriteCanvasFileRefs,
  rewriteNoteLinks,
  type RenameContext,
  type RenamePreview,
  type RenameResult,
  type TextEdit,
} from "./renameLinks";
import { SnapshotStore, type Snapshot } from "./snapshots";
import { TrashStore, type TrashEntry } from "./trash";
import {
  createBackup,
  exportZip,
  importFromFs,
  importZip,
  restoreBackup,
  type BackupOptions,
  type BackupResult,
  type ExportTarget,
  type ImportOptions,
  type ImportReport,
  type RestoreOptions,
  type RestoreResult,
} from "./zip/index";
import { handOut } from "./readOnly";
import { WorkSlicer, mapWithConcurrency, yieldToEventLoop } from "./concurrency";
import type { VaultEngineEvents } from "./engineEvents";
import { checkUserPath, isExcludedPath, isHiddenPath, shouldIndexPath } from "./enginePaths";
import {
  INDEX_CACHE_MAX_BYTES,
  parserFingerprint,
  readIndexCache,
  decodeCachedRecord,
  writeIndexCache,
  type IndexCacheEntry,
  type IndexCacheRecord,
} from "./indexCache";
import {
  createdMsOf,
  makeIndexedFile,
  makeNoteRecord,
  type IndexedFile,
  type IndexedNote,
  type NoteRecord,
} from "./indexRecords";
import { IndexStore, type PropertyKeySummary, type ResolvedLink, type TagSummary, type TreeFolderNode } from "./indexStore";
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
  /** Random numbers in [0, 1) for trash ids. */
  random?: () => number;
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

/** Options of `saveNote`. */
export interface SaveNoteOptions {
  /** Absent: no expectation; null: the file must not exist; a number: its modification time must equal it. */
  expectedMtimeMs?: number | null;
  /** False: never take an automatic snapshot for this save. */
  snapshot?: boolean;
}

/** What a save answers: the written file's entry and whether the previous text was snapshotted. */
export interface SaveNoteResult {
  stat: FileEntry;
  snapshotted: boolean;
}

/** Options of `createNote`. */
export interface CreateNoteOptions {
  folder?: string;
  name?: string;
  content?: string;
}

/** Options of `rename`. */
export interface RenameOptions {
  /** Rewrite the links to the moved files; the vault's `alwaysUpdateLinks` when absent. */
  updateLinks?: boolean;
}

/** One link of a note with where it leads. */
export interface OutgoingLink {
  readonly link: NoteLink;
  readonly resolved: ResolvedLink;
}

/** Who asked for a save: a caller, or the engine on the user's behalf for a file an editor may hold. */
type SaveOrigin = "own" | "external";

/** The edits planned for one file of a rename. */
interface PlannedRewrite {
  path: string;
  kind: "note" | "canvas";
  text: string;
  edits: TextEdit[];
}

/** How many times a note is read while its modification time keeps changing. */
const READ_ATTEMPTS = 4;
const UNLINKABLE_NAME = /[#^|[\]]/;
const UNLINKABLE_CHARACTERS = /[#^|[\]]/g;
/** Bytes turned into Base64 per step, so no argument list grows past the engine's limits. */
const BASE64_SLICE = 32_768;

/** Options of one reconciliation. */
interface ReconcileOptions {
  external: boolean;
  quiet?: boolean;
  /** The path's entry when already known; null when it is known to be gone. */
  stat?: FileEntry | null;
}

const PROGRESS_INTERVAL_MS = 80;
/** Outside changes are gathered this long before they are reconciled. */
const DEFAULT_WATCH_DEBOUNCE_MS = 60;
/** "updated" events of changed paths are batched over this long. */
const DEFAULT_UPDATE_BATCH_MS = 10;
/** The index cache is written this long after the index last changed. */
const DEFAULT_CACHE_DELAY_MS = 15_000;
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
  /** Locked operations under way. */
  private running = 0;

  private readonly dirty = new Set<string>();
  private pendingFs: FsChange[] = [];
  private watchTimer: ReturnType<typeof setTimeout> | null = null;

  private changed = new Set<string>();
  private updatedTimer: ReturnType<typeof setTimeout> | null = null;

  private cacheDirty = false;
  private cacheTimer: ReturnType<typeof setTimeout> | null = null;
  private cacheWrite: Promise<void> = Promise.resolve();
  private fingerprintValue: string | null = null;

  /** The version history of the vault's files. */
  readonly snapshots: SnapshotStore;
  /** The vault's trash. */
  readonly trashStore: TrashStore;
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
    this.watchDebounceMs = options.watchDebounceMs ?? DEFAULT_WATCH_DEBOUNCE_MS;
    this.updateBatchMs = options.updateBatchMs ?? DEFAULT_UPDATE_BATCH_MS;
    this.cacheDelayMs = options.cacheDelayMs ?? DEFAULT_CACHE_DELAY_MS;
    this.store = new IndexStore(this.cfg, inferPropertyType);
    this.snapshots = new SnapshotStore({ fs: this.fs, now: () => this.now(), config: () => this.cfg });
    this.trashStore = new TrashStore(this.fs, () => this.now(), options.random);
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
      this.store.deferLinkKeys = false;
      this.startLibraryFill();
    }
  }

  private async buildIndexDeferred(useCache: boolean): Promise<{ notes: number; files: number; stale: boolean }> {
    const store = this.store;
    store.clear();
    store.search.deferLibrary = true;
    store.deferLinkKeys = true;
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
    const waiting: IndexedFile[] = [];
    const fromCache: [IndexedFile, IndexCacheEntry][] = [];
    // Notes cached without their text: read, but not parsed.
    const textOnly: [IndexedFile, IndexCacheRecord][] = [];
    let cacheUsed = 0;
    let unusable = 0;
    for (const entry of files) {
      const file = makeIndexedFile(entry.path, entry);
      if (file.category !== "note") {
        store.upsertFile(file);
        if (file.category === "canvas") canvases.push(entry);
        done++;
        continue;
      }
      const whole = cache?.entries.get(entry.path);
      const partial = whole ? undefined : cache?.records.get(entry.path);
      const cached = whole ?? partial;
      if (cached && cached.s === entry.size && cached.m === entry.mtimeMs) {
        cacheUsed++;
        if (whole) fromCache.push([file, whole]);
        else textOnly.push([file, partial!]);
      } else waiting.push(file);
    }
    for (const [file, cached] of fromCache) {
      this.storeFromCache(file, cached, cached.c);
      done++;
      await progressStep();
    }
    await mapWithConcurrency(textOnly, NOTE_READ_CONCURRENCY, async ([file, cached]) => {
      try {
        const content = await this.fs.readText(file.path);
        const record = decodeCachedRecord(cached, content);
        if (record) this.storeFromCache(file, { s: cached.s, m: cached.m, bs: cached.bs, bl: cached.bl, r: record }, content);
        else {
          // A damaged cached record: the note is parsed like any other.
          unusable++;
          this.storeParsed(file, content);
        }
      } catch (error) {
        this.warn(`Could not read ${file.path}: ${messageOf(error)}`, file.path);
      }
      done++;
      await progressStep();
    });
    await mapWithConcurrency(waiting, NOTE_READ_CONCURRENCY, async (file) => {
      try {
        this.storeParsed(file, await this.fs.readText(file.path));
      } catch (error) {
        this.warn(`Could not read ${file.path}: ${messageOf(error)}`, file.path);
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
    const cachedCount = cache === null ? 0 : cache.entries.size + cache.records.size;
    const stale = cache === null || waiting.length > 0 || unusable > 0 || cachedCount !== cacheUsed;
    // The cached resolutions hold only while every file and every note is as the cache saw them.
    const adopted =
      !stale &&
      cache.files !== null &&
      store.adoptResolutions(cache.files, (path) => (cache.entries.get(path) ?? cache.records.get(path))?.x);
    if (!adopted) await this.resolveAllSliced(slicer);
    this.events.emit("index-progress", { done: total, total });
    return { notes: store.notes.size, files: store.files.size, stale };
  }

  private async resolveAllSliced(slicer: WorkSlicer): Promise<void> {
    const store = this.store;
    store.beginResolveAll();
    for (const path of [...store.notes.keys()]) {
      store.resolveNote(path);
      await slicer.maybeYield();
    }
    store.dropResolveMemo();
  }

  private storeFromCache(file: IndexedFile, cached: Omit<IndexCacheEntry, "c">, content: string): void {
    const from = cached.r;
    // Spelled out rather than spread: one fixed shape, and much faster to build.
    const record: NoteRecord = {
      path: file.path,
      name: file.name,
      stem: file.stem,
      ext: file.ext,
      folder: file.folder,
      category: file.category,
      size: file.size,
      mtimeMs: file.mtimeMs,
      ctimeMs: file.ctimeMs,
      title: from.title,
      aliases: from.aliases,
      tags: from.tags,
      frontmatter: from.frontmatter,
      links: from.links,
      headings: from.headings,
      blocks: from.blocks,
      taskTotal: from.taskTotal,
      taskDone: from.taskDone,
      wordCount: from.wordCount,
      charCount: from.charCount,
      createdMs: createdMsOf(from.frontmatter, file.ctimeMs),
    };
    this.store.setNote({
      record,
      content,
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
    if (isFailedParse(parsed)) entry.parseFailed = true;
    return this.store.setNote(entry);
  }

  /** Hands the notes to the full-text library in slices once the vault is open. */
  private startLibraryFill(): void {
    if (this.libraryFill) return;
    const fill = async () => {
      // Never inside the change that started it: saves and renames answer first.
      await yieldToEventLoop();
      const slicer = new WorkSlicer(this.monotonic);
      const store = this.store;
      while (
        this.openPromise !== null &&
        (store.search.pendingCount > 0 || store.unfiledLinkKeyCount > 0 || store.unfiledBacklinkCount > 0)
      ) {
        if (store.unfiledBacklinkCount > 0) store.fileBacklinks(LINK_KEY_FILL_BATCH);
        else if (store.unfiledLinkKeyCount > 0) store.fileLinkKeys(LINK_KEY_FILL_BATCH);
        else store.search.flushLibrary(LIBRARY_FILL_BATCH);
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

  private async loadCache(): Promise<{
    entries: Map<string, IndexCacheEntry>;
    records: Map<string, IndexCacheRecord>;
    files: string[] | null;
  } | null> {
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
    return read.kind === "entries" ? read : null;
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
      // Mid-operation, some notes may wait to be resolved again: their resolutions are then left out.
      const files = this.running === 0 ? [...this.store.files.keys()] : undefined;
      text = writeIndexCache(this.store.notes.values(), this.fingerprint(), INDEX_CACHE_MAX_BYTES, files).text;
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
    if (this.opened) this.startLibraryFill();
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

  /** Debugging: the disagreements between the index's maps and its records (empty when sound). */
  checkIntegrity(): string[] {
    return this.store.checkIntegrity();
  }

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
      this.switchCache = { version, notes: handOut(notes), all: handOut(all) };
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

  // ---- links ---------------------------------------------------------------

  /** Where a link typed in `fromPath` leads: wikilink rules first, relative paths as Markdown. */
  resolveLink(fromPath: string, target: string, subpath?: LinkSubpath | string): ResolvedLink {
    const sub = typeof subpath === "string" ? parseLinkSubpath(subpath.replace(/^#/, "")) : subpath;
    const markdownStyle = target.startsWith("./") || target.startsWith("../") || target.startsWith("/");
    const first = this.store.resolveTarget(fromPath, target, markdownStyle ? "markdown" : "wikilink", sub);
    if (!markdownStyle && !first.exists) {
      const asPath = this.store.resolveTarget(fromPath, target, "markdown", sub);
      if (asPath.exists) return asPath;
    }
    return first;
  }

  /** The notes linking to `path`, each with its links there. */
  getBacklinks(path: string): Backlink[] {
    return backlinksOf(this.store, path);
  }

  /** Every link of a note with its resolution; empty for anything but an indexed note. */
  getOutgoingLinks(path: string): OutgoingLink[] {
    const note = this.store.notes.get(path);
    if (!note) return [];
    return note.record.links.map((link) => ({
      link,
      resolved: link.external
        ? { path: null, exists: false, category: null }
        : this.store.resolveTarget(path, link.target, link.kind === "markdown" ? "markdown" : "wikilink", link.subpath),
    }));
  }

  /** Where other notes name the note without linking to it. */
  getUnlinkedMentions(path: string): Promise<UnlinkedMention[]> {
    return unlinkedMentionsOf(this.store, path);
  }

  /** The shortest wikilink text that reaches `target` from `fromPath`. */
  shortestLinkText(target: string, fromPath: string): string {
    return shortestLinkSuffix(this.store, target, fromPath);
  }

  /** Suggestions for a link being typed in `fromPath`. */
  suggestLinks(query: string, fromPath: string, options: SuggestLinksOptions = {}): LinkSuggestion[] {
    return suggestLinkTargets(this.store, this.switchCandidates(options.includeFiles === true), query, fromPath, options);
  }

  /** The text of a new link in the vault's link format. */
  formatLink(target: string, fromPath: string, options: FormatLinkOptions = {}): string {
    return formatLinkText(this.cfg.linkFormat, this.store, (to, from) => shortestLinkSuffix(this.store, to, from), target, fromPath, options);
  }

  // ---- reading files ---------------------------------------------------------

  /** A note's text with the entry it was read at, re-read while the file changes underneath. */
  async readNote(path: string): Promise<{ content: string; stat: FileEntry }> {
    return this.readConsistent(this.userPath(path));
  }

  private async readConsistent(path: string): Promise<{ content: string; stat: FileEntry }> {
    for (let attempt = 1; ; attempt++) {
      const first = await this.fs.stat(path);
      if (first === null) throw new VaultError("NOT_FOUND", "Note not found: " + path, path);
      const content = await this.fs.readText(path);
      const second = await this.fs.stat(path);
      if (second?.mtimeMs === first.mtimeMs || attempt >= READ_ATTEMPTS) return { content, stat: first };
    }
  }

  /** A file's bytes. */
  async readFileBytes(path: string): Promise<Uint8Array> {
    return this.fs.readBytes(this.userPath(path));
  }

  /**
   * A URL the page can load for a file: the back end's own when it has one,
   * else one made from the bytes and kept until the file changes.
   */
  async getResourceUrl(path: string): Promise<string> {
    const checked = this.userPath(path);
    const media = this.fs.mediaUrl?.(checked);
    if (media) return media;
    const stat = await this.fs.stat(checked);
    if (stat === null || stat.kind !== "file") throw new VaultError("NOT_FOUND", "File not found: " + checked, checked);
    const cached = this.blobUrls.get(checked);
    if (cached && cached.mtimeMs === stat.mtimeMs) return cached.url;
    this.revokeResourceUrl(checked);
    const bytes = await this.fs.readBytes(checked);
    const type = mediaTypeOf(checked);
    // An object URL carries the page's origin: an SVG opened from one could run its scripts as the page.
    const url = type !== "image/svg+xml" && canMakeObjectUrls() ? URL.createObjectURL(new Blob([bytes as BlobPart], { type })) : dataUrl(type, bytes);
    this.blobUrls.set(checked, { url, mtimeMs: stat.mtimeMs });
    return url;
  }

  // ---- saves and new files ---------------------------------------------------

  /** Saves a note's text, snapshotting the previous text when one is due. */
  saveNote(path: string, text: string, options: SaveNoteOptions = {}): Promise<SaveNoteResult> {
    return this.lock(() => this.saveLocked(this.userPath(path), text, options, "own"));
  }

  private async saveLocked(path: string, text: string, options: SaveNoteOptions, origin: SaveOrigin): Promise<SaveNoteResult> {
    if (typeof text !== "string") throw new VaultError("UNSUPPORTED", "The note text must be a string", path);
    const expected = options.expectedMtimeMs;
    if (expected === null && this.store.files.has(path)) {
      throw new VaultError("EXISTS", "File already exists: " + path, path);
    }
    let snapshotted = false;
    if (options.snapshot !== false && (await this.snapshots.due(path))) {
      const disk = await this.fs.stat(path);
      if (disk !== null && disk.kind === "file") {
        if (typeof expected === "number" && expected !== disk.mtimeMs) {
          throw new VaultError("CONFLICT", "File changed on disk since it was read: " + path, path);
        }
        const indexed = this.store.notes.get(path);
        const current = indexed && indexed.record.mtimeMs === disk.mtimeMs ? indexed.content : await this.fs.readText(path);
        await this.snapshots.take(path, current, { force: true });
        snapshotted = true;
      }
    }
    const stat = await this.fs.writeText(path, text, expected === undefined ? {} : { expectedMtimeMs: expected });
    if (this.shouldIndex(path)) {
      const isNew = this.applyContent(path, text, stat);
      const external = origin === "external";
      if (isNew) this.events.emit("file-created", { path, external });
      else if (external && this.dirty.has(path)) this.events.emit("external-conflict", { path, diskMtimeMs: stat.mtimeMs });
      else this.events.emit("file-modified", { path, external });
    }
    return { stat, snapshotted };
  }

  /**
   * The first free name in `folder`: the name, then the name and " 1", " 2", …
   * Names the index holds (files in any letter case) are skipped; `attempt`
   * decides the rest (it creates the file and answers false when taken), else
   * the first name the disk does not have wins.
   */
  async freeName(folder: string, name: string, ext: string, attempt?: (path: string) => Promise<boolean>): Promise<string> {
    const suffix = ext === "" ? "" : "." + ext;
    for (let counter = 0; ; counter++) {
      const candidate = joinVaultPath(folder, (counter === 0 ? name : `${name} ${counter}`) + suffix);
      if (this.store.files.has(candidate) || this.store.folders.has(candidate) || this.store.pathCI(candidate) !== undefined) continue;
      if (attempt) {
        if (await attempt(candidate)) return candidate;
      } else if ((await this.fs.stat(candidate)) === null) {
        return candidate;
      }
    }
  }

  /** `freeName` that creates the file with the given content, never over an existing one. */
  private async createUnder(folder: string, name: string, ext: string, content: string | Uint8Array): Promise<{ path: string; stat: FileEntry }> {
    let stat: FileEntry | null = null;
    const path = await this.freeName(folder, name, ext, async (candidate) => {
      try {
        stat =
          typeof content === "string"
            ? await this.fs.writeText(candidate, content, { expectedMtimeMs: null })
            : await this.fs.writeBytes(candidate, content, { expectedMtimeMs: null });
        return true;
      } catch (error) {
        if (isVaultError(error, "EXISTS") || isVaultError(error, "NOT_A_FILE")) return false;
        throw error;
      }
    });
    return { path, stat: stat as unknown as FileEntry };
  }

  /** Indexes a file the engine created and announces it. */
  private announceCreated(path: string, text: string | undefined, stat: FileEntry): void {
    if (!this.shouldIndex(path)) return;
    this.applyContent(path, text, stat);
    this.events.emit("file-created", { path, external: false });
  }

  /** Creates a note under the first free name. */
  createNote(options: CreateNoteOptions = {}): Promise<NoteRecord> {
    return this.lock(async () => {
      let folder: string;
      if (options.folder === undefined || options.folder === null) {
        folder = this.cfg.newNoteLocation === "folder" ? this.cfg.newNoteFolder : "";
      } else {
        folder = checkEnginePath(options.folder);
      }
      if (folder !== "" && this.isHidden(folder)) {
        throw new VaultError("INVALID_PATH", "This location is reserved or hidden", folder);
      }
      const given = typeof options.name === "string" ? options.name : "Untitled";
      const name = sanitizeFileName(given.replace(/\.md$/i, "").replace(UNLINKABLE_CHARACTERS, " ")).replace(/\s+/g, " ");
      const content = typeof options.content === "string" ? options.content : "";
      const { path, stat } = await this.createUnder(folder, name, "md", content);
      this.announceCreated(path, content, stat);
      return this.store.notes.get(path)?.record ?? makeNoteRecord(makeIndexedFile(path, stat), parse(content, path));
    });
  }

  /** Creates a folder (and its parents). */
  createFolder(path: string): Promise<void> {
    return this.lock(async () => {
      const checked = this.userPath(path);
      await this.fs.mkdir(checked);
      if (!this.shouldIndex(checked)) return;
      this.store.addFolder(checked);
      this.markChanged(checked);
      this.events.emit("file-created", { path: checked, external: false });
    });
  }

  /** Sets (or, for a key without a value, removes) frontmatter keys; an unchanged text writes nothing. */
  setProperties(path: string, patch: Record<string, unknown>): Promise<void> {
    return this.lock(async () => {
      const checked = this.userPath(path);
      const { content, stat } = await this.readConsistent(checked);
      let next: string;
      try {
        next = updateFrontmatter(content, patch);
      } catch (error) {
        // The editor's message already says what went wrong and that properties cannot be edited.
        if (error instanceof FrontmatterError) throw new VaultError("UNSUPPORTED", error.message, checked);
        throw error;
      }
      if (next === content) return;
      await this.saveLocked(checked, next, { expectedMtimeMs: stat.mtimeMs }, "external");
    });
  }

  /** Keeps text that could not be saved over a changed file beside it, under a new name. */
  saveConflictCopy(path: string, text: string): Promise<string> {
    return this.lock(async () => {
      const checked = this.userPath(path);
      const { stem, ext } = splitName(baseName(checked));
      const name = `${stem} (conflict ${fileStamp(this.now())})`;
      const created = await this.createUnder(parentPath(checked), name, ext === "" ? "md" : ext, text);
      this.announceCreated(created.path, text, created.stat);
      return created.path;
    });
  }

  /** Copies a file beside itself under the first free name. */
  duplicate(path: string): Promise<string> {
    return this.lock(async () => {
      const checked = this.userPath(path);
      const stat = await this.fs.stat(checked);
      if (stat === null) throw new VaultError("NOT_FOUND", "Not found: " + checked, checked);
      if (stat.kind === "dir") throw new VaultError("UNSUPPORTED", "Folders cannot be duplicated", checked);
      const bytes = await this.fs.readBytes(checked);
      const { stem, ext } = splitName(baseName(checked));
      const created = await this.createUnder(parentPath(checked), stem, ext, bytes);
      const category = fileCategory(created.path);
      const text = category === "note" || category === "canvas" ? decodeFileText(bytes, created.path) : undefined;
      this.announceCreated(created.path, text, created.stat);
      return created.path;
    });
  }

  /** Stores a pasted or dropped file where the vault keeps attachments for the note; answers its path. */
  saveAttachment(notePath: string, fileName: string, bytes: Uint8Array): Promise<string> {
    return this.lock(async () => {
      const note = checkEnginePath(notePath);
      const given = baseName(String(fileName).replace(/\\/g, "/"));
      const dot = given.lastIndexOf(".");
      const rawExt = dot <= 0 ? "" : given.slice(dot + 1);
      const stem = dot <= 0 ? given : given.slice(0, dot);
      const name = sanitizeFileName(stem, "Pasted file").replace(UNLINKABLE_CHARACTERS, " ").trim() || "Pasted file";
      const ext = rawExt.replace(/[^a-z0-9]/gi, "").toLowerCase();
      const folder = this.attachmentFolderFor(note);
      if (folder !== "" && this.isHidden(folder)) {
        throw new VaultError("INVALID_PATH", "Attachments cannot be stored in a hidden folder", folder);
      }
      const created = await this.createUnder(folder, name, ext, bytes);
      this.announceCreated(created.path, undefined, created.stat);
      return created.path;
    });
  }

  private attachmentFolderFor(note: string): string {
    const { attachmentLocation, attachmentFolder } = this.cfg;
    if (attachmentLocation === "vault") return "";
    if (attachmentLocation === "same") return parentPath(note);
    if (attachmentLocation === "subfolder") return joinVaultPath(parentPath(note), attachmentFolder === "" ? "attachments" : attachmentFolder);
    return attachmentFolder;
  }

  // ---- the trash ---------------------------------------------------------------

  /** Moves a file or folder into the vault's trash. */
  trash(path: string): Promise<TrashEntry> {
    return this.lock(async () => {
      const checked = this.userPath(path);
      const stat = await this.fs.stat(checked);
      if (stat === null) throw new VaultError("NOT_FOUND", "Not found: " + checked, checked);
      let size = stat.size;
      if (stat.kind === "dir") {
        size = 0;
        for (const entry of await this.fs.list(checked, { recursive: true })) if (entry.kind === "file") size += entry.size;
      }
      const entry = await this.trashStore.put(checked, stat.kind, size);
      const removed = this.dropIndexed(checked);
      const announced = new Set<string>();
      for (const file of [...removed, checked]) {
        if (announced.has(file) || !this.shouldIndex(file)) continue;
        announced.add(file);
        this.events.emit("file-deleted", { path: file, external: false });
      }
      return entry;
    });
  }

  /** Puts a trashed item back at its place, or beside it under a free name; answers where. */
  restoreFromTrash(id: string): Promise<string> {
    return this.lock(async () => {
      const entry = await this.trashStore.get(id);
      const original = this.restorablePath(entry.originalPath);
      let target = original;
      if ((await this.fs.stat(original)) !== null || this.store.files.has(original) || this.store.folders.has(original)) {
        const { stem, ext } = entry.kind === "dir" ? { stem: baseName(original), ext: "" } : splitName(baseName(original));
        target = await this.freeName(parentPath(original), stem, ext);
      }
      await this.trashStore.restoreTo(entry.id, target);
      await this.reconcileOne(target, { external: false });
      if (entry.kind === "dir" && this.shouldIndex(target)) this.events.emit("file-created", { path: target, external: false });
      return target;
    });
  }

  /**
   * Where a trashed item goes back to. The record may have come from another
   * device or a restored backup: a path the rules refuse or a hidden one puts
   * the item at the vault root under its name.
   */
  private restorablePath(originalPath: string): string {
    try {
      return this.userPath(originalPath);
    } catch {
      return sanitizeFileName(baseName(originalPath.replace(/\\/g, "/")), "Restored item");
    }
  }

  /** Deletes one trashed item for good. */
  deleteFromTrash(id: string): Promise<void> {
    return this.lock(() => this.trashStore.remove(id));
  }

  /** Deletes everything in the trash for good; answers the number of items. */
  emptyTrash(): Promise<number> {
    return this.lock(() => this.trashStore.empty());
  }

  /** The trashed items, newest first. */
  listTrash(): Promise<TrashEntry[]> {
    return this.trashStore.list();
  }

  // ---- snapshots ---------------------------------------------------------------

  /** A file's snapshots, newest first. */
  async listSnapshots(path: string): Promise<Snapshot[]> {
    return this.snapshots.list(checkEngineEntryPath(path));
  }

  /** A snapshot's content as text. */
  readSnapshot(id: string): Promise<string> {
    return this.snapshots.readText(id);
  }

  /** Writes a snapshot's text back over its file, snapshotting what the file holds now. */
  restoreSnapshot(id: string): Promise<SaveNoteResult> {
    return this.lock(async () => {
      const path = this.userPath(await this.snapshots.pathOf(id));
      const text = await this.snapshots.readText(id);
      const disk = await this.fs.stat(path);
      let snapshotted = false;
      if (disk !== null && disk.kind === "file") {
        await this.snapshots.take(path, await this.fs.readText(path), { force: true });
        snapshotted = true;
      }
      const { stat } = await this.saveLocked(path, text, { snapshot: false }, "external");
      return { stat, snapshotted };
    });
  }

  // ---- rename and move -----------------------------------------------------------

  /** Checks a rename; answers the checked paths and the source's entry, or null when both are the same. */
  private async checkRename(from: string, to: string): Promise<{ from: string; to: string; source: FileEntry } | { from: string; to: string; source: null }> {
    const source = this.userPath(from);
    const target = this.userPath(to);
    const entry = await this.fs.stat(source);
    if (entry === null) throw new VaultError("NOT_FOUND", "Not found: " + source, source);
    if (source === target) return { from: source, to: target, source: null };
    if (entry.kind === "dir" && target.toLowerCase().startsWith(source.toLowerCase() + "/")) {
      throw new VaultError("INVALID_PATH", "Cannot move a folder into itself", target);
    }
    if (UNLINKABLE_NAME.test(baseName(target))) {
      throw new VaultError("INVALID_PATH", "Names cannot contain # ^ | [ ] because they cannot be linked to", target);
    }
    const existing = await this.fs.stat(target);
    // A change of letter case only names the source itself on a case-insensitive disk.
    const sameFile = source.toLowerCase() === target.toLowerCase() && !this.store.files.has(target) && !this.store.folders.has(target);
    if (existing !== null && !sameFile) throw new VaultError("EXISTS", "Destination already exists: " + target, target);
    return { from: source, to: target, source: entry };
  }

  /** Old path to new path of every file a rename moves. */
  private movesFor(from: string, to: string, source: FileEntry): Map<string, string> {
    const moves = new Map<string, string>();
    if (source.kind === "file") {
      moves.set(from, to);
      return moves;
    }
    for (const path of this.store.files.keys()) {
      if (isSameOrInside(from, path) && path !== from) moves.set(path, rebasePath(path, from, to));
    }
    return moves;
  }

  /** The link edits a set of moves calls for, per affected file, planned on the index as it is. */
  private async planRename(moves: Map<string, string>): Promise<{ context: RenameContext; plans: PlannedRewrite[] }> {
    const context: RenameContext = { moves, before: this.store, after: new RenameView(this.store, moves) };
    const notes: string[] = [];
    const seen = new Set<string>();
    const canvases = new Set<string>();
    for (const [oldPath] of moves) {
      if (this.store.notes.has(oldPath) && !seen.has(oldPath)) {
        seen.add(oldPath);
        notes.push(oldPath);
      }
    }
    for (const [oldPath] of moves) {
      for (const linker of this.store.linkersOf(oldPath).keys()) {
        if (!seen.has(linker)) {
          seen.add(linker);
          notes.push(linker);
        }
      }
      for (const canvas of this.store.canvasesReferencing(oldPath)) canvases.add(canvas);
    }
    const plans: PlannedRewrite[] = [];
    for (const path of notes) {
      const entry = this.store.notes.get(path);
      if (!entry) continue;
      const edits = rewriteNoteLinks(entry.content, entry.record.links, path, context);
      if (edits.length > 0) plans.push({ path, kind: "note", text: entry.content, edits });
    }
    for (const path of canvases) {
      let text: string;
      try {
        text = await this.fs.readText(path);
      } catch {
        continue;
      }
      const edits = rewriteCanvasFileRefs(text, moves);
      if (edits.length > 0) plans.push({ path, kind: "canvas", text, edits });
    }
    return { context, plans };
  }

  /** The edits a rename with link updates would make, line by line, without writing. */
  previewRename(from: string, to: string): Promise<RenamePreview> {
    return this.lock(async () => {
      const checked = await this.checkRename(from, to);
      if (checked.source === null) return { from: checked.from, to: checked.to, updates: [] };
      const { plans } = await this.planRename(this.movesFor(checked.from, checked.to, checked.source));
      const updates = plans
        .map((plan) => renamePreviewFile(plan.path, plan.text, plan.edits))
        .sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0));
      return { from: checked.from, to: checked.to, updates };
    });
  }

  /** Renames or moves a file or folder and rewrites the links that reached what moved. */
  rename(from: string, to: string, options: RenameOptions = {}): Promise<RenameResult> {
    return this.lock(async () => {
      const checked = await this.checkRename(from, to);
      if (checked.source === null) return { from: checked.from, to: checked.to, updatedFiles: [] };
      const { from: source, to: target } = checked;
      const moves = this.movesFor(source, target, checked.source);
      const updateLinks = options.updateLinks ?? this.cfg.alwaysUpdateLinks;
      const planned = updateLinks ? await this.planRename(moves) : null;
      const previousText = new Map<string, string>();
      for (const [oldPath, newPath] of moves) {
        const note = this.store.notes.get(oldPath);
        if (note) previousText.set(newPath, note.content);
      }

      await this.fs.rename(source, target);
      const entries = checked.source.kind === "dir" ? await this.fs.list(target, { recursive: true }) : [await this.fs.stat(target)];

      await this.moveSnapshots(moves);
      for (const [oldPath, newPath] of moves) {
        if (this.dirty.delete(oldPath)) this.dirty.add(newPath);
      }

      const rewritten = new Map<string, { text: string; stat: FileEntry }>();
      if (planned) {
        for (const plan of planned.plans) {
          const result = await this.applyPlannedRewrite(plan, planned.context);
          if (result) rewritten.set(result.path, result);
        }
      }

      const keys = new Set<string>();
      this.dropIndexed(source, keys);
      const movedNew = new Set(moves.values());
      if (this.shouldIndex(target)) {
        for (const entry of entries) {
          if (entry === null || !this.shouldIndex(entry.path)) continue;
          if (entry.kind === "dir") {
            this.store.addFolderChain(entry.path);
            continue;
          }
          const category = fileCategory(entry.path);
          let text: string | undefined = rewritten.get(entry.path)?.text;
          if (text === undefined && category === "note") text = previousText.get(entry.path);
          if (text === undefined && (category === "note" || category === "canvas")) {
            text = await this.fs.readText(entry.path).catch(() => undefined);
          }
          this.applyContent(entry.path, text, rewritten.get(entry.path)?.stat ?? entry, keys);
        }
        if (checked.source.kind === "dir") this.store.addFolder(target);
      }
      for (const [path, { text, stat }] of rewritten) {
        if (!movedNew.has(path) && this.shouldIndex(path)) this.applyContent(path, text, stat, keys);
      }
      for (const affected of this.store.resolveForKeys(keys)) this.markChanged(affected);
      this.markChanged(source, target);
      this.markCacheDirty();

      this.events.emit("file-renamed", { path: target, oldPath: source, external: false });
      for (const [path, { stat }] of rewritten) {
        if (this.dirty.has(path)) this.events.emit("external-conflict", { path, diskMtimeMs: stat.mtimeMs });
        else this.events.emit("file-modified", { path, external: true });
      }
      return { from: source, to: target, updatedFiles: [...rewritten.keys()] };
    });
  }

  /** Lets the histories of moved notes and canvases follow them. */
  private async moveSnapshots(moves: Map<string, string>): Promise<void> {
    let dirs: Set<string>;
    try {
      dirs = new Set(await this.snapshots.existingDirs());
    } catch (error) {
      this.warn(`Version history could not follow the rename: ${messageOf(error)}`);
      return;
    }
    if (dirs.size === 0) return;
    for (const [oldPath, newPath] of moves) {
      const category = fileCategory(oldPath);
      if (category !== "note" && category !== "canvas") continue;
      if (!dirs.has(this.snapshots.hashOf(oldPath))) continue;
      try {
        await this.snapshots.move(oldPath, newPath);
      } catch (error) {
        this.warn(`Version history could not follow the rename: ${messageOf(error)}`, newPath);
      }
    }
  }

  /**
   * Writes one file's link edits after the disk rename, planned again when its
   * text changed since planning; a failure is a warning and the file keeps its text.
   */
  private async applyPlannedRewrite(plan: PlannedRewrite, context: RenameContext): Promise<{ path: string; text: string; stat: FileEntry } | null> {
    const path = context.moves.get(plan.path) ?? plan.path;
    try {
      const current = await this.fs.stat(path);
      if (current === null || current.kind !== "file") return null;
      const text = await this.fs.readText(path);
      let edits = plan.edits;
      if (text !== plan.text) {
        edits = plan.kind === "note" ? rewriteNoteLinks(text, parse(text, plan.path).links, plan.path, context) : rewriteCanvasFileRefs(text, context.moves);
      }
      if (edits.length === 0) return null;
      const next = applyTextEdits(text, edits);
      try {
        await this.snapshots.take(path, text, { force: true });
      } catch (error) {
        this.warn(`Could not snapshot ${path}: ${messageOf(error)}`, path);
      }
      const stat = await this.fs.writeText(path, next, { expectedMtimeMs: current.mtimeMs });
      return { path, text: next, stat };
    } catch (error) {
      this.warn(`Links in ${path} were not updated: ${messageOf(error)}`, path);
      return null;
    }
  }

  // ---- archives ------------------------------------------------------------------

  /** A backup archive of the vault. */
  createBackup(options?: BackupOptions): Promise<BackupResult> {
    return createBackup(this, options);
  }

  /** Restores a backup archive into a new folder, over the vault, or where nothing is. */
  restoreBackup(bytes: Uint8Array, options?: RestoreOptions): Promise<RestoreResult> {
    return restoreBackup(this, bytes, options);
  }

  /** An archive of the given paths, folder or the whole vault. */
  exportZip(selection?: ExportTarget): Promise<Uint8Array> {
    return exportZip(this, selection);
  }

  /** Imports an archive into a folder of the vault. */
  importZip(bytes: Uint8Array, label: string, options?: ImportOptions): Promise<ImportReport> {
    return importZip(this, bytes, label, options);
  }

  /** Imports the files of another vault back end into a folder of the vault. */
  importFromFs(other: VaultFs, label: string, options?: ImportOptions): Promise<ImportReport> {
    return importFromFs(this, other, label, options);
  }
}

/** Notes handed to the full-text library between two yields. */
const LIBRARY_FILL_BATCH = 50;
const LINK_KEY_FILL_BATCH = 500;

/** A file name's stem and its extension as written (no dot; empty when none). */
function splitName(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? { stem: name, ext: "" } : { stem: name.slice(0, dot), ext: name.slice(dot + 1) };
}

function canMakeObjectUrls(): boolean {
  return typeof URL !== "undefined" && typeof URL.createObjectURL === "function" && typeof Blob === "function";
}

function dataUrl(type: string, bytes: Uint8Array): string {
  let binary = "";
  for (let offset = 0; offset < bytes.length; offset += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + BASE64_SLICE));
  }
  return `data:${type};base64,${btoa(binary)}`;
}

function revokeObjectUrl(url: string): void {
  if (url.startsWith("blob:") && typeof URL !== "undefined" && typeof URL.revokeObjectURL === "function") {
    URL.revokeObjectURL(url);
  }
}

/** A new, unopened engine. */
export function createVaultEngine(options: VaultEngineOptions): VaultEngine {
  return new VaultEngine(options);
}
