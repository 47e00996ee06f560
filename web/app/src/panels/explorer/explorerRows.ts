import { baseName, fuzzyScore, type MatchRange } from "@corvane/shared-types";
import type { IndexedFile, TreeFolderNode, TreeNode } from "@corvane/vault-engine";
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

/**
 * What one pass over a folder's subtree learns for one attachment switch, kept
 * per immutable node: the files below it and, for its own children, how many
 * are folders and drawn files and whether any name is hidden. With these the
 * rows below opened folders are counted and found by visiting folders only,
 * never their files again.
 */
interface FolderSummary {
  /** Files below the folder at any depth that are drawn (hidden names and left-out attachments are not). */
  readonly files: number;
  /** Children that are folders, hidden or not (the engine lists them first). */
  readonly childFolders: number;
  /** Children that are drawn files. */
  readonly childFiles: number;
  /** Whether a child's name begins with ".". */
  readonly hiddenChild: boolean;
}

// Per attachment switch: the attachment test reads each file's record, which
// showing attachments never needs.
const summaries = [new WeakMap<TreeFolderNode, FolderSummary>(), new WeakMap<TreeFolderNode, FolderSummary>()] as const;

function summaryOf(folder: TreeFolderNode, showAttachments: boolean): FolderSummary {
  const cache = summaries[showAttachments ? 1 : 0];
  let summary = cache.get(folder);
  if (summary) return summary;
  let files = 0;
  let childFolders = 0;
  let childFiles = 0;
  let hiddenChild = false;
  for (const child of folder.children) {
    if (child.type === "folder") childFolders += 1;
    if (isHidden(child)) hiddenChild = true;
    else if (child.type === "folder") files += summaryOf(child, showAttachments).files;
    else if (showAttachments || !isAttachment(child.entry)) childFiles += 1;
  }
  summary = { files: files + childFiles, childFolders, childFiles, hiddenChild };
  cache.set(folder, summary);
  return summary;
}

/** The explorer's rows as the view reads them: counted and placed at once, each row object built when first asked for. */
export interface ExplorerRowList {
  readonly length: number;
  /** The row at `index` (0 ≤ index < length), built on first use and kept. */
  at(index: number): ExplorerRow;
  /** The depth of the row at `index`, without building the row. */
  depthAt(index: number): number;
  /** The index of the row of `path`, or -1. */
  indexOf(path: string | null): number;
  /** The file names of the other rows in the folder of the row at `index`. */
  siblingNames(index: number): string[];
}

/** The character code of "." that hides a name. */
const DOT = 46;

function isHidden(node: TreeNode): boolean {
  return node.name.charCodeAt(0) === DOT;
}

/** The rows a list first has room for; it doubles as it fills. */
const FIRST_CAPACITY = 256;

/**
 * The rows left by a filter, as places: parallel arrays, one entry per row,
 * in typed arrays that double as they fill, so that laying out ten thousand
 * rows writes into them rather than pushing onto four growing lists.
 */
class RowList implements ExplorerRowList {
  nodes: TreeNode[] = new Array<TreeNode>(FIRST_CAPACITY);
  depths = new Int32Array(FIRST_CAPACITY);
  /** The index of the row of the folder holding each row; -1 for the root's children. */
  parents = new Int32Array(FIRST_CAPACITY);
  positions = new Int32Array(FIRST_CAPACITY);
  /** Per folder row (by index): the number of its drawn children; `rootSize` for the root. */
  readonly sizes: number[] = [];
  rootSize = 0;
  /** The remaining files below each folder row, and each file row's highlight. */
  readonly counts: number[] = [];
  readonly ranges: (readonly MatchRange[] | undefined)[] = [];
  readonly #built: (ExplorerRow | undefined)[] = [];
  #length = 0;

  get length(): number {
    return this.#length;
  }

  push(node: TreeNode, depth: number, parent: number, position: number): number {
    const index = this.#length++;
    if (index === this.depths.length) this.#grow();
    this.nodes[index] = node;
    this.depths[index] = depth;
    this.parents[index] = parent;
    this.positions[index] = position;
    return index;
  }

  #grow(): void {
    const capacity = this.depths.length * 2;
    const widen = (from: Int32Array) => {
      const to = new Int32Array(capacity);
      to.set(from);
      return to;
    };
    this.depths = widen(this.depths);
    this.parents = widen(this.parents);
    this.positions = widen(this.positions);
    this.nodes.length = capacity;
  }

  truncate(length: number): void {
    this.#length = length;
    if (this.counts.length > length) this.counts.length = length;
    if (this.ranges.length > length) this.ranges.length = length;
  }

  at(index: number): ExplorerRow {
    let row = this.#built[index];
    if (row) return row;
    const node = index >= 0 && index < this.#length ? this.nodes[index] : undefined;
    if (!node) throw new RangeError(`no explorer row ${index}`);
    const parent = this.parents[index]!;
    const place = { position: this.positions[index]!, setSize: parent < 0 ? this.rootSize : this.sizes[parent]! };
    const { path } = node;
    if (node.type === "file") {
      const { entry } = node;
      const ranges = this.ranges[index] ?? NO_RANGES;
      row = { key: path, path, label: entry.stem, depth: this.depths[index]!, kind: "file", expanded: false, count: 0, badge: fileBadge(entry), entry, ranges, ...place };
    } else {
      row = { key: path, path, label: node.name, depth: this.depths[index]!, kind: "folder", expanded: true, count: this.counts[index]!, badge: "", entry: null, ranges: NO_RANGES, ...place };
    }
    this.#built[index] = row;
    return row;
  }

  depthAt(index: number): number {
    return index >= 0 && index < this.#length ? this.depths[index]! : -1;
  }

  indexOf(path: string | null): number {
    if (path === null) return -1;
    const { nodes } = this;
    for (let index = 0; index < this.#length; index += 1) if (nodes[index]!.path === path) return index;
    return -1;
  }

  siblingNames(index: number): string[] {
    const names: string[] = [];
    if (index < 0 || index >= this.#length) return names;
    const parent = this.parents[index]!;
    // A folder's rows follow its own row; the root's children span the list.
    for (let other = parent + 1; other < this.#length && (parent < 0 || this.depths[other]! > this.depths[parent]!); other += 1) {
      if (other !== index && this.parents[other] === parent) names.push(baseName(this.nodes[other]!.path));
    }
    return names;
  }
}

/** A folder's drawn children in order: its folders, then its files. */
interface Children {
  readonly nodes: readonly TreeNode[];
  readonly folders: number;
  readonly size: number;
}

/** Where a row stands: its node, the folder it is drawn in, its depth and its place among that folder's drawn children. */
interface RowPlace {
  readonly node: TreeNode;
  readonly folder: TreeFolderNode;
  readonly depth: number;
  /** From 0. */
  readonly position: number;
}

/**
 * The rows without a filter, found in the tree rather than listed: the list
 * knows the number of rows below each open folder (worked out over the folders
 * alone, from their summaries) and walks down to a row when it is asked for, so
 * that opening every folder of a large vault costs a visit of its folders, not
 * of its files.
 */
class OpenRowList implements ExplorerRowList {
  /** Rows below each open folder that is drawn. */
  readonly #below = new Map<TreeFolderNode, number>();
  readonly #built = new Map<number, ExplorerRow>();
  readonly #children = new Map<TreeFolderNode, Children>();
  readonly length: number;

  constructor(
    private readonly root: TreeFolderNode,
    private readonly options: ExplorerRowOptions,
  ) {
    this.length = this.#count(root);
  }

  #count(folder: TreeFolderNode): number {
    const { nodes, folders, size } = this.#childrenOf(folder);
    let rows = size;
    for (let index = 0; index < folders; index += 1) {
      const child = nodes[index] as TreeFolderNode;
      if (!this.options.expanded.has(child.path)) continue;
      const below = this.#count(child);
      this.#below.set(child, below);
      rows += below;
    }
    return rows;
  }

  /** The drawn children: the tree's own list (in the chosen order) unless a hidden name or a left-out attachment is among them. */
  #childrenOf(folder: TreeFolderNode): Children {
    let children = this.#children.get(folder);
    if (children) return children;
    const { sortMode, showAttachments } = this.options;
    const { childFolders, childFiles, hiddenChild } = summaryOf(folder, showAttachments);
    const ordered = sortMode === "name-asc" ? folder.children : sortedChildren(folder, sortMode);
    if (!hiddenChild && childFolders + childFiles === folder.children.length) {
      children = { nodes: ordered, folders: childFolders, size: ordered.length };
    } else {
      const nodes: TreeNode[] = [];
      let folders = 0;
      for (const child of ordered) {
        if (isHidden(child)) continue;
        if (child.type === "folder") folders += 1;
        else if (!showAttachments && isAttachment(child.entry)) continue;
        nodes.push(child);
      }
      children = { nodes, folders, size: nodes.length };
    }
    this.#children.set(folder, children);
    return children;
  }

  /** Walks down from the root to the row at `index`. */
  #place(index: number): RowPlace | null {
    if (!(index >= 0 && index < this.length)) return null;
    let folder = this.root;
    let depth = 0;
    let rest = index;
    for (;;) {
      const { nodes, folders } = this.#childrenOf(folder);
      let inside: TreeFolderNode | null = null;
      for (let position = 0; position < folders; position += 1) {
        const child = nodes[position] as TreeFolderNode;
        if (rest === 0) return { node: child, folder, depth, position };
        rest -= 1;
        const below = this.#below.get(child) ?? 0;
        if (rest < below) {
          inside = child;
          break;
        }
        rest -= below;
      }
      if (!inside) return { node: nodes[folders + rest]!, folder, depth, position: folders + rest };
      folder = inside;
      depth += 1;
    }
  }

  at(index: number): ExplorerRow {
    let row = this.#built.get(index);
    if (row) return row;
    const place = this.#place(index);
    if (!place) throw new RangeError(`no explorer row ${index}`);
    const { node, depth } = place;
    const { path } = node;
    const where = { position: place.position + 1, setSize: this.#childrenOf(place.folder).size };
    if (node.type === "file") {
      const { entry } = node;
      row = { key: path, path, label: entry.stem, depth, kind: "file", expanded: false, count: 0, badge: fileBadge(entry), entry, ranges: NO_RANGES, ...where };
    } else {
      const expanded = this.options.expanded.has(path);
      const count = summaryOf(node, this.options.showAttachments).files;
      row = { key: path, path, label: node.name, depth, kind: "folder", expanded, count, badge: "", entry: null, ranges: NO_RANGES, ...where };
    }
    this.#built.set(index, row);
    return row;
  }

  depthAt(index: number): number {
    return this.#place(index)?.depth ?? -1;
  }

  indexOf(path: string | null): number {
    if (path === null || path === "") return -1;
    let folder = this.root;
    let index = 0;
    for (;;) {
      const { nodes, folders, size } = this.#childrenOf(folder);
      let inside: TreeFolderNode | null = null;
      for (let position = 0; position < folders; position += 1) {
        const child = nodes[position] as TreeFolderNode;
        if (child.path === path) return index;
        index += 1;
        const below = this.#below.get(child);
        if (below === undefined) continue;
        if (path.startsWith(child.path) && path.charCodeAt(child.path.length) === SLASH) {
          inside = child;
          break;
        }
        index += below;
      }
      if (!inside) {
        for (let position = folders; position < size; position += 1) if (nodes[position]!.path === path) return index + position - folders;
        return -1;
      }
      folder = inside;
    }
  }

  siblingNames(index: number): string[] {
    const place = this.#place(index);
    if (!place) return [];
    const { nodes, size } = this.#childrenOf(place.folder);
    const names: string[] = [];
    for (let position = 0; position < size; position += 1) if (position !== place.position) names.push(baseName(nodes[position]!.path));
    return names;
  }
}

/** The character code of the path separator. */
const SLASH = 47;

/**
 * The explorer's rows, depth-first from the root's children (the tree as the
 * engine gives it: children folders first, then in name order): folders before
 * files in the chosen order, names with a leading dot left out (with all
 * below them), attachments left out unless shown. With a filter every folder
 * is open, a file stays when the filter fuzzily matches its label (with
 * ranges) or its path, and folders with no remaining file go. Without a
 * filter the rows are counted and found in the tree; with one only their
 * places are laid out here. Each row is built when the view draws or asks for it.
 */
export function explorerRowList(root: TreeFolderNode, options: ExplorerRowOptions): ExplorerRowList {
  const filter = options.filter.trim();
  const { sortMode, showAttachments } = options;
  if (filter === "") return new OpenRowList(root, options);
  const list = new RowList();
  const childrenOf = (folder: TreeFolderNode) => (sortMode === "name-asc" ? folder.children : sortedChildren(folder, sortMode));

  // With a filter: every folder open; answers the number of remaining files below `folder`.
  const visitFiltered = (folder: TreeFolderNode, depth: number, parent: number): number => {
    let position = 0;
    let count = 0;
    for (const child of childrenOf(folder)) {
      if (isHidden(child)) continue;
      if (child.type === "file") {
        if (!showAttachments && isAttachment(child.entry)) continue;
        const match = fuzzyScore(filter, child.entry.stem);
        if (!match && !fuzzyScore(filter, child.path)) continue;
        const at = list.push(child, depth, parent, ++position);
        if (match) list.ranges[at] = match.ranges;
        count += 1;
        continue;
      }
      const at = list.push(child, depth, parent, position + 1);
      const below = visitFiltered(child, depth + 1, at);
      if (below === 0) {
        list.truncate(at);
        continue;
      }
      position += 1;
      list.counts[at] = below;
      count += below;
    }
    if (parent < 0) list.rootSize = position;
    else list.sizes[parent] = position;
    return count;
  };

  visitFiltered(root, 0, -1);
  return list;
}

/** Every row of `explorerRowList`, built. */
export function buildExplorerRows(root: TreeFolderNode, options: ExplorerRowOptions): ExplorerRow[] {
  const list = explorerRowList(root, options);
  return Array.from({ length: list.length }, (_, index) => list.at(index));
}

// The folders of each immutable tree, listed once.
const folderLists = new WeakMap<TreeFolderNode, readonly string[]>();

/** Every folder of the tree whose own name does not begin with ".", for "Expand all folders". */
export function expandableFolders(root: TreeFolderNode): string[] {
  return folderList(root).slice();
}

/** Whether any folder of the tree that "Expand all folders" opens is open. */
export function anyFolderExpanded(root: TreeFolderNode, expanded: ReadonlySet<string>): boolean {
  return expanded.size > 0 && folderList(root).some((path) => expanded.has(path));
}

function folderList(root: TreeFolderNode): readonly string[] {
  const known = folderLists.get(root);
  if (known) return known;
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
  folderLists.set(root, folders);
  return folders;
}
