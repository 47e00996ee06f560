import { dateToMinute, dayNumber, dayText, DAY_MINUTES, minuteNumber, minuteText, minuteToDate, todayText } from "../planner/calendarDays";
import { classifyPlannerNote, occurrencesInWindow, plannerTitle, scheduleSpan, type PlannerItemKind, type PlannerSource } from "../planner/plannerItems";
import { isTaskDone } from "../planner/plannerKeys";
import { parseReminders, type ReminderSpec } from "./reminderSpecs";

/** One reminder due in a window. */
export interface ReminderOccurrence {
  /** The occurrence id (path, "#", start), "@" and the fire time "YYYY-MM-DDTHH:mm". */
  readonly id: string;
  readonly path: string;
  readonly title: string;
  readonly kind: PlannerItemKind;
  /** When it fires, in milliseconds since 1970. */
  readonly fireAt: number;
  /** The fire time as local "YYYY-MM-DDTHH:mm". */
  readonly fireAtLocal: string;
  /** The start of the occurrence it reminds of ("YYYY-MM-DD" or "YYYY-MM-DDTHH:mm"). */
  readonly occurrenceStart: string;
}

/** A note's `remind` value: only the keys `remind` and `Remind` count. */
export function remindValue(frontmatter: Readonly<Record<string, unknown>>): unknown {
  if (Object.hasOwn(frontmatter, "remind")) return frontmatter.remind;
  if (Object.hasOwn(frontmatter, "Remind")) return frontmatter.Remind;
  return undefined;
}

/** Whether a note asks for reminders at all. */
export function hasRemindKey(frontmatter: Readonly<Record<string, unknown>>): boolean {
  return Object.hasOwn(frontmatter, "remind") || Object.hasOwn(frontmatter, "Remind");
}

/** An all-day occurrence reminds relative to this minute of its day (09:00). */
const ALL_DAY_BASE_MINUTE = 9 * 60;

interface Found {
  readonly occurrenceId: string;
  readonly occurrenceStart: string;
  readonly fireMinute: number;
}

function relativeFires(source: PlannerSource, specs: readonly ReminderSpec[], from: number, to: number): Found[] {
  const relative = specs.filter((spec) => spec.kind !== "absolute");
  if (relative.length === 0) return [];
  const largestBefore = Math.max(0, ...relative.map((spec) => (spec.kind === "before" ? spec.minutes : 0)));
  const firstDay = todayText(from);
  const lastDay = dayText(dayNumber(todayText(to)) + Math.ceil(largestBefore / DAY_MINUTES) + 1);
  const span = scheduleSpan(source.frontmatter);
  // A due date with a time: its all-day occurrences remind relative to that time.
  const dueMinute = span?.source === "due" && span.due !== undefined && span.due.length > 10 ? minuteNumber(span.due) % DAY_MINUTES : NaN;
  const found: Found[] = [];
  for (const occurrence of occurrencesInWindow(source, { start: firstDay, end: lastDay })) {
    if (occurrence.done) continue;
    const base = occurrence.allDay
      ? dayNumber(occurrence.start) * DAY_MINUTES + (Number.isNaN(dueMinute) ? ALL_DAY_BASE_MINUTE : dueMinute)
      : minuteNumber(occurrence.start);
    if (Number.isNaN(base) || minuteToDate(base).getTime() < from) continue;
    const day = Math.floor(base / DAY_MINUTES);
    for (const spec of relative) {
      const fireMinute = spec.kind === "before" ? base - spec.minutes : day * DAY_MINUTES + (spec.kind === "at" ? spec.minuteOfDay : 0);
      found.push({ occurrenceId: occurrence.id, occurrenceStart: occurrence.start, fireMinute });
    }
  }
  return found;
}

function absoluteFires(source: PlannerSource, kind: PlannerItemKind, specs: readonly ReminderSpec[]): Found[] {
  if (kind === "task" && isTaskDone(source.frontmatter)) return [];
  const span = kind === "habit" ? null : scheduleSpan(source.frontmatter);
  const spanStart = span === null || Number.isNaN(span.start) ? null : span.allDay ? dayText(span.start) : minuteText(span.start);
  const found: Found[] = [];
  for (const spec of specs) {
    if (spec.kind !== "absolute") continue;
    const fireMinute = minuteNumber(spec.at);
    if (Number.isNaN(fireMinute)) continue;
    const occurrenceStart = spanStart ?? spec.at.slice(0, 10);
    found.push({ occurrenceId: `${source.path}#${occurrenceStart}`, occurrenceStart, fireMinute });
  }
  return found;
}

/**
 * The reminders of the sources that fire from `from` to `from` + `span`
 * (milliseconds), sorted by fire time and then id. Sources without a readable
 * `remind` value or that are not on the planner give none; `onWarning` hears
 * each unreadable part of a value.
 */
export function reminderOccurrences(
  sources: Iterable<PlannerSource>,
  from: number,
  span: number,
  onWarning?: (path: string, warning: string) => void,
): ReminderOccurrence[] {
  const to = from + Math.max(0, span);
  const byId = new Map<string, ReminderOccurrence>();
  for (const source of sources) {
    if (!hasRemindKey(source.frontmatter)) continue;
    const { specs, warnings } = parseReminders(remindValue(source.frontmatter));
    if (onWarning) for (const warning of warnings) onWarning(source.path, warning);
    if (specs.length === 0) continue;
    const kind = classifyPlannerNote(source);
    if (kind === null) continue;
    const title = plannerTitle(source);
    for (const found of [...relativeFires(source, specs, from, to), ...absoluteFires(source, kind, specs)]) {
      const fireAt = minuteToDate(found.fireMinute).getTime();
      if (!(fireAt >= from && fireAt <= to)) continue;
      // The fire time's text comes back from the instant, so a time a clock change skips reads as the clock shows it.
      const fireAtLocal = minuteText(dateToMinute(new Date(fireAt)));
      const id = `${found.occurrenceId}@${fireAtLocal}`;
      byId.delete(id);
      byId.set(id, { id, path: source.path, title, kind, fireAt, fireAtLocal, occurrenceStart: found.occurrenceStart });
    }
  }
  return [...byId.values()].sort((a, b) => a.fireAt - b.fireAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}
