import { DAY_MINUTES, minuteNumber, minuteText, type ScheduleRange, type SessionContext } from "@corvane/core";
import { LATEST_START, SNAP_MINUTES } from "./calendarDrag";
import { scheduleOccurrence } from "./plannerActions";

/** The drag type a task note carries from a task list to the planner. */
export const TASK_DRAG_TYPE = "application/x-corvane-task";
/** How long a task dropped on the time grid lasts. */
export const DROPPED_TASK_MINUTES = 60;
const HOUR_MINUTES = 60;
const LAST_TIMELINE_MINUTE = DAY_MINUTES - 1;
// A path of a note in the vault: no line breaks, and it names a Markdown note.
const NOTE_PATH = /^[^\n\r\0]+\.md$/i;
const MAX_DROP_TEXT = 10_000;

/** A task on its way from a list to the calendar. */
export interface DraggedTask {
  readonly path: string;
  readonly text: string;
}

/** Puts a task note on a drag: its path and text for the planner, its text for anything else. */
export function startTaskDrag(transfer: DataTransfer, task: DraggedTask): void {
  transfer.setData(TASK_DRAG_TYPE, `${task.path}\n${task.text}`);
  transfer.setData("text/plain", task.text);
  transfer.effectAllowed = "copyMove";
}

/** Whether a drag carries a task (its data is only readable at the drop). */
export function carriesTask(transfer: DataTransfer | null): boolean {
  return transfer !== null && Array.from(transfer.types).includes(TASK_DRAG_TYPE);
}

/**
 * The task a drop carries, or null when it carries none or something that is
 * not a note path and a line of text (a drag from another program can carry
 * anything under any type).
 */
export function readTaskDrop(value: string): DraggedTask | null {
  if (typeof value !== "string" || value.length > MAX_DROP_TEXT) return null;
  const newline = value.indexOf("\n");
  const path = newline === -1 ? value : value.slice(0, newline);
  const text = newline === -1 ? "" : value.slice(newline + 1).trim();
  if (!NOTE_PATH.test(path)) return null;
  return { path, text: text === "" ? path.slice(path.lastIndexOf("/") + 1, -".md".length) : text };
}

/** Where a task dropped on the time grid at `minute` of `day` goes: the snapped quarter hour (23:45 at the latest) for an hour. */
export function gridDropRange(day: string, minute: number): Required<ScheduleRange> {
  const snapped = Math.min(Math.max(Math.round(minute / SNAP_MINUTES) * SNAP_MINUTES, 0), LATEST_START);
  const start = minuteNumber(`${day}T00:00`) + snapped;
  return { start: minuteText(start), end: minuteText(start + DROPPED_TASK_MINUTES) };
}

/** Where a task dropped on the Today timeline's `hour` row goes: that hour to the next (23:00 to 23:59 in the last). */
export function timelineDropRange(day: string, hour: number): Required<ScheduleRange> {
  const first = Math.min(Math.max(Math.floor(hour), 0), 23) * HOUR_MINUTES;
  const midnight = minuteNumber(`${day}T00:00`);
  return { start: minuteText(midnight + first), end: minuteText(midnight + Math.min(first + HOUR_MINUTES, LAST_TIMELINE_MINUTE)) };
}

/**
 * Schedules the task a drop carries. A drop whose data is no task note of
 * this vault changes nothing and says why.
 */
export async function scheduleDroppedTask(ctx: Pick<SessionContext, "vault" | "notices">, value: string, range: ScheduleRange): Promise<boolean> {
  const task = readTaskDrop(value);
  if (task === null) {
    ctx.notices.show("Could not schedule: what was dropped is not a task note.", { kind: "error" });
    return false;
  }
  if (ctx.vault.getNote(task.path) === undefined) {
    ctx.notices.show(`Could not schedule "${task.text}": the note is not in this vault.`, { kind: "error" });
    return false;
  }
  return scheduleOccurrence(ctx, task.path, task.text, range);
}
