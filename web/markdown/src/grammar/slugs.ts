const SIMPLE_HEADING = /^[A-Za-z0-9 _-]*$/;
const NOT_SLUG_CHARACTER = /[^\p{L}\p{N}\p{M}\s_-]/gu;
const WHITESPACE_CHARACTER = /\s/gu;
const SPACE = / /g;

/** The anchor slug of a heading text. Runs are kept: two spaces give two dashes. */
export function slugifyHeading(text: string): string {
  if (typeof text !== "string") return "";
  // A pattern's replace builds one flat string (a plain string's replace may
  // leave a chain of pieces kept alive by every index), and is several times
  // cheaper than splitting and joining again, which most headings paid twice.
  if (SIMPLE_HEADING.test(text)) return text.trim().toLowerCase().replace(SPACE, "-");
  return text
    .normalize("NFC")
    .trim()
    .toLowerCase()
    .replace(NOT_SLUG_CHARACTER, "")
    .replace(WHITESPACE_CHARACTER, "-");
}

/** Hands out heading slugs that are unique within one note (one slugger per rendered or parsed note). */
export class HeadingSlugger {
  /** Slugs handed out so far. */
  readonly used = new Set<string>();
  /** Base slug to the last number appended to it. */
  readonly counters = new Map<string, number>();

  /** A slug for the heading text not yet handed out by this slugger. */
  slug(text: string): string {
    const base = slugifyHeading(text) || "section";
    if (!this.used.has(base)) {
      this.used.add(base);
      return base;
    }
    let number = this.counters.get(base) ?? 0;
    let candidate: string;
    do {
      number += 1;
      candidate = `${base}-${number}`;
    } while (this.used.has(candidate));
    this.counters.set(base, number);
    this.used.add(candidate);
    return candidate;
  }
}
