import { FrontmatterError, parseFrontmatter, updateFrontmatter } from "@corvane/markdown";
import { isVaultError, sanitizeFileName, VaultError } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { normalizeDateValue } from "../databases/dateValues";
import type { DatabaseDefinition } from "../databases/databaseModel";
import { parseDatabaseDefinition, serializeDatabaseDefinition } from "../databases/databaseDefinition";
import { createDatabaseRow, type DatabaseVault } from "../databases/rowOperations";
import { habitRepeatToText, type HabitRecurrence } from "./habitRepeat";
import { habitStats, type HabitStats } from "./habitStats";
import { habitSchedule } from "./plannerItems";
import { findKey, hasKey, readKey } from "./plannerKeys";
import { parseDateList } from "./repeatRules";

/** One habit of a tracker. */
export interface HabitEntry {
  readonly path: string;
  /** The note's file stem. */
  readonly name: string;
  readonly recurrence: HabitRecurrence;
  readonly log: readonly string[];
  readonly stats: HabitStats;
  readonly warning?: string;
}

/** The note facts the habit model reads. */
export interface HabitNoteInput {
  readonly path: string;
  readonly frontmatter: Readonly<Record<string, unknown>>;
}

/** The stored repeat texts offered for habits, with their labels. */
export const RECURRENCE_PRESETS: readonly { readonly value: string; readonly label: string }[] = [
  { value: "daily", label: "Every day" },
  { value: "mon, tue, wed, thu, fri", label: "Weekdays" },
  { value: "sat, sun", label: "Weekends" },
  { value: "mon, wed, fri", label: "Mon, Wed, Fri" },
  { value: "tue, thu", label: "Tue, Thu" },
  { value: "1 per week", label: "Once a week" },
  { value: "2 per week", label: "2 times a week" },
  { value: "3 per week", label: "3 times a week" },
  { value: "4 per week", label: "4 times a week" },
  { value: "5 per week", label: "5 times a week" },
];

/** The sentence a new tracker note explains itself with. */
export const HABIT_TRACKER_SENTENCE =
  "Each note in this folder is one habit. `repeat` says how often (daily, mon, wed, fri, or 3 per week) and `log` lists the days you checked in.";
const TRACKER_KEY = "habit-tracker";
const DEFAULT_TRACKER_NAME = "Habits";
const nameCollator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

function stemOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/i, "");
}

/** Whether a note is a habit tracker: a database note with `habit-tracker` true, "true" or "yes". */
export function isHabitTracker(note: HabitNoteInput): boolean {
  if (!hasKey(note.frontmatter, "database")) return false;
  const flag = readKey(note.frontmatter, TRACKER_KEY);
  return flag === true || (typeof flag === "string" && ["true", "yes"].includes(flag.trim().toLowerCase()));
}

/** The definitions of a vault's habit trackers. */
export function habitTrackerDefinitions(notes: Iterable<HabitNoteInput>): DatabaseDefinition[] {
  const definitions: DatabaseDefinition[] = [];
  for (const note of notes) if (isHabitTracker(note)) definitions.push(parseDatabaseDefinition(note).def);
  return definitions;
}

function inSource(path: string, def: DatabaseDefinition): boolean {
  const folder = def.source.folder;
  const parent = path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "";
  if (!def.source.recursive) return parent === folder;
  return folder === "" || path.startsWith(folder + "/");
}

/** Whether a note is a habit: not a tracker itself, and in a tracker's source folder. */
export function isHabitRow(note: Pick<HabitNoteInput, "path">, definitions: readonly DatabaseDefinition[]): boolean {
  return definitions.some((def) => note.path !== def.path && inSource(note.path, def));
}

/** A tracker's habits with their stats on `today`, by name. */
export function habitsOf(def: DatabaseDefinition, notes: Iterable<HabitNoteInput>, today: string): HabitEntry[] {
  const entries: HabitEntry[] = [];
  for (const note of notes) {
    if (note.path === def.path || !inSource(note.path, def) || hasKey(note.frontmatter, "database")) continue;
    const { recurrence, warning, log } = habitSchedule(note.frontmatter);
    const entry: HabitEntry = { path: note.path, name: stemOf(note.path), recurrence, log, stats: habitStats(recurrence, log, today) };
    entries.push(warning === undefined ? entry : { ...entry, warning });
  }
  return entries.sort((a, b) => nameCollator.compare(a.name, b.name) || (a.path < b.path ? -1 : 1));
}

/** What habit changes read and write. */
export type HabitVault = Pick<VaultEngine, "getNote" | "readNote" | "saveNote" | "setProperties" | "createNote" | "rename" | "allNotes" | "freeName">;

/** How often a check-in reads the note again when the file changed between its read and its write. */
const CHECK_IN_TRIES = 5;

// One chain per vault and note, so quick toggles land in the order they were made.
const queues = new WeakMap<object, Map<string, Promise<unknown>>>();

function enqueue<T>(vault: object, path: string, work: () => Promise<T>): Promise<T> {
  let perVault = queues.get(vault);
  if (!perVault) queues.set(vault, (perVault = new Map()));
  const previous = perVault.get(path) ?? Promise.resolve();
  const next = previous.catch(() => undefined).then(work);
  const settled = next.catch(() => undefined);
  perVault.set(path, settled);
  void settled.then(() => {
    if (perVault.get(path) === settled) perVault.delete(path);
  });
  return next;
}

/** Checks a habit in or out on a day; without `done` the day flips. Answers the new state. */
export function toggleHabitDay(vault: HabitVault, path: string, date: string, done?: boolean): Promise<boolean> {
  const normalized = normalizeDateValue(date);
  if (normalized === null) return Promise.reject(new VaultError("INVALID_PATH", `"${String(date)}" is not a date`, path));
  const day = normalized.slice(0, 10);
  return enqueue(vault, path, async () => {
    if (vault.getNote(path) === undefined) throw new VaultError("NOT_FOUND", "The habit note does not exist", path);
    // The log comes from the file as it is now, not from the index: a
    // check-in that reached the disk (sync, another window) but not yet the
    // index is kept. A file changed between the read and the write is read again.
    for (let attempt = 1; ; attempt++) {
      const { content, stat } = await vault.readNote(path);
      const frontmatter = parseFrontmatter(content).data;
      const key = findKey(frontmatter, "log") ?? "log";
      const log = parseDateList(readKey(frontmatter, "log"));
      const has = log.includes(day);
      const target = done ?? !has;
      if (target === has) return target;
      const next = target ? [...log, day].sort() : log.filter((entry) => entry !== day);
      let text: string;
      try {
        text = updateFrontmatter(content, { [key]: next.length === 0 ? undefined : next });
      } catch (error) {
        if (error instanceof FrontmatterError) throw new VaultError("UNSUPPORTED", error.message, path);
        throw error;
      }
      try {
        await vault.saveNote(path, text, { expectedMtimeMs: stat.mtimeMs });
        return target;
      } catch (error) {
        if (!isVaultError(error, "CONFLICT") || attempt >= CHECK_IN_TRIES) throw error;
      }
    }
  });
}

/** Stores how often a habit repeats. */
export async function setHabitRepeat(vault: HabitVault, path: string, recurrence: HabitRecurrence): Promise<void> {
  const note = vault.getNote(path);
  if (note === undefined) throw new VaultError("NOT_FOUND", "The habit note does not exist", path);
  await vault.setProperties(path, { [findKey(note.frontmatter, "repeat") ?? "repeat"]: habitRepeatToText(recurrence) });
}

/** Adds a habit to a tracker: a new row named `name`; answers its path. */
export function addHabit(vault: DatabaseVault, def: DatabaseDefinition, input: { name: string; recurrence?: HabitRecurrence }): Promise<string> {
  const repeat = habitRepeatToText(input.recurrence ?? { kind: "daily" });
  return createDatabaseRow(vault, def, { title: input.name, values: new Map([["repeat", repeat]]) });
}

/** Creates a habit tracker note in a folder (under the first free name); answers its path. */
export async function createHabitTracker(vault: Pick<VaultEngine, "createNote">, folder: string, name = DEFAULT_TRACKER_NAME): Promise<string> {
  const safe = sanitizeFileName(name.replace(/[#^|[\]]/g, " "), DEFAULT_TRACKER_NAME);
  const def: DatabaseDefinition = {
    version: 1,
    path: folder === "" ? `${safe}.md` : `${folder}/${safe}.md`,
    source: { folder, recursive: false },
    properties: [{ key: "repeat", type: "text", label: "Repeats" }],
    views: [{ name: "Habits", kind: "list" }],
    defaultView: "Habits",
  } as DatabaseDefinition;
  const frontmatter = updateFrontmatter("", { [TRACKER_KEY]: true, database: serializeDatabaseDefinition(def) });
  const note = await vault.createNote({ folder, name: safe, content: `${frontmatter}\n${HABIT_TRACKER_SENTENCE}\n` });
  return note.path;
}
