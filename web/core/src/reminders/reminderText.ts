import { dayNumber, minuteNumber, minuteToDate, todayText } from "../planner/calendarDays";

/** The body when an occurrence's start cannot be read. */
export const FALLBACK_REMINDER_BODY = "Reminder";

const MINUTE_MS = 60_000;
const HOUR_MINUTES = 60;
const DAY_MINUTES = 1_440;

function distance(minutes: number): string {
  if (minutes < HOUR_MINUTES) return `${minutes} min`;
  if (minutes < DAY_MINUTES) return `${Math.round(minutes / HOUR_MINUTES)} h`;
  return `${Math.round(minutes / DAY_MINUTES)} d`;
}

/**
 * The body of a reminder about an occurrence starting at `occurrenceStart`,
 * as of `now`: "Today, all day" or "Mon 10 Mar, all day" for all-day ones,
 * "09:00 · in 10 min", "09:00 · now" or "09:00 · started 5 min ago" for timed
 * ones. Dates of other days are written in `locale` (the user's by default).
 */
export function reminderBody(occurrenceStart: string, now: number, locale?: string): string {
  if (typeof occurrenceStart !== "string") return FALLBACK_REMINDER_BODY;
  if (occurrenceStart.length === 10) {
    const day = dayNumber(occurrenceStart);
    if (Number.isNaN(day)) return FALLBACK_REMINDER_BODY;
    if (occurrenceStart === todayText(now)) return "Today, all day";
    const date = minuteToDate(day * DAY_MINUTES);
    const weekday = new Intl.DateTimeFormat(locale, { weekday: "short" }).format(date);
    const dayAndMonth = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" }).format(date);
    return `${weekday} ${dayAndMonth}, all day`;
  }
  const start = minuteNumber(occurrenceStart);
  if (Number.isNaN(start)) return FALLBACK_REMINDER_BODY;
  const clock = occurrenceStart.slice(11, 16);
  const minutes = Math.round((minuteToDate(start).getTime() - now) / MINUTE_MS);
  if (minutes === 0) return `${clock} · now`;
  return minutes > 0 ? `${clock} · in ${distance(minutes)}` : `${clock} · started ${distance(-minutes)} ago`;
}
