const DAY_MS = 86_400_000;

/** UTC midnight of a calendar day; years 0–99 are taken as they are, not as 1900s. */
function utcDay(year: number, month: number, day: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month, day);
  return date.getTime();
}

/** The ISO week of a local calendar day: weeks start on Monday and week 1 holds the year's first Thursday. */
export function isoWeek(date: Date): { week: number; weekYear: number } {
  // Calendar arithmetic on UTC midnights, so a daylight-saving change never shortens a day.
  const day = utcDay(date.getFullYear(), date.getMonth(), date.getDate());
  const weekday = new Date(day).getUTCDay() || 7;
  const thursday = day + (4 - weekday) * DAY_MS;
  const weekYear = new Date(thursday).getUTCFullYear();
  const days = Math.round((thursday - utcDay(weekYear, 0, 1)) / DAY_MS);
  return { week: Math.ceil((days + 1) / 7), weekYear };
}
