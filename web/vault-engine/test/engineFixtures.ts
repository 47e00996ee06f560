import { expect, vi } from "vitest";
import { MemoryVaultFs, VaultError, type FileEntry, type FsChange, type VaultFs, type WatchListener, type WriteOptions } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine, type VaultEngineEvents } from "@corvane/vault-engine";
import { engineInternals } from "../src/engineInternals";
import type { IndexedResolution } from "../src/indexRecords";

/**
 * A memory vault whose outside changes the test reports by hand, with counters
 * of the calls the engine makes and switches that make reads fail or wait.
 */
export class TestVaultFs implements VaultFs {
  readonly id = "memory" as const;
  readonly memory: MemoryVaultFs;
  listener: WatchListener | null = null;
  listCalls = 0;
  readonly reads: string[] = [];
  readonly writes: string[] = [];
  readonly failReads = new Map<string, VaultError>();
  readonly failWrites = new Map<string, VaultError>();
  /** Reads of these paths wait until the test resolves the gate. */
  readonly gates = new Map<string, Promise<void>>();
  failList: VaultError | null = null;

  constructor(files: Record<string, string> = {}, now: () => number = () => Date.now()) {
    this.memory = new MemoryVaultFs(files, { now });
  }

  async list(dir?: string, options?: { recursive?: boolean }): Promise<FileEntry[]> {
    this.listCalls++;
    if (this.failList) throw this.failList;
    return this.memory.list(dir, options);
  }
  stat(path: string) {
    return this.memory.stat(path);
  }
  async readText(path: string): Promise<string> {
    this.reads.push(path);
    const gate = this.gates.get(path);
    if (gate) await gate;
    const failure = this.failReads.get(path);
    if (failure) throw failure;
    return this.memory.readText(path);
  }
  async readBytes(path: string): Promise<Uint8Array> {
    this.reads.push(path);
    const failure = this.failReads.get(path);
    if (failure) throw failure;
    return this.memory.readBytes(path);
  }
  async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    this.writes.push(path);
    const failure = this.failWrites.get(path);
    if (failure) throw failure;
    return this.memory.writeText(path, text, options);
  }
  async writeBytes(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileEntry> {
    this.writes.push(path);
    const failure = this.failWrites.get(path);
    if (failure) throw failure;
    return this.memory.writeBytes(path, bytes, options);
  }
  mkdir(path: string) {
    return this.memory.mkdir(path);
  }
  rename(from: string, to: string) {
    return this.memory.rename(from, to);
  }
  remove(path: string, options?: { recursive?: boolean }) {
    return this.memory.remove(path, options);
  }
  async watch(listener: WatchListener): Promise<() => void> {
    this.listener = listener;
    return () => {
      this.listener = null;
    };
  }

  /** Reports outside changes as the watcher would. */
  emit(...changes: FsChange[]): void {
    this.listener?.(changes);
  }

  /** Writes a file "from outside" and reports it. */
  async outsideWrite(path: string, text: string): Promise<void> {
    const existed = (await this.memory.stat(path)) !== null;
    await this.memory.writeText(path, text);
    this.emit({ kind: existed ? "modify" : "create", path });
  }

  text(path: string): Promise<string> {
    return this.memory.readText(path);
  }
}

/** Every event the engine emitted, in order, as [name, payload]. */
export type EventLog = [keyof VaultEngineEvents, unknown][];

const EVENT_NAMES: (keyof VaultEngineEvents)[] = [
  "index-progress",
  "indexed",
  "index-updated",
  "file-created",
  "file-modified",
  "file-deleted",
  "file-renamed",
  "external-conflict",
  "warning",
];

export function recordEvents(engine: VaultEngine): EventLog {
  const log: EventLog = [];
  for (const name of EVENT_NAMES) engine.events.on(name, (payload) => log.push([name, payload]));
  return log;
}

export function eventsNamed(log: EventLog, name: keyof VaultEngineEvents): unknown[] {
  return log.filter(([event]) => event === name).map(([, payload]) => payload);
}

/** Fake timers and a fake wall clock; the engine's monotonic clock follows the fake clock. */
export function useEngineTimers(): void {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date("2024-05-01T10:00:00Z"));
}

export function makeEngine(fs: VaultFs, name = "Test vault"): VaultEngine {
  return createVaultEngine({ fs, name, monotonic: () => Date.now() });
}

/** Where the engine keeps its index cache in a vault. */
export const INDEX_CACHE = ".corvane/index-cache.json";

/** A vault of these files that an engine opened and closed, so it holds the index cache (fake timers). */
export async function openedVault(files: Record<string, string>): Promise<TestVaultFs> {
  const fs = new TestVaultFs(files);
  const engine = makeEngine(fs);
  await engine.open();
  await vi.advanceTimersByTimeAsync(15_000);
  await engine.close();
  return fs;
}

/** Where the clock of a test vault starts. */
export const TEST_START = Date.UTC(2024, 4, 1, 10, 0, 0);

const openedEngines: VaultEngine[] = [];

/** Keeps `engine` to be closed by `closeOpenedEngines`. */
export function closeAfterTest(engine: VaultEngine): VaultEngine {
  openedEngines.push(engine);
  return engine;
}

/** Closes every engine opened by this file's tests; for `afterEach`. */
export async function closeOpenedEngines(): Promise<void> {
  for (const engine of openedEngines.splice(0)) await engine.close();
}

/**
 * An open engine over a memory vault (or `fs`) whose wall clock the test moves
 * through `clock.now`, with its events recorded from the end of opening on.
 */
export async function openClockedVault<F extends VaultFs = MemoryVaultFs>(
  files: Record<string, string | Uint8Array>,
  options: { name?: string; fs?: F } = {},
) {
  const clock = { now: TEST_START };
  const now = () => clock.now;
  const fs = options.fs ?? (new MemoryVaultFs(files, { now }) as VaultFs as F);
  const engine = closeAfterTest(createVaultEngine({ fs, name: options.name, now }));
  await engine.open();
  const log = recordEvents(engine);
  return { fs, engine, clock, log };
}

/** The file events of a log (and, unless left out, the external conflicts), without index batches and warnings. */
export function fileEvents(log: EventLog, options: { conflicts?: boolean } = {}): EventLog {
  const conflicts = options.conflicts ?? true;
  return log.filter(([name]) => name.startsWith("file-") || (conflicts && name === "external-conflict"));
}

/** A promise and the function that resolves it. */
export function deferred(): { promise: Promise<void>; resolve: () => void } {
  let resolve!: () => void;
  const promise = new Promise<void>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}

/** The `VaultError` a promise rejects with; fails the test when it resolves or rejects with anything else. */
export async function rejection(promise: Promise<unknown>): Promise<VaultError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(VaultError);
    return error as VaultError;
  }
  throw new Error("expected a rejection");
}

/**
 * A note's link resolutions as the index holds them, once the links an opening
 * left to its background work are resolved (as anything reading them does first).
 */
export function resolutionsOf(engine: VaultEngine, path: string): readonly IndexedResolution[] {
  const store = engineInternals(engine).store;
  store.resolvePending();
  return store.notes.get(path)!.resolved;
}
