// The documents holding one term in one field of the full-text library, with
// the term's count in each. The library files them in a Map of document id to
// count: some forty bytes a posting, millions of postings in a large vault.
// Here a posting is one 32-bit code in a run sorted by id, a tenth of that,
// and the runs of all terms share a few large blocks (`PostingArena`): filing
// a vault leaves no grown-out arrays behind for the collector, and the heap
// holds a few hundred large blocks instead of a growing array per term and field.

/** A posting's code is id × COUNT_SPAN + count; counts from COUNT_SPAN − 1 on are kept aside. */
const COUNT_BITS = 8;
const COUNT_SPAN = 1 << COUNT_BITS;
const LARGE_COUNT = COUNT_SPAN - 1;
/**
 * Ids from here on do not fit a code. The library numbers documents as they
 * come, so only a session that has filed some sixteen million documents meets
 * one: a term's postings then move to plain lists, slower and larger but whole.
 */
export const CODED_ID_LIMIT = 2 ** (32 - COUNT_BITS);

/** Postings per block of the arena (a power of two: a place is block number × BLOCK_LENGTH + start). */
const BLOCK_SHIFT = 18;
const BLOCK_LENGTH = 1 << BLOCK_SHIFT;
const START_MASK = BLOCK_LENGTH - 1;
/**
 * A term's postings fill a first run that doubles (moving) up to a chunk's
 * length, then chunks of that length added as needed (never moving): long
 * lists leave no runs behind that only lists as long could use again.
 */
const CHUNK_CLASS = 9;
const CHUNK_LENGTH = 1 << CHUNK_CLASS;
const CHUNK_MASK = CHUNK_LENGTH - 1;
/** The size class of the smallest run (two postings): most terms are held by one or two documents. */
const FIRST_CLASS = 1;

function idOf(code: number): number {
  return code >>> COUNT_BITS;
}

/**
 * Blocks of postings shared by many runs. A run is handed out at a power-of-two
 * length (up to a chunk's) and handed back when its postings move to a longer
 * run or go; the runs handed back are handed out again before a block is added.
 */
export class PostingArena {
  readonly blocks: Uint32Array[] = [];
  /** Free places in the last block, from `top`. */
  private top = BLOCK_LENGTH;
  /** Runs handed back, by size class: their places. */
  private readonly free: number[][] = [];

  /** The place of a new run of 2^`sizeClass` postings (at most a chunk's). */
  take(sizeClass: number): number {
    const place = this.free[sizeClass]?.pop();
    if (place !== undefined) return place;
    const length = 1 << sizeClass;
    if (this.top + length > BLOCK_LENGTH) {
      // What is left of the last block is kept as smaller runs.
      for (let at = this.top; BLOCK_LENGTH - at >= 1 << FIRST_CLASS; ) {
        const fits = 31 - Math.clz32(BLOCK_LENGTH - at);
        this.release(((this.blocks.length - 1) << BLOCK_SHIFT) + at, fits);
        at += 1 << fits;
      }
      this.blocks.push(new Uint32Array(BLOCK_LENGTH));
      this.top = 0;
    }
    const start = this.top;
    this.top += length;
    return ((this.blocks.length - 1) << BLOCK_SHIFT) + start;
  }

  /** The blocks and their bytes, the places they hold and those handed back and not handed out again. */
  usage(): { blocks: number; bytes: number; slots: number; freeSlots: number } {
    let freeSlots = BLOCK_LENGTH - this.top;
    this.free.forEach((places, sizeClass) => (freeSlots += places.length << sizeClass));
    const bytes = this.blocks.reduce((sum, block) => sum + block.byteLength, 0);
    return { blocks: this.blocks.length, bytes, slots: this.blocks.length * BLOCK_LENGTH, freeSlots };
  }

  /** Hands back a run taken with `take`. */
  release(place: number, sizeClass: number): void {
    (this.free[sizeClass] ??= []).push(place);
  }
}

const NO_POSTINGS = new Uint32Array(0);

/** Postings past the codes' id limit, ascending by id. */
interface PlainPostings {
  ids: number[];
  counts: number[];
}

/** The index of `id` in ascending `ids`, or −(where it would go) − 1. */
function plainFind(ids: number[], id: number): number {
  let low = 0;
  let high = ids.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (ids[middle]! < id) low = middle + 1;
    else high = middle;
  }
  return low < ids.length && ids[low] === id ? low : -low - 1;
}

/**
 * Document id → count, answering the part of `Map` the library uses (`get`,
 * `set`, `has`, `delete`, `size`, `keys`, iteration). Documents enter in
 * ascending id order (the library numbers them as they come), so adding one
 * is an append; a lookup in id order, as the library's scoring walks them,
 * costs one step.
 */
export class TermPostings {
  /** The block and start of the first run (up to a chunk's length of codes, ascending by id). */
  private block: Uint32Array = NO_POSTINGS;
  private start = 0;
  private place = -1;
  /** The first run holds 2^sizeClass codes. */
  private sizeClass = 0;
  /** The places of the further chunks, once the first run is a full chunk. */
  private chunks: number[] | null = null;
  private length = 0;
  private capacity = 0;
  /** Exact counts of postings whose code holds LARGE_COUNT. */
  private large: Map<number, number> | null = null;
  /** Where the last lookup found its id. */
  private hint = 0;
  /** Every posting, once one of them has an id past the codes' limit (the runs are then empty). */
  private plain: PlainPostings | null = null;

  constructor(
    id: number,
    count: number,
    private readonly arena: PostingArena = new PostingArena(),
  ) {
    if (id >= CODED_ID_LIMIT) this.plain = { ids: [id], counts: [count] };
    else this.insertAt(0, this.encode(id, count));
  }

  get size(): number {
    return this.plain === null ? this.length : this.plain.ids.length;
  }

  get(id: number): number | undefined {
    if (this.plain !== null) {
      const at = plainFind(this.plain.ids, id);
      return at < 0 ? undefined : this.plain.counts[at];
    }
    const at = this.find(id);
    return at < 0 ? undefined : this.countAt(at, id);
  }

  has(id: number): boolean {
    return this.plain === null ? this.find(id) >= 0 : plainFind(this.plain.ids, id) >= 0;
  }

  set(id: number, count: number): this {
    if (id >= CODED_ID_LIMIT && this.plain === null) this.toPlain();
    const plain = this.plain;
    if (plain !== null) {
      const at = plainFind(plain.ids, id);
      if (at >= 0) plain.counts[at] = count;
      else {
        plain.ids.splice(-at - 1, 0, id);
        plain.counts.splice(-at - 1, 0, count);
      }
      return this;
    }
    const last = this.length - 1;
    const lastId = last >= 0 ? idOf(this.codeAt(last)) : -1;
    // The common case: the document being filed is the newest.
    if (lastId === id) {
      this.putAt(last, this.encode(id, count));
      return this;
    }
    if (last < 0 || lastId < id) {
      this.insertAt(this.length, this.encode(id, count));
      return this;
    }
    const at = this.find(id);
    if (at >= 0) this.putAt(at, this.encode(id, count));
    else this.insertAt(-at - 1, this.encode(id, count));
    return this;
  }

  delete(id: number): boolean {
    const plain = this.plain;
    if (plain !== null) {
      const at = plainFind(plain.ids, id);
      if (at < 0) return false;
      plain.ids.splice(at, 1);
      plain.counts.splice(at, 1);
      return true;
    }
    const at = this.find(id);
    if (at < 0) return false;
    // Each chunk from the one holding `at` moves up by one, taking the next chunk's first code last.
    const blocks = this.arena.blocks;
    for (let hole = at; hole < this.length - 1; ) {
      const chunkEnd = Math.min(this.length, (hole | CHUNK_MASK) + 1);
      const [block, offset] = hole < CHUNK_LENGTH ? [this.block, this.start] : this.chunkOf(hole, blocks);
      const first = offset + (hole & CHUNK_MASK);
      block.copyWithin(first, first + 1, offset + (((chunkEnd - 1) & CHUNK_MASK) + 1));
      if (chunkEnd < this.length) this.putAt(chunkEnd - 1, this.codeAt(chunkEnd));
      hole = chunkEnd;
    }
    this.length--;
    this.large?.delete(id);
    // A chunk left empty goes back.
    const chunks = this.chunks;
    if (chunks !== null && this.length <= this.capacity - CHUNK_LENGTH) {
      this.arena.release(chunks.pop()!, CHUNK_CLASS);
      this.capacity -= CHUNK_LENGTH;
      if (chunks.length === 0) this.chunks = null;
    }
    return true;
  }

  /** Hands the runs back to the arena: the postings are empty after. */
  release(): void {
    if (this.capacity > 0) this.arena.release(this.place, this.sizeClass);
    for (const chunk of this.chunks ?? []) this.arena.release(chunk, CHUNK_CLASS);
    this.block = NO_POSTINGS;
    this.chunks = null;
    this.place = -1;
    this.start = this.length = this.capacity = this.hint = 0;
    this.large = null;
    this.plain = null;
  }

  /** Moves every posting to plain lists, the runs handed back. */
  private toPlain(): void {
    const plain: PlainPostings = { ids: [], counts: [] };
    this.forEachPosting((id, count) => {
      plain.ids.push(id);
      plain.counts.push(count);
    });
    this.release();
    this.plain = plain;
  }

  /** The ids in ascending order, as they were when asked for: filing may go on meanwhile. */
  keys(): IterableIterator<number> {
    if (this.plain !== null) return this.plain.ids.slice()[Symbol.iterator]();
    const ids = new Array<number>(this.length);
    for (let i = 0; i < ids.length; i++) ids[i] = idOf(this.codeAt(i));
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
    const plain = this.plain;
    if (plain !== null) {
      for (let i = 0; i < plain.ids.length; i++) visit(plain.ids[i]!, plain.counts[i]!);
      return;
    }
    for (let i = 0; i < this.length; i++) {
      const id = idOf(this.codeAt(i));
      visit(id, this.countAt(i, id));
    }
  }

  /** The block and start of the chunk holding the `at`-th code (beyond the first run). */
  private chunkOf(at: number, blocks: Uint32Array[]): [Uint32Array, number] {
    const place = this.chunks![(at >>> CHUNK_CLASS) - 1]!;
    return [blocks[place >>> BLOCK_SHIFT]!, place & START_MASK];
  }

  private codeAt(at: number): number {
    if (at < CHUNK_LENGTH) return this.block[this.start + at]!;
    const place = this.chunks![(at >>> CHUNK_CLASS) - 1]!;
    return this.arena.blocks[place >>> BLOCK_SHIFT]![(place & START_MASK) + (at & CHUNK_MASK)]!;
  }

  private putAt(at: number, code: number): void {
    if (at < CHUNK_LENGTH) {
      this.block[this.start + at] = code;
      return;
    }
    const place = this.chunks![(at >>> CHUNK_CLASS) - 1]!;
    this.arena.blocks[place >>> BLOCK_SHIFT]![(place & START_MASK) + (at & CHUNK_MASK)] = code;
  }

  /** Puts a code at `at`, making room first when the runs are full. */
  private insertAt(at: number, code: number): void {
    const arena = this.arena;
    if (this.length === this.capacity) {
      if (this.capacity < CHUNK_LENGTH) {
        // The first run moves to one twice as long.
        const sizeClass = this.capacity === 0 ? FIRST_CLASS : this.sizeClass + 1;
        const place = arena.take(sizeClass);
        const block = arena.blocks[place >>> BLOCK_SHIFT]!;
        const start = place & START_MASK;
        const from = this.block;
        for (let i = 0, at = this.start; i < this.length; i++) block[start + i] = from[at + i]!;
        if (this.capacity > 0) arena.release(this.place, this.sizeClass);
        this.block = block;
        this.start = start;
        this.place = place;
        this.sizeClass = sizeClass;
        this.capacity = 1 << sizeClass;
      } else {
        (this.chunks ??= []).push(arena.take(CHUNK_CLASS));
        this.capacity += CHUNK_LENGTH;
      }
    }
    if (at < this.length) {
      // Rare: a document filed before the newest one.
      for (let i = this.length; i > at; i--) this.putAt(i, this.codeAt(i - 1));
    }
    this.putAt(at, code);
    this.length++;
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
    const count = this.codeAt(at) & LARGE_COUNT;
    return count === LARGE_COUNT ? this.large!.get(id)! : count;
  }

  /** The index of the id's posting, or −(where it would go) − 1. */
  private find(id: number): number {
    const length = this.length;
    const next = this.hint + 1;
    if (next < length && idOf(this.codeAt(next)) === id) return (this.hint = next);
    if (next - 1 < length && idOf(this.codeAt(next - 1)) === id) return next - 1;
    const first = id * COUNT_SPAN;
    let low = 0;
    let high = length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.codeAt(middle) < first) low = middle + 1;
      else high = middle;
    }
    if (low < length && this.codeAt(low) < first + COUNT_SPAN) return (this.hint = low);
    return -low - 1;
  }
}

/**
 * A term's postings by field number, answering the part of `Map` the library
 * uses, in the order the fields came. Postings taken out are handed back to
 * their arena: they must not be read after.
 */
export class TermFields {
  /** Field number and postings, by turns. */
  private readonly items: (number | TermPostings)[] = [];

  get size(): number {
    return this.items.length >>> 1;
  }

  get(fieldId: number): TermPostings | undefined {
    const items = this.items;
    for (let i = 0; i < items.length; i += 2) if (items[i] === fieldId) return items[i + 1] as TermPostings;
    return undefined;
  }

  has(fieldId: number): boolean {
    return this.get(fieldId) !== undefined;
  }

  set(fieldId: number, postings: TermPostings): this {
    const items = this.items;
    for (let i = 0; i < items.length; i += 2) {
      if (items[i] === fieldId) {
        if (items[i + 1] !== postings) (items[i + 1] as TermPostings).release();
        items[i + 1] = postings;
        return this;
      }
    }
    items.push(fieldId, postings);
    return this;
  }

  delete(fieldId: number): boolean {
    const items = this.items;
    for (let i = 0; i < items.length; i += 2) {
      if (items[i] === fieldId) {
        (items[i + 1] as TermPostings).release();
        items.splice(i, 2);
        return true;
      }
    }
    return false;
  }

  keys(): IterableIterator<number> {
    return this.items.filter((_, i) => i % 2 === 0).values() as IterableIterator<number>;
  }

  values(): IterableIterator<TermPostings> {
    return this.items.filter((_, i) => i % 2 === 1).values() as IterableIterator<TermPostings>;
  }

  entries(): IterableIterator<[number, TermPostings]> {
    const pairs: [number, TermPostings][] = [];
    for (let i = 0; i < this.items.length; i += 2) pairs.push([this.items[i] as number, this.items[i + 1] as TermPostings]);
    return pairs.values();
  }

  [Symbol.iterator](): IterableIterator<[number, TermPostings]> {
    return this.entries();
  }

  forEach(visit: (postings: TermPostings, fieldId: number, fields: this) => void): void {
    for (const [fieldId, postings] of this.entries()) visit(postings, fieldId, this);
  }
}
