import { habitTrackerDefinitions, hasRemindKey, iconTitle, isHabitRow, isHabitTracker, reminderOccurrences, type ReminderEntry } from "@corvane/core";
import type { NoteRecord, VaultEngine } from "@corvane/vault-engine";

const warned = new Set<string>();

function warnOnce(path: string, warning: string): void {
  const key = `${path}\u0000${warning}`;
  if (warned.has(key)) return;
  warned.add(key);
  console.warn(`[corvane] ${path}: ${warning}`);
}

/**
 * The reminders of a vault that fire from `from` to `to`, read from the
 * index records alone: one walk picks the notes with a `remind` key and the
 * habit trackers whose rows they may be.
 */
export function reminderEntries(vault: Pick<VaultEngine, "allNotes">, from: number, to: number): ReminderEntry[] {
  const reminding: NoteRecord[] = [];
  const trackers: NoteRecord[] = [];
  for (const note of vault.allNotes()) {
    if (hasRemindKey(note.frontmatter)) reminding.push(note);
    if (isHabitTracker(note)) trackers.push(note);
  }
  if (reminding.length === 0) return [];
  const definitions = habitTrackerDefinitions(trackers);
  const sources = reminding.map((note) => ({
    path: note.path,
    frontmatter: note.frontmatter,
    title: note.title,
    tags: note.tags,
    habit: definitions.length > 0 && isHabitRow(note, definitions),
  }));
  return reminderOccurrences(sources, from, to - from, warnOnce).map(({ id, path, title, occurrenceStart, fireAt }) => ({ id, path, title, occurrenceStart, fireAt }));
}

/** A reminder's title: the note's icon and planner title, or the title it was stored with. */
export function reminderTitle(vault: Pick<VaultEngine, "getNote">, entry: ReminderEntry): string {
  const note = vault.getNote(entry.path);
  return note ? iconTitle(note.frontmatter, entry.title) : entry.title;
}
