import { NoteDocumentModel } from "./noteDocumentModel";
import type { DocumentVault } from "./noteDocumentController";

/** A held document: the model and the one-shot function that gives it back. */
export interface NoteDocumentHandle {
  readonly model: NoteDocumentModel;
  /** Gives the document back; counts once however often it is called. The last release saves and closes it. */
  release(): Promise<void>;
}

/** Test seams of a document: the clock and the draft interval. */
export interface NoteDocumentTiming {
  now?: () => number;
  draftIntervalMs?: number;
}

// Per engine, so a closed vault's documents go with it; the set serves flushing.
const registries = new WeakMap<DocumentVault, Map<string, NoteDocumentModel>>();
const liveModels = new Set<NoteDocumentModel>();

function registryOf(vault: DocumentVault): Map<string, NoteDocumentModel> {
  let map = registries.get(vault);
  if (!map) {
    map = new Map();
    registries.set(vault, map);
  }
  return map;
}

/**
 * The document of a note, shared by every pane that shows it: created and
 * loading on first use, then counted per holder.
 */
export function acquireNoteDocument(
  vault: DocumentVault,
  path: string,
  autosaveDelayMs: number | (() => number),
  timing: NoteDocumentTiming = {},
): NoteDocumentHandle {
  const map = registryOf(vault);
  let model = map.get(path);
  if (!model) {
    model = new NoteDocumentModel({
      vault,
      path,
      autosaveDelayMs,
      ...timing,
      onRekey: (moved, oldPath, newPath) => {
        if (map.get(oldPath) === moved) map.delete(oldPath);
        map.set(newPath, moved);
      },
    });
    map.set(path, model);
    liveModels.add(model);
    void model.ensureLoaded();
  }
  model.refs++;
  const held = model;
  let released: Promise<void> | null = null;
  return {
    model: held,
    release: () => {
      released ??= releaseModel(map, held);
      return released;
    },
  };
}

async function releaseModel(map: Map<string, NoteDocumentModel>, model: NoteDocumentModel): Promise<void> {
  model.refs--;
  if (model.refs > 0) return;
  await model.controller.flush().catch(() => undefined);
  // A holder that came back while the last save ran keeps the document open.
  if (model.refs > 0) return;
  if (map.get(model.path) === model) map.delete(model.path);
  liveModels.delete(model);
  await model.dispose();
}

/** Saves every open document now; resolves when every write has answered (failures ignored). */
export async function flushAllNoteDocuments(): Promise<void> {
  await Promise.all([...liveModels].map((model) => model.controller.flush().catch(() => undefined)));
}

let hideFlushInstalled = false;

/**
 * Saves every open document whenever the page may be about to go: hidden,
 * page hide, before unload and loss of focus. Installs once per page; answers
 * the function that removes it.
 */
export function installFlushOnHide(): () => void {
  if (hideFlushInstalled || typeof window === "undefined" || typeof document === "undefined") return () => undefined;
  hideFlushInstalled = true;
  const flush = () => {
    void flushAllNoteDocuments();
  };
  const onVisibility = () => {
    if (document.visibilityState === "hidden") flush();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("pagehide", flush);
  window.addEventListener("beforeunload", flush);
  window.addEventListener("blur", flush);
  return () => {
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("pagehide", flush);
    window.removeEventListener("beforeunload", flush);
    window.removeEventListener("blur", flush);
    hideFlushInstalled = false;
  };
}
