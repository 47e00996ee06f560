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

/** The frontmatter keys that ask for reminders. */
export const REMIND_KEYS: readonly string[] = ["remind", "Remind"];

/** A note's `remind` value: only the keys `remind` and `Remind` count. */
export function remindValue(frontmatter: Readonly<Record<string, unknown>>): unknown {
  if (Object.hasOwn(frontmatter, "remind")) return frontmatter.remind;
  if (Object.hasOwn(frontmatter, "Remind")) return frontmatter.Remind;
  return undefined;
}

/** Whether a note asks for reminders at all. */
export function hasRemindKey(frontmatter: Readonly<Record<string, unknown>>): boolean {
  return REMIND_KEYS.some((key) => Object.hasOwn(frontmatter, key));
}

/** An all-day occurrence reminds relative to this minute of its day (09:00). */
const ALL_DAY_BASE_MINUTE = 9 * 60;

/** One reminder of a note before the window is applied. */
interface Candidate {
  readonly occurrenceId: string;
  readonly occurrenceStart: string;
  readonly fireAt: number;
  readonly fireAtLocal: string;
}

/** What a note's reminders are, apart from any window; kept per source while the source object lives. */
interface NoteReminders {
  readonly specs: readonly ReminderSpec[];
  readonly warnings: readonly string[];
  readonly kind: PlannerItemKind | null;
  readonly title: string;
  /** The days `candidates` were expanded over, and the candidates. */
  days?: string;
  candidates?: readonly Candidate[];
}

/**
 * Remembers what `reminderOccurrences` worked out per source object, so that
 * a later call with the same (unchanged, read-only) sources only applies its
 * window. Sources must not be changed while a cache holds them.
 */
export type ReminderCache = WeakMap<PlannerSource, NoteReminders>;

/** An empty cache for `reminderOccurrences`. */
export function createReminderCache(): ReminderCache {
  return new WeakMap();
}

function candidate(occurrenceId: string, occurrenceStart: string, fireMinute: number): Candidate {
  const fireAt = minuteToDate(fireMinute).getTime();
  // The fire time's text comes back from the instant, so a time a clock change skips reads as the clock shows it.
  return { occurrenceId, occurrenceStart, fireAt, fireAtLocal: minuteText(dateToMinute(new Date(fireAt))) };
}

function relativeCandidates(source: PlannerSource, specs: readonly ReminderSpec[], firstDay: string, lastDay: string): Candidate[] {
  const span = scheduleSpan(source.frontmatter);
  // A due date with a time: its all-day occurrences remind relative to that time.
  const dueMinute = span?.source === "due" && span.due !== undefined && span.due.length > 10 ? minuteNumber(span.due) % DAY_MINUTES : NaN;
  const found: Candidate[] = [];
  for (const occurrence of occurrencesInWindow(source, { start: firstDay, end: lastDay })) {
    if (occurrence.done) continue;
    const base = occurrence.allDay
      ? dayNumber(occurrence.start) * DAY_MINUTES + (Number.isNaN(dueMinute) ? ALL_DAY_BASE_MINUTE : dueMinute)
      : minuteNumber(occurrence.start);
    if (Number.isNaN(base)) continue;
    const day = Math.floor(base / DAY_MINUTES);
    for (const spec of specs) {
      if (spec.kind === "absolute") continue;
      const fireMinute = spec.kind === "before" ? base - spec.minutes : day * DAY_MINUTES + spec.minuteOfDay;
      found.push(candidate(occurrence.id, occurrence.start, fireMinute));
    }
  }
  return found;
}

function absoluteCandidates(source: PlannerSource, kind: PlannerItemKind, specs: readonly ReminderSpec[]): Candidate[] {
  if (!specs.some((spec) => spec.kind === "absolute")) return [];
  if (kind === "task" && isTaskDone(source.frontmatter)) return [];
  const span = kind === "habit" ? null : scheduleSpan(source.frontmatter);
  const spanStart = span === null || Number.isNaN(span.start) ? null : span.allDay ? dayText(span.start) : minuteText(span.start);
  const found: Candidate[] = [];
  for (const spec of specs) {
    if (spec.kind !== "absolute") continue;
    const fireMinute = minuteNumber(spec.at);
    if (Number.isNaN(fireMinute)) continue;
    const occurrenceStart = spanStart ?? spec.at.slice(0, 10);
    found.push(candidate(`${source.path}#${occurrenceStart}`, occurrenceStart, fireMinute));
  }
  return found;
}

function noteReminders(source: PlannerSource, cache: ReminderCache | undefined): NoteReminders {
  const known = cache?.get(source);
  if (known) return known;
  const { specs, warnings } = parseReminders(remindValue(source.frontmatter));
  const kind = specs.length === 0 ? null : classifyPlannerNote(source);
  const reminders: NoteReminders = { specs, warnings, kind, title: kind === null ? "" : plannerTitle(source) };
  cache?.set(source, reminders);
  return reminders;
}

function candidatesOver(source: PlannerSource, reminders: NoteReminders, from: number, to: number): readonly Candidate[] {
  const largestBefore = Math.max(0, ...reminders.specs.map((spec) => (spec.kind === "before" ? spec.minutes : 0)));
  const firstDay = todayText(from);
  const lastDay = dayText(dayNumber(todayText(to)) + Math.ceil(largestBefore / DAY_MINUTES) + 1);
  const days = `${firstDay}/${lastDay}`;
  if (reminders.days !== days || reminders.candidates === undefined) {
    reminders.candidates = [...relativeCandidates(source, reminders.specs, firstDay, lastDay), ...absoluteCandidates(source, reminders.kind!, reminders.specs)];
    reminders.days = days;
  }
  return reminders.candidates;
}

/**
 * The reminders of the sources that fire from `from` to `from` + `span`
 * (milliseconds), sorted by fire time and then id. Sources without a readable
 * `remind` value or that are not on the planner give none; `onWarning` hears
 * each unreadable part of a value. With a `cache`, what does not depend on the
 * window is worked out once per source object.
 */
export function reminderOccurrences(
  sources: Iterable<PlannerSource>,
  from: number,
  span: number,
  onWarning?: (path: string, warning: string) => void,
  cache?: ReminderCache,
): ReminderOccurrence[] {
  const to = from + Math.max(0, span);
  const byId = new Map<string, ReminderOccurrence>();
  for (const source of sources) {
    if (!hasRemindKey(source.frontmatter)) continue;
    const reminders = noteReminders(source, cache);
    if (onWarning) for (const warning of reminders.warnings) onWarning(source.path, warning);
    if (reminders.kind === null) continue;
    for (const found of candidatesOver(source, reminders, from, to)) {
      // Only the fire time decides: an "at" reminder later in the day than its
      // occurrence's start still fires while that occurrence is under way.
      if (!(found.fireAt >= from && found.fireAt <= to)) continue;
      const id = `${found.occurrenceId}@${found.fireAtLocal}`;
      byId.delete(id);
      const { fireAt, fireAtLocal, occurrenceStart } = found;
      byId.set(id, { id, path: source.path, title: reminders.title, kind: reminders.kind, fireAt, fireAtLocal, occurrenceStart });
    }
  }
  return [...byId.values()].sort((a, b) => a.fireAt - b.fireAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}
