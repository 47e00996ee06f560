import { ShardedMap } from "./shardedMap";

/**
 * A map from a key to a set of paths. Every lower-case lookup of the index is
 * one of these: on a case-sensitive disk `Note.md` and `note.md` share a key.
 * Almost every key holds one path, so a lone path is stored as itself, a few
 * paths as a short list, and a set is made only for many: large vaults hold
 * hundreds of thousands of keys, which are spread over shards so that
 * growing never holds the page (the order of `keys` and `entries` is none in particular).
 */
export class PathMultiMap {
  private readonly map = new ShardedMap<string | string[] | Set<string>>();

  add(key: string, path: string): void {
    const held = this.map.get(key);
    if (held === undefined) this.map.set(key, path);
    else if (typeof held === "string") {
      if (held !== path) this.map.set(key, [held, path]);
    } else if (Array.isArray(held)) {
      if (held.includes(path)) return;
      // A short list is cheaper to build and to scan than a set; thousands of
      // keys (link keys, targets) hold a handful of paths each.
      // A fresh list of the exact size: a pushed-to list keeps room for many more.
      if (held.length < SMALL_LIMIT) this.map.set(key, held.concat(path));
      else {
        const set = new Set(held);
        set.add(path);
        this.map.set(key, set);
      }
    } else held.add(path);
  }

  delete(key: string, path: string): void {
    const held = this.map.get(key);
    if (held === undefined) return;
    if (typeof held === "string") {
      if (held === path) this.map.delete(key);
      return;
    }
    if (Array.isArray(held)) {
      const at = held.indexOf(path);
      if (at < 0) return;
      // A fresh list rather than a splice: a caller may be walking the old one.
      if (held.length === 2) this.map.set(key, held[1 - at]);
      else this.map.set(key, held.filter((_, index) => index !== at));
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
    return held === undefined ? 0 : typeof held === "string" ? 1 : Array.isArray(held) ? held.length : held.size;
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

/** Keys holding more paths than this keep them in a set. */
const SMALL_LIMIT = 8;

const EMPTY: readonly string[] = Object.freeze([]);

/** The smallest path in code-unit order: a stable pick among paths that tie. */
export function firstInCodeUnitOrder(paths: Iterable<string>): string | undefined {
  let first: string | undefined;
  for (const path of paths) if (first === undefined || path < first) first = path;
  return first;
}
