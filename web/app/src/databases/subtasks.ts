import { createDatabaseRow, normalizeRelationTarget, type DatabaseDefinition, type DatabaseRow } from "@corvane/core";
import type { VaultEngine } from "@corvane/vault-engine";

/** The frontmatter key that links a subtask row to its parent row. */
export const PARENT_KEY = "parent";

const DONE_STATUSES = new Set(["done", "complete", "completed", "finished", "achieved"]);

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

/** The parent row path of each shown row whose `parent` link resolves to another shown row. */
export function parentsOf(vault: Pick<VaultEngine, "getNote" | "resolveLink">, rows: readonly DatabaseRow[]): Map<string, string> {
  const shown = new Set(rows.map((row) => row.path));
  const parents = new Map<string, string>();
  for (const row of rows) {
    const raw = vault.getNote(row.path)?.frontmatter[PARENT_KEY];
    const text = Array.isArray(raw) ? raw[0] : raw;
    if (typeof text !== "string") continue;
    const target = normalizeRelationTarget(text);
    if (target === "") continue;
    const resolved = vault.resolveLink(row.path, target).path;
    if (resolved !== null && resolved !== row.path && shown.has(resolved)) parents.set(row.path, resolved);
  }
  // A loop of parents has no top: its rows stay top-level.
  for (const path of [...parents.keys()]) {
    const seen = new Set([path]);
    for (let up = parents.get(path); up !== undefined; up = parents.get(up)) {
      if (seen.has(up)) {
        parents.delete(path);
        break;
      }
      seen.add(up);
    }
  }
  return parents;
}

/** The rows as a forest: top-level rows and each row's children in the query's order. */
export function buildRowTree(rows: readonly DatabaseRow[], parents: ReadonlyMap<string, string>): TreeRow[] {
  const nodes = new Map<string, { row: DatabaseRow; children: DatabaseRow[] }>();
  for (const row of rows) nodes.set(row.path, { row, children: [] });
  const top: DatabaseRow[] = [];
  for (const row of rows) {
    const parent = parents.get(row.path);
    if (parent !== undefined && nodes.has(parent)) nodes.get(parent)!.children.push(row);
    else top.push(row);
  }
  const make = (row: DatabaseRow, depth: number): TreeRow => ({
    row,
    depth,
    children: nodes.get(row.path)!.children.map((child) => make(child, depth + 1)),
  });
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

/** Whether a row counts as done: a done flag, a finished status, or every task item of its note ticked. */
export function isRowDone(vault: Pick<VaultEngine, "getNote">, path: string): boolean {
  const note = vault.getNote(path);
  if (note === undefined) return false;
  const done = note.frontmatter.done;
  if (done === true) return true;
  const status = note.frontmatter.status;
  if (typeof status === "string" && DONE_STATUSES.has(status.trim().toLowerCase())) return true;
  return note.taskTotal > 0 && note.taskDone === note.taskTotal;
}

/** A row's progress badge figures. */
export function rowProgress(vault: Pick<VaultEngine, "getNote">, node: TreeRow): RowProgress {
  const note = vault.getNote(node.row.path);
  let total = note?.taskTotal ?? 0;
  let done = note?.taskDone ?? 0;
  for (const child of node.children) {
    total += 1;
    if (isRowDone(vault, child.row.path)) done += 1;
  }
  return { done, total };
}

/** Creates a row of the same database whose `parent` links to the given row; answers its path. */
export async function createSubtaskRow(
  vault: Pick<VaultEngine, "createNote" | "setProperties" | "rename" | "getNote" | "allNotes" | "freeName">,
  def: DatabaseDefinition,
  parentPath: string,
  title?: string,
): Promise<string> {
  const parent = vault.getNote(parentPath);
  const stem = parent?.stem ?? parentPath.replace(/^.*\//, "").replace(/\.md$/i, "");
  return createDatabaseRow(vault, def, { title: title ?? "Untitled", values: new Map([[PARENT_KEY, `[[${stem}]]`]]) });
}
