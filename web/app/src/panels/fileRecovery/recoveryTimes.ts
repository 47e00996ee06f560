const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
/** Times closer than this to now read "just now". */
const JUST_NOW_MS = 45_000;
const MINUTES_PER_HOUR = 60;
const HOURS_PER_DAY = 24;
const SIZE_STEP = 1024;
/** From this many units on, sizes are whole numbers. */
const WHOLE_SIZE_FROM = 100;
const SIZE_UNITS = ["KB", "MB", "GB", "TB"] as const;

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The local calendar day before `date`'s, at its midnight; right across daylight-saving changes. */
function previousDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - 1);
}

/** Day and short month, and the year when it is not the current one. */
export function shortDate(time: number, now: number): string {
  const date = new Date(time);
  const year = date.getFullYear() === new Date(now).getFullYear() ? undefined : "numeric";
  return date.toLocaleDateString(undefined, { day: "numeric", month: "short", ...(year ? { year } : {}) });
}

/** How long ago `time` was: "just now", "<n> min ago", "<n> h ago", "yesterday" or a short date. */
export function relativeTime(time: number, now: number): string {
  const elapsed = now - time;
  if (elapsed < JUST_NOW_MS) return "just now";
  const minutes = Math.round(elapsed / MINUTE_MS);
  if (minutes < MINUTES_PER_HOUR) return `${minutes} min ago`;
  const then = new Date(time);
  const today = new Date(now);
  if (elapsed < HOURS_PER_DAY * HOUR_MS && sameDay(then, today)) return `${Math.max(1, Math.round(elapsed / HOUR_MS))} h ago`;
  if (sameDay(then, previousDay(today))) return "yesterday";
  return shortDate(time, now);
}

/** Local hours and minutes, two digits each. */
export function clockTime(time: number): string {
  const date = new Date(time);
  return `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
}

/** Day, short month and year, a comma and the local time. */
export function dateAndTime(time: number): string {
  const date = new Date(time).toLocaleDateString(undefined, { day: "numeric", month: "short", year: "numeric" });
  return `${date}, ${clockTime(time)}`;
}

/** A byte count for people: "512 B", "1.5 KB", "120 MB"; "—" for a negative or non-finite size. */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return "—";
  if (bytes < SIZE_STEP) return `${bytes} B`;
  let value = bytes / SIZE_STEP;
  let unit = 0;
  while (value >= SIZE_STEP && unit < SIZE_UNITS.length - 1) {
    value /= SIZE_STEP;
    unit += 1;
  }
  const text = value >= WHOLE_SIZE_FROM ? String(Math.round(value)) : value.toFixed(1).replace(/\.0$/, "");
  return `${text} ${SIZE_UNITS[unit]}`;
}

/** Snapshots of one local calendar day. */
export interface SnapshotDay<T> {
  readonly key: string;
  readonly label: string;
  readonly snapshots: T[];
}

function dayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

/** Groups versions by local calendar day, newest first, headed "Today", "Yesterday" or the date with its weekday. */
export function groupSnapshotsByDay<T extends { readonly takenAt: number }>(snapshots: readonly T[], now: number): SnapshotDay<T>[] {
  const today = new Date(now);
  const todayKey = dayKey(today);
  const yesterdayKey = dayKey(previousDay(today));
  const days = new Map<string, SnapshotDay<T>>();
  for (const snapshot of [...snapshots].sort((a, b) => b.takenAt - a.takenAt)) {
    const date = new Date(snapshot.takenAt);
    const key = dayKey(date);
    let day = days.get(key);
    if (!day) {
      const sameYear = date.getFullYear() === today.getFullYear();
      const label =
        key === todayKey
          ? "Today"
          : key === yesterdayKey
            ? "Yesterday"
            : date.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short", ...(sameYear ? {} : { year: "numeric" }) });
      day = { key, label, snapshots: [] };
      days.set(key, day);
    }
    day.snapshots.push(snapshot);
  }
  return [...days.values()];
}
