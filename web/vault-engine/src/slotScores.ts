/** Something with a small number of its own among its kind (reused once it is gone), its slot. */
export interface Slotted {
  readonly slot: number;
}

/**
 * The items a search matched and their scores: the items in the order they
 * matched, each one's score at its slot. A search over a large vault makes a
 * few sets of tens of thousands of notes; held this way they cost a fraction of
 * what a Map keyed by the items costs to fill and to read.
 */
export class SlotScores<T extends Slotted> {
  readonly items: T[] = [];
  /** Each item's slot, in the items' order. */
  readonly itemSlots: number[] = [];
  /** By slot; meaningful where `matched` is 1. */
  private readonly scores: Float64Array;
  /** By slot, 1 where an item matched (fresh typed arrays come filled with zeros: nothing to fill). */
  private readonly matched: Uint8Array;

  /** An empty set for items whose slots are below `slots`. */
  constructor(slots: number) {
    this.scores = new Float64Array(slots);
    this.matched = new Uint8Array(slots);
  }

  get size(): number {
    return this.items.length;
  }

  has(item: T): boolean {
    return this.matched[item.slot] === 1;
  }

  /** Whether the item in this slot matched. */
  hasSlot(slot: number): boolean {
    return this.matched[slot] === 1;
  }

  /** The score of the item in this slot, or NaN. */
  scoreAt(slot: number): number {
    return this.matched[slot] === 1 ? this.scores[slot] : Number.NaN;
  }

  /** The item's score, or NaN when it did not match. */
  scoreOf(item: T): number {
    return this.scoreAt(item.slot);
  }

  /** Sets an item's score, adding the item when it is new. */
  set(item: T, score: number): void {
    this.setAt(item.slot, item, score);
  }

  /** `set` for an item whose slot the caller knows (the item itself is not read). */
  setAt(slot: number, item: T, score: number): void {
    if (this.matched[slot] === 0) {
      this.matched[slot] = 1;
      this.items.push(item);
      this.itemSlots.push(slot);
    }
    this.scores[slot] = score;
  }
}
