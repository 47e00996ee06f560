import { parseNote } from "@corvane/markdown";
import { normalizeDateValue } from "../databases/dateValues";
import type { DateRangeValue } from "../databases/databaseModel";
import { priorityLevelFor } from "../databases/priority";
import { addDays } from "./calendarDays";
import { hasTaskTag } from "./plannerItems";
import { hasKey, isTaskDone, readKey, taskDue, taskSchedule } from "./plannerKeys";

/** One task for the task lists: a checkbox line or a task note. */
export interface TaskItem {
  /** Path and "#" and the 0-based line for checkbox tasks; the path for task notes. */
  readonly id: string;
  readonly kind: "checkbox" | "note";
  readonly path: string;
  readonly noteTitle: string;
  readonly text: string;
  readonly line: number;
  readonly done: boolean;
  readonly due?: string;
  readonly scheduled?: DateRangeValue;
  readonly priority?: "Urgent" | "High" | "Medium" | "Low";
  readonly toggleable: boolean;
}

/** The note facts the task model reads. */
export interface TaskNoteInput {
  readonly path: string;
  readonly title: string;
  readonly frontmatter: Readonly<Record<string, unknown>>;
  readonly tags: readonly string[];
}

const PRIORITY_RANK: Record<string, number> = { Urgent: 0, High: 1, Medium: 2, Low: 3 };
const NO_PRIORITY_RANK = 4;
const NOTE_TASK_KEYS = ["done", "completed", "priority", "due", "deadline", "during", "scheduled", "parent"];
// "due", up to two colons, or "@", then a date with an optional time, ending at the end, a blank or , . ; ).
const INLINE_DUE = /(?:^|\s)(?:due:{0,2}\s*|@)(\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2})?)(?=$|[\s,.;)])/i;
const pathCollator = new Intl.Collator("en");

/** The rank of a priority: Urgent 0 … Low 3, none 4. */
export function priorityRank(priority: string | undefined): number {
  return priority === undefined ? NO_PRIORITY_RANK : (PRIORITY_RANK[priority] ?? NO_PRIORITY_RANK);
}

/** The first inline due date of a task's text ("due:: 2025-03-01", "@2025-03-01 14:30"), or null. */
export function inlineDue(text: string): string | null {
  const match = INLINE_DUE.exec(text);
  return match ? normalizeDateValue(match[1].replace(" ", "T")) : null;
}

/** The checkbox tasks of one note, open and done. */
export function checkboxTasks(path: string, text: string, title: string): TaskItem[] {
  return parseNote(text).tasks.map((task) => {
    const due = inlineDue(task.text);
    const item: TaskItem = { id: `${path}#${task.line}`, kind: "checkbox", path, noteTitle: title, text: task.text, line: task.line, done: task.status !== " ", toggleable: true };
    return due === null ? item : { ...item, due };
  });
}

/** Whether a note is a task note: not a database, with a task or schedule key or a task tag. */
export function isTaskNote(note: Pick<TaskNoteInput, "frontmatter" | "tags">): boolean {
  if (hasKey(note.frontmatter, "database")) return false;
  return NOTE_TASK_KEYS.some((key) => hasKey(note.frontmatter, key)) || hasTaskTag(note.tags);
}

/** The task item of a task note. */
export function noteTask(note: TaskNoteInput): TaskItem {
  const frontmatter = note.frontmatter;
  const doneValue = readKey(frontmatter, "done");
  const completedValue = readKey(frontmatter, "completed");
  const toggleable = typeof doneValue === "boolean" || typeof completedValue === "boolean";
  const priorityValue = readKey(frontmatter, "priority");
  const level = typeof priorityValue === "string" ? priorityLevelFor(priorityValue) : null;
  const item: { -readonly [K in keyof TaskItem]: TaskItem[K] } = {
    id: note.path,
    kind: "note",
    path: note.path,
    noteTitle: note.title,
    text: note.title,
    line: 0,
    done: isTaskDone(frontmatter),
    toggleable,
  };
  const due = taskDue(frontmatter);
  if (due !== null) item.due = due;
  const scheduled = taskSchedule(frontmatter);
  if (scheduled !== null) item.scheduled = scheduled;
  if (level !== null) item.priority = level.value;
  return item;
}

function byPriorityPathLine(a: TaskItem, b: TaskItem): number {
  return priorityRank(a.priority) - priorityRank(b.priority) || pathCollator.compare(a.path, b.path) || a.line - b.line;
}

/** Open tasks with neither a due date nor a schedule, most urgent first. */
export function inboxTasks(items: readonly TaskItem[]): TaskItem[] {
  return items.filter((item) => !item.done && item.due === undefined && item.scheduled === undefined).sort(byPriorityPathLine);
}

/** Upcoming tasks: the overdue ones, then one group per day from today for `days` days. */
export interface UpcomingGroups {
  readonly overdue: TaskItem[];
  readonly days: { readonly date: string; readonly items: TaskItem[] }[];
}

function bucketOf(item: TaskItem, today: string): string | null {
  const dueDay = item.due?.slice(0, 10);
  if (dueDay !== undefined && dueDay < today) return "overdue";
  const start = item.scheduled?.start.slice(0, 10);
  if (start !== undefined && start >= today) return start;
  if (dueDay !== undefined) return dueDay;
  if (item.scheduled !== undefined) {
    const end = (item.scheduled.end ?? item.scheduled.start).slice(0, 10);
    return end >= today ? today : "overdue";
  }
  return null;
}

function timeOf(item: TaskItem): string {
  const text = item.scheduled?.start ?? item.due ?? "";
  return text.length > 10 ? text.slice(11, 16) : "99:99";
}

/** Groups open tasks into overdue and the next `days` days from today. */
export function groupUpcoming(items: readonly TaskItem[], today: string, days = 14): UpcomingGroups {
  const last = addDays(today, days - 1);
  const overdue: TaskItem[] = [];
  const byDate = new Map<string, TaskItem[]>();
  for (const item of items) {
    if (item.done) continue;
    const bucket = bucketOf(item, today);
    if (bucket === null) continue;
    if (bucket === "overdue") overdue.push(item);
    else if (bucket <= last) {
      const list = byDate.get(bucket);
      if (list) list.push(item);
      else byDate.set(bucket, [item]);
    }
  }
  const dateOf = (item: TaskItem) => item.due ?? item.scheduled?.start ?? "";
  overdue.sort((a, b) => (dateOf(a) < dateOf(b) ? -1 : dateOf(a) > dateOf(b) ? 1 : 0) || byPriorityPathLine(a, b));
  const groups = [...byDate.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([date, list]) => ({ date, items: list.sort((a, b) => (timeOf(a) < timeOf(b) ? -1 : timeOf(a) > timeOf(b) ? 1 : 0) || byPriorityPathLine(a, b)) }));
  return { overdue, days: groups };
}
