import {
  REMINDERS_SETTINGS_FILE,
  moveOccurrence,
  readReminderSettings,
  readVaultJson,
  scheduleNote,
  setNoteIcon,
  setNoteTaskDone,
  toggleCheckboxTask,
  toggleHabitDay,
  unscheduleNote,
  readRepeat,
  type MoveScope,
  type PlannerOccurrence,
  type ScheduleRange,
  type SessionContext,
} from "@corvane/core";
import { isVaultError, toVaultError } from "@corvane/shared-types";

/** What the planner's actions read, write and report through. */
export type PlannerContext = Pick<SessionContext, "vault" | "notices">;

/** The folder new events go to. */
export const EVENTS_FOLDER = "Events";
const DEFAULT_EVENT_NAME = "New event";
const MAX_EVENT_NAME = 120;
const CONFLICT_REASON = "the note changed while you were dragging. Try again.";
// Characters a file name or a link cannot hold become blanks.
const UNSAFE_NAME_CHARACTERS = /[\\/:*?<>|#^[\]"]/g;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The file name (without ".md") of a new event titled `title`. */
export function eventFileName(title: string): string {
  const name = String(title ?? "")
    .replace(UNSAFE_NAME_CHARACTERS, " ")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^\.+/, "")
    .trim();
  return (name === "" ? DEFAULT_EVENT_NAME : name).slice(0, MAX_EVENT_NAME);
}

/**
 * Reads a note, applies a text transform and saves a changed text with the
 * read modification time as its expectation; a failure becomes the notice
 * "Could not <action>: <reason>". Answers whether it succeeded.
 */
export async function withNoteEdit(ctx: PlannerContext, path: string, action: string, transform: (text: string) => string): Promise<boolean> {
  try {
    const { content, stat } = await ctx.vault.readNote(path);
    const next = transform(content);
    if (next !== content) await ctx.vault.saveNote(path, next, { expectedMtimeMs: stat.mtimeMs });
    return true;
  } catch (error) {
    const failure = toVaultError(error);
    const reason = failure.code === "CONFLICT" ? CONFLICT_REASON : messageOf(error);
    ctx.notices.show(`Could not ${action}: ${reason}`, { kind: "error" });
    return false;
  }
}

/** Puts a note on the calendar. */
export function scheduleOccurrence(ctx: PlannerContext, path: string, title: string, range: ScheduleRange): Promise<boolean> {
  return withNoteEdit(ctx, path, `schedule "${title}"`, (text) => scheduleNote(text, range));
}

/** Takes a note off the calendar (back to the inbox). */
export function unscheduleOccurrence(ctx: PlannerContext, path: string, title: string): Promise<boolean> {
  return withNoteEdit(ctx, path, `unschedule "${title}"`, (text) => unscheduleNote(text));
}

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash === -1 ? "" : path.slice(0, slash);
}

async function ensureFolder(ctx: PlannerContext, folder: string): Promise<void> {
  if (folder === "" || ctx.vault.allFolders().includes(folder)) return;
  try {
    await ctx.vault.createFolder(folder);
  } catch (error) {
    if (!isVaultError(error, "EXISTS")) throw error;
  }
}

/**
 * Moves an occurrence. "This event" of a series never loses the occurrence:
 * the dated copy is created first (under the next free name when its name is
 * taken), then the series gets its `skip` with the read modification time;
 * when that write fails the copy goes to the trash. `expectedMtimeMs`, when
 * given, is the modification time the note had when the move began.
 */
export async function moveOccurrenceAction(
  ctx: PlannerContext,
  occurrence: PlannerOccurrence,
  range: ScheduleRange,
  scope: MoveScope = "this",
  expectedMtimeMs?: number,
): Promise<boolean> {
  const action = `move "${occurrence.title}"`;
  let read: { content: string; stat: { mtimeMs: number } };
  let moved: ReturnType<typeof moveOccurrence>;
  try {
    read = await ctx.vault.readNote(occurrence.path);
    // A drag checks against the note as it was when the drag began: a note
    // rewritten meanwhile is not moved from a place the user never saw.
    if (expectedMtimeMs !== undefined && read.stat.mtimeMs !== expectedMtimeMs) {
      ctx.notices.show(`Could not ${action}: ${CONFLICT_REASON}`, { kind: "error" });
      return false;
    }
    moved = moveOccurrence(read.content, { occurrenceStart: occurrence.start, start: range.start, end: range.end, scope, path: occurrence.path });
  } catch (error) {
    ctx.notices.show(`Could not ${action}: ${messageOf(error)}`, { kind: "error" });
    return false;
  }
  let copyPath: string | null = null;
  if (moved.newNote) {
    try {
      const folder = folderOf(moved.newNote.path);
      await ensureFolder(ctx, folder);
      const stem = moved.newNote.path.slice(folder === "" ? 0 : folder.length + 1, -".md".length);
      copyPath = (await ctx.vault.createNote({ folder, name: stem, content: moved.newNote.content })).path;
    } catch (error) {
      ctx.notices.show(`Could not create the moved copy of "${occurrence.title}": ${messageOf(error)}`, { kind: "error" });
      return false;
    }
  }
  try {
    if (moved.content !== read.content) await ctx.vault.saveNote(occurrence.path, moved.content, { expectedMtimeMs: read.stat.mtimeMs });
    return true;
  } catch (error) {
    if (copyPath !== null) await ctx.vault.trash(copyPath).catch(() => undefined);
    const reason = toVaultError(error).code === "CONFLICT" ? CONFLICT_REASON : messageOf(error);
    ctx.notices.show(`Could not ${action}: ${reason}`, { kind: "error" });
    return false;
  }
}

/** The text of a new event note: its `during` and, when given, the vault's default `remind`. */
export function eventNoteText(range: ScheduleRange, remind?: string): string {
  const lines = ["---", "during:", `  start: ${range.start}`];
  if (range.end !== undefined) lines.push(`  end: ${range.end}`);
  if (remind !== undefined) lines.push(`remind: ${remind}`);
  lines.push("---");
  return lines.join("\n") + "\n";
}

/** Creates an event note in Events under a free name; answers its path, or null after showing why it failed. */
export async function createEvent(ctx: PlannerContext, title: string, range: ScheduleRange): Promise<string | null> {
  try {
    await ensureFolder(ctx, EVENTS_FOLDER);
    // The reminder settings' default reminder goes into every event made here.
    const { defaultReminder } = readReminderSettings(await readVaultJson(ctx.vault.fs, REMINDERS_SETTINGS_FILE));
    const content = eventNoteText(range, defaultReminder === "none" ? undefined : defaultReminder);
    const note = await ctx.vault.createNote({ folder: EVENTS_FOLDER, name: eventFileName(title), content });
    return note.path;
  } catch (error) {
    ctx.notices.show(`Could not create "${title}": ${messageOf(error)}`, { kind: "error" });
    return null;
  }
}

/** Ticks an occurrence off or back: habits and repeating tasks in their `log`, other tasks as done; events cannot be. */
export async function toggleOccurrenceDone(ctx: PlannerContext, occurrence: PlannerOccurrence, done: boolean): Promise<boolean> {
  if (occurrence.kind === "event") return false;
  try {
    const note = ctx.vault.getNote(occurrence.path);
    const repeating = occurrence.kind === "habit" || (note !== undefined && readRepeat(note.frontmatter).repeat !== undefined);
    if (repeating) await toggleHabitDay(ctx.vault, occurrence.path, occurrence.start.slice(0, 10), done);
    else await setNoteTaskDone(ctx.vault, occurrence.path, done);
    return true;
  } catch (error) {
    ctx.notices.show(`Could not update "${occurrence.title}": ${messageOf(error)}`, { kind: "error" });
    return false;
  }
}

/** Ticks a listed task: a checkbox line (checked against the listed text) or a task note. */
export async function toggleTaskItem(
  ctx: PlannerContext,
  task: { kind: "checkbox" | "note"; path: string; line: number; text: string },
  done: boolean,
): Promise<boolean> {
  try {
    if (task.kind === "checkbox") await toggleCheckboxTask(ctx.vault, task.path, task.line, { done, expectedText: task.text });
    else await setNoteTaskDone(ctx.vault, task.path, done);
    return true;
  } catch (error) {
    ctx.notices.show(`Could not update "${task.text}": ${messageOf(error)}`, { kind: "error" });
    return false;
  }
}

/** Writes or removes a note's icon. */
export function setNoteIconAction(ctx: PlannerContext, path: string, emoji: string | null): Promise<boolean> {
  return setNoteIcon(ctx, path, emoji);
}
