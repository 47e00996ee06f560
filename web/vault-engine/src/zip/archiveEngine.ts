import type { FileEntry, VaultFs } from "@corvane/shared-types";
import type { ZipLimits } from "./zipLimits";

/** Options of a reconciliation after files were written. */
export interface ArchiveReconcileOptions {
  /** Whether the resulting events say the change came from outside. */
  external: boolean;
  /** No per-file events; the index-updated batch still reports the paths. */
  quiet?: boolean;
  stat?: FileEntry | null;
}

/** What archive operations need to know of one link of a note. */
export interface ArchiveOutgoingLink {
  link: { external: boolean; target: string };
  resolved: { path: string | null };
}

/**
 * The part of the vault engine that backups, restores, exports and imports work
 * through, each member named as on the engine: its file system, lock, snapshot
 * store, reconciliation and index.
 */
export interface ArchiveEngine {
  readonly name: string;
  readonly fs: VaultFs;
  /** Overrides of the archive limits, laid over the defaults. */
  readonly zipLimits?: Partial<ZipLimits> | null;
  readonly events: {
    emit(event: "index-progress", payload: { done: number; total: number }): void;
    emit(event: "warning", payload: { message: string; path?: string }): void;
  };
  readonly snapshots: {
    take(path: string, content: string | Uint8Array, options: { force: boolean }): Promise<unknown>;
  };
  /** The clock, in milliseconds since 1970. */
  now(): number;
  /** Runs `operation` after every earlier locked operation has settled. */
  lock<T>(operation: () => Promise<T>): Promise<T>;
  /** Whether a vault path is hidden (dot segments, a hidden top-level name). */
  isHidden(path: string): boolean;
  /** The first free name in `folder` (see the engine), tried with `attempt` when given. */
  freeName(folder: string, name: string, ext: string, attempt?: (path: string) => Promise<boolean>): Promise<string>;
  /** Brings the index in line with the disk at `path` (a file or a whole folder). */
  reconcileOne(path: string, options: ArchiveReconcileOptions): Promise<void>;
  /** Reports paths in the next index-updated batch. */
  markChanged(...paths: string[]): void;
  /** Marks the index cache stale so it is rewritten. */
  markCacheDirty(): void;
  /** Reads `.corvane/config.json` again. */
  loadConfigFiles(): Promise<void>;
  allNotes(): readonly { path: string }[];
  getOutgoingLinks(path: string): readonly ArchiveOutgoingLink[];
}

/** What `createBackup` answers. */
export interface BackupResult {
  /** The ZIP bytes. */
  data: Uint8Array;
  fileCount: number;
  /** Sum of the file sizes. */
  totalBytes: number;
  /** Milliseconds since 1970. */
  createdAt: number;
}

/** How a backup is restored: into a new folder, over the vault, or only where nothing is. */
export type RestoreMode = "subfolder" | "overwrite" | "skip-existing";

/** What `restoreBackup` answers. */
export interface RestoreResult {
  /** Files written. */
  restored: number;
  /** The folder restored into; empty for the vault root. */
  destination: string;
  /** The warnings also emitted as engine "warning" events, in order. */
  warnings: string[];
}

/** Options of an import. */
export interface ImportOptions {
  /** Default "Imported " plus the label made a safe file name. */
  destination?: string;
  /** "skip" (the default) leaves existing files; "rename" imports beside them. */
  onConflict?: "skip" | "rename";
  /** Copy files inside folders whose names begin with a dot. */
  includeHiddenFolders?: boolean;
}

/** One name an import changed. */
export interface ImportRename {
  from: string;
  to: string;
  reason: string;
}

/** What an import did. */
export interface ImportReport {
  startedAt: number;
  finishedAt: number;
  /** The label of the source. */
  source: string;
  destination: string;
  copied: number;
  skippedExisting: number;
  skippedIgnored: number;
  renamed: ImportRename[];
  warnings: string[];
  errors: { path: string; message: string }[];
  notes: number;
  attachments: number;
  canvases: number;
  unresolvedLinks: number;
}
