import { comparePathNames, extName, fuzzyScore, type MatchRange } from "@corvane/shared-types";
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
}

/** What `buildExplorerRows` draws the tree with. */
export interface ExplorerRowOptions {
  expanded: ReadonlySet<string>;
  sortMode: ExplorerSortMode;
  showAttachments: boolean;
  filter: string;
}

const NO_RANGES: readonly MatchRange[] = [];

/** Whether a file is an attachment: neither a note nor a canvas, nor a database base file. */
export function isAttachment(entry: IndexedFile): boolean {
  return entry.category !== "note" && entry.category !== "canvas" && extName(entry.path) !== "base";
}

/** A file's label: its name without the extension. */
function fileLabel(node: TreeFileNode): string {
  const dot = node.name.lastIndexOf(".");
  return dot <= 0 ? node.name : node.name.slice(0, dot);
}

function fileBadge(node: TreeFileNode): string {
  const ext = extName(node.path);
  return ext === "md" ? "" : ext;
}

type Comparator = (a: TreeNode, b: TreeNode) => number;

function byName(a: TreeNode, b: TreeNode): number {
  return comparePathNames(a.name, b.name);
}

function timeOf(node: TreeNode, created: boolean): number {
  if (node.type !== "file") return 0;
  return created ? node.entry.ctimeMs : node.entry.mtimeMs;
}

function comparatorFor(mode: ExplorerSortMode): Comparator {
  const folderFirst = (a: TreeNode, b: TreeNode) => (a.type === b.type ? 0 : a.type === "folder" ? -1 : 1);
  switch (mode) {
    case "name-asc":
      return (a, b) => folderFirst(a, b) || byName(a, b);
    case "name-desc":
      return (a, b) => folderFirst(a, b) || byName(b, a);
    default: {
      const created = mode.startsWith("created");
      const newestFirst = mode.endsWith("-new");
      return (a, b) => {
        const kind = folderFirst(a, b);
        if (kind !== 0) return kind;
        if (a.type === "folder") return byName(a, b);
        const difference = timeOf(a, created) - timeOf(b, created);
        return (newestFirst ? -difference : difference) || byName(a, b);
      };
    }
  }
}

// Tree nodes are immutable records of one index state: their sorted children
// are kept per node and order, so a redraw after a change of the expanded set
// or the filter sorts nothing again.
const sortedCache = new WeakMap<TreeFolderNode, Map<ExplorerSortMode, readonly TreeNode[]>>();

function sortedChildren(folder: TreeFolderNode, mode: ExplorerSortMode): readonly TreeNode[] {
  let byMode = sortedCache.get(folder);
  if (!byMode) {
    byMode = new Map();
    sortedCache.set(folder, byMode);
  }
  let sorted = byMode.get(mode);
  if (!sorted) {
    sorted = folder.children.filter((child) => !child.name.startsWith(".")).sort(comparatorFor(mode));
    byMode.set(mode, sorted);
  }
  return sorted;
}

// Counts of files below an unfiltered folder, per attachment switch.
const countCache = new WeakMap<TreeFolderNode, [number, number]>();

function unfilteredCount(folder: TreeFolderNode, showAttachments: boolean): number {
  let counts = countCache.get(folder);
  if (!counts) {
    counts = [0, 0];
    for (const child of folder.children) {
      if (child.name.startsWith(".")) continue;
      if (child.type === "folder") {
        counts[0] += unfilteredCount(child, false);
        counts[1] += unfilteredCount(child, true);
      } else {
        counts[1] += 1;
        if (!isAttachment(child.entry)) counts[0] += 1;
      }
    }
    countCache.set(folder, counts);
  }
  return showAttachments ? counts[1] : counts[0];
}

/**
 * The explorer's rows, depth-first from the root's children: folders before
 * files in the chosen order, names with a leading dot left out (with all
 * below them), attachments left out unless shown. With a filter every folder
 * is open, a file stays when the filter fuzzily matches its label (with
 * ranges) or its path, and folders with no remaining file go.
 */
export function buildExplorerRows(root: TreeFolderNode, options: ExplorerRowOptions): ExplorerRow[] {
  const filter = options.filter.trim();
  const { expanded, sortMode, showAttachments } = options;
  const rows: ExplorerRow[] = [];

  const fileRow = (node: TreeFileNode, depth: number): ExplorerRow | null => {
    if (!showAttachments && isAttachment(node.entry)) return null;
    const label = fileLabel(node);
    let ranges = NO_RANGES;
    if (filter !== "") {
      const match = fuzzyScore(filter, label);
      if (match) ranges = match.ranges;
      else if (!fuzzyScore(filter, node.path)) return null;
    }
    return { key: node.path, path: node.path, label, depth, kind: "file", expanded: false, count: 0, badge: fileBadge(node), entry: node.entry, ranges };
  };

  // Answers the number of remaining files below `folder`, pushing the rows of
  // its children when `open`.
  const visit = (folder: TreeFolderNode, depth: number, open: boolean): number => {
    let count = 0;
    for (const child of sortedChildren(folder, sortMode)) {
      if (child.type === "file") {
        const row = fileRow(child, depth);
        if (!row) continue;
        count += 1;
        if (open) rows.push(row);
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
      rows[at] = folderRow(child, depth, isOpen, below);
      count += below;
    }
    return count;
  };

  visit(root, 0, true);
  return rows;
}

function folderRow(node: TreeFolderNode, depth: number, expanded: boolean, count: number): ExplorerRow {
  return { key: node.path, path: node.path, label: node.name, depth, kind: "folder", expanded, count, badge: "", entry: null, ranges: NO_RANGES };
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
