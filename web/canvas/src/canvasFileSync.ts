import { registerUnsavedTextSource, sendEditorDirty } from "@corvane/core";
import { isSameOrInside, isVaultError, rebasePath } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";

/** Milliseconds after the last edit before a canvas is written. */
export const CANVAS_SAVE_DELAY_MS = 600;

/** What the file sync needs of the vault engine. */
export type CanvasVault = Pick<VaultEngine, "readNote" | "saveNote" | "saveConflictCopy" | "markDirty" | "events">;

/** The public state of a `CanvasFileSync`, replaced as a whole on every change. */
export interface CanvasSyncState {
  phase: "loading" | "ready" | "missing" | "error";
  dirty: boolean;
  saving: boolean;
  conflict: { diskText: string; diskMtimeMs: number } | null;
  deleted: boolean;
  error: string | null;
}

/** Options of a `CanvasFileSync`. */
export interface CanvasFileSyncOptions {
  vault: CanvasVault;
  path: string;
  /** The canvas text to write now. */
  serialize: () => string;
  /** Disk text that replaces the canvas. */
  onExternalText: (text: string) => void;
  debounceMs?: number;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Every sync not yet closed, so that closing the vault can wait for their text to be safe. */
const openSyncs = new Set<CanvasFileSync>();

/**
 * Closes every open canvas: each is flushed, and text that still cannot be saved is kept as a conflict
 * copy. Closing the vault awaits this before the engine closes.
 */
export async function flushAllCanvases(): Promise<void> {
  await Promise.all([...openSyncs].map((sync) => sync.dispose().catch(() => null)));
}

/**
 * Keeps one open canvas and its file in step: writes the canvas shortly after the last edit under a
 * modification-time expectation, takes in outside changes, and stops saving over a conflict or a deletion.
 */
export class CanvasFileSync {
  private readonly vault: CanvasVault;
  private path: string;
  private readonly serialize: () => string;
  private readonly onExternalText: (text: string) => void;
  private readonly debounceMs: number;
  private state: CanvasSyncState = { phase: "loading", dirty: false, saving: false, conflict: null, deleted: false, error: null };
  private readonly listeners = new Set<(state: CanvasSyncState) => void>();
  private diskText = "";
  private mtimeMs: number | null = null;
  private revision = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private inFlight: Promise<void> | null = null;
  private offs: (() => void)[] = [];
  private subscribed = false;
  private disposed = false;
  private disposing: Promise<string | null> | null = null;
  /** A deletion made inside the application: the user chose it, so closing keeps no copy. */
  private deletedInApp = false;

  constructor(options: CanvasFileSyncOptions) {
    this.vault = options.vault;
    this.path = options.path;
    this.serialize = options.serialize;
    this.onExternalText = options.onExternalText;
    this.debounceMs = options.debounceMs ?? CANVAS_SAVE_DELAY_MS;
    openSyncs.add(this);
  }

  /** The current state. */
  getState(): CanvasSyncState {
    return this.state;
  }

  /** Adds a listener of state changes; answers the function that removes it. */
  subscribe(listener: (state: CanvasSyncState) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** The file's current vault path (it follows renames). */
  get filePath(): string {
    return this.path;
  }

  /** The text last read from or written to the file. */
  get lastDiskText(): string {
    return this.diskText;
  }

  private update(patch: Partial<CanvasSyncState>): void {
    const next = { ...this.state, ...patch };
    const keys = Object.keys(patch) as (keyof CanvasSyncState)[];
    if (keys.every((key) => next[key] === this.state[key])) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener(next);
  }

  private setDirty(dirty: boolean): void {
    if (this.state.dirty === dirty) return;
    this.vault.markDirty(this.path, dirty);
    sendEditorDirty(this.path, dirty);
    this.update({ dirty });
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private adopt(text: string, mtimeMs: number): void {
    this.diskText = text;
    this.mtimeMs = mtimeMs;
  }

  /** Reads the file and becomes ready; rejects when it cannot be read. */
  async load(): Promise<string> {
    this.update({ phase: "loading", error: null });
    try {
      const { content, stat } = await this.vault.readNote(this.path);
      this.adopt(content, stat.mtimeMs);
      this.update({ phase: "ready", conflict: null, deleted: false, error: null });
      this.setDirty(false);
      this.subscribeEvents();
      return content;
    } catch (error) {
      this.update({ phase: isVaultError(error, "NOT_FOUND") ? "missing" : "error", error: messageOf(error) });
      throw error;
    }
  }

  private subscribeEvents(): void {
    if (this.subscribed || this.disposed) return;
    this.subscribed = true;
    const events = this.vault.events;
    const unregister = registerUnsavedTextSource({
      vault: this.vault,
      unsavedPaths: () => (this.state.dirty ? [this.path] : []),
    });
    this.offs.push(
      unregister,
      events.on("file-modified", ({ path, external }) => {
        if (external && path === this.path) void this.outsideChange();
      }),
      events.on("file-created", ({ path, external }) => {
        if (external && path === this.path) void this.outsideChange();
      }),
      events.on("external-conflict", ({ path }) => {
        if (path === this.path) void this.outsideChange();
      }),
      events.on("file-deleted", ({ path, external }) => {
        if (path !== "" && isSameOrInside(path, this.path)) this.markDeleted(!external);
      }),
      events.on("file-renamed", ({ path, oldPath }) => {
        if (oldPath !== "" && isSameOrInside(oldPath, this.path)) this.followRename(rebasePath(this.path, oldPath, path));
      }),
    );
  }

  private markDeleted(inApp: boolean): void {
    this.cancelTimer();
    this.deletedInApp = inApp;
    this.update({ deleted: true });
  }

  private followRename(next: string): void {
    const previous = this.path;
    if (next === previous) return;
    if (this.state.dirty) {
      this.vault.markDirty(previous, false);
      sendEditorDirty(previous, false);
    }
    this.path = next;
    if (this.state.dirty) {
      this.vault.markDirty(next, true);
      sendEditorDirty(next, true);
    }
  }

  /** Called after every change of the canvas. */
  touch(): void {
    this.revision += 1;
    if (this.state.phase !== "ready" || this.disposed) return;
    this.setDirty(true);
    if (this.state.conflict !== null || this.state.deleted) return;
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save();
    }, this.debounceMs);
  }

  /** Writes the canvas now (after the write in flight, if any). */
  async save(): Promise<void> {
    this.cancelTimer();
    if (this.inFlight !== null) {
      await this.inFlight;
      if (this.state.dirty && this.inFlight === null) await this.save();
      else if (this.inFlight !== null) await this.inFlight;
      return;
    }
    const pass = this.savePass().finally(() => {
      this.inFlight = null;
    });
    this.inFlight = pass;
    await pass;
  }

  private async savePass(): Promise<void> {
    if (this.state.phase !== "ready" || this.state.conflict !== null || this.state.deleted) return;
    let text: string;
    try {
      text = this.serialize();
    } catch (error) {
      // A canvas the writer cannot turn into text (nesting beyond its depth) is never written half.
      this.update({ error: `Could not save. ${messageOf(error)}` });
      return;
    }
    const revision = this.revision;
    if (text === this.diskText) {
      this.setDirty(false);
      return;
    }
    this.update({ saving: true, error: null });
    const path = this.path;
    try {
      const { stat } = await this.vault.saveNote(path, text, { expectedMtimeMs: this.mtimeMs });
      this.adopt(text, stat.mtimeMs);
      this.update({ saving: false });
      if (revision === this.revision) this.setDirty(false);
      else this.touch();
    } catch (error) {
      this.update({ saving: false });
      if (isVaultError(error, "CONFLICT") || isVaultError(error, "NOT_FOUND")) await this.conflictCheck();
      else this.update({ error: messageOf(error) });
    }
  }

  private async conflictCheck(): Promise<void> {
    let read: { content: string; stat: { mtimeMs: number } };
    try {
      read = await this.vault.readNote(this.path);
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) this.markDeleted(false);
      else this.update({ error: messageOf(error) });
      return;
    }
    const mine = this.serialize();
    if (read.content === this.diskText || read.content === mine) {
      this.adopt(read.content, read.stat.mtimeMs);
      if (read.content === mine) this.setDirty(false);
      else await this.savePass();
      return;
    }
    this.cancelTimer();
    this.update({ conflict: { diskText: read.content, diskMtimeMs: read.stat.mtimeMs } });
  }

  private async outsideChange(): Promise<void> {
    let read: { content: string; stat: { mtimeMs: number } };
    try {
      read = await this.vault.readNote(this.path);
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) this.markDeleted(false);
      return;
    }
    if (this.disposed) return;
    if (this.state.deleted) {
      this.deletedInApp = false;
      this.update({ deleted: false });
    }
    if (read.content === this.diskText) {
      this.mtimeMs = read.stat.mtimeMs;
      // Edits made while the file was gone are written now that it is back.
      if (this.state.dirty && this.state.conflict === null && this.timer === null) this.touch();
      return;
    }
    if (this.state.dirty) {
      if (read.content === this.serialize()) {
        this.adopt(read.content, read.stat.mtimeMs);
        this.cancelTimer();
        this.setDirty(false);
      } else {
        this.cancelTimer();
        this.update({ conflict: { diskText: read.content, diskMtimeMs: read.stat.mtimeMs } });
      }
      return;
    }
    this.adopt(read.content, read.stat.mtimeMs);
    this.onExternalText(read.content);
  }

  /** Settles when the canvas is on disk, or cannot be saved now. */
  async flush(): Promise<void> {
    if (!this.state.dirty || this.state.conflict !== null || this.state.deleted) {
      if (this.inFlight !== null) await this.inFlight;
      return;
    }
    await this.save();
  }

  /** Clears the error and saves now. */
  retry(): Promise<void> {
    this.update({ error: null });
    return this.save();
  }

  /** Keeps the disk version in the file and the canvas text as a conflict copy; answers the copy's path. */
  async resolveWithDisk(): Promise<string | null> {
    const conflict = this.state.conflict;
    if (conflict === null) return null;
    const copy = await this.vault.saveConflictCopy(this.path, this.serialize());
    this.adopt(conflict.diskText, conflict.diskMtimeMs);
    this.revision += 1;
    this.update({ conflict: null });
    this.setDirty(false);
    this.onExternalText(conflict.diskText);
    return copy;
  }

  /** Keeps the canvas in the file and the disk version as a conflict copy; answers the copy's path. */
  async resolveWithMine(): Promise<string | null> {
    const conflict = this.state.conflict;
    if (conflict === null) return null;
    const copy = await this.vault.saveConflictCopy(this.path, conflict.diskText);
    this.adopt(conflict.diskText, conflict.diskMtimeMs);
    this.update({ conflict: null });
    await this.save();
    return copy;
  }

  /** Writes the canvas again after its file was deleted. */
  async recreate(): Promise<void> {
    if (!this.state.deleted) return;
    const text = this.serialize();
    const { stat } = await this.vault.saveNote(this.path, text, { expectedMtimeMs: null, snapshot: false });
    this.adopt(text, stat.mtimeMs);
    this.deletedInApp = false;
    this.update({ deleted: false });
    this.setDirty(false);
  }

  /**
   * Closes the sync once: flushes, and when unsaved text still stands (a conflict, an outside deletion,
   * a failed save) keeps it as a conflict copy next to the file, answering the copy's path (else null).
   */
  dispose(): Promise<string | null> {
    this.disposing ??= this.close();
    return this.disposing;
  }

  private async close(): Promise<string | null> {
    let copy: string | null = null;
    try {
      await this.flush();
    } catch {
      // The state keeps what the failed save left; the copy below covers it.
    }
    if (this.state.phase === "ready" && this.state.dirty && !(this.state.deleted && this.deletedInApp)) {
      try {
        copy = await this.vault.saveConflictCopy(this.path, this.serialize());
      } catch (error) {
        this.update({ error: messageOf(error) });
      }
    }
    this.disposed = true;
    this.cancelTimer();
    for (const off of this.offs.splice(0)) off();
    if (this.state.dirty) {
      this.vault.markDirty(this.path, false);
      sendEditorDirty(this.path, false);
    }
    this.listeners.clear();
    openSyncs.delete(this);
    return copy;
  }
}
