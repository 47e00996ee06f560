import { comparePathNames } from "@corvane/shared-types";

/** A tag of the index with the notes carrying it. */
export interface TagInput {
  readonly tag: string;
  readonly files: readonly string[];
}

/** One segment of the tag tree. */
export interface TagNode {
  /** The segment's name. */
  readonly name: string;
  /** The full tag up to this segment. */
  readonly tag: string;
  /** Notes carrying exactly this tag. */
  readonly own: number;
  /** Notes carrying this tag or one below it, each counted once. */
  readonly total: number;
  readonly children: readonly TagNode[];
}

/** How siblings are ordered. */
export type TagSort = "name" | "count";

/** One drawn row of the tags panel. */
export interface TagRow {
  /** The full tag. */
  readonly key: string;
  readonly node: TagNode;
  readonly depth: number;
  /** Whether the row lists at least one child. */
  readonly hasChildren: boolean;
  readonly expanded: boolean;
}

interface BuildingNode {
  name: string;
  tag: string;
  ownFiles: Set<string>;
  totalFiles: Set<string>;
  children: Map<string, BuildingNode>;
}

function building(name: string, tag: string): BuildingNode {
  return { name, tag, ownFiles: new Set(), totalFiles: new Set(), children: new Map() };
}

/**
 * The tags as a tree split at "/" (empty segments dropped). Built and
 * finished without recursion, so a tag nested thousands of levels deep
 * cannot overflow the stack.
 */
export function buildTagTree(tags: readonly TagInput[]): TagNode[] {
  const top = new Map<string, BuildingNode>();
  for (const { tag, files } of tags) {
    const segments = tag.split("/").filter((segment) => segment !== "");
    if (segments.length === 0) continue;
    // Each node's tag is a prefix of the whole one: slices share its text, so
    // a deeply nested tag costs no more than its own length.
    const whole = segments.join("/");
    let level = top;
    let end = -1;
    let node: BuildingNode | null = null;
    for (const segment of segments) {
      end += segment.length + 1;
      node = level.get(segment) ?? null;
      if (!node) {
        node = building(segment, whole.slice(0, end));
        level.set(segment, node);
      }
      for (const file of files) node.totalFiles.add(file);
      level = node.children;
    }
    for (const file of files) node!.ownFiles.add(file);
  }
  // Finish children before parents: walk in pre-order, then build in reverse.
  const order: BuildingNode[] = [];
  const stack = [...top.values()];
  while (stack.length > 0) {
    const node = stack.pop()!;
    order.push(node);
    for (const child of node.children.values()) stack.push(child);
  }
  const finished = new Map<BuildingNode, TagNode>();
  for (let index = order.length - 1; index >= 0; index -= 1) {
    const node = order[index]!;
    const children = [...node.children.values()].map((child) => finished.get(child)!);
    finished.set(node, { name: node.name, tag: node.tag, own: node.ownFiles.size, total: node.totalFiles.size, children });
    node.children.clear();
  }
  return [...top.values()].map((node) => finished.get(node)!);
}

function compareBy(sort: TagSort): (a: TagNode, b: TagNode) => number {
  return sort === "count" ? (a, b) => b.total - a.total || comparePathNames(a.name, b.name) : (a, b) => comparePathNames(a.name, b.name);
}

// Sorted children per node and order; the tree itself is never changed.
const sortedCache = new WeakMap<readonly TagNode[], Map<TagSort, readonly TagNode[]>>();

function sorted(nodes: readonly TagNode[], sort: TagSort): readonly TagNode[] {
  if (nodes.length < 2) return nodes;
  let bySort = sortedCache.get(nodes);
  if (!bySort) {
    bySort = new Map();
    sortedCache.set(nodes, bySort);
  }
  let result = bySort.get(sort);
  if (!result) {
    result = [...nodes].sort(compareBy(sort));
    bySort.set(sort, result);
  }
  return result;
}

/** The filter as tags compare it: trimmed, without a leading "#", in lower case. */
export function normalizeTagFilter(filter: string): string {
  return filter.trim().replace(/^#/, "").toLowerCase();
}

/**
 * The drawn rows for a sort order, filter and expanded set. With a filter, a
 * node is listed when it or a node below it matches; a listed node that
 * matches (or has a matching ancestor) lists all its children, others only
 * their matching branches, and a node opens by itself when only its branch
 * below matches.
 */
export function tagRows(roots: readonly TagNode[], options: { sort: TagSort; filter: string; expanded: ReadonlySet<string> }): TagRow[] {
  const filter = normalizeTagFilter(options.filter);
  // Whether a node's own tag holds the filter, and whether some node strictly
  // below does; both worked out without recursion. A tag holds the filter when
  // its parent's does or when an occurrence ends in its last segment, so only
  // that tail is searched.
  const matchSelf = new Map<TagNode, boolean>();
  const matchBelow = new Map<TagNode, boolean>();
  const matches = (node: TagNode) => filter === "" || matchSelf.get(node) === true;
  if (filter !== "") {
    const order: TagNode[] = [];
    const stack: { node: TagNode; parentMatched: boolean }[] = roots.map((node) => ({ node, parentMatched: false }));
    while (stack.length > 0) {
      const { node, parentMatched } = stack.pop()!;
      const tail = node.tag.slice(Math.max(0, node.tag.length - node.name.length - filter.length));
      const self = parentMatched || tail.toLowerCase().includes(filter);
      matchSelf.set(node, self);
      order.push(node);
      for (const child of node.children) stack.push({ node: child, parentMatched: self });
    }
    for (let index = order.length - 1; index >= 0; index -= 1) {
      const node = order[index]!;
      matchBelow.set(node, node.children.some((child) => matches(child) || matchBelow.get(child) === true));
    }
  }
  const inBranch = (node: TagNode) => matches(node) || matchBelow.get(node) === true;

  const rows: TagRow[] = [];
  const stack: { node: TagNode; depth: number; ancestorMatched: boolean }[] = [];
  const pushAll = (nodes: readonly TagNode[], depth: number, ancestorMatched: boolean) => {
    for (let index = nodes.length - 1; index >= 0; index -= 1) stack.push({ node: nodes[index]!, depth, ancestorMatched });
  };
  pushAll(
    sorted(roots, options.sort).filter((node) => filter === "" || inBranch(node)),
    0,
    false,
  );
  while (stack.length > 0) {
    const { node, depth, ancestorMatched } = stack.pop()!;
    const self = filter !== "" && matches(node);
    const listsAll = filter === "" || self || ancestorMatched;
    const children = sorted(node.children, options.sort);
    const listed = listsAll ? children : children.filter(inBranch);
    const expanded = listed.length > 0 && (options.expanded.has(node.tag) || (filter !== "" && !self && matchBelow.get(node) === true));
    rows.push({ key: node.tag, node, depth, hasChildren: listed.length > 0, expanded });
    if (expanded) pushAll(listed, depth + 1, ancestorMatched || self);
  }
  return rows;
}

/** Every tag with children, for "Expand all tags". */
export function parentTags(roots: readonly TagNode[]): string[] {
  const tags: string[] = [];
  const stack = [...roots];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.children.length > 0) tags.push(node.tag);
    for (const child of node.children) stack.push(child);
  }
  return tags;
}
