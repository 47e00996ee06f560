const MINUTES_PER_HOUR = 60;
const HOURS_PER_DAY = 24;
const DAYS_AS_RELATIVE = 30;

const relative = new Intl.RelativeTimeFormat("en", { numeric: "auto" });
const dateFormat = new Intl.DateTimeFormat("en", { year: "numeric", month: "short", day: "numeric" });

/** When a vault was last opened, relative to now ("5 minutes ago", "yesterday"), or its date from 30 days on. */
export function formatLastOpened(ms: number, now: number = Date.now()): string {
  const minutes = Math.round((ms - now) / 60_000);
  if (Math.abs(minutes) < 1) return "just now";
  if (Math.abs(minutes) < MINUTES_PER_HOUR) return relative.format(minutes, "minute");
  const hours = Math.round(minutes / MINUTES_PER_HOUR);
  if (Math.abs(hours) < HOURS_PER_DAY) return relative.format(hours, "hour");
  const days = Math.round(hours / HOURS_PER_DAY);
  if (Math.abs(days) < DAYS_AS_RELATIVE) return relative.format(days, "day");
  return dateFormat.format(new Date(ms));
}

/** The message of a failure as the user reads it. */
export function describeError(value: unknown): string {
  if (value instanceof Error && value.message !== "") return value.message;
  if (typeof value === "string") return value;
  return "Unknown error";
}
