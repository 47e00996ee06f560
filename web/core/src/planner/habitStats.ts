import { dayNumber, dayText, weekdayOf, weekOf } from "./calendarDays";
import type { HabitRecurrence } from "./habitRepeat";
import { MAX_WALK_DAYS } from "./repeatRules";

/** What a habit's check-ins add up to. */
export interface HabitStats {
  readonly current: number;
  readonly best: number;
  readonly unit: "day" | "time" | "week";
  readonly doneToday: boolean;
  readonly dueToday: boolean;
  readonly weekCount: number;
  readonly weekTarget: number;
  /** Days with a check-in. */
  readonly total: number;
}

/** One day of a habit's grid. */
export interface HabitGridCell {
  readonly date: string;
  readonly done: boolean;
  readonly scheduled: boolean;
  readonly future: boolean;
  readonly today: boolean;
}

/** Weeks a habit grid shows when the caller names none. */
export const DEFAULT_GRID_WEEKS = 8;
const WEEK_LENGTH = 7;

/** Whether a habit is due on a day: every day, except for weekday habits on days not theirs. */
export function isScheduledOn(recurrence: HabitRecurrence, day: number): boolean {
  return recurrence.kind !== "weekdays" || recurrence.days.includes(weekdayOf(day));
}

function previousScheduled(recurrence: HabitRecurrence, day: number): number | null {
  for (let step = 1; step <= WEEK_LENGTH; step++) if (isScheduledOn(recurrence, day - step)) return day - step;
  return null;
}

/** Streaks, weekly progress and totals of a habit on a day ("YYYY-MM-DD"). */
export function habitStats(recurrence: HabitRecurrence, log: readonly string[], today: string): HabitStats {
  const t = dayNumber(today);
  const logged = new Set<number>();
  for (const date of log) {
    const day = dayNumber(date);
    if (!Number.isNaN(day) && day <= t) logged.add(day);
  }
  let firstLogged = t;
  for (const day of logged) if (day < firstLogged) firstLogged = day;
  // Best runs are looked for within the walk cap, whatever a log reaches back to.
  firstLogged = Math.max(firstLogged, t - MAX_WALK_DAYS);
  const doneToday = logged.has(t);
  const dueToday = isScheduledOn(recurrence, t);
  const total = logged.size;

  if (recurrence.kind === "weekly") {
    const target = recurrence.times;
    const perWeek = new Map<number, number>();
    for (const day of logged) perWeek.set(weekOf(day), (perWeek.get(weekOf(day)) ?? 0) + 1);
    const met = (week: number) => (perWeek.get(week) ?? 0) >= target;
    const thisWeek = weekOf(t);
    let current = 0;
    for (let week = met(thisWeek) ? thisWeek : thisWeek - 1; met(week); week--) current++;
    let best = 0;
    let run = 0;
    for (let week = weekOf(firstLogged); week <= thisWeek; week++) {
      if (met(week)) best = Math.max(best, ++run);
      else if (week !== thisWeek) run = 0;
    }
    return { current, best, unit: "week", doneToday, dueToday, weekCount: perWeek.get(thisWeek) ?? 0, weekTarget: target, total };
  }

  let current = 0;
  let day: number | null = dueToday && doneToday ? t : previousScheduled(recurrence, t);
  while (day !== null && logged.has(day)) {
    current++;
    day = previousScheduled(recurrence, day);
  }
  let best = 0;
  let run = 0;
  for (let scan = firstLogged; scan <= t; scan++) {
    if (!isScheduledOn(recurrence, scan)) continue;
    if (logged.has(scan)) best = Math.max(best, ++run);
    else if (scan !== t) run = 0;
  }
  return { current, best, unit: recurrence.kind === "daily" ? "day" : "time", doneToday, dueToday, weekCount: 0, weekTarget: 0, total };
}

/** "No streak yet", or "3 days in a row". */
export function streakLabel(count: number, unit: HabitStats["unit"]): string {
  if (count <= 0) return "No streak yet";
  return `${count} ${unit}${count === 1 ? "" : "s"} in a row`;
}

/** The last `weeks` weeks up to today's, one row of seven days (Monday first) per week. */
export function habitGrid(recurrence: HabitRecurrence, log: readonly string[], today: string, weeks = DEFAULT_GRID_WEEKS): HabitGridCell[][] {
  const t = dayNumber(today);
  const logged = new Set(log);
  const first = t - weekdayOf(t) - (weeks - 1) * WEEK_LENGTH;
  const grid: HabitGridCell[][] = [];
  for (let week = 0; week < weeks; week++) {
    const row: HabitGridCell[] = [];
    for (let offset = 0; offset < WEEK_LENGTH; offset++) {
      const day = first + week * WEEK_LENGTH + offset;
      const date = dayText(day);
      row.push({ date, done: logged.has(date), scheduled: isScheduledOn(recurrence, day), future: day > t, today: day === t });
    }
    grid.push(row);
  }
  return grid;
}
