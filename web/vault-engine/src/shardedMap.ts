/**
 * Keys are spread over this many maps. A map that outgrows its table builds a
 * table twice the size in one go: in WebKit a map of 100,000 keys held the
 * page for 80 ms and more doing so, and the lookups a large vault fills after
 * its opening cross that size. Spread over the shards, each rebuild is a
 * thirty-second of that.
 */
const SHARDS = 32; // a power of two (see `shardOf`)
/** FNV-1a's offset basis and prime. */
const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

function shardOf(key: string): number {
  let hash = FNV_OFFSET;
  for (let i = 0; i < key.length; i++) hash = Math.imul(hash ^ key.charCodeAt(i), FNV_PRIME);
  // The low bits, as `(hash >>> 0) % SHARDS` gives them for a power of two:
  // the remainder of a number past the integers the script engines keep as
  // such was a call into the C library at every lookup in WebKit.
  return hash & (SHARDS - 1);
}

/**
 * A map from strings that never rebuilds more than a small part of itself at
 * once, for the index's lookups that grow to hundreds of thousands of keys
 * while the page must keep drawing. Iteration visits every entry once, but not
 * in insertion order: only for callers to whom order means nothing.
 */
export class ShardedMap<V> {
  private readonly shards: Map<string, V>[] = Array.from({ length: SHARDS }, () => new Map<string, V>());
  private count = 0;

  get size(): number {
    return this.count;
  }

  get(key: string): V | undefined {
    return this.shards[shardOf(key)].get(key);
  }

  has(key: string): boolean {
    return this.shards[shardOf(key)].has(key);
  }

  set(key: string, value: V): this {
    const shard = this.shards[shardOf(key)];
    const before = shard.size;
    shard.set(key, value);
    this.count += shard.size - before;
    return this;
  }

  delete(key: string): boolean {
    const removed = this.shards[shardOf(key)].delete(key);
    if (removed) this.count--;
    return removed;
  }

  clear(): void {
    for (const shard of this.shards) shard.clear();
    this.count = 0;
  }

  *keys(): IterableIterator<string> {
    for (const shard of this.shards) yield* shard.keys();
  }

  *entries(): IterableIterator<[string, V]> {
    for (const shard of this.shards) yield* shard.entries();
  }

  [Symbol.iterator](): IterableIterator<[string, V]> {
    return this.entries();
  }
}
