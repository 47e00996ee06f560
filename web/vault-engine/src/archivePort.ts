import type { EngineCore } from "./engineCore";
import { markCacheDirty } from "./cacheUpkeep";
import { loadConfigFiles } from "./engineOpening";
import { outgoingLinks } from "./engineLookups";
import { freeName } from "./fileMutations";
import { reconcileOne } from "./reconcile";
import type { ArchiveEngine } from "./zip/index";

/** The engine as backups, restores, exports and imports work through it. */
export function archivePort(core: EngineCore): ArchiveEngine {
  return {
    name: core.name,
    fs: core.fs,
    zipLimits: core.zipLimits,
    events: core.events,
    snapshots: core.snapshots,
    now: () => core.now(),
    lock: (operation) => core.lock(operation),
    isHidden: (path) => core.isHidden(path),
    freeName: (folder, name, ext, attempt) => freeName(core, folder, name, ext, attempt),
    reconcileOne: (path, options) => reconcileOne(core, path, options),
    markChanged: (...paths) => core.markChanged(...paths),
    markCacheDirty: () => markCacheDirty(core),
    loadConfigFiles: () => loadConfigFiles(core),
    allNotes: () => core.store.allNotes(),
    getOutgoingLinks: (path) => outgoingLinks(core, path),
  };
}
