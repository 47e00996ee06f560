/** Size units past bytes; TB is the largest. */
const BYTE_UNITS = ["KB", "MB", "GB", "TB"] as const;
const BYTES_PER_UNIT = 1024;
/** Values from this size on are shown without a decimal. */
const WHOLE_NUMBER_FROM = 100;

/** A byte count for people: "1023 B", "1.5 KB", "150 KB", "1 MB"; "—" for no size. */
export function formatByteSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return "—";
  if (bytes < BYTES_PER_UNIT) return `${bytes} B`;
  let value = bytes / BYTES_PER_UNIT;
  let unit = 0;
  while (value >= BYTES_PER_UNIT && unit < BYTE_UNITS.length - 1) {
    value /= BYTES_PER_UNIT;
    unit += 1;
  }
  const text = value >= WHOLE_NUMBER_FROM ? String(Math.round(value)) : value.toFixed(1).replace(/\.0$/, "");
  return `${text} ${BYTE_UNITS[unit]}`;
}

const DATE_FORMAT = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" });
const TIME_FORMAT = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

/** A time stamp in the system's locale: "14 Dec 2026, 09:05". */
export function formatDateTime(ms: number): string {
  if (!Number.isFinite(ms)) return "—";
  const date = new Date(ms);
  return `${DATE_FORMAT.format(date)}, ${TIME_FORMAT.format(date)}`;
}

/** A count and its noun: "1 note", "3 notes", or the given plural. */
export function countLabel(count: number, word: string, plural = word + "s"): string {
  return `${count} ${count === 1 ? word : plural}`;
}
