const COUNT_FORMAT = new Intl.NumberFormat();

/** A count with the locale's digit grouping and its word, with "s" unless the count is 1. */
export function countText(count: number, word: string): string {
  return `${COUNT_FORMAT.format(count)} ${word}${count === 1 ? "" : "s"}`;
}
