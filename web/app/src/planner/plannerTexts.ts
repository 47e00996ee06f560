import { dayNumber, weekdayOf, type PlannerOccurrence } from "@corvane/core";

const WEEKDAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
const MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const MORNING_FROM = 5;
const AFTERNOON_FROM = 12;
const EVENING_FROM = 18;

/** "Monday, March 10". */
export function dayLabel(date: string): string {
  return `${WEEKDAY_NAMES[weekdayOf(dayNumber(date))]}, ${MONTH_NAMES[Number(date.slice(5, 7)) - 1]} ${Number(date.slice(8, 10))}`;
}

/** "Mon 10". */
export function shortDay(date: string): string {
  return `${WEEKDAY_NAMES[weekdayOf(dayNumber(date))].slice(0, 3)} ${Number(date.slice(8, 10))}`;
}

/** "9:05" from "…THH:mm". */
export function timeText(dateTime: string): string {
  return `${Number(dateTime.slice(11, 13))}:${dateTime.slice(14, 16)}`;
}

/** When an occurrence happens, as its chip says: "All day", "All day, until Wed 12", "9:00 – 10:00", "22:00 – 24:00". */
export function occurrenceTimeText(occurrence: Pick<PlannerOccurrence, "allDay" | "start" | "end">): string {
  if (occurrence.allDay) return occurrence.end > occurrence.start ? `All day, until ${shortDay(occurrence.end)}` : "All day";
  const startDay = occurrence.start.slice(0, 10);
  const endDay = occurrence.end.slice(0, 10);
  const nextMidnight = dayNumber(endDay) === dayNumber(startDay) + 1 && occurrence.end.endsWith("T00:00");
  if (endDay === startDay) return `${timeText(occurrence.start)} – ${timeText(occurrence.end)}`;
  if (nextMidnight) return `${timeText(occurrence.start)} – 24:00`;
  return `${timeText(occurrence.start)} – ${shortDay(endDay)} ${timeText(occurrence.end)}`;
}

/** The greeting and its emoji for an hour of the day. */
export function greeting(hour: number): { text: string; emoji: string } {
  if (hour >= MORNING_FROM && hour < AFTERNOON_FROM) return { text: "Good morning", emoji: "☀️" };
  if (hour >= AFTERNOON_FROM && hour < EVENING_FROM) return { text: "Good afternoon", emoji: "🌤️" };
  return { text: "Good evening", emoji: "🌙" };
}

function counted(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/** "2 events · 1 task", or "A clear day". */
export function daySummary(events: number, tasks: number, habits: number): string {
  const parts: string[] = [];
  if (events > 0) parts.push(counted(events, "event"));
  if (tasks > 0) parts.push(counted(tasks, "task"));
  if (habits > 0) parts.push(counted(habits, "habit"));
  return parts.length === 0 ? "A clear day" : parts.join(" · ");
}
