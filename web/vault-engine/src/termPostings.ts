// The documents holding one term in one field of the full-text library, with
// the term's count in each. The library files them in a Map of document id to
// count: some forty bytes a posting, millions of postings in a large vault.
// Here a posting is one number in an array sorted by id, a fifth of that.

/** A posting's code is id × COUNT_SPAN + count; counts from COUNT_SPAN − 1 on are kept aside. */
const COUNT_SPAN = 2 ** 20;
const LARGE_COUNT = COUNT_SPAN - 1;
const PER_SPAN = 1 / COUNT_SPAN;

function idOf(code: number): number {
  return Math.floor(code * PER_SPAN);
}

/**
 * Document id → count, answering the part of `Map` the library uses (`get`,
 * `set`, `has`, `delete`, `size`, `keys`, iteration). Documents enter in
 * ascending id order (the library numbers them as they come), so adding one
 * is an append; a lookup in id order, as the library's scoring walks them,
 * costs one step.
 */
export class TermPostings {
  /** Codes ascending by id. */
  private codes: number[];
  /** Exact counts of postings whose code holds LARGE_COUNT. */
  private large: Map<number, number> | null = null;
  /** Where the last lookup found its id. */
  private hint = 0;

  constructor(id: number, count: number) {
    this.codes = [this.encode(id, count)];
  }

  get size(): number {
    return this.codes.length;
  }

  get(id: number): number | undefined {
    const at = this.find(id);
    return at < 0 ? undefined : this.countAt(at, id);
  }

  has(id: number): boolean {
    return this.find(id) >= 0;
  }

  set(id: number, count: number): this {
    const codes = this.codes;
    const last = codes.length - 1;
    // The common case: the document being filed is the newest.
    if (last >= 0 && idOf(codes[last]) === id) {
      codes[last] = this.encode(id, count);
      return this;
    }
    if (last < 0 || idOf(codes[last]) < id) {
      codes.push(this.encode(id, count));
      return this;
    }
    const at = this.find(id);
    if (at >= 0) codes[at] = this.encode(id, count);
    else codes.splice(-at - 1, 0, this.encode(id, count));
    return this;
  }

  delete(id: number): boolean {
    const at = this.find(id);
    if (at < 0) return false;
    this.codes.splice(at, 1);
    this.large?.delete(id);
    return true;
  }

  /** The ids in ascending order, as they were when asked for: filing may go on meanwhile. */
  keys(): IterableIterator<number> {
    const codes = this.codes;
    const ids = new Array<number>(codes.length);
    for (let i = 0; i < codes.length; i++) ids[i] = idOf(codes[i]);
    return ids[Symbol.iterator]();
  }

  *entries(): IterableIterator<[number, number]> {
    for (const id of this.keys()) yield [id, this.get(id)!];
  }

  [Symbol.iterator](): IterableIterator<[number, number]> {
    return this.entries();
  }

  /** Calls `visit` with each id and count in ascending id order (the postings must not change meanwhile). */
  forEachPosting(visit: (id: number, count: number) => void): void {
    const codes = this.codes;
    for (let i = 0; i < codes.length; i++) {
      const id = idOf(codes[i]);
      visit(id, this.countAt(i, id));
    }
  }

  private encode(id: number, count: number): number {
    if (count >= LARGE_COUNT) {
      (this.large ??= new Map()).set(id, count);
      return id * COUNT_SPAN + LARGE_COUNT;
    }
    this.large?.delete(id);
    return id * COUNT_SPAN + count;
  }

  private countAt(at: number, id: number): number {
    const count = this.codes[at] - id * COUNT_SPAN;
    return count === LARGE_COUNT ? this.large!.get(id)! : count;
  }

  /** The index of the id's posting, or −(where it would go) − 1. */
  private find(id: number): number {
    const codes = this.codes;
    const next = this.hint + 1;
    if (next < codes.length && idOf(codes[next]) === id) return (this.hint = next);
    if (next - 1 < codes.length && idOf(codes[next - 1]) === id) return next - 1;
    const first = id * COUNT_SPAN;
    let low = 0;
    let high = codes.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (codes[middle] < first) low = middle + 1;
      else high = middle;
    }
    if (low < codes.length && codes[low] < first + COUNT_SPAN) return (this.hint = low);
    return -low - 1;
  }
}
