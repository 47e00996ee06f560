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
  /** By slot; NaN where no item matched. */
  private readonly scores: Float64Array;

  /** An empty set for items whose slots are below `slots`. */
  constructor(slots: number) {
    this.scores = new Float64Array(slots).fill(Number.NaN);
  }

  get size(): number {
    return this.items.length;
  }

  has(item: T): boolean {
    return !Number.isNaN(this.scores[item.slot]);
  }

  /** Whether the item in this slot matched. */
  hasSlot(slot: number): boolean {
    return !Number.isNaN(this.scores[slot]);
  }

  /** The score of the item in this slot, or NaN. */
  scoreAt(slot: number): number {
    return this.scores[slot];
  }

  /** The item's score, or NaN when it did not match. */
  scoreOf(item: T): number {
    return this.scores[item.slot];
  }

  /** Sets an item's score, adding the item when it is new. */
  set(item: T, score: number): void {
    this.setAt(item.slot, item, score);
  }

  /** `set` for an item whose slot the caller knows (the item itself is not read). */
  setAt(slot: number, item: T, score: number): void {
    if (Number.isNaN(this.scores[slot])) {
      this.items.push(item);
      this.itemSlots.push(slot);
    }
    this.scores[slot] = score;
  }
}
