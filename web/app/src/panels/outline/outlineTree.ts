/** A heading of a note as the index records it. */
export interface OutlineHeading {
  readonly level: number;
  readonly text: string;
  /** Zero-based line. */
  readonly line: number;
  /** Unique within the note. */
  readonly slug: string;
}

/** A heading and the headings nested under it. */
export interface OutlineNode {
  readonly heading: OutlineHeading;
  readonly children: readonly OutlineNode[];
}

/** One drawn row of the outline. */
export interface OutlineRow {
  /** The heading's slug. */
  readonly key: string;
  readonly node: OutlineNode;
  readonly depth: number;
  readonly hasChildren: boolean;
  /** Has children and is not collapsed. */
  readonly expanded: boolean;
}

/**
 * The headings as a tree: each nests under the nearest earlier heading of a
 * lower level, also across skipped levels.
 */
export function buildOutlineTree(headings: readonly OutlineHeading[]): OutlineNode[] {
  const roots: { heading: OutlineHeading; children: OutlineNode[] }[] = [];
  const stack: { heading: OutlineHeading; children: OutlineNode[] }[] = [];
  for (const heading of headings) {
    while (stack.length > 0 && stack[stack.length - 1]!.heading.level >= heading.level) stack.pop();
    const node = { heading, children: [] as OutlineNode[] };
    if (stack.length === 0) roots.push(node);
    else stack[stack.length - 1]!.children.push(node);
    stack.push(node);
  }
  return roots;
}

/** The rows depth-first; a node's children follow only while it is not collapsed. */
export function outlineRows(roots: readonly OutlineNode[], collapsed: ReadonlySet<string>): OutlineRow[] {
  const rows: OutlineRow[] = [];
  const stack: { node: OutlineNode; depth: number }[] = [];
  const pushAll = (nodes: readonly OutlineNode[], depth: number) => {
    for (let index = nodes.length - 1; index >= 0; index -= 1) stack.push({ node: nodes[index]!, depth });
  };
  pushAll(roots, 0);
  while (stack.length > 0) {
    const { node, depth } = stack.pop()!;
    const hasChildren = node.children.length > 0;
    const expanded = hasChildren && !collapsed.has(node.heading.slug);
    rows.push({ key: node.heading.slug, node, depth, hasChildren, expanded });
    if (expanded) pushAll(node.children, depth + 1);
  }
  return rows;
}

/** The index of the last heading at or before `line`; -1 before the first heading. */
export function currentHeadingIndex(headings: readonly OutlineHeading[], line: number): number {
  let found = -1;
  for (let index = 0; index < headings.length; index += 1) {
    if (headings[index]!.line > line) break;
    found = index;
  }
  return found;
}

/** Every heading's parent slug (null for roots). */
export function outlineParents(roots: readonly OutlineNode[]): Map<string, string | null> {
  const parents = new Map<string, string | null>();
  const stack: { node: OutlineNode; parent: string | null }[] = roots.map((node) => ({ node, parent: null }));
  while (stack.length > 0) {
    const { node, parent } = stack.pop()!;
    parents.set(node.heading.slug, parent);
    for (const child of node.children) stack.push({ node: child, parent: node.heading.slug });
  }
  return parents;
}

/**
 * The row marked current: the current heading's row when listed, else its
 * nearest listed ancestor (inside a collapsed branch), else none.
 */
export function markedOutlineKey(rows: readonly OutlineRow[], parents: ReadonlyMap<string, string | null>, currentSlug: string | null): string | null {
  if (currentSlug === null) return null;
  const listed = new Set(rows.map((row) => row.key));
  for (let slug: string | null | undefined = currentSlug; slug !== null && slug !== undefined; slug = parents.get(slug)) {
    if (listed.has(slug)) return slug;
  }
  return null;
}

/** Every heading with children, for "Collapse all headings". */
export function collapsibleSlugs(roots: readonly OutlineNode[]): string[] {
  const slugs: string[] = [];
  const stack = [...roots];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.children.length > 0) slugs.push(node.heading.slug);
    for (const child of node.children) stack.push(child);
  }
  return slugs;
}
