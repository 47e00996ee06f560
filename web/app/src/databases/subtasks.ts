import { buildTaskTree, createSubtask, parentTarget, readKey, subtaskProgress, type DatabaseDefinition, type DatabaseRow, type DatabaseVault, type TaskTreeNote } from "@corvane/core";
import type { VaultEngine } from "@corvane/vault-engine";

/** A row of the shown tree with its nesting depth and children (in query order). */
export interface TreeRow {
  readonly row: DatabaseRow;
  readonly depth: number;
  readonly children: TreeRow[];
}

/** The subtask progress of a row: its note's task items plus one per child row. */
export interface RowProgress {
  readonly done: number;
  readonly total: number;
}

type Lookup = Pick<VaultEngine, "getNote" | "resolveLink">;

function notesOf(vault: Lookup, rows: readonly DatabaseRow[]): TaskTreeNote[] {
  return rows.flatMap((row) => {
    const note = vault.getNote(row.path);
    return note === undefined ? [] : [note];
  });
}

const PARENT_KEY = "parent";

// Frontmatter records are replaced, never changed, when a note changes: each is searched for a parent key once.
const parentKeyFound = new WeakMap<object, boolean>();

/** Whether a frontmatter record has a key spelled "parent" in any letter case; cheaper than looking the key up. */
function mayHaveParent(frontmatter: Readonly<Record<string, unknown>>): boolean {
  let found = parentKeyFound.get(frontmatter);
  if (found === undefined) {
    found = Object.keys(frontmatter).some((key) => key.length === PARENT_KEY.length && key.toLowerCase() === PARENT_KEY);
    parentKeyFound.set(frontmatter, found);
  }
  return found;
}

// A row object stands for one state of its note (a changed note gets a new row): each is searched for a parent link once.
const rowLinked = new WeakMap<DatabaseRow, boolean>();

function hasParentLink(vault: Lookup, row: DatabaseRow): boolean {
  let linked = rowLinked.get(row);
  if (linked === undefined) {
    const note = vault.getNote(row.path);
    linked = note !== undefined && mayHaveParent(note.frontmatter) && parentTarget(readKey(note.frontmatter, PARENT_KEY)) !== null;
    rowLinked.set(row, linked);
  }
  return linked;
}

/** The parent row path of each shown row whose `parent` link resolves to another shown row (the planner's task tree). */
export function parentsOf(vault: Lookup, rows: readonly DatabaseRow[]): Map<string, string> {
  // Most databases have no subtasks: without a single `parent` link there is no tree to build.
  const linked = rows.some((row) => hasParentLink(vault, row));
  if (!linked) return new Map();
  const tree = buildTaskTree(notesOf(vault, rows), (target, from) => vault.resolveLink(from, target).path);
  const parents = new Map<string, string>();
  for (const node of tree.values()) if (node.parent !== null) parents.set(node.path, node.parent);
  return parents;
}

const NO_CHILDREN: TreeRow[] = [];

// The top-level node of a row without children, kept with the row so that an unchanged row keeps its node.
const flatNodes = new WeakMap<DatabaseRow, TreeRow>();

function flatNode(row: DatabaseRow): TreeRow {
  let node = flatNodes.get(row);
  if (node === undefined) {
    node = { row, depth: 0, children: NO_CHILDREN };
    flatNodes.set(row, node);
  }
  return node;
}

/** The rows as a forest: top-level rows and each row's children in the query's order. */
export function buildRowTree(rows: readonly DatabaseRow[], parents: ReadonlyMap<string, string>): TreeRow[] {
  if (parents.size === 0) return rows.map(flatNode);
  const children = new Map<string, DatabaseRow[]>();
  const shown = new Set(rows.map((row) => row.path));
  const top: DatabaseRow[] = [];
  for (const row of rows) {
    const parent = parents.get(row.path);
    if (parent !== undefined && shown.has(parent)) (children.get(parent) ?? children.set(parent, []).get(parent)!).push(row);
    else top.push(row);
  }
  const make = (row: DatabaseRow, depth: number): TreeRow => ({ row, depth, children: (children.get(row.path) ?? []).map((child) => make(child, depth + 1)) });
  return top.map((row) => make(row, 0));
}

/** The rows to draw: each tree row followed by its children while it is expanded. */
export function visibleTreeRows(tree: readonly TreeRow[], expanded: ReadonlySet<string>): TreeRow[] {
  const out: TreeRow[] = [];
  const walk = (nodes: readonly TreeRow[]) => {
    for (const node of nodes) {
      out.push(node);
      if (node.children.length > 0 && expanded.has(node.row.path)) walk(node.children);
    }
  };
  walk(tree);
  return out;
}

/** A row's progress badge figures, by the planner's rule for done subtasks. */
export function rowProgress(vault: Pick<VaultEngine, "getNote">, node: TreeRow): RowProgress {
  const notes = new Map<string, TaskTreeNote>();
  const own = vault.getNote(node.row.path);
  if (own !== undefined) notes.set(own.path, own);
  for (const child of node.children) {
    const note = vault.getNote(child.row.path);
    if (note !== undefined) notes.set(note.path, note);
  }
  const children = node.children.map((child) => child.row.path);
  const tree = new Map([[node.row.path, { path: node.row.path, parent: null, children, depth: 0, missingParent: false, cycle: false }]]);
  return subtaskProgress(node.row.path, tree, notes);
}

/** Creates a row of the same database whose `parent` links to the given row; answers its path. */
export function createSubtaskRow(vault: DatabaseVault, def: DatabaseDefinition, parentPath: string, title?: string): Promise<string> {
  return createSubtask(vault, parentPath, { title, def });
}
