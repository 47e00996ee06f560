import { isVaultError, type Emitter, type VaultFs } from "@corvane/shared-types";
import type { VaultEngineEvents } from "@corvane/vault-engine";
import { corruptCopyPath } from "../platform/vaultJson";
import { newBookmarkId } from "./bookmarkIds";
import { BOOKMARKS_FILE, type BookmarkItem, type GroupBookmark, type NewBookmark } from "./bookmarkItems";
import {
  bookmarkIds,
  findBookmark,
  findFirst,
  insertBookmark,
  isWithin,
  mapBookmark,
  rebaseBookmarks,
  removeBookmark,
  type BookmarkPlace,
} from "./bookmarkTree";
import { parseBookmarksFile, serializeBookmarks } from "./parseBookmarksFile";

/** Where a bookmark goes: a group (the top level when absent or unknown) and an index in its list (the end when absent). */
export interface BookmarkPosition {
  groupId?: string;
  index?: number;
}

/** A listener of the bookmarks: the whole tree after each change. */
export type BookmarksListener = (items: readonly BookmarkItem[]) => void;

/** The bookmarks of one open vault, kept in `.corvane/bookmarks.json`. */
export interface BookmarksStore {
  /** The top-level items. */
  list(): readonly BookmarkItem[];
  /** The first file, folder or canvas bookmark of the path (a heading bookmark when a heading is given). */
  findFor(path: string, heading?: string): BookmarkItem | undefined;
  /** Adds a bookmark; answers it, or the equal one already in the tree. */
  add(item: NewBookmark, position?: BookmarkPosition): Promise<BookmarkItem>;
  addGroup(title: string, position?: BookmarkPosition): Promise<GroupBookmark>;
  rename(id: string, title?: string): Promise<void>;
  /** Removes an item (a group with its contents); answers where it was, or undefined for an unknown id. */
  remove(id: string): Promise<BookmarkPlace | undefined>;
  /** Moves an item; false when refused (unknown item, or a group into itself or into no group). */
  move(id: string, position: BookmarkPosition & { index: number }): Promise<boolean>;
  subscribe(listener: BookmarksListener): () => void;
  /** Settles when the first read has finished, successfully or not. */
  whenLoaded(): Promise<void>;
  isLoaded(): boolean;
  /** The message of the last failed read, while the store could not load; else null. */
  loadError(): string | null;
}

/** What a bookmarks store needs of the vault engine. */
export interface BookmarksVault {
  readonly fs: VaultFs;
  readonly events: Pick<Emitter<VaultEngineEvents>, "on">;
}

/** Clocks and randomness of a store; tests pin them. */
export interface BookmarksStoreOptions {
  now?: () => number;
  random?: () => number;
}

/** How many times a write is tried again after another device changed the file. */
const MAX_CONFLICT_RETRIES = 3;
/** How many names a preserved copy may try when one is taken. */
const MAX_COPY_NAMES = 16;

/** What a change of the tree gives: the new tree (null: nothing to write) and the caller's answer. */
interface Outcome<T> {
  items: readonly BookmarkItem[] | null;
  result: T;
}

type Change<T> = (items: readonly BookmarkItem[]) => Outcome<T>;

/** The file as read: its cleaned tree, its time (null when absent) and its text when that must be kept first. */
interface FileState {
  items: readonly BookmarkItem[];
  mtime: number | null;
  preserve: string | null;
}

function equalBookmark(a: BookmarkItem, b: NewBookmark): boolean {
  if (b.type === "search") return a.type === "search" && a.query === b.query;
  if (a.type !== b.type || !("path" in a) || a.path !== b.path) return false;
  return b.type !== "heading" || (a.type === "heading" && a.heading === b.heading);
}

function normalizeNew(item: NewBookmark): NewBookmark {
  if (item.type === "file" && /\.canvas$/i.test(item.path)) return { ...item, type: "canvas" };
  return item;
}

/**
 * Creates the store of a vault and starts reading its file. The stored file is
 * never lost: while it cannot be read every change is refused, a damaged file
 * is copied aside before it is replaced, and each write expects the file's last
 * known time, so a file another device wrote meanwhile is read and changed
 * instead of overwritten.
 */
export function createBookmarksStore(vault: BookmarksVault, options: BookmarksStoreOptions = {}): BookmarksStore {
  const now = options.now ?? Date.now;
  const random = options.random ?? Math.random;
  const fs = vault.fs;
  const listeners = new Set<BookmarksListener>();
  let items: readonly BookmarkItem[] = [];
  let loaded = false;
  let readError: unknown = null;
  let mtime: number | null = null;
  let pendingCopy: string | null = null;

  const makeId = (used: ReadonlySet<string>) => newBookmarkId(used, now(), random);

  function setItems(next: readonly BookmarkItem[], force = false): void {
    if (next === items && !force) return;
    items = next;
    for (const listener of [...listeners]) {
      try {
        listener(items);
      } catch (error) {
        console.error("[corvane] bookmarks listener threw", error);
      }
    }
  }

  async function readFile(): Promise<FileState> {
    const entry = await fs.stat(BOOKMARKS_FILE);
    if (!entry) return { items: [], mtime: null, preserve: null };
    const text = await fs.readText(BOOKMARKS_FILE);
    const parsed = parseBookmarksFile(text, makeId);
    return { items: parsed.items, mtime: entry.mtimeMs, preserve: parsed.corrupt || parsed.dropped ? text : null };
  }

  /** Writes the pending copy of a damaged file; false when it could not be written. */
  async function preserve(): Promise<boolean> {
    const text = pendingCopy;
    if (text === null) return true;
    const stamp = now();
    for (let attempt = 0; attempt < MAX_COPY_NAMES; attempt++) {
      try {
        await fs.writeText(corruptCopyPath(BOOKMARKS_FILE, stamp + attempt), text, { expectedMtimeMs: null });
        pendingCopy = null;
        return true;
      } catch (error) {
        if (isVaultError(error, "EXISTS")) continue;
        console.warn("[corvane] could not preserve unreadable bookmarks", error);
        return false;
      }
    }
    console.warn("[corvane] could not preserve unreadable bookmarks: no free name");
    return false;
  }

  function take(state: FileState): void {
    mtime = state.mtime;
    if (state.preserve !== null) pendingCopy = state.preserve;
  }

  async function load(): Promise<void> {
    try {
      const state = await readFile();
      take(state);
      loaded = true;
      readError = null;
      await preserve();
      setItems(state.items, true);
    } catch (error) {
      console.warn("[corvane] could not read bookmarks", error);
      readError = error;
      setItems(items, true);
    }
  }

  const firstLoad = load();
  let queue: Promise<unknown> = firstLoad;

  /** Throws unless changes may be written: the file was read and any damaged text is kept. */
  async function ensureWritable(): Promise<void> {
    if (!loaded) await load();
    if (!loaded) throw readError instanceof Error ? readError : new Error(String(readError));
    if (!(await preserve())) throw new Error("The unreadable bookmarks file could not be kept aside, so it is not replaced");
  }

  function isStale(error: unknown): boolean {
    return isVaultError(error, "CONFLICT") || (mtime === null && isVaultError(error, "EXISTS"));
  }

  function mutate<T>(change: Change<T>): Promise<T> {
    const run = async (): Promise<T> => {
      await ensureWritable();
      let outcome = change(items);
      for (let attempt = 0; ; attempt++) {
        if (outcome.items === null) return outcome.result;
        setItems(outcome.items);
        try {
          const entry = await fs.writeText(BOOKMARKS_FILE, serializeBookmarks(outcome.items), { expectedMtimeMs: mtime });
          mtime = entry.mtimeMs;
          return outcome.result;
        } catch (error) {
          if (!isStale(error) || attempt >= MAX_CONFLICT_RETRIES) throw error;
        }
        // Another device's file arrived (sync): read it, keep it if damaged, and apply the same change to it.
        let state: FileState;
        try {
          state = await readFile();
        } catch (error) {
          loaded = false;
          readError = error;
          throw error;
        }
        take(state);
        if (!(await preserve())) throw new Error("The unreadable bookmarks file could not be kept aside, so it is not replaced");
        setItems(state.items);
        outcome = change(state.items);
      }
    };
    const result = queue.then(run);
    queue = result.catch(() => undefined);
    return result;
  }

  vault.events.on("file-renamed", ({ path, oldPath }) => {
    mutate((current) => {
      const next = rebaseBookmarks(current, oldPath, path);
      return { items: next === current ? null : next, result: undefined };
    }).catch((error: unknown) => console.warn("[corvane] bookmark rename failed", error));
  });

  return {
    list: () => items,
    findFor(path, heading) {
      return findFirst(items, (item) =>
        heading === undefined
          ? (item.type === "file" || item.type === "folder" || item.type === "canvas") && item.path === path
          : item.type === "heading" && item.path === path && item.heading === heading,
      );
    },
    add(input, position = {}) {
      const wanted = normalizeNew(input);
      return mutate((current) => {
        const existing = findFirst(current, (item) => equalBookmark(item, wanted));
        if (existing) return { items: null, result: existing };
        const title = wanted.title?.trim();
        const head = { id: makeId(bookmarkIds(current)), ctime: now(), ...(title ? { title } : {}) };
        const made: BookmarkItem =
          wanted.type === "search"
            ? { ...head, type: "search", query: wanted.query }
            : wanted.type === "heading"
              ? { ...head, type: "heading", path: wanted.path, heading: wanted.heading }
              : { ...head, type: wanted.type, path: wanted.path };
        return { items: insertBookmark(current, made, position.groupId, position.index), result: made };
      });
    },
    addGroup(title, position = {}) {
      return mutate((current) => {
        const group: GroupBookmark = { id: makeId(bookmarkIds(current)), ctime: now(), type: "group", title: title.trim() || "Group", items: [] };
        return { items: insertBookmark(current, group, position.groupId, position.index), result: group };
      });
    },
    rename(id, title) {
      return mutate((current) => {
        if (!findBookmark(current, id)) return { items: null, result: undefined };
        const text = (title ?? "").trim();
        const next = mapBookmark(current, id, (item) => {
          if (item.type === "group") return text === "" || text === item.title ? item : { ...item, title: text };
          if (text !== "") return text === item.title ? item : { ...item, title: text };
          if (item.title === undefined) return item;
          const { title: _removed, ...rest } = item;
          return rest as BookmarkItem;
        });
        // Written even when nothing changed.
        return { items: next, result: undefined };
      });
    },
    remove(id) {
      return mutate((current) => {
        const place = findBookmark(current, id);
        if (!place) return { items: null, result: undefined };
        return { items: removeBookmark(current, id), result: place };
      });
    },
    move(id, position) {
      return mutate((current) => {
        const place = findBookmark(current, id);
        if (!place) return { items: null, result: false };
        if (position.groupId !== undefined) {
          const group = findBookmark(current, position.groupId);
          if (!group || group.item.type !== "group" || isWithin(place.item, position.groupId)) return { items: null, result: false };
        }
        const without = removeBookmark(current, id);
        return { items: insertBookmark(without, place.item, position.groupId, position.index), result: true };
      });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    whenLoaded: () => firstLoad,
    isLoaded: () => loaded,
    loadError: () => (loaded || readError === null ? null : readError instanceof Error ? readError.message : String(readError)),
  };
}

const stores = new WeakMap<object, BookmarksStore>();

/** The bookmarks store of a vault engine; the first call creates it and starts reading the file. */
export function bookmarksFor(vault: BookmarksVault): BookmarksStore {
  let store = stores.get(vault);
  if (!store) {
    store = createBookmarksStore(vault);
    stores.set(vault, store);
  }
  return store;
}
