import { isSameOrInside, rebasePath, toVaultError } from "@corvane/shared-types";
import { BYTE_ORDER_MARK, lostByteOrderMark } from "./byteOrderMark";
import type { VaultEngine } from "@corvane/vault-engine";
import { sendEditorDirty } from "@corvane/core";
import { deleteDraft, readDraft, writeDraft, type NoteDraft } from "./drafts";

/** Whether the text is loaded, the file is gone, or loading failed. */
export type DocumentStatus = "loading" | "ready" | "missing" | "failed";
/** How far saving the text has come. */
export type SaveState = "saved" | "unsaved" | "saving" | "error" | "conflict";
/** Where a replacement of the whole text comes from. */
export type ReplaceOrigin = "load" | "reload" | "resolve" | "recover";
/** The three ways out of a conflict. */
export type ConflictChoice = "keep-mine" | "load-disk" | "keep-both";

/** The disk version found in a conflict. */
export interface DocumentConflict {
  readonly diskText: string;
  readonly diskMtimeMs: number;
}

/** What views render of a note document; replaced, never changed, on every change. */
export interface NoteDocumentState {
  readonly path: string;
  readonly status: DocumentStatus;
  readonly saveState: SaveState;
  readonly conflict: DocumentConflict | null;
  readonly error: string | null;
  readonly draft: NoteDraft | null;
  /** The conflict copy made by the last resolution. */
  readonly lastCopy: string | null;
  /** Why the last recovery of the draft stopped (the disk version could not be kept as a copy first). */
  readonly draftError: string | null;
}

/** The engine operations a document uses. */
export type DocumentVault = Pick<
  VaultEngine,
  "readNote" | "saveNote" | "markDirty" | "saveConflictCopy" | "listSnapshots" | "readSnapshot" | "events" | "fs"
>;

/** The owner of the text: answers it serialised and replaces it from outside the panes. */
export interface DocumentHost {
  getText(): string;
  replaceText(text: string, origin: ReplaceOrigin): void;
}

/** What a controller is built from. */
export interface NoteDocumentControllerOptions {
  vault: DocumentVault;
  host: DocumentHost;
  path: string;
  /** The autosave delay in milliseconds, or a function read again at every scheduling. */
  autosaveDelayMs: number | (() => number);
  /** Milliseconds between draft writes while the text is unsaved. */
  draftIntervalMs?: number;
  /** The clock, in milliseconds since 1970. */
  now?: () => number;
  onPathChange?: (oldPath: string, newPath: string) => void;
}

/** Milliseconds between crash drafts while the text is unsaved. */
export const DEFAULT_DRAFT_INTERVAL_MS = 2_500;
/** Under continuous typing a save starts at the latest this long after the first unsaved edit... */
const AUTOSAVE_MAX_WAIT_MS = 4_000;
/** ...or this many autosave delays, whichever is longer. */
const AUTOSAVE_MAX_WAIT_DELAYS = 5;

type CheckOutcome = "equal" | "touched" | "conflict" | "missing" | "error";

/**
 * Loads one note, saves its edits with a modification-time expectation,
 * autosaves after a pause, keeps crash drafts, notices outside changes and
 * resolves conflicts so that no text the user has not seen is ever overwritten.
 */
export class NoteDocumentController {
  private readonly vault: DocumentVault;
  private readonly host: DocumentHost;
  private readonly delay: () => number;
  private readonly draftInterval: number;
  private readonly now: () => number;
  private readonly onPathChange?: (oldPath: string, newPath: string) => void;
  private path: string;
  private state: NoteDocumentState;
  private readonly listeners = new Set<(state: NoteDocumentState) => void>();
  private readonly offs: (() => void)[] = [];
  private version = 0;
  private savedVersion = 0;
  private mtimeMs: number | null = null;
  private diskText = "";
  /** The file began with a byte-order mark that the text read from it lacks: saves write it back. */
  private byteOrderMark = false;
  private dirtyMarked = false;
  private firstEditAt = 0;
  private autosaveTimer: ReturnType<typeof setTimeout> | null = null;
  private draftTimer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<void> | null = null;
  private checking: Promise<CheckOutcome> | null = null;
  /** Draft writes and deletions, in call order, so a late write never outlives a deletion. */
  private draftQueue: Promise<void> = Promise.resolve();
  private disposing: Promise<void> | null = null;
  private disposed = false;

  constructor(options: NoteDocumentControllerOptions) {
    this.vault = options.vault;
    this.host = options.host;
    this.path = options.path;
    const delay = options.autosaveDelayMs;
    this.delay = typeof delay === "function" ? delay : () => delay;
    this.draftInterval = options.draftIntervalMs ?? DEFAULT_DRAFT_INTERVAL_MS;
    this.now = options.now ?? (() => Date.now());
    this.onPathChange = options.onPathChange;
    this.state = { path: this.path, status: "loading", saveState: "saved", conflict: null, error: null, draft: null, lastCopy: null, draftError: null };
    const events = this.vault.events;
    this.offs.push(
      events.on("file-modified", ({ path, external }) => {
        if (external && path === this.path) void this.outsideChange();
      }),
      events.on("external-conflict", ({ path }) => {
        if (path === this.path) void this.enterConflict();
      }),
      events.on("file-deleted", ({ path }) => {
        if (path !== "" && isSameOrInside(path, this.path)) this.markMissing();
      }),
      events.on("file-renamed", ({ oldPath, path }) => {
        if (oldPath !== "" && isSameOrInside(oldPath, this.path)) this.followRename(oldPath, path);
      }),
      events.on("file-created", ({ path }) => {
        if (path === this.path && this.state.status === "missing") void this.outsideChange();
      }),
    );
  }

  /** The note's current vault path. */
  get currentPath(): string {
    return this.path;
  }

  /** Whether the text holds edits that are not on disk. */
  get isDirty(): boolean {
    return this.version !== this.savedVersion;
  }

  /** Adds a listener of state changes; answers the function that removes it. */
  subscribe(listener: (state: NoteDocumentState) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  getState(): NoteDocumentState {
    return this.state;
  }

  /** The text as the file holds it: with the byte-order mark it was read with. */
  private fileText(text: string): string {
    return this.byteOrderMark ? BYTE_ORDER_MARK + text : text;
  }

  private publish(patch: Partial<NoteDocumentState>): void {
    this.state = { ...this.state, ...patch, path: this.path };
    for (const listener of [...this.listeners]) listener(this.state);
  }

  /** Tells the engine and the panels whether this note holds unsaved text. */
  private setMarked(path: string, dirty: boolean): void {
    this.vault.markDirty(path, dirty);
    sendEditorDirty(path, dirty);
  }

  // ---- loading ---------------------------------------------------------------

  /** Reads the note and becomes ready; also the "Try again" of a failed load. */
  async load(): Promise<void> {
    if (this.disposed) return;
    if (this.state.status === "failed") this.publish({ status: "loading", error: null });
    const path = this.path;
    let read: Awaited<ReturnType<DocumentVault["readNote"]>>;
    try {
      read = await this.vault.readNote(path);
    } catch (error) {
      const failure = toVaultError(error);
      if (failure.code === "NOT_FOUND") this.publish({ status: "missing", error: null });
      else this.publish({ status: "failed", error: failure.message });
      return;
    }
    let draft = await readDraft(this.vault.fs, path);
    if (this.disposed) return;
    if (draft !== null && draft.text === read.content) {
      this.queueDraft(() => deleteDraft(this.vault.fs, path));
      draft = null;
    }
    this.mtimeMs = read.stat.mtimeMs;
    this.diskText = read.content;
    this.byteOrderMark = lostByteOrderMark(read.content, read.stat.size);
    this.host.replaceText(read.content, "load");
    this.savedVersion = this.version;
    this.publish({ status: "ready", saveState: "saved", error: null, draft });
  }

  // ---- local edits and autosave ----------------------------------------------

  /** One local change was applied to the text. */
  localEdit(): void {
    if (this.disposed) return;
    this.version++;
    if (!this.dirtyMarked) {
      this.dirtyMarked = true;
      this.firstEditAt = this.now();
      this.setMarked(this.path, true);
    }
    if (this.state.saveState === "saved" || this.state.saveState === "error") this.publish({ saveState: "unsaved" });
    this.scheduleAutosave();
    this.scheduleDraft();
  }

  private scheduleAutosave(): void {
    if (this.state.status !== "ready" || this.state.conflict !== null || this.disposed) return;
    this.cancelAutosave();
    const setting = this.delay();
    const delay = Number.isFinite(setting) ? Math.max(0, setting) : 0;
    const limit = Math.max(AUTOSAVE_MAX_WAIT_MS, AUTOSAVE_MAX_WAIT_DELAYS * delay);
    const wait = this.now() - this.firstEditAt >= limit ? 0 : delay;
    this.autosaveTimer = setTimeout(() => {
      this.autosaveTimer = null;
      void this.flush();
    }, wait);
  }

  private cancelAutosave(): void {
    if (this.autosaveTimer !== null) clearTimeout(this.autosaveTimer);
    this.autosaveTimer = null;
  }

  /** Cancels the pending autosave and saves now; answers when the save loop ends. */
  flush(): Promise<void> {
    this.cancelAutosave();
    return this.pump();
  }

  private pump(): Promise<void> {
    if (this.running) return this.running;
    const run = this.saveLoop().finally(() => {
      if (this.running === run) this.running = null;
    });
    this.running = run;
    return run;
  }

  private async saveLoop(): Promise<void> {
    for (;;) {
      if (this.state.status !== "ready" || this.state.conflict !== null || this.disposed) return;
      if (this.version === this.savedVersion) {
        this.finishClean();
        return;
      }
      const path = this.path;
      const text = this.host.getText();
      const version = this.version;
      this.publish({ saveState: "saving" });
      try {
        const { stat } = await this.vault.saveNote(path, this.fileText(text), { expectedMtimeMs: this.mtimeMs });
        this.mtimeMs = stat.mtimeMs;
        this.diskText = text;
        this.savedVersion = version;
        if (this.state.error !== null) this.publish({ error: null });
      } catch (error) {
        // A rename under way moved the note: the next pass saves under the new path.
        if (this.path !== path) continue;
        const failure = toVaultError(error);
        if (failure.code === "CONFLICT") {
          const outcome = await this.enterConflict();
          if (outcome === "equal" || outcome === "touched") continue;
          return;
        }
        if (failure.code === "NOT_FOUND") {
          this.markMissing();
          return;
        }
        this.publish({ saveState: "error", error: failure.message });
        return;
      }
    }
  }

  /**
   * The text is on disk: drop the dirty mark and the draft. A draft still on
   * offer stays: only the user's answer (or saving the text it brought back)
   * removes it, so focus changes and closing never lose unrecovered text.
   */
  private finishClean(): void {
    if (this.dirtyMarked) {
      this.dirtyMarked = false;
      this.setMarked(this.path, false);
    }
    this.cancelDraftTimer();
    if (this.state.draft === null) {
      const path = this.path;
      this.queueDraft(() => deleteDraft(this.vault.fs, path));
    }
    this.publish({ saveState: "saved", error: null });
  }

  /** Clears a save error's message and saves again; reloads a note that failed to load. */
  retry(): Promise<void> {
    if (this.state.status === "failed") return this.load();
    if (this.state.saveState === "error") this.publish({ error: null, saveState: this.isDirty ? "unsaved" : "saved" });
    else if (this.state.error !== null) this.publish({ error: null });
    return this.flush();
  }

  // ---- outside changes and conflicts -------------------------------------------

  private async outsideChange(): Promise<void> {
    if (this.disposed) return;
    if (this.isDirty || this.running) {
      await this.enterConflict();
      return;
    }
    const path = this.path;
    let read: Awaited<ReturnType<DocumentVault["readNote"]>>;
    try {
      read = await this.vault.readNote(path);
    } catch (error) {
      if (toVaultError(error).code === "NOT_FOUND" && this.path === path) this.markMissing();
      return;
    }
    if (this.disposed || this.path !== path) return;
    if (this.isDirty || this.running) {
      await this.enterConflict();
      return;
    }
    this.mtimeMs = read.stat.mtimeMs;
    this.byteOrderMark = lostByteOrderMark(read.content, read.stat.size);
    if (read.content !== this.diskText || this.state.status === "missing") {
      this.diskText = read.content;
      this.host.replaceText(read.content, "reload");
      this.savedVersion = this.version;
    }
    this.publish({ status: "ready", saveState: "saved", error: null, conflict: null });
  }

  /** Compares the disk with the text; opens a conflict only for a real difference. */
  private enterConflict(): Promise<CheckOutcome> {
    if (this.checking) return this.checking;
    const run = this.conflictCheck().finally(() => {
      if (this.checking === run) this.checking = null;
    });
    this.checking = run;
    return run;
  }

  private async conflictCheck(): Promise<CheckOutcome> {
    const path = this.path;
    let read: Awaited<ReturnType<DocumentVault["readNote"]>>;
    try {
      read = await this.vault.readNote(path);
    } catch (error) {
      const failure = toVaultError(error);
      if (failure.code === "NOT_FOUND") {
        this.markMissing();
        return "missing";
      }
      this.publish({ saveState: "error", error: failure.message });
      return "error";
    }
    if (this.disposed) return "error";
    const current = this.host.getText();
    if (read.content === current) {
      this.mtimeMs = read.stat.mtimeMs;
      this.diskText = read.content;
      this.savedVersion = this.version;
      this.publish({ status: "ready", conflict: null });
      this.finishClean();
      return "equal";
    }
    if (read.content === this.diskText && this.state.conflict === null) {
      // Only touched: the text is the one the edits were based on, so saving over it loses nothing.
      this.mtimeMs = read.stat.mtimeMs;
      if (this.state.status !== "ready") this.publish({ status: "ready" });
      if (this.isDirty) this.scheduleAutosave();
      return "touched";
    }
    this.cancelAutosave();
    this.publish({ status: "ready", saveState: "conflict", conflict: { diskText: read.content, diskMtimeMs: read.stat.mtimeMs } });
    return "conflict";
  }

  /**
   * Resolves the open conflict; answers the path of the conflict copy made, or
   * null (no conflict open, or no copy needed). The losing side is always
   * written to a copy first: when that fails, the promise rejects and nothing changes.
   */
  async resolveConflict(choice: ConflictChoice): Promise<string | null> {
    const conflict = this.state.conflict;
    if (conflict === null || this.disposed) return null;
    if (choice === "keep-mine") {
      const copy = (await this.newestSnapshotHolds(conflict.diskText)) ? null : await this.vault.saveConflictCopy(this.path, conflict.diskText);
      if (this.state.conflict !== conflict) return copy;
      this.mtimeMs = conflict.diskMtimeMs;
      this.diskText = conflict.diskText;
      this.savedVersion = -1;
      if (!this.dirtyMarked) {
        this.dirtyMarked = true;
        this.firstEditAt = this.now();
        this.setMarked(this.path, true);
      }
      this.publish({ conflict: null, saveState: "unsaved", error: null, lastCopy: copy });
      await this.flush();
      return copy;
    }
    let text = this.host.getText();
    let copy = await this.vault.saveConflictCopy(this.path, text);
    // Text typed while the copy was written goes into a newer copy before the disk text replaces it.
    while (this.host.getText() !== text) {
      text = this.host.getText();
      copy = await this.vault.saveConflictCopy(this.path, text);
    }
    if (this.state.conflict !== conflict) return copy;
    this.host.replaceText(conflict.diskText, "resolve");
    this.mtimeMs = conflict.diskMtimeMs;
    this.diskText = conflict.diskText;
    this.savedVersion = this.version;
    this.publish({ status: "ready", conflict: null, lastCopy: copy });
    this.finishClean();
    return copy;
  }

  private async newestSnapshotHolds(text: string): Promise<boolean> {
    try {
      const snapshots = await this.vault.listSnapshots(this.path);
      let newest = snapshots[0];
      for (const snapshot of snapshots) if (snapshot.takenAt > newest.takenAt) newest = snapshot;
      return newest !== undefined && (await this.vault.readSnapshot(newest.id)) === text;
    } catch {
      return false;
    }
  }

  // ---- deletion and renames ------------------------------------------------------

  private markMissing(): void {
    if (this.state.status === "missing" || this.disposed) return;
    this.cancelAutosave();
    this.publish({ status: "missing", conflict: null, saveState: this.isDirty ? "unsaved" : this.state.saveState });
    // The text exists nowhere else now: keep a crash copy at once.
    if (this.isDirty) this.writeDraftNow();
  }

  /** Creates the file again from the text, never over a file that came back meanwhile. */
  async recreate(): Promise<void> {
    if (this.state.status !== "missing" || this.disposed) return;
    const text = this.host.getText();
    const version = this.version;
    try {
      const { stat } = await this.vault.saveNote(this.path, this.fileText(text), { expectedMtimeMs: null });
      this.mtimeMs = stat.mtimeMs;
      this.diskText = text;
      this.savedVersion = version;
      this.publish({ status: "ready", error: null });
      if (this.isDirty) {
        this.publish({ saveState: "unsaved" });
        this.scheduleAutosave();
      } else {
        this.finishClean();
      }
    } catch (error) {
      const failure = toVaultError(error);
      if (failure.code === "EXISTS") {
        this.publish({ status: "ready" });
        await this.enterConflict();
      } else {
        this.publish({ saveState: "error", error: failure.message });
      }
    }
  }

  private followRename(oldPrefix: string, newPrefix: string): void {
    const before = this.path;
    const after = rebasePath(before, oldPrefix, newPrefix);
    if (after === before) return;
    if (this.dirtyMarked) {
      this.setMarked(before, false);
      this.setMarked(after, true);
    }
    this.path = after;
    this.publish({});
    this.onPathChange?.(before, after);
    void this.vault.fs
      .stat(after)
      .then((stat) => {
        if (stat?.kind === "file" && this.path === after && !this.isDirty && !this.running) this.mtimeMs = stat.mtimeMs;
      })
      .catch(() => undefined);
  }

  // ---- drafts ------------------------------------------------------------------------

  private queueDraft(operation: () => Promise<void>): void {
    this.draftQueue = this.draftQueue.then(operation).catch(() => undefined);
  }

  private scheduleDraft(): void {
    if (this.draftTimer !== null || this.disposed) return;
    this.draftTimer = setTimeout(() => {
      this.draftTimer = null;
      if (!this.isDirty) return;
      this.writeDraftNow();
      if (this.dirtyMarked && !this.disposed) this.scheduleDraft();
    }, this.draftInterval);
  }

  private cancelDraftTimer(): void {
    if (this.draftTimer !== null) clearTimeout(this.draftTimer);
    this.draftTimer = null;
  }

  /** Writes the text as the note's draft, unless that would replace a draft the user has not answered yet. */
  private writeDraftNow(): void {
    if (this.state.draft !== null) return;
    const draft: NoteDraft = { v: 1, path: this.path, text: this.host.getText(), baseMtimeMs: this.mtimeMs, savedAt: this.now() };
    this.queueDraft(() => writeDraft(this.vault.fs, draft));
  }

  /** Draft writes and deletions asked for so far have ended. */
  draftsSettled(): Promise<void> {
    return this.draftQueue;
  }

  /**
   * Puts the offered draft's text into the editor as a local edit. When the
   * draft was based on an older disk version, that version is saved as a
   * conflict copy first; when the copy fails, nothing changes and the error shows.
   */
  async recoverDraft(): Promise<void> {
    const draft = this.state.draft;
    if (draft === null || this.disposed) return;
    let copy: string | null = null;
    if (draft.baseMtimeMs !== null && draft.baseMtimeMs !== this.mtimeMs && this.diskText !== draft.text) {
      // The recovery replaces a disk version the draft never saw: without its copy it would be lost, so it stops.
      try {
        copy = await this.vault.saveConflictCopy(this.path, this.diskText);
      } catch (error) {
        if (this.state.draft === draft) this.publish({ draftError: toVaultError(error).message });
        return;
      }
    }
    if (this.state.draft !== draft) return;
    this.publish(copy === null ? { draft: null, draftError: null } : { draft: null, draftError: null, lastCopy: copy });
    this.host.replaceText(draft.text, "recover");
    this.localEdit();
  }

  /** Drops the offered draft and its file. */
  discardDraft(): void {
    if (this.state.draft === null) return;
    this.publish({ draft: null, draftError: null });
    const path = this.path;
    this.queueDraft(() => deleteDraft(this.vault.fs, path));
  }

  // ---- end -----------------------------------------------------------------------------

  /** Saves what it can, keeps a draft of what it could not, and stops listening. Runs once. */
  dispose(): Promise<void> {
    this.disposing ??= (async () => {
      await this.flush().catch(() => undefined);
      this.disposed = true;
      for (const off of this.offs.splice(0)) off();
      this.cancelAutosave();
      this.cancelDraftTimer();
      if (this.isDirty) this.writeDraftNow();
      if (this.dirtyMarked) {
        this.dirtyMarked = false;
        this.setMarked(this.path, false);
      }
      this.listeners.clear();
      await this.draftQueue;
    })();
    return this.disposing;
  }
}
