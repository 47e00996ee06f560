// Keeping the index in step with one file: storing its new state (and a note's
// or canvas's text) or dropping it, re-resolving the notes its keys meet.
import type { FileEntry } from "@corvane/shared-types";
import { isFailedParse } from "@corvane/markdown";
import { markCacheDirty } from "./cacheUpkeep";
import type { EngineCore } from "./engineCore";
import { onRecordDamaged, type DamageListener } from "./indexCache";
import { startLibraryFill } from "./libraryFill";
import { makeIndexedFile, makeNoteRecord, parseAt, type IndexedFile, type IndexedNote } from "./indexRecords";
import { recordFromPooled } from "./parsePool";
import type { PooledParse } from "./parseWorkerHandler";
import { revokeResourceUrl } from "./resourceUrls";

/** The vault paths that a canvas's file cards name; none when the text is not a canvas. */
export function canvasFileRefs(text: string): string[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return [];
  }
  const nodes = (data as { nodes?: unknown } | null)?.nodes;
  if (!Array.isArray(nodes)) return [];
  const refs: string[] = [];
  for (const node of nodes) {
    if (node && typeof node === "object" && node.type === "file" && typeof node.file === "string") refs.push(node.file);
  }
  return refs;
}

/** Parses a note's text and stores it, its links resolved when asked; answers the aliases it gained or lost. */
export function storeParsed(core: EngineCore, file: IndexedFile, text: string, resolve = false): string[] {
  const parsed = parseAt(text, file.path);
  const entry: IndexedNote = {
    record: makeNoteRecord(file, parsed),
    content: text,
    bodyStart: parsed.bodyStart,
    bodyStartLine: parsed.bodyStartLine,
    resolved: [],
    linkKeys: [],
  };
  if (isFailedParse(parsed)) entry.parseFailed = true;
  return core.store.setNote(entry, resolve);
}

/**
 * What hears of a record's compact lists found damaged (cached, or from a
 * worker): they are made from the note's text; the cache is written again, and
 * links other than those taken from the lists' declared size are resolved again.
 */
export function damageListener(core: EngineCore): DamageListener {
  return (path, linksChanged) => {
    if (linksChanged) core.store.relisted(path);
    markCacheDirty(core);
  };
}

/** Stores a note parsed in a worker; one the worker could not parse (null) is parsed here. */
export function storePooled(core: EngineCore, file: IndexedFile, text: string, pooled: PooledParse | null, onDamaged: DamageListener): void {
  if (pooled === null) {
    storeParsed(core, file, text);
    return;
  }
  const record = recordFromPooled(file, pooled, text);
  onRecordDamaged(record, onDamaged);
  core.store.setNote({
    record,
    content: text,
    bodyStart: pooled.bodyStart,
    bodyStartLine: pooled.bodyStartLine,
    resolved: [],
    linkKeys: [],
  });
}

/**
 * Stores a file's new state (and a note's or canvas's text); re-resolves the
 * notes its keys meet unless the caller collects the keys. Answers whether the
 * path was new to the index.
 */
export function applyContent(core: EngineCore, path: string, text: string | undefined, stat: FileEntry, keys?: Set<string>): boolean {
  const store = core.store;
  const isNew = !store.files.has(path);
  const file = makeIndexedFile(path, stat);
  const collected = new Set<string>(store.upsertFile(file) ?? []);
  if (file.category === "note" && text !== undefined) {
    for (const alias of storeParsed(core, file, text, true)) collected.add(alias);
  } else if (file.category === "canvas" && text !== undefined) {
    store.setCanvasRefs(path, canvasFileRefs(text));
  }
  revokeResourceUrl(core, path);
  settleKeys(core, collected, keys);
  core.markChanged(path);
  markCacheDirty(core);
  if (core.opened) startLibraryFill(core);
  return isNew;
}

/** Removes a file or folder from the index; answers the file paths removed. */
export function dropIndexed(core: EngineCore, path: string, keys?: Set<string>): string[] {
  const store = core.store;
  let removed: string[];
  let collected: string[];
  if (store.files.has(path)) {
    collected = store.removeFile(path) ?? [];
    removed = [path];
  } else if (path !== "" && store.folders.has(path)) {
    ({ keys: collected, removed } = store.removeFolder(path));
  } else {
    return [];
  }
  for (const file of removed) {
    revokeResourceUrl(core, file);
    core.dirty.delete(file);
  }
  settleKeys(core, new Set(collected), keys);
  core.markChanged(path, ...removed);
  markCacheDirty(core);
  return removed;
}

/** Re-resolves the notes under the collected keys, or hands the keys to a caller collecting them. */
function settleKeys(core: EngineCore, collected: Set<string>, into?: Set<string>): void {
  if (into) {
    for (const key of collected) into.add(key);
    return;
  }
  if (collected.size === 0) return;
  for (const affected of core.store.resolveForKeys(collected)) core.markChanged(affected);
}
