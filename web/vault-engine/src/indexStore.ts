import { baseName, compareCodeUnits, comparePathNames, fileCategory, isSameOrInside, parentPath, type FileCategory } from "@corvane/shared-types";
import { CachedNote } from "./cachedText";
import { handOut } from "./readOnly";
import type { WorkSlicer } from "./concurrency";
import type { BlockInfo, HeadingInfo, LinkSubpath, NoteLink } from "@corvane/markdown";
import {
  fileKeysOf,
  type IndexedFile,
  type IndexedNote,
  type IndexedResolution,
  type NoteRecord,
} from "./indexRecords";
import {
  createPathForLink,
  findBlock,
  findHeading,
  resolveLinkTarget,
  type LinkLookup,
} from "./linkResolution";
import type { LinkFormat } from "./vaultConfig";
import { PathMultiMap, firstInCodeUnitOrder } from "./pathMultiMap";
import { ShardedMap } from "./shardedMap";
import { frontmatterKeyTest, linkCountOf } from "./indexCache";
import { SearchIndex, type SearchSource } from "./searchIndex";
import type { VaultConfig } from "./vaultConfig";

/** The kind of a frontmatter value, as the Markdown package tells it. */
export type PropertyKindOf = (key: string, value: unknown) => string;

/** `T` with its own fields writable, for records built here before they are handed out. */
type Writable<T> = { -readonly [K in keyof T]: T[K] };

/** One tag of the vault: how many notes carry it and which. */
export interface TagSummary {
  readonly tag: string;
  readonly count: number;
  readonly files: readonly string[];
}

/** One frontmatter key of the vault, grouped without regard to case. */
export interface PropertyKeySummary {
  readonly key: string;
  readonly type: string;
  readonly count: number;
}

/** A folder of the file tree. */
export interface TreeFolderNode {
  readonly type: "folder";
  readonly path: string;
  readonly name: string;
  readonly children: readonly TreeNode[];
}

/** A file of the file tree; `entry` is the note record for notes. */
export interface TreeFileNode {
  readonly type: "file";
  readonly path: string;
  readonly name: string;
  readonly entry: IndexedFile | NoteRecord;
}

export type TreeNode = TreeFolderNode | TreeFileNode;

/** Where a link leads: the file (or where a note for it would be created), and the heading or block it names. */
export interface ResolvedLink {
  readonly path: string | null;
  /** The index holds a file at `path`. */
  readonly exists: boolean;
  readonly category: FileCategory | null;
  /** Several candidates tied on the fewest folders. */
  readonly ambiguous?: boolean;
  readonly heading?: Readonly<HeadingInfo>;
  readonly block?: Readonly<BlockInfo>;
  /** Where a note for an unresolved link would be created. */
  readonly createPath?: string;
}

/**
 * The form a link key is filed under: without a final ".md". A link's two keys
 * ("note", "note.md") become one, halving the map, and a file's keys meet the
 * same forms; a key that differs from another only by ".md" meets it too,
 * which at worst re-resolves a note more than needed.
 */
function filedKey(key: string): string {
  return key.length > 3 && key.endsWith(".md") ? key.slice(0, -3) : key;
}

const BACKSLASHES = /\\/g;

/**
 * The filed forms of the links' keys (`linkKeysOf`), in the same order, made
 * without the keys' lists: a name and its ".md" form file as one, so each link
 * files its lower-case last segment without a final ".md", and, when that
 * still ends in ".md", without that one too.
 */
export function filedLinkKeys(links: readonly Pick<NoteLink, "target" | "external">[]): Set<string> {
  const keys = new Set<string>();
  visitFiledLinkKeys(links, (key) => keys.add(key));
  return keys;
}

/**
 * Calls `visit` with the filed form of each key of the links, in the order of
 * `filedLinkKeys`, a key as often as the links give it: what is filed under a
 * key once is filed by a repeat no further, so filing a note's keys needs no
 * set of them (one per note was garbage an opening made by the ten thousand).
 */
export function visitFiledLinkKeys(links: readonly Pick<NoteLink, "target" | "external">[], visit: (key: string) => void): void {
  for (const link of links) {
    const target = link.target;
    if (link.external || target === "") continue;
    const last = baseName((target.includes("\\") ? target.replace(BACKSLASHES, "/") : target).trim()).toLowerCase();
    if (last === "") continue;
    if (last.length > 3 && last.endsWith(".md")) {
      const bare = last.slice(0, -3);
      if (bare.length > 3 && bare.endsWith(".md")) visit(bare.slice(0, -3));
      visit(bare);
    } else {
      visit(last);
    }
  }
}

/**
 * The filed keys of a note's links, worked out again when asked rather than
 * kept with every note: a large vault holds hundreds of thousands of them.
 */
function filedKeysOf(entry: IndexedNote): Set<string> {
  return filedLinkKeys(entry.record.links);
}

const NO_KEYS = Object.freeze([]) as unknown as string[];
const NO_ALIASES: ReadonlySet<string> = new Set();

/** A note's aliases in lower case, without repeats (most notes have none: one shared empty set). */
function lowerAliasSet(aliases: readonly string[]): ReadonlySet<string> {
  return aliases.length === 0 ? NO_ALIASES : new Set(aliases.map((alias) => alias.toLowerCase()));
}

/** What the search index reads of a note, read through from its entry rather than copied for every note. */
class NoteSearchSource implements SearchSource {
  constructor(private readonly note: IndexedNote) {}
  get path(): string {
    return this.note.record.path;
  }
  get name(): string {
    return this.note.record.name;
  }
  get title(): string {
    return this.note.record.title;
  }
  get aliases(): readonly string[] {
    return this.note.record.aliases;
  }
  get tags(): readonly string[] {
    return this.note.record.tags;
  }
  get headings(): readonly HeadingInfo[] {
    return this.note.record.headings;
  }
  get frontmatter(): Record<string, unknown> {
    return this.note.record.frontmatter;
  }
  get content(): string {
    return this.note.content;
  }
  contentHead(length: number): string {
    const note = this.note;
    return note instanceof CachedNote ? note.contentHead(length) : note.content.slice(0, length);
  }
  get bodyStart(): number {
    return this.note.bodyStart;
  }
  get bodyStartLine(): number {
    return this.note.bodyStartLine;
  }
}

const UNRESOLVED: IndexedResolution = Object.freeze({ path: null, ambiguous: false }) as IndexedResolution;
const NO_RESOLUTIONS: readonly IndexedResolution[] = Object.freeze([]);

/** Remembered resolutions of link targets. */
interface ResolutionMemo {
  get(target: string): IndexedResolution | undefined;
  set(target: string, resolution: IndexedResolution): unknown;
}

/**
 * The in-memory index of a vault: every file's record, every note's parsed
 * entry, and the lookups (case-insensitive paths, names, aliases, tags, link
 * keys, backlinks, canvas references) that keep link work away from the disk.
 */
export class IndexStore implements LinkLookup {
  config: VaultConfig;
  readonly files = new Map<string, IndexedFile>();
  readonly folders = new Set<string>();
  readonly notes = new Map<string, IndexedNote>();
  readonly search = new SearchIndex();
  private readonly lowerPaths = new PathMultiMap();
  private readonly baseMap = new PathMultiMap();
  private readonly aliasMap = new PathMultiMap();
  private readonly tagMap = new PathMultiMap();
  private readonly linkKeyMap = new PathMultiMap();
  /**
   * While set (during an index build) notes wait to have their link keys
   * filed: they are needed only when files come, go or change aliases, and
   * filing them is a good part of the build. `resolveForKeys` files every
   * waiting note first; the engine files the rest in slices after opening.
   */
  deferLinkKeys = false;
  private readonly unfiledLinkKeys = new Set<string>();
  /**
   * Notes stored while `deferLinkKeys` was set whose path, name, aliases and
   * tags wait to be filed in the lookups: an opening needs none of them.
   * Every lookup and every change of the store files the waiting notes first;
   * the engine files them in slices after opening.
   */
  private readonly unfiledLookups = new Set<string>();
  private lastFiled: { entry: IndexedNote; links: readonly NoteLink[]; keys: Set<string> } | null = null;
  /** Notes resolved by a whole-vault pass whose backlinks are not yet in `backlinkMap`. */
  private readonly unfiledBacklinks = new Set<string>();
  /**
   * Notes of a whole-vault pass whose links are still to be resolved (all of
   * them with their backlinks unfiled). An opening leaves them to the engine's
   * background work (`resolvePending`); anything that reads resolutions
   * resolves the rest first.
   */
  private readonly unresolvedNotes = new Set<string>();
  /**
   * The resolutions a cache offers the notes of a whole-vault pass (see
   * `offerResolutions`), with the store's version they hold for and the
   * shared resolution records made from them so far.
   */
  private resolutionOffer: {
    version: number;
    files: readonly string[];
    listOf: (path: string) => unknown;
    /** Whether `files` were found to be exactly the store's (looked at when the first note takes its list). */
    filesChecked: boolean;
    plain: (IndexedResolution | undefined)[];
    tied: (IndexedResolution | undefined)[];
  } | null = null;
  /** Remembered resolutions of wikilink targets, and of Markdown link targets per folder. */
  private readonly wikiResolutions = new ShardedMap<IndexedResolution>();
  private readonly markdownResolutions = new Map<string, Map<string, IndexedResolution>>();
  private resolveMemoVersion = -1;
  /**
   * Raised whenever what a link can resolve to changes: a path comes or goes,
   * or a note's aliases change. Remembered resolutions hold until then, so a
   * note saved again and again resolves its links from memory.
   */
  private lookupVersion = 0;
  /**
   * Target path → the notes with resolved links to it. The link indexes are
   * read from each source's `resolved` list when asked (`linkersOf`), which
   * keeps this map small in vaults with many links. After a whole-vault
   * resolution it fills in the background; `linkersOf` completes it first.
   */
  readonly backlinkMap = new PathMultiMap();
  private readonly resolutions = new ShardedMap<IndexedResolution>();
  private readonly ambiguousResolutions = new ShardedMap<IndexedResolution>();
  private readonly canvasRefs = new Map<string, string[]>();
  private readonly canvasBack = new PathMultiMap();
  /** Raised on every change; derived lists are cached per version. */
  version = 0;
  private treeCache: { name: string; tree: TreeFolderNode } | null = null;
  private noteList: NoteRecord[] | null = null;
  private fileList: IndexedFile[] | null = null;
  private tagCache: TagSummary[] | null = null;
  private propCache: PropertyKeySummary[] | null = null;
  /** The notes holding each set of frontmatter keys asked for, kept as notes change once asked. */
  private readonly frontmatterKeyWatches = new Map<string, FrontmatterKeyWatch>();

  constructor(
    config: VaultConfig,
    private readonly propertyKindOf: PropertyKindOf,
  ) {
    this.config = config;
  }

  touch(): void {
    this.version++;
    this.treeCache = null;
    this.noteList = null;
    this.fileList = null;
    this.tagCache = null;
    this.propCache = null;
  }

  pathCI(path: string): string | undefined {
    if (this.files.has(path)) return path;
    this.fileLookups();
    const lower = path.toLowerCase();
    return this.lowerPaths.single(lower) ?? firstInCodeUnitOrder(this.lowerPaths.get(lower));
  }

  /** Every indexed path equal to the lower-case path in any letter case. */
  pathsCI(lowerPath: string): Iterable<string> {
    this.fileLookups();
    return this.lowerPaths.get(lowerPath);
  }

  byBasename(lowerName: string): Iterable<string> {
    this.fileLookups();
    return this.baseMap.get(lowerName);
  }

  byAlias(lowerAlias: string): Iterable<string> {
    this.fileLookups();
    return this.aliasMap.get(lowerAlias);
  }

  /** Notes whose path, name, aliases and tags are still to be filed. */
  get unfiledLookupCount(): number {
    return this.unfiledLookups.size;
  }

  /** Files the lookups of up to `budget` waiting notes (all without a budget); answers how many still wait. */
  fileLookups(budget = Number.POSITIVE_INFINITY): number {
    if (this.unfiledLookups.size === 0) return 0;
    let done = 0;
    for (const path of this.unfiledLookups) {
      if (done >= budget) break;
      this.unfiledLookups.delete(path);
      const entry = this.notes.get(path);
      if (entry) this.fileLookupsOf(entry);
      done++;
    }
    this.lookupVersion++;
    return this.unfiledLookups.size;
  }

  private fileLookupsOf(entry: IndexedNote): void {
    const path = entry.record.path;
    this.lowerPaths.add(path.toLowerCase(), path);
    this.baseMap.add(entry.record.name.toLowerCase(), path);
    for (const alias of lowerAliasSet(entry.record.aliases)) this.aliasMap.add(alias, path);
    for (const tag of entry.record.tags) this.tagMap.add(tag, path);
  }

  /** Adds a folder and its unknown ancestors, stopping at the root or a known one. */
  addFolderChain(folder: string): void {
    for (let current = folder; current !== "" && !this.folders.has(current); current = parentPath(current)) {
      this.folders.add(current);
    }
  }

  addFolder(folder: string): void {
    this.addFolderChain(folder);
    this.touch();
  }

  /** Stores a file record; answers its keys when the path is new, null when it replaced one. */
  upsertFile(record: IndexedFile): string[] | null {
    handOut(record);
    if (!this.deferLinkKeys) this.fileLookups();
    const isNew = !this.files.has(record.path);
    this.files.set(record.path, record);
    if (isNew) {
      this.lowerPaths.add(record.path.toLowerCase(), record.path);
      this.baseMap.add(record.name.toLowerCase(), record.path);
      this.lookupVersion++;
    }
    this.addFolderChain(record.folder);
    this.touch();
    return isNew ? fileKeysOf(record) : null;
  }

  /** Removes a file (and its note or canvas entries); answers its keys, or null when unknown. */
  removeFile(path: string): string[] | null {
    const record = this.files.get(path);
    if (!record) return null;
    this.fileLookups();
    const note = this.notes.get(path);
    const keys = fileKeysOf(record, note ? note.record.aliases : []);
    if (note) this.removeNote(path);
    if (this.canvasRefs.has(path)) this.setCanvasRefs(path, []);
    this.files.delete(path);
    this.resolutions.delete(path);
    this.ambiguousResolutions.delete(path);
    this.lowerPaths.delete(path.toLowerCase(), path);
    this.baseMap.delete(record.name.toLowerCase(), path);
    this.lookupVersion++;
    this.touch();
    return keys;
  }

  /** Removes every file and known folder at or under `folder`. */
  removeFolder(folder: string): { keys: string[]; removed: string[] } {
    const keys = new Set<string>();
    const removed: string[] = [];
    for (const path of [...this.files.keys()]) {
      if (!isSameOrInside(folder, path)) continue;
      for (const key of this.removeFile(path) ?? []) keys.add(key);
      removed.push(path);
    }
    for (const known of [...this.folders]) if (isSameOrInside(folder, known)) this.folders.delete(known);
    this.touch();
    return { keys: [...keys], removed };
  }

  /**
   * Stores a note's entry; answers the lower-case aliases it gained or lost.
   * Its links stay unresolved until `resolveNote`, unless `resolve` asks to
   * resolve them at once: the note's backlinks then change only where its
   * targets did, rather than being dropped and filed again.
   */
  setNote(entry: IndexedNote, resolve = false): string[] {
    handOut(entry.record);
    if (!this.deferLinkKeys) this.fileLookups();
    const path = entry.record.path;
    const previous = this.notes.get(path);
    const carried = resolve && previous !== undefined && !this.unfiledBacklinks.has(path) ? previous.resolved : null;
    const before = previous === undefined ? NO_ALIASES : lowerAliasSet(previous.record.aliases);
    const after = lowerAliasSet(entry.record.aliases);
    const changed: string[] = [];
    for (const alias of after) if (!before.has(alias)) changed.push(alias);
    for (const alias of before) if (!after.has(alias)) changed.push(alias);
    if (changed.length > 0) this.lookupVersion++;
    // The previous entry's link keys, when filed, are replaced by difference below.
    const previousKeys = previous && !this.unfiledLinkKeys.has(path) ? this.keysOfFiled(previous) : null;
    if (previous) this.detach(previous, false, carried === null);

    entry.linkKeys = NO_KEYS;
    // A build resolves every note at its end; until then no list is needed.
    if (!this.deferLinkKeys && entry.resolved.length !== entry.record.links.length) {
      entry.resolved = entry.record.links.map(() => UNRESOLVED);
    }

    const isNew = !this.files.has(path);
    if (isNew) this.addFolderChain(entry.record.folder);
    this.files.set(path, entry.record);
    this.notes.set(path, entry);
    for (const watch of this.frontmatterKeyWatches.values()) watchNote(watch, entry.record);
    if (this.deferLinkKeys && (isNew || this.unfiledLookups.has(path))) {
      // Filed with the rest once the build is done (its previous entry, if any, was never filed).
      this.unfiledLookups.add(path);
    } else {
      if (isNew) {
        this.lowerPaths.add(path.toLowerCase(), path);
        this.baseMap.add(entry.record.name.toLowerCase(), path);
        this.lookupVersion++;
      }
      for (const alias of after) this.aliasMap.add(alias, path);
      for (const tag of entry.record.tags) this.tagMap.add(tag, path);
    }
    if (this.deferLinkKeys) {
      if (previousKeys) for (const key of previousKeys) this.linkKeyMap.delete(key, path);
      this.unfiledLinkKeys.add(path);
    } else {
      const keys = this.keysOfFiled(entry);
      if (previousKeys) {
        for (const key of previousKeys) if (!keys.has(key)) this.linkKeyMap.delete(key, path);
        for (const key of keys) if (!previousKeys.has(key)) this.linkKeyMap.add(key, path);
      } else for (const key of keys) this.linkKeyMap.add(key, path);
      this.unfiledLinkKeys.delete(path);
      this.lastFiled = { entry, links: entry.record.links, keys };
    }
    this.search.upsert(new NoteSearchSource(entry));
    if (resolve) this.resolveEntry(entry, carried ?? NO_RESOLUTIONS);
    this.touch();
    return changed;
  }

  removeNote(path: string): void {
    const entry = this.notes.get(path);
    if (!entry) return;
    this.fileLookups();
    if (entry.record.aliases.length > 0) this.lookupVersion++;
    this.detach(entry);
    if (this.lastFiled?.entry === entry) this.lastFiled = null;
    this.notes.delete(path);
    for (const watch of this.frontmatterKeyWatches.values()) watch.paths.delete(path);
    this.unfiledLinkKeys.delete(path);
    this.unfiledBacklinks.delete(path);
    this.unresolvedNotes.delete(path);
    this.search.remove(path);
    this.touch();
  }

  /** Takes a note's entries out of the maps; its link keys and backlinks too unless the caller replaces them. */
  private detach(entry: IndexedNote, withLinkKeys = true, withBacklinks = true): void {
    const path = entry.record.path;
    if (withBacklinks && !this.unfiledBacklinks.has(path)) this.dropBacklinksOf(entry);
    for (const alias of entry.record.aliases) this.aliasMap.delete(alias.toLowerCase(), path);
    for (const tag of entry.record.tags) this.tagMap.delete(tag, path);
    if (withLinkKeys && !this.unfiledLinkKeys.delete(path)) for (const key of this.keysOfFiled(entry)) this.linkKeyMap.delete(key, path);
  }

  /**
   * The filed keys of a note's links. The last filed note's keys are kept:
   * a note being edited is saved again and again.
   */
  private keysOfFiled(entry: IndexedNote): Set<string> {
    const last = this.lastFiled;
    if (last !== null && last.entry === entry && last.links === entry.record.links) return last.keys;
    return filedKeysOf(entry);
  }

  private dropBacklinksOf(entry: IndexedNote): void {
    const source = entry.record.path;
    for (const resolution of entry.resolved) {
      if (resolution.path === null || resolution.path === source) continue;
      this.backlinkMap.delete(resolution.path, source);
    }
  }

  /** Resolves every link of a note afresh and files its backlinks (unless they wait to be filed). */
  resolveNote(path: string): void {
    const entry = this.notes.get(path);
    if (!entry) return;
    if (this.takeOffered(path, entry)) return;
    // The links first: lists a cache left to decode may turn out damaged (see `relisted`).
    void entry.record.links;
    this.resolveEntry(entry, entry.resolved);
  }

  /** Resolves a stored note's links; its filed backlinks are those of `before`. */
  private resolveEntry(entry: IndexedNote, before: readonly IndexedResolution[]): void {
    const path = entry.record.path;
    const links = entry.record.links;
    this.unresolvedNotes.delete(path);
    const filed = !this.unfiledBacklinks.has(path);
    const resolved: IndexedResolution[] = new Array(links.length);
    for (let i = 0; i < links.length; i++) {
      const link = links[i];
      if (link.external) {
        resolved[i] = UNRESOLVED;
        continue;
      }
      resolved[i] =
        link.kind === "markdown"
          ? this.resolveMemoised(this.markdownMemo(entry.record.folder), path, link.target, "markdown")
          : this.resolveMemoised(this.wikiMemo(), path, link.target, "wikilink");
    }
    entry.resolved = resolved;
    if (filed) this.refileBacklinks(path, before, resolved);
  }

  /**
   * Brings a note's filed backlinks from its previous resolutions to its new
   * ones. A note saved again mostly links where it did: only the targets it
   * gained or lost are touched (resolutions are shared records, so unchanged
   * lists compare entry by entry).
   */
  private refileBacklinks(source: string, before: readonly IndexedResolution[], after: readonly IndexedResolution[]): void {
    if (before.length === after.length) {
      let same = true;
      for (let i = 0; i < after.length && same; i++) same = before[i] === after[i];
      if (same) return;
    }
    const targetsOf = (resolutions: readonly IndexedResolution[]): Set<string> => {
      const targets = new Set<string>();
      for (const resolution of resolutions) if (resolution.path !== null && resolution.path !== source) targets.add(resolution.path);
      return targets;
    };
    const old = targetsOf(before);
    const now = targetsOf(after);
    for (const target of old) if (!now.has(target)) this.backlinkMap.delete(target, source);
    for (const target of now) if (!old.has(target)) this.backlinkMap.add(target, source);
  }

  /**
   * Starts a resolution of every note: the notes are then resolved
   * (`resolvePending`) and their backlinks filed (`fileBacklinks`) in slices
   * after an opening, and at once when asked for.
   */
  beginResolveAll(): void {
    this.resolutionOffer = null;
    this.backlinkMap.clear();
    this.unfiledBacklinks.clear();
    this.unresolvedNotes.clear();
    for (const [path, entry] of this.notes) {
      // An empty list stays: resolutions are always replaced whole.
      if (entry.resolved.length > 0) entry.resolved = [];
      this.unfiledBacklinks.add(path);
      this.unresolvedNotes.add(path);
    }
  }

  /** Notes of a whole-vault pass still to be resolved. */
  get unresolvedCount(): number {
    return this.unresolvedNotes.size;
  }

  /** Resolves up to `budget` notes left by a whole-vault pass (all without a budget); answers how many still wait. */
  resolvePending(budget = Number.POSITIVE_INFINITY): number {
    let done = 0;
    for (const path of this.unresolvedNotes) {
      if (done >= budget) break;
      this.resolveNote(path);
      done++;
    }
    if (this.unresolvedNotes.size === 0 && done > 0) {
      this.dropResolveMemo();
      this.resolutionOffer = null;
    }
    return this.unresolvedNotes.size;
  }

  /**
   * Offers the link resolutions of a cache written for exactly the files the
   * store holds, after `beginResolveAll`: each note left to resolve then takes
   * its resolutions from `listOf(path)` rather than resolving its links, as
   * long as the store is unchanged since (any change withdraws the offer). A
   * note's list holds places in `files`: a file's index, minus two and negated
   * for a tie, -1 for none; a note whose list does not fit its links is
   * resolved. When the files differ nothing is taken: that is looked at when
   * the first note would take its list, since the store cannot change before
   * without withdrawing the offer. Taking them note by note (and looking at the
   * files then) lets an opening leave them to the background fill.
   */
  offerResolutions(files: readonly string[], listOf: (path: string) => unknown): void {
    this.resolutionOffer = { version: this.version, files, listOf, filesChecked: false, plain: [], tied: [] };
  }

  /** Whether `files` are exactly the files the store holds, each once. */
  private holdsExactly(files: readonly string[]): boolean {
    if (files.length !== this.files.size) return false;
    for (const path of files) if (!this.files.has(path)) return false;
    return new Set(files).size === files.length;
  }

  /** Takes a waiting note's resolutions from the offered cache; false when there is no offer or its list does not fit. */
  private takeOffered(path: string, entry: IndexedNote): boolean {
    const offer = this.resolutionOffer;
    if (offer === null) return false;
    if (offer.version !== this.version) {
      this.resolutionOffer = null;
      return false;
    }
    if (!offer.filesChecked) {
      if (!this.holdsExactly(offer.files)) {
        this.resolutionOffer = null;
        return false;
      }
      offer.filesChecked = true;
      offer.plain = new Array(offer.files.length);
      offer.tied = new Array(offer.files.length);
    }
    if (!this.unresolvedNotes.has(path) || !this.unfiledBacklinks.has(path)) return false;
    const list = offer.listOf(path);
    const files = offer.files;
    if (!Array.isArray(list) || list.length !== linkCountOf(entry.record)) return false;
    const resolved: IndexedResolution[] = new Array(list.length);
    for (let i = 0; i < list.length; i++) {
      const place = list[i];
      if (!Number.isInteger(place) || place < -files.length - 1 || place >= files.length) return false;
      if (place === -1) resolved[i] = UNRESOLVED;
      else if (place >= 0) resolved[i] = offer.plain[place] ??= this.resolution(files[place], false);
      else resolved[i] = offer.tied[-place - 2] ??= this.resolution(files[-place - 2], true);
    }
    entry.resolved = resolved;
    this.unresolvedNotes.delete(path);
    return true;
  }

  /**
   * A note whose links turned out other than those its resolutions were taken
   * for (a damaged cache): its resolutions and backlinks are worked out again
   * with the rest of a whole-vault pass, or before anything reads them.
   */
  relisted(path: string): void {
    const entry = this.notes.get(path);
    if (!entry) return;
    if (!this.unfiledBacklinks.has(path)) this.dropBacklinksOf(entry);
    entry.resolved = [];
    this.unfiledBacklinks.add(path);
    this.unresolvedNotes.add(path);
  }

  /** Notes whose backlinks are still to be filed. */
  get unfiledBacklinkCount(): number {
    return this.unfiledBacklinks.size;
  }

  /** Files the backlinks of up to `budget` waiting notes (all without a budget); answers how many still wait. */
  fileBacklinks(budget = Number.POSITIVE_INFINITY): number {
    // Backlinks are filed from resolutions.
    this.resolvePending();
    let done = 0;
    for (const source of this.unfiledBacklinks) {
      if (done >= budget) break;
      const entry = this.notes.get(source);
      if (entry) {
        // Settles lists a cache left to decode, which may turn out not to fit the resolutions taken with them.
        void entry.record.links;
        if (this.unresolvedNotes.has(source)) this.resolveNote(source);
      }
      this.unfiledBacklinks.delete(source);
      if (entry) {
        for (const resolution of entry.resolved) {
          if (resolution.path !== null && resolution.path !== source) this.backlinkMap.add(resolution.path, source);
        }
      }
      done++;
    }
    return this.unfiledBacklinks.size;
  }

  /**
   * A link target's resolution, remembered while what links can resolve to stays the same (`lookupVersion`):
   * thousands of notes link to the same few names. Only answers that cannot
   * depend on the linking note are kept: a wikilink's (its folder only breaks
   * ties, which are not kept) and a Markdown link's per folder of the note.
   */
  private resolveMemoised(memo: ResolutionMemo, from: string, target: string, format: LinkFormat): IndexedResolution {
    const known = memo.get(target);
    if (known !== undefined) return known;
    const hit = resolveLinkTarget(this, from, target, format);
    const resolution = hit ? this.resolution(hit.path, hit.ambiguous) : UNRESOLVED;
    if (target.trim() !== "" && (hit === null || !hit.ambiguous)) memo.set(target, resolution);
    return resolution;
  }

  private currentMemo(): void {
    if (this.resolveMemoVersion !== this.lookupVersion) {
      this.wikiResolutions.clear();
      this.markdownResolutions.clear();
      this.resolveMemoVersion = this.lookupVersion;
    }
  }

  private wikiMemo(): ResolutionMemo {
    this.currentMemo();
    return this.wikiResolutions;
  }

  /** Markdown links resolve against the linking note's folder: one memo per folder. */
  private markdownMemo(folder: string): Map<string, IndexedResolution> {
    this.currentMemo();
    let memo = this.markdownResolutions.get(folder);
    if (memo === undefined) {
      memo = new Map();
      this.markdownResolutions.set(folder, memo);
    }
    return memo;
  }

  /** Forgets remembered resolutions (after a whole-vault pass). */
  dropResolveMemo(): void {
    this.wikiResolutions.clear();
    this.markdownResolutions.clear();
  }

  /** Resolves a link target from a note, with the heading or block its subpath names. */
  resolveTarget(from: string, target: string, format: LinkFormat, subpath?: LinkSubpath): ResolvedLink {
    const hit = resolveLinkTarget(this, from, target, format);
    if (!hit) {
      const unresolved: Writable<ResolvedLink> = { path: null, exists: false, category: null };
      const createPath = createPathForLink(this.config, from, target, format);
      if (createPath !== null) unresolved.createPath = createPath;
      return unresolved;
    }
    const file = this.files.get(hit.path);
    const resolved: Writable<ResolvedLink> = { path: hit.path, exists: file !== undefined, category: file?.category ?? fileCategory(hit.path) };
    if (hit.ambiguous) resolved.ambiguous = true;
    const note = this.notes.get(hit.path);
    if (note && subpath) {
      if ("heading" in subpath) {
        const heading = findHeading(note.record.headings, subpath.heading);
        if (heading) resolved.heading = heading;
      } else {
        const block = findBlock(note.record.blocks, subpath.block);
        if (block) resolved.block = block;
      }
    }
    return resolved;
  }

  private fileLinkKeysOf(entry: IndexedNote): void {
    const path = entry.record.path;
    const linkKeyMap = this.linkKeyMap;
    // A key given again is filed already: adding it again changes nothing.
    visitFiledLinkKeys(entry.record.links, (key) => linkKeyMap.add(key, path));
    this.unfiledLinkKeys.delete(path);
  }

  /** Notes whose link keys are still to be filed. */
  get unfiledLinkKeyCount(): number {
    return this.unfiledLinkKeys.size;
  }

  /** Files the link keys of up to `budget` waiting notes (all without a budget); answers how many still wait. */
  fileLinkKeys(budget = Number.POSITIVE_INFINITY): number {
    let done = 0;
    for (const path of this.unfiledLinkKeys) {
      if (done >= budget) break;
      const entry = this.notes.get(path);
      if (entry) this.fileLinkKeysOf(entry);
      else this.unfiledLinkKeys.delete(path);
      done++;
    }
    return this.unfiledLinkKeys.size;
  }

  /** Re-resolves every note holding a link under any of the keys; answers their paths. */
  resolveForKeys(keys: Iterable<string>): string[] {
    this.fileLinkKeys();
    const affected = new Set<string>();
    for (const key of keys) for (const path of this.linkKeyMap.get(filedKey(key))) affected.add(path);
    for (const path of affected) this.resolveNote(path);
    return [...affected];
  }

  resolveAll(): void {
    this.beginResolveAll();
    this.resolvePending();
    this.fileBacklinks();
  }

  /** Notes linking to `path`, each with the indexes of its links there. */
  linkersOf(path: string): Map<string, number[]> {
    const linkers = new Map<string, number[]>();
    for (const source of this.linkerCandidates(path)) {
      const entry = this.notes.get(source);
      if (!entry) continue;
      const indexes: number[] = [];
      entry.resolved.forEach((resolution, index) => {
        if (resolution.path === path) indexes.push(index);
      });
      if (indexes.length > 0) linkers.set(source, indexes);
    }
    return linkers;
  }

  /**
   * The notes that may link to `path`. Once every backlink is filed, those
   * `backlinkMap` holds. While an opening's backlinks still wait to be filed
   * (a large vault takes seconds), a panel asking about one note must not wait
   * for all of them: a link can only reach a file whose keys it meets, so the
   * waiting notes filed under the file's keys are all that can add to the
   * filed ones; those still unresolved are resolved now, the rest is left to
   * the background fill. Without the link keys, or for a path the index does
   * not hold, every backlink is filed first.
   */
  private linkerCandidates(path: string): Iterable<string> {
    const file = this.files.get(path);
    if (this.unfiledBacklinks.size === 0 || this.unfiledLinkKeys.size > 0 || file === undefined) {
      this.fileBacklinks();
      return this.backlinkMap.get(path);
    }
    const candidates = new Set(this.backlinkMap.get(path));
    for (const key of fileKeysOf(file, this.notes.get(path)?.record.aliases ?? [])) {
      for (const source of this.linkKeyMap.get(filedKey(key))) {
        // A note's links to itself are no backlinks.
        if (source === path || !this.unfiledBacklinks.has(source)) continue;
        // Settles lists a cache left to decode first (see `fileBacklinks`).
        void this.notes.get(source)?.record.links;
        if (this.unresolvedNotes.has(source)) this.resolveNote(source);
        candidates.add(source);
      }
    }
    return candidates;
  }

  /**
   * One shared resolution record per target: notes hold hundreds of thousands
   * of links, most of them to the same few thousand files.
   */
  private resolution(path: string, ambiguous: boolean): IndexedResolution {
    const table = ambiguous ? this.ambiguousResolutions : this.resolutions;
    let record = table.get(path);
    if (!record) {
      record = Object.freeze({ path, ambiguous }) as IndexedResolution;
      table.set(path, record);
    }
    return record;
  }

  setCanvasRefs(canvas: string, refs: readonly string[]): void {
    for (const old of this.canvasRefs.get(canvas) ?? []) this.canvasBack.delete(old, canvas);
    const unique = [...new Set(refs)];
    if (unique.length === 0) this.canvasRefs.delete(canvas);
    else {
      this.canvasRefs.set(canvas, unique);
      for (const ref of unique) this.canvasBack.add(ref, canvas);
    }
  }

  canvasesReferencing(path: string): string[] {
    return [...this.canvasBack.get(path)];
  }

  canvasRefsOf(canvas: string): string[] {
    return [...(this.canvasRefs.get(canvas) ?? [])];
  }

  /** Notes carrying a tag (exact tag). */
  notesWithTag(tag: string): Iterable<string> {
    this.fileLookups();
    return this.tagMap.get(tag);
  }

  allTags(): TagSummary[] {
    this.fileLookups();
    if (!this.tagCache) {
      const tags: TagSummary[] = [];
      for (const [tag, paths] of this.tagMap.entries()) {
        const files = [...paths].sort(compareCodeUnits);
        tags.push({ tag, count: files.length, files });
      }
      tags.sort((a, b) => b.count - a.count || comparePathNames(a.tag, b.tag));
      this.tagCache = handOut(tags);
    }
    return this.tagCache;
  }

  allPropertyKeys(): PropertyKeySummary[] {
    if (!this.propCache) {
      const groups = new Map<string, { key: string; count: number; kinds: Map<string, number> }>();
      for (const entry of this.notes.values()) {
        for (const [key, value] of Object.entries(entry.record.frontmatter)) {
          const lower = key.toLowerCase();
          let group = groups.get(lower);
          if (!group) {
            group = { key, count: 0, kinds: new Map() };
            groups.set(lower, group);
          }
          group.count++;
          const kind = this.propertyKindOf(key, value);
          group.kinds.set(kind, (group.kinds.get(kind) ?? 0) + 1);
        }
      }
      const summaries: PropertyKeySummary[] = [];
      for (const group of groups.values()) {
        // Map order is first-met order, so the first kind to reach the top count wins a tie.
        let type = "unknown";
        let best = 0;
        for (const [kind, count] of group.kinds) {
          if (count > best) {
            best = count;
            type = kind;
          }
        }
        summaries.push({ key: group.key, type, count: group.count });
      }
      summaries.sort((a, b) => b.count - a.count || comparePathNames(a.key, b.key));
      this.propCache = handOut(summaries);
    }
    return this.propCache;
  }

  allNotes(): NoteRecord[] {
    if (!this.noteList) {
      this.noteList = handOut([...this.notes.values()].map((entry) => entry.record).sort((a, b) => compareCodeUnits(a.path, b.path)));
    }
    return this.noteList;
  }

  /**
   * The notes whose frontmatter holds one of `keys` at its top level, in path
   * order. The first ask for a set of keys walks every note (unless
   * `findFrontmatterKey` has); from then on the notes found are kept as notes
   * change, so asking again costs only the notes found.
   */
  notesWithFrontmatterKey(keys: readonly string[]): NoteRecord[] {
    const watch = this.frontmatterKeyWatch(keys);
    if (!watch.complete) {
      // In the store's own order, which after an opening from the cache is the
      // cache's: the few notes found are sorted, not every note first.
      const records = Array.from(this.notes.values(), (entry) => entry.record);
      watch.paths = new Set(records.filter(watch.holds).map((record) => record.path));
      watch.complete = true;
    }
    const found = Array.from(watch.paths, (path) => this.notes.get(path)!.record);
    return handOut(found.sort((a, b) => compareCodeUnits(a.path, b.path)));
  }

  /**
   * Walks the notes for `keys` as `notesWithFrontmatterKey` would, giving way
   * whenever the slicer says, so that a large vault's first ask does not hold
   * the page. Notes that change meanwhile are kept as they change.
   */
  async findFrontmatterKey(keys: readonly string[], slicer: WorkSlicer): Promise<void> {
    const watch = this.frontmatterKeyWatch(keys);
    if (watch.complete) return;
    // The map's own iterator: notes set while the walk waits are visited too,
    // and those it passed are kept by `setNote` and `removeNote`.
    for (const entry of this.notes.values()) {
      watchNote(watch, entry.record);
      const due = slicer.yieldIfDue();
      if (due === null) continue;
      await due;
      if (watch.complete) return;
    }
    watch.complete = true;
  }

  private frontmatterKeyWatch(keys: readonly string[]): FrontmatterKeyWatch {
    const id = keys.join("\u0000");
    let watch = this.frontmatterKeyWatches.get(id);
    if (!watch) {
      watch = { holds: frontmatterKeyTest([...keys]), paths: new Set(), complete: false };
      this.frontmatterKeyWatches.set(id, watch);
    }
    return watch;
  }

  allFiles(): IndexedFile[] {
    if (!this.fileList) this.fileList = handOut([...this.files.values()].sort((a, b) => compareCodeUnits(a.path, b.path)));
    return this.fileList;
  }

  allFolders(): string[] {
    return [...this.folders].sort(comparePathNames);
  }

  buildTree(name: string): TreeFolderNode {
    if (this.treeCache && this.treeCache.name === name) return this.treeCache.tree;
    type Building = TreeFolderNode & { children: TreeNode[] };
    const root: Building = { type: "folder", path: "", name, children: [] };
    const folderNodes = new Map<string, Building>([["", root]]);
    const folderNode = (path: string): Building => {
      let node = folderNodes.get(path);
      if (!node) {
        const slash = path.lastIndexOf("/");
        node = { type: "folder", path, name: slash < 0 ? path : path.slice(slash + 1), children: [] };
        folderNodes.set(path, node);
        folderNode(parentPath(path)).children.push(node);
      }
      return node;
    };
    for (const folder of this.folders) folderNode(folder);
    for (const record of this.files.values()) {
      folderNode(record.folder).children.push({ type: "file", path: record.path, name: record.name, entry: record });
    }
    for (const node of folderNodes.values()) {
      node.children.sort((a, b) => {
        if (a.type !== b.type) return a.type === "folder" ? -1 : 1;
        return comparePathNames(a.name, b.name);
      });
    }
    this.treeCache = { name, tree: handOut(root) };
    return root;
  }

  /**
   * A debugging check that the store's maps and sets agree with its records:
   * answers the disagreements found (empty when sound). Walks the whole index;
   * tests call it after sequences of changes.
   */
  checkIntegrity(): string[] {
    this.fileLookups();
    const problems: string[] = [];
    const expect = (map: PathMultiMap, name: string, wanted: Map<string, Set<string>>): void => {
      for (const [key, paths] of wanted) {
        const held = new Set(map.get(key));
        for (const path of paths) if (!held.has(path)) problems.push(`${name}: "${key}" lacks "${path}"`);
        for (const path of held) if (!paths.has(path)) problems.push(`${name}: "${key}" holds stale "${path}"`);
      }
      for (const key of map.keys()) if (!wanted.has(key)) problems.push(`${name}: stale key "${key}"`);
    };
    const add = (into: Map<string, Set<string>>, key: string, path: string): void => {
      let set = into.get(key);
      if (!set) into.set(key, (set = new Set()));
      set.add(path);
    };
    const lower = new Map<string, Set<string>>();
    const bases = new Map<string, Set<string>>();
    for (const [path, file] of this.files) {
      if (file.path !== path) problems.push(`files: "${path}" holds the record of "${file.path}"`);
      add(lower, path.toLowerCase(), path);
      add(bases, file.name.toLowerCase(), path);
      for (let folder = file.folder; folder !== ""; folder = parentPath(folder)) {
        if (!this.folders.has(folder)) problems.push(`folders: lacks "${folder}" of "${path}"`);
      }
    }
    expect(this.lowerPaths, "lower-case paths", lower);
    expect(this.baseMap, "base names", bases);
    const aliases = new Map<string, Set<string>>();
    const tags = new Map<string, Set<string>>();
    const backlinks = new Map<string, Set<string>>();
    for (const [path, entry] of this.notes) {
      if (this.files.get(path) !== entry.record) problems.push(`notes: "${path}" is not the file record`);
      if (!this.search.has(path)) problems.push(`search: lacks "${path}"`);
      for (const alias of entry.record.aliases) add(aliases, alias.toLowerCase(), path);
      for (const tag of entry.record.tags) add(tags, tag, path);
      if (!this.deferLinkKeys && !this.unresolvedNotes.has(path) && entry.resolved.length !== entry.record.links.length) {
        problems.push(`notes: "${path}" has ${entry.resolved.length} resolutions for ${entry.record.links.length} links`);
      }
      if (this.unfiledBacklinks.has(path)) continue;
      for (const resolution of entry.resolved) {
        if (resolution.path !== null && resolution.path !== path) add(backlinks, resolution.path, path);
      }
    }
    if (this.search.size !== this.notes.size) problems.push(`search: ${this.search.size} entries for ${this.notes.size} notes`);
    expect(this.aliasMap, "aliases", aliases);
    expect(this.tagMap, "tags", tags);
    if (this.unfiledBacklinks.size === 0) expect(this.backlinkMap, "backlinks", backlinks);
    return problems;
  }

  clear(): void {
    this.files.clear();
    this.folders.clear();
    this.notes.clear();
    for (const watch of this.frontmatterKeyWatches.values()) watch.paths.clear();
    this.search.clear();
    this.lowerPaths.clear();
    this.baseMap.clear();
    this.aliasMap.clear();
    this.lookupVersion++;
    this.tagMap.clear();
    this.linkKeyMap.clear();
    this.unfiledLinkKeys.clear();
    this.unfiledLookups.clear();
    this.unfiledBacklinks.clear();
    this.unresolvedNotes.clear();
    this.lastFiled = null;
    this.backlinkMap.clear();
    this.resolutions.clear();
    this.ambiguousResolutions.clear();
    this.canvasRefs.clear();
    this.canvasBack.clear();
    this.resolutionOffer = null;
    this.touch();
  }
}

/** The notes found holding one of a set of frontmatter keys; complete once every note was looked at. */
interface FrontmatterKeyWatch {
  readonly holds: (note: NoteRecord) => boolean;
  paths: Set<string>;
  complete: boolean;
}

function watchNote(watch: FrontmatterKeyWatch, record: NoteRecord): void {
  if (watch.holds(record)) watch.paths.add(record.path);
  else watch.paths.delete(record.path);
}
