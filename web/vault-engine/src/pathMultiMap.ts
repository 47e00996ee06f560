/**
 * A map from a key to a set of paths. Every lower-case lookup of the index is
 * one of these: on a case-sensitive disk `Note.md` and `note.md` share a key.
 * Almost every key holds one path, so a lone path is stored as itself and a
 * set is made only for the second: large vaults hold hundreds of thousands of keys.
 */
export class PathMultiMap {
  private readonly map = new Map<string, string | Set<string>>();

  add(key: string, path: string): void {
    const held = this.map.get(key);
    if (held === undefined) this.map.set(key, path);
    else if (typeof held === "string") {
      if (held !== path) this.map.set(key, new Set([held, path]));
    } else held.add(path);
  }

  delete(key: string, path: string): void {
    const held = this.map.get(key);
    if (held === undefined) return;
    if (typeof held === "string") {
      if (held === path) this.map.delete(key);
      return;
    }
    held.delete(path);
    if (held.size === 1) this.map.set(key, held.values().next().value as string);
    else if (held.size === 0) this.map.delete(key);
  }

  /** The paths under a key; empty when none. */
  get(key: string): readonly string[] | ReadonlySet<string> {
    const held = this.map.get(key);
    if (held === undefined) return EMPTY;
    return typeof held === "string" ? [held] : held;
  }

  /** How many paths a key holds. */
  count(key: string): number {
    const held = this.map.get(key);
    return held === undefined ? 0 : typeof held === "string" ? 1 : held.size;
  }

  /** The one path of a key that holds exactly one, else undefined. */
  single(key: string): string | undefined {
    const held = this.map.get(key);
    return typeof held === "string" ? held : undefined;
  }

  has(key: string): boolean {
    return this.map.has(key);
  }

  keys(): IterableIterator<string> {
    return this.map.keys();
  }

  *entries(): IterableIterator<[string, readonly string[] | ReadonlySet<string>]> {
    for (const [key, held] of this.map) yield [key, typeof held === "string" ? [held] : held];
  }

  clear(): void {
    this.map.clear();
  }
}

const EMPTY: readonly string[] = Object.freeze([]);

/** The smallest path in code-unit order: a stable pick among paths that tie. */
export function firstInCodeUnitOrder(paths: Iterable<string>): string | undefined {
  let first: string | undefined;
  for (const path of paths) if (first === undefined || path < first) first = path;
  return first;
}
