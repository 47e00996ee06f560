/** What `TitleOrder` keeps in order: a title, and the number it gives it. */
export interface Titled {
  readonly title: string;
  /** The title's place in locale order among the ranked titles (equal titles share one); meaningful while `ranked`. */
  titleRank: number;
  /** Whether `titleRank` is current: false while the item waits to be ranked and once it is taken out. */
  ranked: boolean;
}

/** The default collator: what `localeCompare` without arguments compares with, made once. */
let collator: Intl.Collator | null = null;

/** Compares two titles in locale order (the default collator). */
export function compareTitles(a: string, b: string): number {
  collator ??= new Intl.Collator();
  return collator.compare(a, b);
}

/**
 * Keeps items numbered by the locale order of their titles, so that ranking
 * many hits compares numbers, not texts. A change costs in proportion to what
 * changed: added items wait until `rank` places them among the ranked ones by
 * binary search (the rest keep their order, and their equal numbers tell equal
 * titles without comparing them again); taken-out items are only dropped.
 */
export class TitleOrder<T extends Titled> {
  /** The ranked items in title order; taken-out items stay until the next `rank`. */
  private order: T[] = [];
  private readonly waiting = new Set<T>();
  /** Items of `order` taken out since the last `rank`. */
  private gone = 0;

  /** Items added and not ranked yet. */
  get waitingCount(): number {
    return this.waiting.size;
  }

  /** Whether `rank` has anything to do. */
  get dirty(): boolean {
    return this.waiting.size > 0 || this.gone > 0;
  }

  add(item: T): void {
    this.remove(item);
    this.waiting.add(item);
  }

  remove(item: T): void {
    if (this.waiting.delete(item)) return;
    if (item.ranked) {
      item.ranked = false;
      this.gone++;
    }
  }

  clear(): void {
    for (const item of this.order) item.ranked = false;
    this.order = [];
    this.waiting.clear();
    this.gone = 0;
  }

  /** Places up to `budget` waiting items (all without a budget) and numbers every ranked item again. */
  rank(budget = Number.POSITIVE_INFINITY): void {
    if (!this.dirty) return;
    const added: T[] = [];
    for (const item of this.waiting) {
      if (added.length >= budget) break;
      added.push(item);
    }
    for (const item of added) this.waiting.delete(item);
    added.sort((a, b) => compareTitles(a.title, b.title));
    // The old items still ranked, in order: their ranks tell equal titles without comparing them again.
    const old = this.gone > 0 ? this.order.filter((item) => item.ranked) : this.order;
    // Where each added item goes among the old ones: after every old title ordered before or with it.
    const places = new Int32Array(added.length);
    let low = 0;
    for (let i = 0; i < added.length; i++) {
      let high = old.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (compareTitles(old[middle].title, added[i].title) <= 0) low = middle + 1;
        else high = middle;
      }
      places[i] = low;
    }
    const order: T[] = [];
    let previous: T | null = null;
    /** The old rank of `previous` when it came from the old order, else NaN. */
    let previousOldRank = Number.NaN;
    let rank = -1;
    const push = (item: T, oldRank: number) => {
      const same =
        previous !== null &&
        (!Number.isNaN(oldRank) && !Number.isNaN(previousOldRank) ? previousOldRank === oldRank : compareTitles(previous.title, item.title) === 0);
      if (!same) rank++;
      item.titleRank = rank;
      item.ranked = true;
      order.push(item);
      previous = item;
      previousOldRank = oldRank;
    };
    let next = 0;
    for (let i = 0; i <= old.length; i++) {
      while (next < added.length && places[next] === i) push(added[next++], Number.NaN);
      if (i < old.length) push(old[i], old[i].titleRank);
    }
    this.order = order;
    this.gone = 0;
  }
}
