// Renaming and moving files and folders, with the link edits that keep every
// link to what moved working: checked, planned on the index as it is, written
// after the disk rename, and folded into the index in one lock.
import { VaultError, baseName, fileCategory, isSameOrInside, rebasePath, type FileEntry } from "@corvane/shared-types";
import { markCacheDirty } from "./cacheUpkeep";
import { caseTwinOf } from "./caseTwins";
import { messageOf, type EngineCore } from "./engineCore";
import type { RenameOptions } from "./engineOptions";
import { UNLINKABLE_NAME } from "./enginePaths";
import { applyContent, dropIndexed } from "./indexUpdates";
import { parseAt } from "./indexRecords";
import {
  RenameView,
  applyTextEdits,
  renamePreviewFile,
  rewriteCanvasFileRefs,
  rewriteNoteLinks,
  type RenameContext,
  type RenamePreview,
  type RenameResult,
  type TextEdit,
} from "./renameLinks";

/** The edits planned for one file of a rename. */
interface PlannedRewrite {
  path: string;
  kind: "note" | "canvas";
  text: string;
  edits: TextEdit[];
}

/** A checked rename: the checked paths and the source's entry, null when both are the same. */
type CheckedRename = { from: string; to: string; source: FileEntry } | { from: string; to: string; source: null };

/** Checks a rename; answers the checked paths and the source's entry, or null when both are the same. */
async function checkRename(core: EngineCore, from: string, to: string): Promise<CheckedRename> {
  const source = core.userPath(from);
  const target = core.userPath(to);
  const entry = await core.fs.stat(source);
  if (entry === null) throw new VaultError("NOT_FOUND", "Not found: " + source, source);
  if (source === target) return { from: source, to: target, source: null };
  if (entry.kind === "dir" && target.toLowerCase().startsWith(source.toLowerCase() + "/")) {
    throw new VaultError("INVALID_PATH", "Cannot move a folder into itself", target);
  }
  if (UNLINKABLE_NAME.test(baseName(target))) {
    throw new VaultError("INVALID_PATH", "Names cannot contain # ^ | [ ] because they cannot be linked to", target);
  }
  const existing = await core.fs.stat(target);
  // A change of letter case only names the source itself on a case-insensitive disk.
  const sameFile = source.toLowerCase() === target.toLowerCase() && !core.store.files.has(target) && !core.store.folders.has(target);
  if (existing !== null && !sameFile) throw new VaultError("EXISTS", "Destination already exists: " + target, target);
  // Nor may the destination, or a folder on its way, twin an entry in letter case (a change of case of the source itself aside).
  const twin = await caseTwinOf(core.fs, target);
  if (twin !== null && twin !== source) throw new VaultError("EXISTS", "Destination already exists: " + target, target);
  return { from: source, to: target, source: entry };
}

/** Old path to new path of every file a rename moves. */
function movesFor(core: EngineCore, from: string, to: string, source: FileEntry): Map<string, string> {
  const moves = new Map<string, string>();
  if (source.kind === "file") {
    moves.set(from, to);
    return moves;
  }
  for (const path of core.store.files.keys()) {
    if (isSameOrInside(from, path) && path !== from) moves.set(path, rebasePath(path, from, to));
  }
  return moves;
}

/** The link edits a set of moves calls for, per affected file, planned on the index as it is. */
async function planRename(core: EngineCore, moves: Map<string, string>): Promise<{ context: RenameContext; plans: PlannedRewrite[] }> {
  const store = core.store;
  const context: RenameContext = { moves, before: store, after: new RenameView(store, moves) };
  const notes: string[] = [];
  const seen = new Set<string>();
  const canvases = new Set<string>();
  for (const [oldPath] of moves) {
    if (store.notes.has(oldPath) && !seen.has(oldPath)) {
      seen.add(oldPath);
      notes.push(oldPath);
    }
  }
  for (const [oldPath] of moves) {
    for (const linker of store.linkersOf(oldPath).keys()) {
      if (!seen.has(linker)) {
        seen.add(linker);
        notes.push(linker);
      }
    }
    for (const canvas of store.canvasesReferencing(oldPath)) canvases.add(canvas);
  }
  const plans: PlannedRewrite[] = [];
  for (const path of notes) {
    const entry = store.notes.get(path);
    if (!entry) continue;
    const edits = rewriteNoteLinks(entry.content, entry.record.links, path, context);
    if (edits.length > 0) plans.push({ path, kind: "note", text: entry.content, edits });
  }
  for (const path of canvases) {
    let text: string;
    try {
      text = await core.fs.readText(path);
    } catch {
      continue;
    }
    const edits = rewriteCanvasFileRefs(text, moves);
    if (edits.length > 0) plans.push({ path, kind: "canvas", text, edits });
  }
  return { context, plans };
}

/** The edits a rename with link updates would make, line by line, without writing. */
export function previewRename(core: EngineCore, from: string, to: string): Promise<RenamePreview> {
  return core.lock(async () => {
    const checked = await checkRename(core, from, to);
    if (checked.source === null) return { from: checked.from, to: checked.to, updates: [] };
    const { plans } = await planRename(core, movesFor(core, checked.from, checked.to, checked.source));
    const updates = plans
      .map((plan) => renamePreviewFile(plan.path, plan.text, plan.edits))
      .sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0));
    return { from: checked.from, to: checked.to, updates };
  });
}

/** Renames or moves a file or folder and rewrites the links that reached what moved. */
export function rename(core: EngineCore, from: string, to: string, options: RenameOptions): Promise<RenameResult> {
  return core.lock(async () => {
    const checked = await checkRename(core, from, to);
    if (checked.source === null) return { from: checked.from, to: checked.to, updatedFiles: [] };
    const { from: source, to: target } = checked;
    const store = core.store;
    const moves = movesFor(core, source, target, checked.source);
    const updateLinks = options.updateLinks ?? core.cfg.alwaysUpdateLinks;
    const planned = updateLinks ? await planRename(core, moves) : null;
    const previousText = new Map<string, string>();
    for (const [oldPath, newPath] of moves) {
      const note = store.notes.get(oldPath);
      if (note) previousText.set(newPath, note.content);
    }

    await core.fs.rename(source, target);
    const entries = checked.source.kind === "dir" ? await core.fs.list(target, { recursive: true }) : [await core.fs.stat(target)];

    await moveSnapshots(core, moves);
    for (const [oldPath, newPath] of moves) {
      if (core.dirty.delete(oldPath)) core.dirty.add(newPath);
    }

    const rewritten = new Map<string, { text: string; stat: FileEntry }>();
    if (planned) {
      for (const plan of planned.plans) {
        const result = await applyPlannedRewrite(core, plan, planned.context);
        if (result) rewritten.set(result.path, result);
      }
    }

    const keys = new Set<string>();
    dropIndexed(core, source, keys);
    const movedNew = new Set(moves.values());
    if (core.shouldIndex(target)) {
      for (const entry of entries) {
        if (entry === null || !core.shouldIndex(entry.path)) continue;
        if (entry.kind === "dir") {
          store.addFolderChain(entry.path);
          continue;
        }
        const category = fileCategory(entry.path);
        let text: string | undefined = rewritten.get(entry.path)?.text;
        if (text === undefined && category === "note") text = previousText.get(entry.path);
        if (text === undefined && (category === "note" || category === "canvas")) {
          text = await core.fs.readText(entry.path).catch(() => undefined);
        }
        applyContent(core, entry.path, text, rewritten.get(entry.path)?.stat ?? entry, keys);
      }
      if (checked.source.kind === "dir") store.addFolder(target);
    }
    for (const [path, { text, stat }] of rewritten) {
      if (!movedNew.has(path) && core.shouldIndex(path)) applyContent(core, path, text, stat, keys);
    }
    for (const affected of store.resolveForKeys(keys)) core.markChanged(affected);
    core.markChanged(source, target);
    markCacheDirty(core);

    core.events.emit("file-renamed", { path: target, oldPath: source, external: false });
    for (const [path, { stat }] of rewritten) {
      if (core.dirty.has(path)) core.events.emit("external-conflict", { path, diskMtimeMs: stat.mtimeMs });
      else core.events.emit("file-modified", { path, external: true });
    }
    return { from: source, to: target, updatedFiles: [...rewritten.keys()] };
  });
}

/** Lets the histories of moved notes and canvases follow them. */
async function moveSnapshots(core: EngineCore, moves: Map<string, string>): Promise<void> {
  let dirs: Set<string>;
  try {
    dirs = new Set(await core.snapshots.existingDirs());
  } catch (error) {
    core.warn(`Version history could not follow the rename: ${messageOf(error)}`);
    return;
  }
  if (dirs.size === 0) return;
  for (const [oldPath, newPath] of moves) {
    const category = fileCategory(oldPath);
    if (category !== "note" && category !== "canvas") continue;
    if (!dirs.has(core.snapshots.hashOf(oldPath))) continue;
    try {
      await core.snapshots.move(oldPath, newPath);
    } catch (error) {
      core.warn(`Version history could not follow the rename: ${messageOf(error)}`, newPath);
    }
  }
}

/**
 * Writes one file's link edits after the disk rename, planned again when its
 * text changed since planning; a failure is a warning and the file keeps its text.
 */
async function applyPlannedRewrite(core: EngineCore, plan: PlannedRewrite, context: RenameContext): Promise<{ path: string; text: string; stat: FileEntry } | null> {
  const path = context.moves.get(plan.path) ?? plan.path;
  try {
    const current = await core.fs.stat(path);
    if (current === null || current.kind !== "file") return null;
    const text = await core.fs.readText(path);
    let edits = plan.edits;
    if (text !== plan.text) {
      edits = plan.kind === "note" ? rewriteNoteLinks(text, parseAt(text, plan.path).links, plan.path, context) : rewriteCanvasFileRefs(text, context.moves);
    }
    if (edits.length === 0) return null;
    const next = applyTextEdits(text, edits);
    try {
      await core.snapshots.take(path, text, { force: true });
    } catch (error) {
      core.warn(`Could not snapshot ${path}: ${messageOf(error)}`, path);
    }
    const stat = await core.fs.writeText(path, next, { expectedMtimeMs: current.mtimeMs });
    return { path, text: next, stat };
  } catch (error) {
    core.warn(`Links in ${path} were not updated: ${messageOf(error)}`, path);
    return null;
  }
}
