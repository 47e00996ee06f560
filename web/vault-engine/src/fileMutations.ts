// Saves and new files: saving a note (with its automatic snapshot), creating
// notes, folders, conflict copies, duplicates and attachments under free names,
// and editing a note's properties.
import {
  VaultError,
  baseName,
  checkEnginePath,
  decodeFileText,
  fileCategory,
  isVaultError,
  joinVaultPath,
  parentPath,
  sanitizeFileName,
  type FileEntry,
} from "@corvane/shared-types";
import { FrontmatterError, updateFrontmatter } from "@corvane/markdown";
import { caseTwinOf, existingSpelling, namesByLowerCase } from "./caseTwins";
import type { EngineCore } from "./engineCore";
import type { CreateNoteOptions, SaveNoteOptions, SaveNoteResult } from "./engineOptions";
import { UNLINKABLE_CHARACTERS, splitName } from "./enginePaths";
import { fileStamp } from "./fileStamp";
import { makeIndexedFile, makeNoteRecord, parseAt, type NoteRecord } from "./indexRecords";
import { applyContent } from "./indexUpdates";
import { readConsistent } from "./noteReading";
import { reconcileOne } from "./reconcile";

/** Who asked for a save: a caller, or the engine on the user's behalf for a file an editor may hold. */
export type SaveOrigin = "own" | "external";

/** Saves a note's text under the lock's hold, snapshotting the previous text when one is due. */
export async function saveLocked(core: EngineCore, path: string, text: string, options: SaveNoteOptions, origin: SaveOrigin): Promise<SaveNoteResult> {
  if (typeof text !== "string") throw new VaultError("UNSUPPORTED", "The note text must be a string", path);
  const expected = options.expectedMtimeMs;
  if (expected === null && core.store.files.has(path)) {
    // The index can outlive a file whose deletion the watcher has not reported: only a file that is
    // still on disk refuses a create, and a stale entry is brought in line with the disk first.
    if ((await core.fs.stat(path).catch(() => null)) !== null) throw new VaultError("EXISTS", "File already exists: " + path, path);
    await reconcileOne(core, path, { external: true, stat: null });
  }
  if (!core.store.files.has(path) && (await caseTwinOf(core.fs, path)) !== null) {
    throw new VaultError("EXISTS", "Destination already exists: " + path, path);
  }
  let snapshotted = false;
  if (options.snapshot !== false && (await core.snapshots.due(path))) {
    const disk = await core.fs.stat(path);
    if (disk !== null && disk.kind === "file") {
      if (typeof expected === "number" && expected !== disk.mtimeMs) {
        throw new VaultError("CONFLICT", "File changed on disk since it was read: " + path, path);
      }
      const indexed = core.store.notes.get(path);
      const current = indexed && indexed.record.mtimeMs === disk.mtimeMs ? indexed.content : await core.fs.readText(path);
      await core.snapshots.take(path, current, { force: true });
      snapshotted = true;
    }
  }
  const stat = await core.fs.writeText(path, text, expected === undefined ? {} : { expectedMtimeMs: expected });
  if (core.shouldIndex(path)) {
    const isNew = applyContent(core, path, text, stat);
    const external = origin === "external";
    if (isNew) core.events.emit("file-created", { path, external });
    else if (external && core.dirty.has(path)) core.events.emit("external-conflict", { path, diskMtimeMs: stat.mtimeMs });
    else core.events.emit("file-modified", { path, external });
  }
  return { stat, snapshotted };
}

/**
 * The first free name in `folder`: the name, then the name and " 1", " 2", …
 * Names the index or the disk holds in any letter case are skipped, and a
 * folder that exists in another letter case is used as the disk spells it;
 * `attempt` decides the rest (it creates the file and answers false when
 * taken), else the first name the disk does not have wins.
 */
export async function freeName(core: EngineCore, folder: string, name: string, ext: string, attempt?: (path: string) => Promise<boolean>): Promise<string> {
  const suffix = ext === "" ? "" : "." + ext;
  const { store, fs } = core;
  // A folder the index knows exists as written; any other may exist in another letter case.
  const spelled = folder === "" || store.folders.has(folder) ? folder : await existingSpelling(fs, folder);
  let onDisk: Map<string, string> | null = null;
  for (let counter = 0; ; counter++) {
    const fileName = (counter === 0 ? name : `${name} ${counter}`) + suffix;
    const candidate = joinVaultPath(spelled, fileName);
    if (store.files.has(candidate) || store.folders.has(candidate) || store.pathCI(candidate) !== undefined) continue;
    onDisk ??= await namesByLowerCase(fs, spelled);
    if (onDisk.has(fileName.toLowerCase())) continue;
    if (attempt) {
      if (await attempt(candidate)) return candidate;
    } else if ((await core.fs.stat(candidate)) === null) {
      return candidate;
    }
  }
}

/** `freeName` that creates the file with the given content, never over an existing one. */
async function createUnder(core: EngineCore, folder: string, name: string, ext: string, content: string | Uint8Array): Promise<{ path: string; stat: FileEntry }> {
  let stat: FileEntry | null = null;
  const path = await freeName(core, folder, name, ext, async (candidate) => {
    try {
      stat =
        typeof content === "string"
          ? await core.fs.writeText(candidate, content, { expectedMtimeMs: null })
          : await core.fs.writeBytes(candidate, content, { expectedMtimeMs: null });
      return true;
    } catch (error) {
      if (isVaultError(error, "EXISTS") || isVaultError(error, "NOT_A_FILE")) return false;
      throw error;
    }
  });
  return { path, stat: stat as unknown as FileEntry };
}

/** Indexes a file the engine created and announces it. */
function announceCreated(core: EngineCore, path: string, text: string | undefined, stat: FileEntry): void {
  if (!core.shouldIndex(path)) return;
  applyContent(core, path, text, stat);
  core.events.emit("file-created", { path, external: false });
}

/** Creates a note under the first free name. */
export function createNote(core: EngineCore, options: CreateNoteOptions): Promise<NoteRecord> {
  return core.lock(async () => {
    let folder: string;
    if (options.folder === undefined || options.folder === null) {
      folder = core.cfg.newNoteLocation === "folder" ? core.cfg.newNoteFolder : "";
    } else {
      folder = checkEnginePath(options.folder);
    }
    if (folder !== "" && core.isHidden(folder)) {
      throw new VaultError("INVALID_PATH", "This location is reserved or hidden", folder);
    }
    const given = typeof options.name === "string" ? options.name : "Untitled";
    const name = sanitizeFileName(given.replace(/\.md$/i, "").replace(UNLINKABLE_CHARACTERS, " ")).replace(/\s+/g, " ");
    const content = typeof options.content === "string" ? options.content : "";
    const { path, stat } = await createUnder(core, folder, name, "md", content);
    announceCreated(core, path, content, stat);
    return core.store.notes.get(path)?.record ?? makeNoteRecord(makeIndexedFile(path, stat), parseAt(content, path));
  });
}

/** Creates a folder (and its parents). */
export function createFolder(core: EngineCore, path: string): Promise<void> {
  return core.lock(async () => {
    const checked = core.userPath(path);
    if ((await caseTwinOf(core.fs, checked)) !== null) {
      throw new VaultError("EXISTS", "Destination already exists: " + checked, checked);
    }
    await core.fs.mkdir(checked);
    if (!core.shouldIndex(checked)) return;
    core.store.addFolder(checked);
    core.markChanged(checked);
    core.events.emit("file-created", { path: checked, external: false });
  });
}

/** Sets (or, for a key without a value, removes) frontmatter keys; an unchanged text writes nothing. */
export function setProperties(core: EngineCore, path: string, patch: Record<string, unknown>): Promise<void> {
  return core.lock(async () => {
    const checked = core.userPath(path);
    const { content, stat } = await readConsistent(core, checked);
    let next: string;
    try {
      next = updateFrontmatter(content, patch);
    } catch (error) {
      // The editor's message already says what went wrong and that properties cannot be edited.
      if (error instanceof FrontmatterError) throw new VaultError("UNSUPPORTED", error.message, checked);
      throw error;
    }
    if (next === content) return;
    await saveLocked(core, checked, next, { expectedMtimeMs: stat.mtimeMs }, "external");
  });
}

/** Keeps text that could not be saved over a changed file beside it, under a new name. */
export function saveConflictCopy(core: EngineCore, path: string, text: string): Promise<string> {
  return core.lock(async () => {
    const checked = core.userPath(path);
    const { stem, ext } = splitName(baseName(checked));
    const name = `${stem} (conflict ${fileStamp(core.now())})`;
    const created = await createUnder(core, parentPath(checked), name, ext === "" ? "md" : ext, text);
    announceCreated(core, created.path, text, created.stat);
    return created.path;
  });
}

/** Copies a file beside itself under the first free name. */
export function duplicate(core: EngineCore, path: string): Promise<string> {
  return core.lock(async () => {
    const checked = core.userPath(path);
    const stat = await core.fs.stat(checked);
    if (stat === null) throw new VaultError("NOT_FOUND", "Not found: " + checked, checked);
    if (stat.kind === "dir") throw new VaultError("UNSUPPORTED", "Folders cannot be duplicated", checked);
    const bytes = await core.fs.readBytes(checked);
    const { stem, ext } = splitName(baseName(checked));
    const created = await createUnder(core, parentPath(checked), stem, ext, bytes);
    const category = fileCategory(created.path);
    const text = category === "note" || category === "canvas" ? decodeFileText(bytes, created.path) : undefined;
    announceCreated(core, created.path, text, created.stat);
    return created.path;
  });
}

/** Stores a pasted or dropped file where the vault keeps attachments for the note; answers its path. */
export function saveAttachment(core: EngineCore, notePath: string, fileName: string, bytes: Uint8Array): Promise<string> {
  return core.lock(async () => {
    const note = checkEnginePath(notePath);
    const given = baseName(String(fileName).replace(/\\/g, "/"));
    const dot = given.lastIndexOf(".");
    const rawExt = dot <= 0 ? "" : given.slice(dot + 1);
    const stem = dot <= 0 ? given : given.slice(0, dot);
    const name = sanitizeFileName(stem, "Pasted file").replace(UNLINKABLE_CHARACTERS, " ").trim() || "Pasted file";
    const ext = rawExt.replace(/[^a-z0-9]/gi, "").toLowerCase();
    const folder = attachmentFolderFor(core, note);
    if (folder !== "" && core.isHidden(folder)) {
      throw new VaultError("INVALID_PATH", "Attachments cannot be stored in a hidden folder", folder);
    }
    const created = await createUnder(core, folder, name, ext, bytes);
    announceCreated(core, created.path, undefined, created.stat);
    return created.path;
  });
}

/** Stores a file brought in from outside the vault under the first free name in a folder; answers its path. */
export function importFile(core: EngineCore, folder: string, fileName: string, bytes: Uint8Array): Promise<string> {
  return core.lock(async () => {
    const target = folder === "" ? "" : core.userPath(folder);
    const { stem, ext } = splitName(sanitizeFileName(String(fileName), "Imported file"));
    const created = await createUnder(core, target, stem, ext, bytes);
    const category = fileCategory(created.path);
    const text = category === "note" || category === "canvas" ? decodeFileText(bytes, created.path) : undefined;
    announceCreated(core, created.path, text, created.stat);
    return created.path;
  });
}

function attachmentFolderFor(core: EngineCore, note: string): string {
  const { attachmentLocation, attachmentFolder } = core.cfg;
  if (attachmentLocation === "vault") return "";
  if (attachmentLocation === "same") return parentPath(note);
  if (attachmentLocation === "subfolder") return joinVaultPath(parentPath(note), attachmentFolder === "" ? "attachments" : attachmentFolder);
  return attachmentFolder;
}
