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

/** Items sorted at once at the start of a ranking, before the sorted runs are merged. */
const FIRST_RUN = 32;
/** Comparisons a sort of a first run counts for, per item. */
const FIRST_RUN_COMPARISONS = 5;
/** Items moved without comparing their titles that count as one comparison of work. */
const MOVES_PER_COMPARISON = 16;

/**
 * A ranking under way: the items waiting when it began, sorted by a merge sort
 * that stops and goes on, placed among the ranked items by binary search, then
 * merged with them; the new ranks are given all at once when it is done.
 */
class Ranking<T extends Titled> {
  /** Sorting the batch, placing it, merging it with the ranked items, or done. */
  phase: "sort" | "place" | "merge" | "done" = "sort";
  /** The batch in its current order (sorted once the sort is done). */
  private items: T[];
  private other: T[];
  /** First runs of the sort are sorted up to here. */
  private firstRuns = 0;
  /** The width of the runs being merged, and where the merge of the current pair stands. */
  private width = FIRST_RUN;
  private low = 0;
  private middle = 0;
  private high = 0;
  private left = 0;
  private right = 0;
  private out = 0;
  private pairOpen = false;
  /** The items ranked when the placing began, in order, and each batch item's place among them. */
  private old: T[] | null = null;
  private places = new Int32Array(0);
  private placed = 0;
  /** The merged items, with bit 1 set where a title equals the one before it and bit 2 where the item is from the batch. */
  merged: T[] = [];
  private total = 0;
  flags = new Uint8Array(0);
  private oldAt = 0;
  private batchAt = 0;

  constructor(batch: T[]) {
    this.items = batch;
    // Dense copies, filled in order: an engine may keep a large array made by its length as a sparse one.
    this.other = batch.slice();
  }

  /**
   * Goes on for about `budget` comparisons of work (at least one step);
   * `ranked` answers the items ranked now, in order, when the placing begins.
   */
  advance(budget: number, ranked: () => T[]): void {
    let left = budget;
    do {
      if (this.phase === "sort") left -= this.sortSome(left);
      else if (this.phase === "place") left -= this.placeSome(left, ranked);
      else if (this.phase === "merge") left -= this.mergeSome(left);
      else return;
    } while (left > 0);
  }

  private sortSome(budget: number): number {
    const items = this.items;
    const count = items.length;
    if (this.firstRuns < count) {
      const end = Math.min(this.firstRuns + FIRST_RUN, count);
      const run = items.slice(this.firstRuns, end).sort((a, b) => compareTitles(a.title, b.title));
      for (let i = 0; i < run.length; i++) items[this.firstRuns + i] = run[i];
      this.firstRuns = end;
      return run.length * FIRST_RUN_COMPARISONS;
    }
    if (this.width >= count) {
      this.phase = "place";
      return 0;
    }
    if (!this.pairOpen) {
      if (this.low >= count) {
        // A pass is done: the merged runs are the items now, twice as wide.
        [this.items, this.other] = [this.other, this.items];
        this.width *= 2;
        this.low = 0;
        return 1;
      }
      this.middle = Math.min(this.low + this.width, count);
      this.high = Math.min(this.low + 2 * this.width, count);
      this.left = this.low;
      this.right = this.middle;
      this.out = this.low;
      this.pairOpen = true;
    }
    const from = this.items;
    const to = this.other;
    const { middle, high } = this;
    let { left, right, out } = this;
    let spent = 0;
    // Equal titles keep their order: the left run's item goes first.
    while (spent < budget && left < middle && right < high) {
      to[out++] = compareTitles(from[right].title, from[left].title) < 0 ? from[right++] : from[left++];
      spent++;
    }
    if (left >= middle || right >= high) {
      const rest = middle - left + high - right;
      while (left < middle) to[out++] = from[left++];
      while (right < high) to[out++] = from[right++];
      spent += Math.ceil(rest / MOVES_PER_COMPARISON);
      this.pairOpen = false;
      this.low = high;
    }
    this.left = left;
    this.right = right;
    this.out = out;
    return Math.max(1, spent);
  }

  private placeSome(budget: number, ranked: () => T[]): number {
    const batch = this.items;
    if (this.old === null) {
      this.old = ranked();
      this.places = new Int32Array(batch.length);
      this.placed = 0;
      this.low = 0;
    }
    const old = this.old;
    let spent = 0;
    // Where each item goes among the old ones: after every old title ordered before or with it.
    while (spent < budget && this.placed < batch.length) {
      const title = batch[this.placed].title;
      let low = this.low;
      let high = old.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (compareTitles(old[middle].title, title) <= 0) low = middle + 1;
        else high = middle;
        spent++;
      }
      this.places[this.placed++] = low;
      this.low = low;
      spent++;
    }
    if (this.placed === batch.length) {
      this.phase = "merge";
      this.total = old.length + batch.length;
      this.flags = new Uint8Array(this.total);
      this.oldAt = 0;
      this.batchAt = 0;
    }
    return spent;
  }

  private mergeSome(budget: number): number {
    const { places, merged, flags } = this;
    const old = this.old!;
    const batch = this.items;
    let moves = 0;
    let spent = 0;
    let at = this.oldAt + this.batchAt;
    while (spent + moves / MOVES_PER_COMPARISON < budget && at < this.total) {
      const fromBatch = this.batchAt < batch.length && places[this.batchAt] === this.oldAt;
      const item = fromBatch ? batch[this.batchAt++] : old[this.oldAt++];
      let same = false;
      if (at > 0) {
        const previous = merged[at - 1];
        // Two old items tell equal titles by their ranks; a batch item compares.
        if (!fromBatch && (flags[at - 1] & 2) === 0) same = previous.titleRank === item.titleRank;
        else {
          same = compareTitles(previous.title, item.title) === 0;
          spent++;
        }
      }
      merged.push(item);
      flags[at] = (same ? 1 : 0) | (fromBatch ? 2 : 0);
      at++;
      moves++;
    }
    if (at === this.total) this.phase = "done";
    return Math.max(1, spent + Math.ceil(moves / MOVES_PER_COMPARISON));
  }
}

/**
 * Keeps items numbered by the locale order of their titles, so that ranking
 * many hits compares numbers, not texts. A change costs in proportion to what
 * changed: added items wait until `rank` sorts them and places them among the
 * ranked ones by binary search (the rest keep their order, and their equal
 * numbers tell equal titles without comparing them again); taken-out items are
 * only dropped. A ranking can be done over many calls, each doing a bounded
 * share of the work: the new ranks are given when it ends, so that between
 * calls every ranked item's rank stays true against every other.
 */
export class TitleOrder<T extends Titled> {
  /** The ranked items in title order; taken-out items stay until the next ranking ends. */
  private order: T[] = [];
  /** Items added and not ranked yet (those of the ranking under way among them, until it ends). */
  private readonly waiting = new Set<T>();
  /** Items of `order` taken out since the last ranking ended. */
  private gone = 0;
  private ranking: Ranking<T> | null = null;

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
    this.ranking = null;
  }

  /**
   * Ranks the waiting items: all of them without a budget; with one, goes on
   * with the ranking under way (or begins one with the items waiting now) for
   * about `budget` title comparisons of work.
   */
  rank(budget = Number.POSITIVE_INFINITY): void {
    while (this.dirty && budget > 0) {
      this.ranking ??= new Ranking([...this.waiting]);
      const ranking = this.ranking;
      // The old items still ranked, in order: their ranks tell equal titles without comparing them again.
      ranking.advance(budget, () => (this.gone > 0 ? this.order.filter((item) => item.ranked) : this.order));
      if (ranking.phase !== "done") return;
      this.ranking = null;
      this.finish(ranking);
      if (budget !== Number.POSITIVE_INFINITY) return;
    }
  }

  /** Gives the merged items still in the order their ranks, all at once. */
  private finish(ranking: Ranking<T>): void {
    const { merged, flags } = ranking;
    const order: T[] = [];
    let rank = -1;
    /** Whether every item since the last one kept has the title of the one before it. */
    let sameRun = true;
    for (let at = 0; at < merged.length; at++) {
      const item = merged[at];
      if ((flags[at] & 1) === 0) sameRun = false;
      // An item taken out meanwhile is left out: a batch item no longer waits, an old one is no longer ranked.
      const kept = (flags[at] & 2) !== 0 ? this.waiting.delete(item) : item.ranked;
      if (!kept) continue;
      if (rank < 0 || !sameRun) rank++;
      item.titleRank = rank;
      item.ranked = true;
      order.push(item);
      sameRun = true;
    }
    this.order = order;
    this.gone = 0;
  }
}
