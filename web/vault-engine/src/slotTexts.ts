/** What stands between two slots' texts in the joined text. */
const SEPARATOR = "\u0000";
/** Changed slots looked at one by one before the texts are joined again: at least this many, */
const STALE_MIN = 64;
/** or this share of the slots (as a right shift). */
const STALE_SHARE_SHIFT = 4;

/**
 * One text per slot (a note's lower-case title, say), all joined in one
 * string: a search that must know which of thousands of notes hold a word
 * scans that string once instead of every note's own text, which lie all over
 * memory. Slots changed since the last join are looked at one by one until
 * enough have changed to join again.
 */
export class SlotTexts {
  private readonly texts: (string | undefined)[];
  private joined = "";
  /** Where each joined slot's text starts in the joined text, and past the last one. */
  private starts = new Int32Array(1);
  /** Slots below this were joined; those from it on are looked at one by one. */
  private joinedSlots = 0;
  /** Joined slots whose text changed since the join. */
  private readonly stale = new Set<number>();

  /** Texts for the slots from 0 on, joined at once. */
  constructor(texts: readonly (string | undefined)[] = []) {
    this.texts = [...texts];
    if (texts.length > 0) this.join();
  }

  /** Sets (or, with undefined, drops) a slot's text. */
  set(slot: number, text: string | undefined): void {
    this.texts[slot] = text;
    if (slot < this.joinedSlots) this.stale.add(slot);
  }

  clear(): void {
    this.texts.length = 0;
    this.joined = "";
    this.starts = new Int32Array(1);
    this.joinedSlots = 0;
    this.stale.clear();
  }

  /** Whether `scan` can look for this text (none holding the separator can be looked for). */
  static canFind(needle: string): boolean {
    return needle !== "" && !needle.includes(SEPARATOR);
  }

  /**
   * Calls `visit` with the slot and the offset in its text of every
   * occurrence of `needle`, without overlaps, from the left of each text
   * (slots in no particular order). The needle must pass `canFind`.
   */
  scan(needle: string, visit: (slot: number, at: number) => void): void {
    const texts = this.texts;
    if (this.joinDue) this.join();
    const { joined, starts, stale } = this;
    const last = starts.length - 2;
    for (let at = joined.indexOf(needle); at >= 0; at = joined.indexOf(needle, at + needle.length)) {
      // The slot whose text holds the occurrence: the last that starts at or before it.
      let low = 0;
      let high = last;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (starts[middle] <= at) low = middle;
        else high = middle - 1;
      }
      if (stale.size === 0 || !stale.has(low)) visit(low, at - starts[low]);
    }
    const lookAt = (slot: number) => {
      const text = texts[slot];
      if (text === undefined) return;
      for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) visit(slot, at);
    };
    for (const slot of stale) lookAt(slot);
    for (let slot = this.joinedSlots; slot < texts.length; slot++) lookAt(slot);
  }

  /** Whether so many slots changed since the last join that the next scan joins the texts again. */
  get joinDue(): boolean {
    const unjoined = this.stale.size + this.texts.length - this.joinedSlots;
    return unjoined > Math.max(STALE_MIN, this.texts.length >> STALE_SHARE_SHIFT);
  }

  /** Joins the texts now if the next scan would (the engine does so between other work). */
  prepare(): void {
    if (this.joinDue) this.join();
  }

  private join(): void {
    const texts = this.texts;
    const starts = new Int32Array(texts.length + 1);
    let offset = 0;
    for (let slot = 0; slot < texts.length; slot++) {
      starts[slot] = offset;
      offset += (texts[slot]?.length ?? 0) + SEPARATOR.length;
    }
    starts[texts.length] = offset;
    this.joined = texts.map((text) => text ?? "").join(SEPARATOR);
    this.starts = starts;
    this.joinedSlots = texts.length;
    this.stale.clear();
  }
}
