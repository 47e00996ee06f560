/**
 * A map from a key to a set of paths. Every lower-case lookup of the index is
 * one of these: on a case-sensitive disk `Note.md` and `note.md` share a key.
 */
export class PathMultiMap {
  private readonly map = new Map<string, Set<string>>();

  add(key: string, path: string): void {
    let set = this.map.get(key);
    if (!set) {
      set = new Set();
      this.map.set(key, set);
    }
    set.add(path);
  }

  delete(key: string, path: string): void {
    const set = this.map.get(key);
    if (!set) return;
    set.delete(path);
    if (set.size === 0) this.map.delete(key);
  }

  /** The paths under a key (never modified by the caller); empty when none. */
  get(key: string): ReadonlySet<string> {
    return this.map.get(key) ?? EMPTY;
  }

  has(key: string): boolean {
    return this.map.has(key);
  }

  keys(): IterableIterator<string> {
    return this.map.keys();
  }

  entries(): IterableIterator<[string, ReadonlySet<string>]> {
    return this.map.entries();
  }

  clear(): void {
    this.map.clear();
  }
}

const EMPTY: ReadonlySet<string> = new Set();

/** The smallest path in code-unit order: a stable pick among paths that tie. */
export function firstInCodeUnitOrder(paths: Iterable<string>): string | undefined {
  let first: string | undefined;
  for (const path of paths) if (first === undefined || path < first) first = path;
  return first;
}
