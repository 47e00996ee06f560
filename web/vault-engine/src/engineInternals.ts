// A door into the engine's internals for this package's own tests, which check
// what the public surface cannot show (stored resolutions, the URL cache,
// updates applied behind the lock's back). It is not part of the package's
// exports: nothing outside `vault-engine` reaches it.
import type { FileEntry } from "@corvane/shared-types";
import { archivePort } from "./archivePort";
import { engineCoreOf } from "./engineCores";
import type { IndexStore } from "./indexStore";
import { applyContent, dropIndexed } from "./indexUpdates";
import { reconcileOne, type ReconcileOptions } from "./reconcile";
import type { VaultEngine } from "./vaultEngine";
import type { ArchiveEngine } from "./zip/index";

/** What a test may reach behind the facade. */
export interface EngineInternals {
  readonly store: IndexStore;
  readonly blobUrls: ReadonlyMap<string, { url: string; mtimeMs: number }>;
  /** The engine as the archive operations see it. */
  readonly archive: ArchiveEngine;
  markChanged(...paths: string[]): void;
  applyContent(path: string, text: string | undefined, stat: FileEntry): boolean;
  dropIndexed(path: string): string[];
  reconcileOne(path: string, options: ReconcileOptions): Promise<void>;
}

/** The internals of an engine, for this package's tests. */
export function engineInternals(engine: VaultEngine): EngineInternals {
  const core = engineCoreOf(engine);
  if (!core) throw new Error("Not an engine made by createVaultEngine");
  return {
    store: core.store,
    blobUrls: core.blobUrls,
    archive: archivePort(core),
    markChanged: (...paths) => core.markChanged(...paths),
    applyContent: (path, text, stat) => applyContent(core, path, text, stat),
    dropIndexed: (path) => dropIndexed(core, path),
    reconcileOne: (path, options) => reconcileOne(core, path, options),
  };
}
