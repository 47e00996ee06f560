import { dayNumber, dayText, DAY_MINUTES, minuteNumber, minuteText, weekdayOf } from "./calendarDays";
import { parseHabitRepeat, type HabitRecurrence } from "./habitRepeat";
import { isScheduledOn } from "./habitStats";
import { meetingUrlOf } from "./meetingLinks";
import { noteIcon } from "./noteIcon";
import { hasKey, isTaskDone, readKey, taskDue, taskSchedule } from "./plannerKeys";
import { DEFAULT_OCCURRENCE_LIMIT, expandOccurrences, parseDateList, readRepeat, type NoteRepeat } from "./repeatRules";

/** What a note is on the planner. */
export type PlannerItemKind = "event" | "task" | "habit";

/** One note as the planner reads it. */
export interface PlannerSource {
  readonly path: string;
  readonly frontmatter: Readonly<Record<string, unknown>>;
  readonly title: string;
  readonly tags: readonly string[];
  /** The note is a row of a habit tracker. */
  readonly habit?: boolean;
  /** Resolved paths of the note's links. */
  readonly links?: readonly string[];
  readonly body?: string;
}

/** Where a note sits in time: day numbers (end inclusive) for all-day spans, minute numbers (end exclusive) for timed ones. */
export interface ScheduleSpan {
  readonly allDay: boolean;
  readonly start: number;
  readonly end: number;
  readonly source: "during" | "due";
  /** The due text, for a span from the due date. */
  readonly due?: string;
}

/** One appearance of a planner item in a window. */
export interface PlannerOccurrence {
  readonly path: string;
  readonly title: string;
  readonly icon?: string;
  readonly meetingUrl?: string;
  readonly priority?: string;
  readonly location?: string;
  readonly linked: readonly string[];
  readonly tags: readonly string[];
  /** Path, "#" and the start text. */
  readonly id: string;
  /** "YYYY-MM-DD" for all-day items, "YYYY-MM-DDTHH:mm" for timed ones. */
  readonly start: string;
  readonly end: string;
  readonly allDay: boolean;
  readonly kind: PlannerItemKind;
  readonly done?: boolean;
  readonly repeating: boolean;
}

/** A window of days, "YYYY-MM-DD" both ends. */
export interface PlannerWindow {
  readonly start: string;
  readonly end: string;
}

/** Length of a timed item without an end. */
export const DEFAULT_EVENT_MINUTES = 60;
/** The longest span, in days. */
export const MAX_SPAN_DAYS = 62;
const TASK_MARKERS = ["done", "completed", "priority", "due", "deadline", "parent"];
const TASK_TAGS = new Set(["task", "tasks", "todo"]);
const KIND_ORDER: Record<PlannerItemKind, number> = { event: 0, task: 1, habit: 2 };
const titleCollator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

/** Whether a tag list holds task, tasks or todo (any case). */
export function hasTaskTag(tags: readonly string[]): boolean {
  return tags.some((tag) => TASK_TAGS.has(tag.replace(/^#/, "").toLowerCase()));
}

/** What the planner reads from one frontmatter record. */
interface PlannerFacts {
  readonly database: boolean;
  readonly markers: boolean;
  readonly scheduled: boolean;
  readonly hasDue: boolean;
  readonly span: ScheduleSpan | null;
  readonly repeat: NoteRepeat | undefined;
}

// Frontmatter records are never changed once read: what the planner reads from
// one is read once, and a window or index change only walks the days again.
const factsMemo = new WeakMap<object, PlannerFacts>();

function plannerFacts(frontmatter: Readonly<Record<string, unknown>>): PlannerFacts {
  let facts = factsMemo.get(frontmatter);
  if (facts === undefined) {
    const span = scheduleSpan(frontmatter);
    facts = {
      database: hasKey(frontmatter, "database"),
      markers: TASK_MARKERS.some((key) => hasKey(frontmatter, key)),
      scheduled: span !== null && span.source === "during",
      hasDue: taskDue(frontmatter) !== null,
      span,
      repeat: span === null ? undefined : readRepeat(frontmatter).repeat,
    };
    if (typeof frontmatter === "object" && frontmatter !== null) factsMemo.set(frontmatter, facts);
  }
  return facts;
}

/** What a note is on the planner, or null when it is not on it. */
export function classifyPlannerNote(source: Pick<PlannerSource, "frontmatter" | "tags" | "habit">): PlannerItemKind | null {
  const facts = plannerFacts(source.frontmatter);
  if (facts.database) return null;
  if (source.habit) return "habit";
  const markers = facts.markers || hasTaskTag(source.tags);
  if (markers && (facts.scheduled || facts.hasDue)) return "task";
  return facts.scheduled ? "event" : null;
}

/** Where a note sits in time, or null. */
export function scheduleSpan(frontmatter: Readonly<Record<string, unknown>>): ScheduleSpan | null {
  const schedule = taskSchedule(frontmatter);
  if (schedule !== null) {
    if (schedule.start.length === 10) {
      const start = dayNumber(schedule.start);
      const last = schedule.end === undefined ? start : dayNumber(schedule.end);
      return { allDay: true, start, end: Math.min(Math.max(last, start), start + MAX_SPAN_DAYS - 1), source: "during" };
    }
    const start = minuteNumber(schedule.start);
    let end: number;
    if (schedule.end === undefined) end = start + DEFAULT_EVENT_MINUTES;
    else if (schedule.end.length === 10) end = (dayNumber(schedule.end) + 1) * DAY_MINUTES;
    else end = minuteNumber(schedule.end);
    if (end <= start) end = start + DEFAULT_EVENT_MINUTES;
    return { allDay: false, start, end: Math.min(end, start + MAX_SPAN_DAYS * DAY_MINUTES), source: "during" };
  }
  const due = taskDue(frontmatter);
  if (due === null) return null;
  const day = dayNumber(due);
  return { allDay: true, start: day, end: day, source: "due", due };
}

/** The title the planner shows: the note's title, else its `title` value, else its file name. */
export function plannerTitle(source: Pick<PlannerSource, "path" | "title" | "frontmatter">): string {
  if (source.title.trim() !== "") return source.title;
  const title = readKey(source.frontmatter, "title");
  if (typeof title === "string" && title.trim() !== "") return title.trim();
  const name = source.path.slice(source.path.lastIndexOf("/") + 1);
  return name.replace(/\.md$/i, "");
}

/** A title with the note's icon and a blank before it, when it has one. */
export function iconTitle(frontmatter: Readonly<Record<string, unknown>>, title: string): string {
  const icon = noteIcon(frontmatter);
  return icon === null ? title : `${icon} ${title}`;
}

function textValue(frontmatter: Readonly<Record<string, unknown>>, key: string): string | undefined {
  const value = readKey(frontmatter, key);
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  return text === "" ? undefined : text;
}

function sharedFields(source: PlannerSource): Omit<PlannerOccurrence, "id" | "start" | "end" | "allDay" | "kind" | "done" | "repeating"> {
  const frontmatter = source.frontmatter;
  const fields: {
    -readonly [K in keyof Omit<PlannerOccurrence, "id" | "start" | "end" | "allDay" | "kind" | "done" | "repeating">]: PlannerOccurrence[K];
  } = {
    path: source.path,
    title: plannerTitle(source),
    linked: [...new Set((source.links ?? []).filter((path) => path !== source.path))],
    tags: source.tags,
  };
  const icon = noteIcon(frontmatter);
  if (icon !== null) fields.icon = icon;
  const meeting = meetingUrlOf(frontmatter, source.body);
  if (meeting !== null) fields.meetingUrl = meeting;
  const priority = textValue(frontmatter, "priority");
  if (priority !== undefined) fields.priority = priority;
  const location = textValue(frontmatter, "location");
  if (location !== undefined) fields.location = location;
  return fields;
}

function windowDays(window: PlannerWindow): [number, number] {
  const a = dayNumber(window.start);
  const b = dayNumber(window.end);
  if (Number.isNaN(a) || Number.isNaN(b) || typeof window.start !== "string" || typeof window.end !== "string") {
    throw new Error("The planner window needs YYYY-MM-DD days");
  }
  return a <= b ? [a, b] : [b, a];
}

/** A habit's recurrence and check-in days as read from its note. */
export interface HabitSchedule {
  readonly recurrence: HabitRecurrence;
  readonly warning?: string;
  readonly log: readonly string[];
  /** The log as day numbers. */
  readonly loggedDays: ReadonlySet<number>;
}

const habitMemo = new WeakMap<object, HabitSchedule>();

/** A habit note's recurrence and check-in days. */
export function habitSchedule(frontmatter: Readonly<Record<string, unknown>>): HabitSchedule {
  let schedule = habitMemo.get(frontmatter);
  if (schedule === undefined) {
    const log = parseDateList(readKey(frontmatter, "log"));
    schedule = { ...parseHabitRepeat(readKey(frontmatter, "repeat")), log, loggedDays: new Set(log.map(dayNumber)) };
    if (typeof frontmatter === "object" && frontmatter !== null) habitMemo.set(frontmatter, schedule);
  }
  return schedule;
}

function habitOccurrences(source: PlannerSource, first: number, last: number): PlannerOccurrence[] {
  const { recurrence, loggedDays: logged } = habitSchedule(source.frontmatter);
  const shared = sharedFields(source);
  const occurrences: PlannerOccurrence[] = [];
  for (let day = first; day <= last && occurrences.length < DEFAULT_OCCURRENCE_LIMIT; day++) {
    if (!isScheduledOn(recurrence, day)) continue;
    const done = logged.has(day);
    if (!done && recurrence.kind === "weekly") {
      let count = 0;
      for (let earlier = day - weekdayOf(day); earlier < day; earlier++) if (logged.has(earlier)) count++;
      if (count >= recurrence.times) continue;
    }
    const date = dayText(day);
    occurrences.push({ ...shared, id: `${source.path}#${date}`, start: date, end: date, allDay: true, kind: "habit", done, repeating: true });
  }
  return occurrences;
}

/** The occurrences of one note in a window of days. */
export function occurrencesInWindow(source: PlannerSource, window: PlannerWindow): PlannerOccurrence[] {
  const [first, last] = windowDays(window);
  const kind = classifyPlannerNote(source);
  if (kind === null) return [];
  if (kind === "habit") return habitOccurrences(source, first, last);
  const { span, repeat } = plannerFacts(source.frontmatter);
  if (span === null || Number.isNaN(span.start)) return [];
  const firstDay = span.allDay ? span.start : Math.floor(span.start / DAY_MINUTES);
  const lastDay = span.allDay ? span.end : Math.floor((span.end - 1) / DAY_MINUTES);
  const extraDays = lastDay - firstDay;
  let anchors: number[];
  if (repeat) {
    anchors = expandOccurrences(repeat.rule, firstDay, first - extraDays, last, { until: repeat.until, skip: repeat.skip, limit: DEFAULT_OCCURRENCE_LIMIT });
  } else {
    anchors = firstDay <= last && lastDay >= first ? [firstDay] : [];
  }
  if (anchors.length === 0) return [];
  const shared = sharedFields(source);
  const taskDone = kind === "task" ? isTaskDone(source.frontmatter) : false;
  const log = kind === "task" && repeat ? new Set(parseDateList(readKey(source.frontmatter, "log"))) : null;
  return anchors.map((anchor) => {
    const shift = anchor - firstDay;
    const start = span.allDay ? dayText(span.start + shift) : minuteText(span.start + shift * DAY_MINUTES);
    const end = span.allDay ? dayText(span.end + shift) : minuteText(span.end + shift * DAY_MINUTES);
    const occurrence: PlannerOccurrence = { ...shared, id: `${source.path}#${start}`, start, end, allDay: span.allDay, kind, repeating: repeat !== undefined };
    if (kind !== "task") return occurrence;
    return { ...occurrence, done: taskDone || (log !== null && log.has(start.slice(0, 10))) };
  });
}

function sortKey(occurrence: PlannerOccurrence): number {
  return occurrence.allDay ? dayNumber(occurrence.start) * DAY_MINUTES - 0.5 : minuteNumber(occurrence.start);
}

/** Planner order: start (all-day items first on their day), kind, end, title, path. */
export function compareOccurrences(a: PlannerOccurrence, b: PlannerOccurrence): number {
  return sortKey(a) - sortKey(b) || compareSameStart(a, b);
}

function compareSameStart(a: PlannerOccurrence, b: PlannerOccurrence): number {
  return (
    KIND_ORDER[a.kind] - KIND_ORDER[b.kind] ||
    (a.end < b.end ? -1 : a.end > b.end ? 1 : 0) ||
    titleCollator.compare(a.title, b.title) ||
    (a.path < b.path ? -1 : a.path > b.path ? 1 : 0)
  );
}

/** Every occurrence of the sources in a window, in planner order. */
export function plannerOccurrences(sources: Iterable<PlannerSource>, window: PlannerWindow): PlannerOccurrence[] {
  windowDays(window);
  const keyed: { occurrence: PlannerOccurrence; key: number; title: number }[] = [];
  for (const source of sources) for (const occurrence of occurrencesInWindow(source, window)) keyed.push({ occurrence, key: sortKey(occurrence), title: 0 });
  // Titles are ranked once, so the sort compares numbers where it would otherwise ask the collator.
  const titles = [...new Set(keyed.map((entry) => entry.occurrence.title))].sort((a, b) => titleCollator.compare(a, b));
  const rank = new Map<string, number>();
  titles.forEach((title, index) => rank.set(title, index > 0 && titleCollator.compare(titles[index - 1], title) === 0 ? rank.get(titles[index - 1])! : index));
  for (const entry of keyed) entry.title = rank.get(entry.occurrence.title)!;
  keyed.sort((a, b) => {
    if (a.key !== b.key) return a.key - b.key;
    const x = a.occurrence;
    const y = b.occurrence;
    const byEnd = x.end < y.end ? -1 : x.end > y.end ? 1 : 0;
    return KIND_ORDER[x.kind] - KIND_ORDER[y.kind] || byEnd || a.title - b.title || (x.path < y.path ? -1 : x.path > y.path ? 1 : 0);
  });
  return keyed.map((entry) => entry.occurrence);
}

/** The first and last minute (end exclusive) an occurrence covers. */
export function occurrenceMinutes(occurrence: Pick<PlannerOccurrence, "start" | "end" | "allDay">): [number, number] {
  if (occurrence.allDay) return [dayNumber(occurrence.start) * DAY_MINUTES, (dayNumber(occurrence.end) + 1) * DAY_MINUTES];
  return [minuteNumber(occurrence.start), minuteNumber(occurrence.end)];
}

/** The occurrences on one day: all-day items whose range holds it, timed ones that overlap it. */
export function occurrencesOnDay(occurrences: readonly PlannerOccurrence[], date: string): PlannerOccurrence[] {
  const day = dayNumber(date);
  return occurrences.filter((occurrence) => {
    if (occurrence.allDay) return dayNumber(occurrence.start) <= day && day <= dayNumber(occurrence.end);
    const [start, end] = occurrenceMinutes(occurrence);
    return start < (day + 1) * DAY_MINUTES && end > day * DAY_MINUTES;
  });
}
