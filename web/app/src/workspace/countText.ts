const NUMBER_FORMAT = new Intl.NumberFormat("en-US");

/** A count with its word: "1 backlink", "2 backlinks", "1,234 words". */
export function countText(count: number, word: string): string {
  return `${NUMBER_FORMAT.format(count)} ${word}${count === 1 ? "" : "s"}`;
}
