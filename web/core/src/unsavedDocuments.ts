/**
 * Something that may hold unsaved text for vault paths: an open note document,
 * an open canvas. `vault` is the engine it belongs to, compared by identity.
 */
export interface UnsavedTextSource {
  readonly vault: object;
  /** The paths this source currently holds unsaved text for. */
  unsavedPaths(): Iterable<string>;
}

const sources = new Set<UnsavedTextSource>();

/** Adds a source to the registry; answers the function that removes it. */
export function registerUnsavedTextSource(source: UnsavedTextSource): () => void {
  sources.add(source);
  return () => {
    sources.delete(source);
  };
}

/**
 * Whether an open document of `vault` holds unsaved text for `path` itself or,
 * when `path` is a folder, for a file below it. The empty path is the root.
 */
export function holdsUnsavedText(vault: object, path: string): boolean {
  for (const source of sources) {
    if (source.vault !== vault) continue;
    for (const held of source.unsavedPaths()) {
      if (path === "" || held === path || held.startsWith(path + "/")) return true;
    }
  }
  return false;
}
