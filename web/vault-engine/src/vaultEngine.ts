import { checkEngineEntryPath, type Emitter, type FileEntry, type VaultFs } from "@corvane/shared-types";
import type { LinkSubpath } from "@corvane/markdown";
import { archivePort } from "./archivePort";
import { backlinksOf, unlinkedMentionsOf, type Backlink, type UnlinkedMention } from "./backlinks";
import { backlinkSourcesOf, backlinkSourcesOfMany } from "./backlinkSources";
import { fingerprint, markCacheDirty, persistCache, type PersistOptions } from "./cacheUpkeep";
import { WorkSlicer } from "./concurrency";
import { EngineCore } from "./engineCore";
import type { VaultEngineEvents } from "./engineEvents";
import { registerEngineCore } from "./engineCores";
import { outgoingLinks, quickSwitch, resolveLink, switchCandidates, switchRanker } from "./engineLookups";
import { closeEngine, loadConfigFiles, openEngine, rebuildIndex, updateConfig } from "./engineOpening";
import type {
  CreateNoteOptions,
  OutgoingLink,
  QuickSwitchOptions,
  RenameOptions,
  SaveNoteOptions,
  SaveNoteResult,
  VaultEngineOptions,
} from "./engineOptions";
import {
  createFolder,
  createNote,
  duplicate,
  freeName,
  importFile,
  saveAttachment,
  saveConflictCopy,
  saveLocked,
  setProperties,
} from "./fileMutations";
import { whenSearchReady } from "./libraryFill";
import type { IndexedFile, NoteRecord } from "./indexRecords";
import type { PropertyKeySummary, ResolvedLink, TagSummary, TreeFolderNode } from "./indexStore";
import { shortestLinkSuffix } from "./linkResolution";
import { suggestLinkTargets, type SuggestLinksOptions } from "./linkSuggestions";
import { formatLinkText, type FormatLinkOptions } from "./linkText";
import { readConsistent } from "./noteReading";
import { readNoteTexts } from "./noteTextsRead";
import type { LinkSuggestion, SwitchCandidate } from "./quickSwitch";
import { previewRename, rename } from "./renameOperation";
import type { RenamePreview, RenameResult } from "./renameLinks";
import { getResourceUrl } from "./resourceUrls";
import type { SearchHit, SearchOptions } from "./searchIndex";
import { restoreSnapshot } from "./snapshotRestore";
import type { Snapshot, SnapshotStore } from "./snapshots";
import type { TrashEntry, TrashStore } from "./trash";
import { restoreFromTrash, trash } from "./trashOperations";
import type { VaultConfig } from "./vaultConfig";
import {
  createBackup,
  exportZip,
  importFromFs,
  importZip,
  restoreBackup,
  type ArchiveEngine,
  type BackupOptions,
  type BackupResult,
  type ExportTarget,
  type ImportOptions,
  type ImportReport,
  type RestoreOptions,
  type RestoreResult,
} from "./zip/index";

export type {
  CreateNoteOptions,
  OutgoingLink,
  QuickSwitchOptions,
  RenameOptions,
  SaveNoteOptions,
  SaveNoteResult,
  VaultEngineOptions,
} from "./engineOptions";

/**
 * The web half's model of one open vault: builds and keeps the note index,
 * reconciles outside changes, serialises every mutation behind one lock, and
 * answers searches and lookups from memory. This class is the engine's face;
 * the work lives in the files beside it, over one shared `EngineCore`.
 */
export class VaultEngine {
  readonly #core: EngineCore;
  #archive: ArchiveEngine | null = null;

  constructor(options: VaultEngineOptions) {
    this.#core = new EngineCore(options);
    registerEngineCore(this, this.#core);
  }

  /** The vault's display name: the file tree's root and the manifest's name. */
  get name(): string {
    return this.#core.name;
  }

  /** The file system the vault lives on. */
  get fs(): VaultFs {
    return this.#core.fs;
  }

  /** The wall clock, in milliseconds since 1970. */
  get now(): () => number {
    return this.#core.now;
  }

  /** The engine's events. */
  get events(): Emitter<VaultEngineEvents> {
    return this.#core.events;
  }

  /** Overrides of the archive limits. */
  get zipLimits(): Record<string, number> {
    return this.#core.zipLimits;
  }

  /** How long outside changes are gathered before they are reconciled. */
  get watchDebounceMs(): number {
    return this.#core.watchDebounceMs;
  }

  /** How long "index-updated" batches gather changed paths. */
  get updateBatchMs(): number {
    return this.#core.updateBatchMs;
  }

  /** How long after the first change the index cache is written. */
  get cacheDelayMs(): number {
    return this.#core.cacheDelayMs;
  }

  /** The version history of the vault's files. */
  get snapshots(): SnapshotStore {
    return this.#core.snapshots;
  }

  /** The vault's trash. */
  get trashStore(): TrashStore {
    return this.#core.trashStore;
  }

  /** The settings in force. */
  get config(): VaultConfig {
    return this.#core.cfg;
  }

  /** Whether the first build of an opening has finished. */
  get isOpen(): boolean {
    return this.#core.opened;
  }

  // ---- paths -------------------------------------------------------------

  isHidden(path: string): boolean {
    return this.#core.isHidden(path);
  }

  isExcluded(path: string): boolean {
    return this.#core.isExcluded(path);
  }

  shouldIndex(path: string): boolean {
    return this.#core.shouldIndex(path);
  }

  /** The gate for a path handed to a reading or mutating operation on a file or folder. */
  userPath(path: unknown): string {
    return this.#core.userPath(path);
  }

  // ---- the lock ------------------------------------------------------------

  /**
   * Runs `operation` after every earlier one has settled. Its result or failure
   * goes to its own caller; a failure never blocks the operations behind it.
   */
  lock<T>(operation: () => T | Promise<T>): Promise<T> {
    return this.#core.lock(operation);
  }

  /** Emits the pending "index-updated" batch now. */
  flushUpdated(): void {
    this.#core.flushUpdated();
  }

  // ---- opening and closing -----------------------------------------------

  /** Opens the engine; concurrent and repeated calls share one opening, a failed one is forgotten. */
  open(): Promise<void> {
    return openEngine(this.#core);
  }

  /**
   * Ends the engine's work: every operation queued before it answers (also
   * those queued while it runs) finishes first, and a stale cache is written.
   */
  close(): Promise<void> {
    return closeEngine(this.#core);
  }

  /** Reads the vault's settings files, writing the missing ones. */
  loadConfigFiles(): Promise<void> {
    return loadConfigFiles(this.#core);
  }

  /** Changes some settings and writes the file; a changed exclusion list re-indexes the vault. */
  updateConfig(patch: Partial<VaultConfig>): Promise<VaultConfig> {
    return updateConfig(this.#core, patch);
  }

  /** Deletes the cache and builds the index from the files alone. */
  rebuildIndex(): Promise<void> {
    return rebuildIndex(this.#core);
  }

  /** Resolves when the full-text library holds every indexed note (searches never need to wait for it). */
  whenSearchReady(): Promise<void> {
    return whenSearchReady(this.#core);
  }

  // ---- the index cache -----------------------------------------------------

  /** The parser's fingerprint, computed once per engine. */
  fingerprint(): string {
    return fingerprint(this.#core);
  }

  /** Marks the cache stale; while open, the file is written 15 s after the first change since the last write. */
  markCacheDirty(): void {
    markCacheDirty(this.#core);
  }

  /**
   * Writes a stale cache behind any write in progress; answers when it is
   * written. `atOnce` sends it within the current turn of the event loop, for
   * a page about to go away (see `PersistOptions`).
   */
  persistCache(options?: PersistOptions): Promise<void> {
    return persistCache(this.#core, options);
  }

  // ---- unsaved editors -----------------------------------------------------

  /** Records whether an editor holds unsaved text for a path. */
  markDirty(path: string, dirty: boolean): void {
    if (dirty) this.#core.dirty.add(path);
    else this.#core.dirty.delete(path);
  }

  /** Whether an editor holds unsaved text for a path. */
  isDirty(path: string): boolean {
    return this.#core.dirty.has(path);
  }

  // ---- reading the index ---------------------------------------------------

  /** Debugging: the disagreements between the index's maps and its records (empty when sound). */
  checkIntegrity(): string[] {
    return this.#core.store.checkIntegrity();
  }

  getTree(): TreeFolderNode {
    return this.#core.store.buildTree(this.#core.name);
  }

  getEntry(path: string): IndexedFile | undefined {
    return this.#core.store.files.get(path);
  }

  getNote(path: string): NoteRecord | undefined {
    return this.#core.store.notes.get(path)?.record;
  }

  allFiles(): IndexedFile[] {
    return this.#core.store.allFiles();
  }

  allFolders(): string[] {
    return this.#core.store.allFolders();
  }

  allNotes(): NoteRecord[] {
    return this.#core.store.allNotes();
  }

  /** The notes whose frontmatter holds one of `keys` at its top level, in path order, read without decoding every note's frontmatter. */
  notesWithFrontmatterKey(keys: readonly string[]): NoteRecord[] {
    return this.#core.store.notesWithFrontmatterKey(keys);
  }

  /**
   * Looks over the notes for `keys` in slices that give way to the page, after
   * which `notesWithFrontmatterKey(keys)` answers from what was found and kept.
   */
  findFrontmatterKey(keys: readonly string[]): Promise<void> {
    return this.#core.store.findFrontmatterKey(keys, new WorkSlicer(this.#core.monotonic));
  }

  allTags(): TagSummary[] {
    return this.#core.store.allTags();
  }

  allPropertyKeys(): PropertyKeySummary[] {
    return this.#core.store.allPropertyKeys();
  }

  entryExists(path: string): boolean {
    return this.#core.store.files.has(path);
  }

  // ---- search and the quick switcher ---------------------------------------

  /** Full-text search in the query language (synchronous; no lock). */
  search(query: string, options?: SearchOptions): SearchHit[] {
    return this.#core.store.search.search(query, options);
  }

  /** The switcher's candidates, rebuilt only when the index changed. */
  switchCandidates(includeAttachments: boolean): readonly SwitchCandidate[] {
    return switchCandidates(this.#core, includeAttachments);
  }

  /** The quick switcher's entries for typed text (synchronous; no lock). */
  quickSwitch(query: string, options: QuickSwitchOptions = {}): LinkSuggestion[] {
    return quickSwitch(this.#core, query, options);
  }

  // ---- links ---------------------------------------------------------------

  /** Where a link typed in `fromPath` leads: wikilink rules first, relative paths as Markdown. */
  resolveLink(fromPath: string, target: string, subpath?: LinkSubpath | string): ResolvedLink {
    return resolveLink(this.#core, fromPath, target, subpath);
  }

  /** The notes linking to `path`, each with its links there. */
  getBacklinks(path: string): Backlink[] {
    return backlinksOf(this.#core.store, path);
  }

  /** The paths of the notes linking to `path`, in `getBacklinks`'s order, without their links. */
  getBacklinkSources(path: string): string[] {
    return backlinkSourcesOf(this.#core.store, path);
  }

  /** `getBacklinkSources` of each of `paths` at once, keyed by path: one sort for all of them. */
  getBacklinkSourcesOfMany(paths: Iterable<string>): Map<string, string[]> {
    return backlinkSourcesOfMany(this.#core.store, paths);
  }

  /** Every link of a note with its resolution; empty for anything but an indexed note. */
  getOutgoingLinks(path: string): OutgoingLink[] {
    return outgoingLinks(this.#core, path);
  }

  /** Where other notes name the note without linking to it. */
  getUnlinkedMentions(path: string): Promise<UnlinkedMention[]> {
    return unlinkedMentionsOf(this.#core.store, path);
  }

  /** The shortest wikilink text that reaches `target` from `fromPath`. */
  shortestLinkText(target: string, fromPath: string): string {
    return shortestLinkSuffix(this.#core.store, target, fromPath);
  }

  /** Suggestions for a link being typed in `fromPath`. */
  suggestLinks(query: string, fromPath: string, options: SuggestLinksOptions = {}): LinkSuggestion[] {
    const core = this.#core;
    return suggestLinkTargets(core.store, switchRanker(core, options.includeFiles === true), query, fromPath, options);
  }

  /** The text of a new link in the vault's link format. */
  formatLink(target: string, fromPath: string, options: FormatLinkOptions = {}): string {
    const store = this.#core.store;
    return formatLinkText(this.#core.cfg.linkFormat, store, (to, from) => shortestLinkSuffix(store, to, from), target, fromPath, options);
  }

  // ---- reading files ---------------------------------------------------------

  /** A note's text with the entry it was read at, re-read while the file changes underneath. */
  async readNote(path: string): Promise<{ content: string; stat: FileEntry }> {
    return readConsistent(this.#core, this.#core.userPath(path));
  }

  /** The texts of many notes in the order asked, each as `readNote` gives it: one look at each file where the index holds its text. */
  readNoteTexts(paths: readonly string[]): Promise<string[]> {
    return readNoteTexts(this.#core, paths);
  }

  /** A file's bytes. */
  async readFileBytes(path: string): Promise<Uint8Array> {
    return this.#core.fs.readBytes(this.#core.userPath(path));
  }

  /**
   * A URL the page can load for a file: the back end's own when it has one,
   * else one made from the bytes and kept until the file changes.
   */
  getResourceUrl(path: string): Promise<string> {
    return getResourceUrl(this.#core, path);
  }

  // ---- saves and new files ---------------------------------------------------

  /** Saves a note's text, snapshotting the previous text when one is due. */
  saveNote(path: string, text: string, options: SaveNoteOptions = {}): Promise<SaveNoteResult> {
    const core = this.#core;
    return core.lock(() => saveLocked(core, core.userPath(path), text, options, "own"));
  }

  /**
   * The first free name in `folder`: the name, then the name and " 1", " 2", …
   * Names the index holds (files in any letter case) are skipped; `attempt`
   * decides the rest (it creates the file and answers false when taken), else
   * the first name the disk does not have wins.
   */
  freeName(folder: string, name: string, ext: string, attempt?: (path: string) => Promise<boolean>): Promise<string> {
    return freeName(this.#core, folder, name, ext, attempt);
  }

  /** Creates a note under the first free name. */
  createNote(options: CreateNoteOptions = {}): Promise<NoteRecord> {
    return createNote(this.#core, options);
  }

  /** Creates a folder (and its parents). */
  createFolder(path: string): Promise<void> {
    return createFolder(this.#core, path);
  }

  /** Sets (or, for a key without a value, removes) frontmatter keys; an unchanged text writes nothing. */
  setProperties(path: string, patch: Record<string, unknown>): Promise<void> {
    return setProperties(this.#core, path, patch);
  }

  /** Keeps text that could not be saved over a changed file beside it, under a new name. */
  saveConflictCopy(path: string, text: string): Promise<string> {
    return saveConflictCopy(this.#core, path, text);
  }

  /** Copies a file beside itself under the first free name. */
  duplicate(path: string): Promise<string> {
    return duplicate(this.#core, path);
  }

  /** Stores a pasted or dropped file where the vault keeps attachments for the note; answers its path. */
  saveAttachment(notePath: string, fileName: string, bytes: Uint8Array): Promise<string> {
    return saveAttachment(this.#core, notePath, fileName, bytes);
  }

  /** Stores a file brought in from outside the vault under the first free name in a folder; answers its path. */
  importFile(folder: string, fileName: string, bytes: Uint8Array): Promise<string> {
    return importFile(this.#core, folder, fileName, bytes);
  }

  // ---- the trash ---------------------------------------------------------------

  /** Moves a file or folder into the vault's trash. */
  trash(path: string): Promise<TrashEntry> {
    return trash(this.#core, path);
  }

  /** Puts a trashed item back at its place, or beside it under a free name; answers where. */
  restoreFromTrash(id: string): Promise<string> {
    return restoreFromTrash(this.#core, id);
  }

  /** Deletes one trashed item for good. */
  deleteFromTrash(id: string): Promise<void> {
    const core = this.#core;
    return core.lock(() => core.trashStore.remove(id));
  }

  /** Deletes everything in the trash for good; answers the number of items. */
  emptyTrash(): Promise<number> {
    const core = this.#core;
    return core.lock(() => core.trashStore.empty());
  }

  /** The trashed items, newest first. */
  listTrash(): Promise<TrashEntry[]> {
    return this.#core.trashStore.list();
  }

  // ---- snapshots ---------------------------------------------------------------

  /** A file's snapshots, newest first. */
  async listSnapshots(path: string): Promise<Snapshot[]> {
    return this.#core.snapshots.list(checkEngineEntryPath(path));
  }

  /** A snapshot's content as text. */
  readSnapshot(id: string): Promise<string> {
    return this.#core.snapshots.readText(id);
  }

  /** Writes a snapshot's text back over its file, snapshotting what the file holds now. */
  restoreSnapshot(id: string): Promise<SaveNoteResult> {
    return restoreSnapshot(this.#core, id);
  }

  // ---- rename and move -----------------------------------------------------------

  /** The edits a rename with link updates would make, line by line, without writing. */
  previewRename(from: string, to: string): Promise<RenamePreview> {
    return previewRename(this.#core, from, to);
  }

  /** Renames or moves a file or folder and rewrites the links that reached what moved. */
  rename(from: string, to: string, options: RenameOptions = {}): Promise<RenameResult> {
    return rename(this.#core, from, to, options);
  }

  // ---- archives ------------------------------------------------------------------

  /** The engine as the archive operations work through it. */
  get #archivePort(): ArchiveEngine {
    this.#archive ??= archivePort(this.#core);
    return this.#archive;
  }

  /** A backup archive of the vault. */
  createBackup(options?: BackupOptions): Promise<BackupResult> {
    return createBackup(this.#archivePort, options);
  }

  /** Restores a backup archive into a new folder, over the vault, or where nothing is. */
  restoreBackup(bytes: Uint8Array, options?: RestoreOptions): Promise<RestoreResult> {
    return restoreBackup(this.#archivePort, bytes, options);
  }

  /** An archive of the given paths, folder or the whole vault. */
  exportZip(selection?: ExportTarget): Promise<Uint8Array> {
    return exportZip(this.#archivePort, selection);
  }

  /** Imports an archive into a folder of the vault. */
  importZip(bytes: Uint8Array, label: string, options?: ImportOptions): Promise<ImportReport> {
    return importZip(this.#archivePort, bytes, label, options);
  }

  /** Imports the files of another vault back end into a folder of the vault. */
  importFromFs(other: VaultFs, label: string, options?: ImportOptions): Promise<ImportReport> {
    return importFromFs(this.#archivePort, other, label, options);
  }
}

/** A new, unopened engine. */
export function createVaultEngine(options: VaultEngineOptions): VaultEngine {
  return new VaultEngine(options);
}
