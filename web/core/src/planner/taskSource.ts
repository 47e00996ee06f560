import type { VaultEngine } from "@corvane/vault-engine";
import { checkboxTasks, isTaskNote, noteTask, type TaskItem } from "./taskItems";

/** What the task source reads from the engine. */
export type TaskSourceVault = Pick<VaultEngine, "allNotes" | "readNote" | "events">;

/** Options of `createTaskSource`. */
export interface TaskSourceOptions {
  /** Folders whose tasks are left out, asked anew at every refresh. */
  readonly excludeFolders?: readonly string[] | (() => readonly string[]);
  readonly isExcluded?: (path: string) => boolean;
  /** Notes read at once. */
  readonly concurrency?: number;
  /** Quiet time after an index change before the list refreshes. */
  readonly debounceMs?: number;
}

/** One live, de-duplicated list of open checkbox tasks and task notes. */
export interface TaskSource {
  items(): readonly TaskItem[];
  /** The first refresh. */
  readonly ready: Promise<void>;
  subscribe(listener: () => void): () => void;
  refresh(): Promise<void>;
  /** Notes read so far. */
  readCount(): number;
  dispose(): void;
}

/** Notes read in parallel when the caller names no number. */
export const TASK_READ_CONCURRENCY = 32;
/** Quiet time after an index change before a refresh. */
export const TASK_REFRESH_DEBOUNCE_MS = 150;

type NoteRecord = ReturnType<TaskSourceVault["allNotes"]>[number];

interface CacheEntry {
  readonly mtimeMs: number;
  readonly items: readonly TaskItem[];
}

// Records are replaced whenever a note changes, so a task read off a record is good for that record's life.
const noteTaskMemo = new WeakMap<object, TaskItem | null>();

function noteTaskOf(note: NoteRecord): TaskItem | null {
  let item = noteTaskMemo.get(note);
  if (item === undefined) {
    item = isTaskNote(note) ? noteTask(note) : null;
    noteTaskMemo.set(note, item);
  }
  return item;
}

function isUnder(path: string, folder: string): boolean {
  return path === folder || path.startsWith(folder + "/");
}

function sameItems(a: readonly TaskItem[], b: readonly TaskItem[]): boolean {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index++) {
    if (a[index] !== b[index] && JSON.stringify(a[index]) !== JSON.stringify(b[index])) return false;
  }
  return true;
}

/**
 * The live task list of a vault: re-reads only notes with open checkboxes
 * whose modification time changed, a batch at a time, shortly after the
 * index settles, and tells its subscribers when the list changed.
 */
export function createTaskSource(vault: TaskSourceVault, options: TaskSourceOptions = {}): TaskSource {
  const concurrency = Math.max(1, Math.floor(options.concurrency ?? TASK_READ_CONCURRENCY));
  const debounceMs = options.debounceMs ?? TASK_REFRESH_DEBOUNCE_MS;
  const cache = new Map<string, CacheEntry>();
  const listeners = new Set<() => void>();
  let items: readonly TaskItem[] = [];
  let reads = 0;
  let running: Promise<void> | null = null;
  let again = false;
  let disposed = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const excludedFolders = (): string[] => {
    const given = typeof options.excludeFolders === "function" ? options.excludeFolders() : (options.excludeFolders ?? []);
    return given.map((folder) => folder.replace(/^\/+|\/+$/g, "")).filter((folder) => folder !== "");
  };

  async function readBatch(batch: NoteRecord[]): Promise<boolean> {
    let changed = false;
    await Promise.all(
      batch.map(async (note) => {
        try {
          const { content, stat } = await vault.readNote(note.path);
          reads++;
          if (disposed) return;
          cache.set(note.path, { mtimeMs: stat.mtimeMs, items: checkboxTasks(note.path, content, note.title).filter((item) => !item.done) });
          changed = true;
        } catch {
          // A note that vanished or cannot be read drops out; the next change brings it back.
          if (cache.delete(note.path)) changed = true;
        }
      }),
    );
    return changed;
  }

  async function runOnce(): Promise<void> {
    const folders = excludedFolders();
    const isExcluded = options.isExcluded;
    const notes = vault.allNotes();
    const candidates = new Map<string, NoteRecord>();
    const noteItems: TaskItem[] = [];
    for (const note of notes) {
      if (folders.length > 0 && folders.some((folder) => isUnder(note.path, folder))) continue;
      if (isExcluded && isExcluded(note.path)) continue;
      if (note.taskTotal - note.taskDone > 0) candidates.set(note.path, note);
      const task = noteTaskOf(note);
      if (task !== null) noteItems.push(task);
    }
    let changed = false;
    for (const path of [...cache.keys()]) {
      if (!candidates.has(path)) {
        cache.delete(path);
        changed = true;
      }
    }
    const stale: NoteRecord[] = [];
    for (const note of candidates.values()) if (cache.get(note.path)?.mtimeMs !== note.mtimeMs) stale.push(note);
    for (let start = 0; start < stale.length && !disposed; start += concurrency) {
      if (await readBatch(stale.slice(start, start + concurrency))) changed = true;
    }
    if (disposed) return;
    const next: TaskItem[] = [];
    for (const entry of cache.values()) for (const item of entry.items) next.push(item);
    for (const item of noteItems) next.push(item);
    if (!changed && sameItems(items, next)) return;
    items = next;
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        console.error("[corvane] A task list subscriber failed", error);
      }
    }
  }

  function refresh(): Promise<void> {
    if (disposed) return Promise.resolve();
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          try {
            await runOnce();
          } catch (error) {
            console.error("[corvane] The task list could not refresh", error);
          }
        } while (again && !disposed);
      } finally {
        running = null;
      }
    })();
    return running;
  }

  const unsubscribe = vault.events.on("index-updated", () => {
    if (disposed) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void refresh();
    }, debounceMs);
  });

  const ready = refresh();

  return {
    items: () => items,
    ready,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    refresh,
    readCount: () => reads,
    dispose() {
      if (disposed) return;
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      unsubscribe();
      listeners.clear();
    },
  };
}
