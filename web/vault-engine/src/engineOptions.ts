import type { FileEntry, VaultFs } from "@corvane/shared-types";
import type { NoteLink } from "@corvane/markdown";
import type { ResolvedLink } from "./indexStore";
import type { PieceInflatePool } from "./inflatePool";
import type { NoteParsePool } from "./parsePool";

/** What `createVaultEngine` is given. */
export interface VaultEngineOptions {
  fs: VaultFs;
  /** The vault's display name: the file tree's root and the manifest's name. */
  name?: string;
  /** Wall clock in milliseconds since 1970. */
  now?: () => number;
  /** Monotonic clock for progress, yields and durations. */
  monotonic?: () => number;
  /** Random numbers in [0, 1) for trash ids. */
  random?: () => number;
  /** Archive limits laid over their defaults (archives). */
  zipLimits?: Record<string, number>;
  watchDebounceMs?: number;
  updateBatchMs?: number;
  cacheDelayMs?: number;
  /** Workers that parse the notes an opening or rebuild must read, when there are many; without it the page parses them. */
  parsePool?: NoteParsePool;
  /** Workers that decompress a compressed index cache's pieces side by side; without it the page decompresses them. */
  inflatePool?: PieceInflatePool;
  /** Compresses a large index cache off the page's thread before it is written, where the back end takes compressed writes. */
  cacheCompressor?: CacheCompressor;
}

/** Gzip compression off the page's thread. */
export interface CacheCompressor {
  /** The gzip stream of the pieces' bytes in order; the pieces are handed over (unusable after). Null when it could not be made. */
  gzip(pieces: Uint8Array<ArrayBuffer>[]): Promise<Uint8Array | null>;
  /**
   * A gzip stream fed piece by piece while the cache is made, so that the
   * page never holds the whole of a large cache's plain bytes; null when none
   * can be started (the pieces are then handed to `gzip` together).
   */
  begin?(): CacheCompression | null;
}

/** A gzip stream being fed (see `CacheCompressor.begin`). */
export interface CacheCompression {
  /** Hands a piece over (unusable after, unless `copies`). */
  push(piece: Uint8Array<ArrayBuffer>): void;
  /** Whether `push` takes a copy of the piece's bytes, leaving the piece to its caller. */
  readonly copies?: boolean;
  /** The gzip stream of every piece pushed, in order; null when it could not be made. */
  end(): Promise<Uint8Array | null>;
  /** Drops the stream and what it was handed. */
  cancel(): void;
}

/** Options of `quickSwitch`. */
export interface QuickSwitchOptions {
  limit?: number;
  includeAttachments?: boolean;
  recents?: readonly string[];
}

/** Options of `saveNote`. */
export interface SaveNoteOptions {
  /** Absent: no expectation; null: the file must not exist; a number: its modification time must equal it. */
  expectedMtimeMs?: number | null;
  /** False: never take an automatic snapshot for this save. */
  snapshot?: boolean;
}

/** What a save answers: the written file's entry and whether the previous text was snapshotted. */
export interface SaveNoteResult {
  stat: FileEntry;
  snapshotted: boolean;
}

/** Options of `createNote`. */
export interface CreateNoteOptions {
  folder?: string;
  name?: string;
  content?: string;
}

/** Options of `rename`. */
export interface RenameOptions {
  /** Rewrite the links to the moved files; the vault's `alwaysUpdateLinks` when absent. */
  updateLinks?: boolean;
}

/** One link of a note with where it leads. */
export interface OutgoingLink {
  readonly link: NoteLink;
  readonly resolved: ResolvedLink;
}
