import { MAX_BOOKMARKS, MAX_GROUP_DEPTH, type BookmarkItem } from "./bookmarkItems";

/** What a read of the bookmarks file gave: the cleaned tree, and whether the text must be preserved before it is replaced. */
export interface ParsedBookmarks {
  readonly items: BookmarkItem[];
  /** The text was not JSON or held no list of items. */
  readonly corrupt: boolean;
  /** Some entry was dropped (invalid, too deep or beyond the limit). */
  readonly dropped: boolean;
}

function own(record: object, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(record, key) ? (record as Record<string, unknown>)[key] : undefined;
}

function isRecord(value: unknown): value is object {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Reads the text of `.corvane/bookmarks.json`: an object with `items`, or a
 * bare list. Entries are cleaned depth first with a budget of 5,000: ids kept
 * when unique (else `makeId` gives one), invalid entries and groups nested too
 * deep dropped. Keys are read as data, so "__proto__" is an ordinary name.
 */
export function parseBookmarksFile(text: string, makeId: (used: ReadonlySet<string>) => string): ParsedBookmarks {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { items: [], corrupt: true, dropped: false };
  }
  const list = isRecord(data) ? own(data, "items") : data;
  if (!Array.isArray(list)) return { items: [], corrupt: true, dropped: false };

  const used = new Set<string>();
  let budget = MAX_BOOKMARKS;
  let dropped = false;

  function cleanList(entries: readonly unknown[], depth: number): BookmarkItem[] {
    const items: BookmarkItem[] = [];
    for (const entry of entries) {
      const item = cleanEntry(entry, depth);
      if (item) items.push(item);
    }
    return items;
  }

  function cleanEntry(entry: unknown, depth: number): BookmarkItem | null {
    if (!isRecord(entry) || typeof own(entry, "type") !== "string") {
      dropped = true;
      return null;
    }
    if (budget <= 0) {
      dropped = true;
      return null;
    }
    budget -= 1;
    const type = own(entry, "type") as string;
    const rawId = own(entry, "id");
    const rawCtime = own(entry, "ctime");
    const rawTitle = own(entry, "title");
    const path = own(entry, "path");
    const base = () => {
      const id = typeof rawId === "string" && rawId !== "" && !used.has(rawId) ? rawId : makeId(used);
      used.add(id);
      const ctime = typeof rawCtime === "number" && Number.isFinite(rawCtime) ? rawCtime : 0;
      return typeof rawTitle === "string" && rawTitle !== "" ? { id, ctime, title: rawTitle } : { id, ctime };
    };
    switch (type) {
      case "file":
      case "folder":
      case "canvas":
        if (typeof path === "string") return { ...base(), type, path };
        break;
      case "heading": {
        const heading = own(entry, "heading");
        if (typeof path === "string" && typeof heading === "string") return { ...base(), type, path, heading };
        break;
      }
      case "search": {
        const query = own(entry, "query");
        if (typeof query === "string") return { ...base(), type, query };
        break;
      }
      case "group": {
        if (typeof rawTitle !== "string" || depth >= MAX_GROUP_DEPTH) break;
        const { id, ctime } = base();
        const children = own(entry, "items");
        return { id, ctime, type, title: rawTitle, items: Array.isArray(children) ? cleanList(children, depth + 1) : [] };
      }
    }
    dropped = true;
    return null;
  }

  const items = cleanList(list, 0);
  return { items, corrupt: false, dropped };
}

/** The text of the bookmarks file for a tree. */
export function serializeBookmarks(items: readonly BookmarkItem[]): string {
  return JSON.stringify({ version: 1, items }, null, 2);
}
