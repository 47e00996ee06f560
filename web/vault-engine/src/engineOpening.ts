// Opening and closing the engine, its settings files, and whole rebuilds of the index.
import { isVaultError } from "@corvane/shared-types";
import { markCacheDirty, persistCache, startCacheRead, startCacheTimer } from "./cacheUpkeep";
import { messageOf, type EngineCore } from "./engineCore";
import { buildIndex } from "./indexBuild";
import { markStep } from "./timingMarks";
import { onFsEvents, scheduleWatch } from "./reconcile";
import { revokeAllResourceUrls } from "./resourceUrls";
import {
  CONFIG_FILE,
  INDEX_CACHE_FILE,
  MANIFEST_FILE,
  defaultVaultConfig,
  formatSettingsJson,
  makeVaultManifest,
  parseVaultConfig,
  type VaultConfig,
} from "./vaultConfig";

const CONFIG_UNREADABLE = "The vault settings file was unreadable; defaults are used (the file is left untouched).";

/** Opens the engine; concurrent and repeated calls share one opening, a failed one is forgotten. */
export function openEngine(core: EngineCore): Promise<void> {
  if (!core.openPromise) {
    const opening = runOpen(core);
    core.openPromise = opening;
    opening.catch(() => {
      if (core.openPromise === opening) core.openPromise = null;
    });
  }
  return core.openPromise;
}

async function runOpen(core: EngineCore): Promise<void> {
  const started = core.monotonic();
  markStep("open-start");
  startCacheRead(core);
  if (core.fs.watch) {
    core.unwatch = await core.fs.watch((changes) => onFsEvents(core, changes));
  }
  markStep("watching");
  await loadConfigFiles(core);
  const { notes, files, stale } = await buildIndex(core, true);
  core.opened = true;
  core.events.emit("indexed", { notes, files, durationMs: Math.round(core.monotonic() - started) });
  if (stale) markCacheDirty(core);
  if (core.pendingFs.length > 0) scheduleWatch(core);
}

/**
 * Ends the engine's work: every operation queued before it answers (also
 * those queued while it runs) finishes first, and a stale cache is written.
 */
export async function closeEngine(core: EngineCore): Promise<void> {
  if (core.openPromise) await core.openPromise.catch(() => undefined);
  await core.settleLock();
  if (core.unwatch) {
    const unwatch = core.unwatch;
    core.unwatch = null;
    try {
      unwatch();
    } catch (error) {
      console.warn("[corvane] could not stop watching the vault", error);
    }
  }
  if (core.watchTimer !== null) clearTimeout(core.watchTimer);
  core.watchTimer = null;
  core.pendingFs = [];
  if (core.cacheTimer !== null) clearTimeout(core.cacheTimer);
  core.cacheTimer = null;
  core.flushUpdated();
  // Saves may still arrive while the cache is written; each round writes what they
  // changed. A write that fails stays a warning: the next opening rebuilds the cache.
  for (;;) {
    const before = core.lockTail;
    if (core.opened && core.cacheDirty) await persistCache(core);
    await core.cacheWrite;
    await core.settleLock();
    if (core.lockTail === before) break;
  }
  core.flushUpdated();
  revokeAllResourceUrls(core);
  core.opened = false;
  core.openPromise = null;
}

/** Reads the vault's settings files, writing the missing ones. */
export async function loadConfigFiles(core: EngineCore): Promise<void> {
  // Asked beside the settings read rather than after it: in a window each is a
  // trip across the bridge, and the opening's listing waits for both. Its
  // failure is met below, where it was met before.
  const manifestStat = core.fs.stat(MANIFEST_FILE);
  manifestStat.catch(() => undefined);
  let missing = false;
  try {
    const text = await core.fs.readText(CONFIG_FILE);
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch {
      core.warn(CONFIG_UNREADABLE, CONFIG_FILE);
      value = undefined;
    }
    core.installConfig(value === undefined ? defaultVaultConfig() : parseVaultConfig(value, defaultVaultConfig()));
  } catch (error) {
    if (isVaultError(error, "NOT_FOUND")) missing = true;
    else core.warn(CONFIG_UNREADABLE, CONFIG_FILE);
    core.installConfig(defaultVaultConfig());
  }
  if (missing) await writeOnce(core, CONFIG_FILE, formatSettingsJson(core.cfg));
  const manifest = await manifestStat;
  if (manifest === null) {
    await writeOnce(core, MANIFEST_FILE, formatSettingsJson(makeVaultManifest(core.name, core.now())));
  }
}

async function writeOnce(core: EngineCore, path: string, text: string): Promise<void> {
  try {
    await core.fs.writeText(path, text, { expectedMtimeMs: null });
  } catch (error) {
    // Another engine opening the same new vault wrote it first.
    if (isVaultError(error, "EXISTS")) return;
    core.warn(`Could not write ${path}: ${messageOf(error)}`, path);
  }
}

/** Changes some settings and writes the file; a changed exclusion list re-indexes the vault. */
export function updateConfig(core: EngineCore, patch: Partial<VaultConfig>): Promise<VaultConfig> {
  return core.lock(async () => {
    const current = core.cfg;
    const merged = { ...current, ...(typeof patch === "object" && patch !== null ? patch : {}) };
    const next = parseVaultConfig(merged, current);
    await core.fs.writeText(CONFIG_FILE, formatSettingsJson(next));
    core.installConfig(next);
    if (JSON.stringify(current.excludedFolders) !== JSON.stringify(next.excludedFolders) && core.opened) {
      const before = [...core.store.files.keys()];
      const { stale } = await buildIndex(core, true);
      core.markChanged(...before, ...core.store.files.keys());
      if (stale) markCacheDirty(core);
    }
    return next;
  });
}

/** Deletes the cache and builds the index from the files alone. */
export function rebuildIndex(core: EngineCore): Promise<void> {
  return core.lock(async () => {
    const started = core.monotonic();
    await core.fs.remove(INDEX_CACHE_FILE).catch(() => undefined);
    const before = [...core.store.files.keys()];
    const { notes, files } = await buildIndex(core, false);
    core.cacheDirty = true;
    startCacheTimer(core);
    core.markChanged(...before, ...core.store.files.keys());
    core.events.emit("indexed", { notes, files, durationMs: Math.round(core.monotonic() - started) });
  });
}
