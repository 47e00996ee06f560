/** The events of a vault engine, each with its one payload object. */
export interface VaultEngineEvents {
  /** During a build at most every 80 ms and once at its end. */
  "index-progress": { done: number; total: number };
  /** After the first build of an opening and after a rebuild. */
  indexed: { notes: number; files: number; durationMs: number };
  /** Paths whose index entries changed, batched. */
  "index-updated": { changed: string[] };
  "file-created": { path: string; external: boolean };
  "file-modified": { path: string; external: boolean };
  "file-deleted": { path: string; external: boolean };
  "file-renamed": { path: string; oldPath: string; external: boolean };
  /** The file changed on disk while an editor holds unsaved text for it. */
  "external-conflict": { path: string; diskMtimeMs: number };
  /** A non-fatal problem. */
  warning: { message: string; path?: string };
}
