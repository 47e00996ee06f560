import { updateFrontmatter } from "@corvane/markdown";
import { VaultError } from "@corvane/shared-types";
import type { DatabaseDefinition } from "../databases/databaseModel";
import { createDatabaseRow, type DatabaseVault, type RowValuesInput } from "../databases/rowOperations";
import { isTaskDone, readKey } from "./plannerKeys";

/** A task note's place in the tree of subtasks. */
export interface TaskTreeNode {
  readonly path: string;
  readonly parent: string | null;
  readonly children: readonly string[];
  readonly depth: number;
  readonly missingParent: boolean;
  readonly cycle: boolean;
}

/** The note facts the tree reads. */
export interface TaskTreeNote {
  readonly path: string;
  readonly frontmatter: Readonly<Record<string, unknown>>;
  readonly taskTotal?: number;
  readonly taskDone?: number;
}

/** Resolves a link target written in a note to a path, or null. */
export type ResolveTarget = (target: string, fromPath: string) => string | null;

const WIKILINK = /^\s*\[\[([^\]]*)\]\]\s*$/;
const DEFAULT_SUBTASK_TITLE = "New subtask";

/** The link target of a `parent` value (the first of a list; a wikilink reduced to its target), or null. */
export function parentTarget(value: unknown): string | null {
  const first = Array.isArray(value) ? value[0] : value;
  if (typeof first !== "string") return null;
  const wikilink = WIKILINK.exec(first);
  const target = (wikilink ? wikilink[1].split("|")[0].split("#")[0] : first).trim();
  return target === "" ? null : target;
}

/** The tree of task notes along their `parent` links; every cycle is broken at the member whose path sorts first. */
export function buildTaskTree(notes: readonly TaskTreeNote[], resolve: ResolveTarget): Map<string, TaskTreeNode> {
  const parents = new Map<string, string | null>();
  const missing = new Set<string>();
  const cycles = new Set<string>();
  const known = new Set(notes.map((note) => note.path));
  for (const note of notes) {
    const target = parentTarget(readKey(note.frontmatter, "parent"));
    if (target === null) {
      parents.set(note.path, null);
      continue;
    }
    const resolved = resolve(target, note.path);
    if (resolved === null || !known.has(resolved)) {
      missing.add(note.path);
      parents.set(note.path, null);
    } else if (resolved === note.path) {
      cycles.add(note.path);
      parents.set(note.path, null);
    } else {
      parents.set(note.path, resolved);
    }
  }
  for (const note of notes) {
    const seen: string[] = [];
    let current: string | null = note.path;
    while (current !== null && !seen.includes(current)) {
      seen.push(current);
      current = parents.get(current) ?? null;
    }
    if (current === null) continue;
    const members = seen.slice(seen.indexOf(current));
    for (const member of members) cycles.add(member);
    parents.set([...members].sort()[0], null);
  }
  const children = new Map<string, string[]>();
  for (const note of notes) {
    const parent = parents.get(note.path);
    if (parent) (children.get(parent) ?? children.set(parent, []).get(parent)!).push(note.path);
  }
  const depthOf = (path: string): number => {
    let depth = 0;
    for (let parent = parents.get(path); parent; parent = parents.get(parent)) depth++;
    return depth;
  };
  const tree = new Map<string, TaskTreeNode>();
  for (const note of notes) {
    tree.set(note.path, {
      path: note.path,
      parent: parents.get(note.path) ?? null,
      children: children.get(note.path) ?? [],
      depth: depthOf(note.path),
      missingParent: missing.has(note.path),
      cycle: cycles.has(note.path),
    });
  }
  return tree;
}

/** Done and total of a task: its own checkboxes, and one for each child note. */
export function subtaskProgress(path: string, tree: ReadonlyMap<string, TaskTreeNode>, notesByPath: ReadonlyMap<string, TaskTreeNote>): { done: number; total: number } {
  const note = notesByPath.get(path);
  let done = note?.taskDone ?? 0;
  let total = note?.taskTotal ?? 0;
  for (const child of tree.get(path)?.children ?? []) {
    total++;
    const childNote = notesByPath.get(child);
    if (childNote && isTaskDone(childNote.frontmatter)) done++;
  }
  return { done, total };
}

/** What creating a subtask reads and writes. */
export type SubtaskVault = DatabaseVault;

function stemOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/i, "");
}

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash === -1 ? "" : path.slice(0, slash);
}

/** Creates a subtask of a task note: a row of the given database when it lives beside the parent, else a note; answers its path. */
export async function createSubtask(
  vault: SubtaskVault,
  parentPath: string,
  input: { title?: string; def?: DatabaseDefinition | null; values?: RowValuesInput } = {},
): Promise<string> {
  const parent = vault.getNote(parentPath);
  if (parent === undefined) throw new VaultError("NOT_FOUND", `The parent task "${parentPath}" does not exist`, parentPath);
  const stem = stemOf(parentPath);
  const lower = stem.toLowerCase();
  const twin = vault.allNotes().some((note) => note.path !== parentPath && stemOf(note.path).toLowerCase() === lower);
  const link = `[[${twin ? parentPath.replace(/\.md$/i, "") : stem}]]`;
  const title = typeof input.title === "string" && input.title.trim() !== "" ? input.title : DEFAULT_SUBTASK_TITLE;
  const values = new Map<string, unknown>(input.values instanceof Map ? input.values : Object.entries(input.values ?? {}));
  values.delete("parent");
  values.set("parent", link);
  const folder = folderOf(parentPath);
  if (input.def && input.def.source.folder === folder) return createDatabaseRow(vault, input.def, { title, values });
  const patch: Record<string, unknown> = Object.create(null);
  for (const [key, value] of values) if (value !== undefined && value !== null) patch[key] = value;
  const note = await vault.createNote({ folder, name: title.replace(/[#^|[\]]/g, " ").trim() || DEFAULT_SUBTASK_TITLE, content: updateFrontmatter("", patch) });
  return note.path;
}
