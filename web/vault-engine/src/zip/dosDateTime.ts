/**
 * The local time that a ZIP entry's DOS `time` and `date` fields describe, in
 * milliseconds since 1970; undefined for an invalid month or a day of 0.
 */
export function dosDateTime(time: number, date: number): number | undefined {
  const year = 1980 + ((date >>> 9) & 0x7f);
  const month = (date >>> 5) & 0x0f;
  const day = date & 0x1f;
  if (month < 1 || month > 12 || day === 0) return undefined;
  const hours = (time >>> 11) & 0x1f;
  const minutes = (time >>> 5) & 0x3f;
  const seconds = (time & 0x1f) * 2;
  return new Date(year, month - 1, day, hours, minutes, seconds).getTime();
}

const FIRST_DOS_YEAR = 1980;
const LAST_DOS_YEAR = 2099;

/** Whether `mtimeMs` falls in the local years a ZIP entry's DOS time can carry. */
export function isDosRepresentable(mtimeMs: number): boolean {
  if (!Number.isFinite(mtimeMs)) return false;
  const year = new Date(mtimeMs).getFullYear();
  return year >= FIRST_DOS_YEAR && year <= LAST_DOS_YEAR;
}
