import type { AnswerBytesListener, EncodedAnswer } from "./ipcBridge";
import type { VaultError } from "./vaultError";

/** One file or folder of a vault, as every back end and the native commands answer it. */
export interface FileEntry {
  path: string;
  kind: "file" | "dir";
  /** Bytes; 0 for folders. */
  size: number;
  /** Last-write time in milliseconds since 1970, possibly with a microsecond fraction. */
  mtimeMs: number;
  /** Creation time in milliseconds since 1970. */
  ctimeMs: number;
}

/**
 * A write precondition. `expectedMtimeMs` absent: write whatever is there; null:
 * the file must not exist (EXISTS otherwise); a number: the file's current
 * `mtimeMs` must equal it exactly (CONFLICT otherwise).
 */
export interface WriteOptions {
  expectedMtimeMs?: number | null;
}

/** The native form of a write precondition. */
export type Expect = { kind: "any" } | { kind: "absent" } | { kind: "mtime"; ms: number };

/** The kinds of outside change a watcher reports. */
export type FsChangeKind = "create" | "modify" | "delete" | "rename";

/** One outside change; `oldPath` only on "rename". */
export interface FsChange {
  kind: FsChangeKind;
  path: string;
  oldPath?: string;
}

/** The payload of the native "vault://fs" event. */
export interface FsChangeBatch {
  rootId: string;
  events: FsChange[];
}

/** An open vault as the native half reports it. */
export interface VaultRoot {
  rootId: string;
  name: string;
  displayPath: string;
}

/** A listener of `watch`: a non-empty list of changes. */
export type WatchListener = (changes: FsChange[]) => void;

/** Options of `list`. */
export interface ListOptions {
  recursive?: boolean;
}

/** Options of `remove`. */
export interface RemoveOptions {
  recursive?: boolean;
}

/** One file of a batched text read: its text, or the error a single `readText` of it would give. */
export type TextRead = { path: string; text: string } | { path: string; error: VaultError };

/** The back ends a vault can live on. */
export type VaultFsId = "shell" | "web" | "fsa" | "memory";

/**
 * The web side's file-system interface: every vault back end implements it and
 * the vault engine knows no other. Paths are vault paths.
 */
export interface VaultFs {
  /** Names the back end; shown to the user as the vault's storage kind. */
  readonly id: VaultFsId;
  /** The folder's entries (every entry below it with `recursive`), sorted by path. */
  list(dir?: string, options?: ListOptions): Promise<FileEntry[]>;
  /** The entry at `path`, or null when nothing is there; the root is a folder. */
  stat(path: string): Promise<FileEntry | null>;
  readText(path: string): Promise<string>;
  /**
   * The texts of many files in one go, in the order asked, each as `readText`
   * would answer it. Only back ends whose every read has a fixed cost (the
   * desktop's, one command per read) offer it; elsewhere read one by one.
   */
  readTexts?(paths: readonly string[]): Promise<TextRead[]>;
  /**
   * The texts of many files as one undecoded answer (see `EncodedAnswer`):
   * decoded, a list with one entry per path, `{ text }`, `{ error: record }`
   * (the error record a single read would be refused with) or null (not read
   * in this request: read it alone). Null when these paths cannot be asked
   * this way (the caller then uses `readTexts`); rejects when the request is
   * refused as a whole. Only the desktop's back end offers it.
   */
  readTextsEncoded?(paths: readonly string[]): Promise<EncodedAnswer | null>;
  readBytes(path: string): Promise<Uint8Array>;
  /**
   * A file's bytes as one undecoded answer (see `EncodedAnswer`), for a large
   * file whose decoding the caller does itself; null when the back end cannot
   * answer so (the caller then uses `readBytes`); rejects as `readBytes` does.
   * Only the desktop's back end offers it; `onBytes` hears the bytes as they arrive, where it can.
   */
  readBytesEncoded?(path: string, onBytes?: AnswerBytesListener): Promise<EncodedAnswer | null>;
  /** Writes a file, creating missing parent folders; answers the written file's entry. */
  writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry>;
  writeBytes(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileEntry>;
  /**
   * Writes a file whose bytes are given gzip-compressed: the file written holds
   * the decompressed bytes, exactly as `writeBytes` would write them, and the
   * answer and errors are those of `writeBytes`. For a large file, fewer bytes
   * cross to the back end. Only the desktop's back end offers it.
   */
  writeBytesEncoded?(path: string, body: Uint8Array, encoding: "gzip", options?: WriteOptions): Promise<FileEntry>;
  /** Creates the folder and its parents; an existing folder is fine. */
  mkdir(path: string): Promise<void>;
  /** Moves a file or folder; EXISTS when the target exists. */
  rename(from: string, to: string): Promise<void>;
  /** Deletes a file, or a folder (a non-empty one only with `recursive`). */
  remove(path: string, options?: RemoveOptions): Promise<void>;
  /** Reports outside changes; a back end without it gives no reports. */
  watch?(listener: WatchListener): Promise<() => void>;
  /** A URL media elements can load, or null to let the engine make one from the bytes. */
  mediaUrl?(path: string): string | null;
  /** Releases the vault. */
  close?(): Promise<void>;
}
