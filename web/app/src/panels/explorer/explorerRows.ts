import { fuzzyScore, type MatchRange } from "@corvane/shared-types";
import type { IndexedFile, TreeFileNode, TreeFolderNode, TreeNode } from "@corvane/vault-engine";
import type { ExplorerSortMode } from "./explorerSortModes";

/** One drawn row of the file explorer. */
export interface ExplorerRow {
  /** The row's vault path. */
  readonly key: string;
  readonly path: string;
  /** Folders: the folder's name; files: the name without its extension. */
  readonly label: string;
  /** 0 for the vault root's children. */
  readonly depth: number;
  readonly kind: "file" | "folder";
  readonly expanded: boolean;
  /** Folders: files below the folder, at any depth, that pass the hidden-name, attachment and filter tests. */
  readonly count: number;
  /** Files: the lower-case extension unless it is "md" or empty. */
  readonly badge: string;
  readonly entry: IndexedFile | null;
  /** Characters of the label to highlight (only when the filter matched the label). */
  readonly ranges: readonly MatchRange[];
  /** The row's place among the drawn rows of its folder (from 1), and their number. */
  readonly position: number;
  readonly setSize: number;
}

type BuildingRow = { -readonly [K in keyof ExplorerRow]: ExplorerRow[K] };

/** What `buildExplorerRows` draws the tree with. */
export interface ExplorerRowOptions {
  expanded: ReadonlySet<string>;
  sortMode: ExplorerSortMode;
  showAttachments: boolean;
  filter: string;
}

const NO_RANGES: readonly MatchRange[] = [];

/** Whether a file is an attachment: neither a note nor a canvas, nor a database base file (extensions are lower case in the index). */
export function isAttachment(entry: IndexedFile): boolean {
  return entry.category !== "note" && entry.category !== "canvas" && entry.ext !== "base";
}

/** The index keeps extensions in lower case. */
function fileBadge(entry: IndexedFile): string {
  return entry.ext === "md" ? "" : entry.ext;
}

function timeOf(node: TreeNode, created: boolean): number {
  if (node.type !== "file") return 0;
  return created ? node.entry.ctimeMs : node.entry.mtimeMs;
}

// The engine hands out each folder's children folders first, then by name
// (`comparePathNames`): the name orders and the time orders' ties need no
// comparison of names here. Sorted children are kept per node and order;
// tree nodes are immutable records of one index state.
const sortedCache = new WeakMap<TreeFolderNode, Map<ExplorerSortMode, readonly TreeNode[]>>();

function orderChildren(children: readonly TreeNode[], mode: ExplorerSortMode): readonly TreeNode[] {
  const shown = children.some((child) => child.name.startsWith(".")) ? children.filter((child) => !child.name.startsWith(".")) : children;
  if (mode === "name-asc") return shown;
  let split = 0;
  while (split < shown.length && shown[split]!.type === "folder") split += 1;
  const folders = shown.slice(0, split);
  const files = shown.slice(split);
  if (mode === "name-desc") return [...folders.reverse(), ...files.reverse()];
  const created = mode.startsWith("created");
  const sign = mode.endsWith("-new") ? -1 : 1;
  // A stable sort keeps files of equal time in name order.
  files.sort((a, b) => sign * (timeOf(a, created) - timeOf(b, created)));
  return [...folders, ...files];
}

function sortedChildren(folder: TreeFolderNode, mode: ExplorerSortMode): readonly TreeNode[] {
  let byMode = sortedCache.get(folder);
  if (!byMode) {
    byMode = new Map();
    sortedCache.set(folder, byMode);
  }
  let sorted = byMode.get(mode);
  if (!sorted) {
    sorted = orderChildren(folder.children, mode);
    byMode.set(mode, sorted);
  }
  return sorted;
}

// Files below an unfiltered folder, per node and attachment switch.
const countCaches = [new WeakMap<TreeFolderNode, number>(), new WeakMap<TreeFolderNode, number>()] as const;

function unfilteredCount(folder: TreeFolderNode, showAttachments: boolean): number {
  const cache = countCaches[showAttachments ? 1 : 0];
  let count = cache.get(folder);
  if (count === undefined) {
    count = 0;
    for (const child of folder.children) {
      if (child.name.startsWith(".")) continue;
      if (child.type === "folder") count += unfilteredCount(child, showAttachments);
      else if (showAttachments || !isAttachment(child.entry)) count += 1;
    }
    cache.set(folder, count);
  }
  return count;
}

/**
 * The explorer's rows, depth-first from the root's children (the tree as the
 * engine gives it: children folders first, then in name order): folders before
 * files in the chosen order, names with a leading dot left out (with all
 * below them), attachments left out unless shown. With a filter every folder
 * is open, a file stays when the filter fuzzily matches its label (with
 * ranges) or its path, and folders with no remaining file go.
 */
export function buildExplorerRows(root: TreeFolderNode, options: ExplorerRowOptions): ExplorerRow[] {
  const filter = options.filter.trim();
  const { expanded, sortMode, showAttachments } = options;
  const rows: BuildingRow[] = [];

  const fileRow = (node: TreeFileNode, depth: number): BuildingRow | null => {
    if (!showAttachments && isAttachment(node.entry)) return null;
    const label = node.entry.stem;
    let ranges = NO_RANGES;
    if (filter !== "") {
      const match = fuzzyScore(filter, label);
      if (match) ranges = match.ranges;
      else if (!fuzzyScore(filter, node.path)) return null;
    }
    const { path } = node;
    return { key: path, path, label, depth, kind: "file", expanded: false, count: 0, badge: fileBadge(node.entry), entry: node.entry, ranges, position: 0, setSize: 0 };
  };

  // Answers the number of remaining files below `folder`, pushing the rows of
  // its children when `open`.
  const visit = (folder: TreeFolderNode, depth: number, open: boolean): number => {
    let count = 0;
    // The rows of this folder's children, for their positions among each other.
    const siblings: BuildingRow[] = [];
    for (const child of sortedChildren(folder, sortMode)) {
      if (child.type === "file") {
        const row = fileRow(child, depth);
        if (!row) continue;
        count += 1;
        if (open) {
          rows.push(row);
          siblings.push(row);
        }
        continue;
      }
      const isOpen = filter !== "" || expanded.has(child.path);
      if (!open) {
        count += filter === "" ? unfilteredCount(child, showAttachments) : visit(child, depth + 1, false);
        continue;
      }
      const at = rows.length;
      rows.push(folderRow(child, depth, isOpen, 0));
      const below = isOpen ? visit(child, depth + 1, true) : unfilteredCount(child, showAttachments);
      if (filter !== "" && below === 0) {
        rows.length = at;
        continue;
      }
      rows[at]!.count = below;
      siblings.push(rows[at]!);
      count += below;
    }
    siblings.forEach((row, index) => {
      row.position = index + 1;
      row.setSize = siblings.length;
    });
    return count;
  };

  visit(root, 0, true);
  return rows;
}

function folderRow(node: TreeFolderNode, depth: number, expanded: boolean, count: number): BuildingRow {
  return { key: node.path, path: node.path, label: node.name, depth, kind: "folder", expanded, count, badge: "", entry: null, ranges: NO_RANGES, position: 0, setSize: 0 };
}

/** Every folder of the tree whose own name does not begin with ".", for "Expand all folders". */
export function expandableFolders(root: TreeFolderNode): string[] {
  const folders: string[] = [];
  const stack: TreeFolderNode[] = [root];
  while (stack.length > 0) {
    const folder = stack.pop()!;
    for (const child of folder.children) {
      if (child.type === "folder" && !child.name.startsWith(".")) {
        folders.push(child.path);
        stack.push(child);
      }
    }
  }
  return folders;
}
