import { VaultError } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { findKey } from "./plannerKeys";

/** What ticking tasks reads and writes. */
export type TaskEditVault = Pick<VaultEngine, "readNote" | "saveNote" | "getNote" | "setProperties">;

// Indentation, quote markers, a list marker, blanks, then "[", the status character, "]" and the rest.
const TASK_LINE = /^(\s*(?:>\s*)*(?:[-*+]|\d{1,9}[.)])\s+\[)(.)\](.*)$/;

/** Ticks (or unticks) the checkbox on a line of a note; answers the new state. Without `done` the box flips. */
export async function toggleCheckboxTask(
  vault: TaskEditVault,
  path: string,
  line: number,
  options: { done?: boolean; expectedText?: string } = {},
): Promise<boolean> {
  const { content, stat } = await vault.readNote(path);
  const lines = content.split("\n");
  if (!Number.isInteger(line) || line < 0 || line >= lines.length) throw new VaultError("CONFLICT", "The task is no longer in the note", path);
  const raw = lines[line];
  const carriage = raw.endsWith("\r") ? "\r" : "";
  const match = TASK_LINE.exec(carriage ? raw.slice(0, -1) : raw);
  if (!match) throw new VaultError("CONFLICT", "That line is no longer a task", path);
  if (options.expectedText !== undefined && match[3].trim() !== options.expectedText.trim()) {
    throw new VaultError("CONFLICT", "The task changed since it was listed", path);
  }
  const current = match[2];
  const done = options.done ?? current === " ";
  const next = done ? (current === "x" || current === "X" ? current : "x") : " ";
  if (next === current) return done;
  lines[line] = `${match[1]}${next}]${match[3]}${carriage}`;
  await vault.saveNote(path, lines.join("\n"), { expectedMtimeMs: stat.mtimeMs });
  return done;
}

/** Marks a task note done or open, under its existing `done` or `completed` key, else `done`. */
export async function setNoteTaskDone(vault: TaskEditVault, path: string, done: boolean): Promise<void> {
  const note = vault.getNote(path);
  if (note === undefined) throw new VaultError("NOT_FOUND", "The task note does not exist", path);
  const key = findKey(note.frontmatter, "done") ?? findKey(note.frontmatter, "completed") ?? "done";
  await vault.setProperties(path, { [key]: done });
}
