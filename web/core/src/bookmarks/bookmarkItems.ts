/** What every bookmark has: an id unique in the whole tree, a creation time and an optional custom name. */
interface BookmarkBase {
  readonly id: string;
  /** Milliseconds since 1970; 0 when unknown. */
  readonly ctime: number;
  /** A custom display name; absent rather than empty (a group's title is required). */
  readonly title?: string;
}

/** A note or other file. */
export interface FileBookmark extends BookmarkBase {
  readonly type: "file";
  readonly path: string;
}

/** A canvas file. */
export interface CanvasBookmark extends BookmarkBase {
  readonly type: "canvas";
  readonly path: string;
}

/** A folder of the vault. */
export interface FolderBookmark extends BookmarkBase {
  readonly type: "folder";
  readonly path: string;
}

/** A heading of a note, by its text. */
export interface HeadingBookmark extends BookmarkBase {
  readonly type: "heading";
  readonly path: string;
  readonly heading: string;
}

/** A query of the search panel. */
export interface SearchBookmark extends BookmarkBase {
  readonly type: "search";
  readonly query: string;
}

/** A named group of bookmarks. */
export interface GroupBookmark extends BookmarkBase {
  readonly type: "group";
  readonly title: string;
  readonly items: readonly BookmarkItem[];
}

/** One entry of the bookmarks tree. */
export type BookmarkItem = FileBookmark | CanvasBookmark | FolderBookmark | HeadingBookmark | SearchBookmark | GroupBookmark;

/** The kinds of bookmark. */
export type BookmarkType = BookmarkItem["type"];

/** A bookmark as it is handed to `add`: no id or creation time yet. */
export type NewBookmark =
  | { readonly type: "file" | "canvas" | "folder"; readonly path: string; readonly title?: string }
  | { readonly type: "heading"; readonly path: string; readonly heading: string; readonly title?: string }
  | { readonly type: "search"; readonly query: string; readonly title?: string };

/** The bookmarks that point at a path: files, canvases, folders and headings. */
export type PathBookmark = FileBookmark | CanvasBookmark | FolderBookmark | HeadingBookmark;

/** Whether a bookmark points at a path. */
export function hasPath(item: BookmarkItem): item is PathBookmark {
  return item.type === "file" || item.type === "canvas" || item.type === "folder" || item.type === "heading";
}

/** Groups nest at most this deep: a group at this depth (the top level is 0) is dropped with its contents. */
export const MAX_GROUP_DEPTH = 8;
/** The most bookmarks one file holds. */
export const MAX_BOOKMARKS = 5_000;
/** Where a vault keeps its bookmarks. */
export const BOOKMARKS_FILE = ".corvane/bookmarks.json";
