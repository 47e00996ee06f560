import {
  createReminderCache,
  habitTrackerDefinitions,
  iconTitle,
  isHabitRow,
  isHabitTracker,
  REMIND_KEYS,
  reminderOccurrences,
  type PlannerSource,
  type ReminderEntry,
} from "@corvane/core";
import type { NoteRecord, VaultEngine } from "@corvane/vault-engine";

const warned = new Set<string>();

function warnOnce(path: string, warning: string): void {
  const key = `${path}\u0000${warning}`;
  if (warned.has(key)) return;
  warned.add(key);
  console.warn(`[corvane] ${path}: ${warning}`);
}

/**
 * The reminders of one vault over any window, read from the index records
 * alone: one walk picks the notes with a `remind` key and, only when there
 * are any, a second the habit trackers whose rows they may be. Index records
 * are replaced, never changed, when a note changes, so what was worked out
 * for a record holds until it goes.
 */
export function createReminderSources(vault: Pick<VaultEngine, "allNotes" | "notesWithFrontmatterKey">): (from: number, to: number) => ReminderEntry[] {
  const trackerOf = new WeakMap<NoteRecord, boolean>();
  const sourceOf = new WeakMap<NoteRecord, PlannerSource>();
  const cache = createReminderCache();
  return (from, to) => {
    // Asked of the engine, which tells the notes apart without decoding every
    // note's frontmatter: right after an opening from the index cache, reading
    // them all held the page for a frame's time and more.
    const reminding = vault.notesWithFrontmatterKey(REMIND_KEYS);
    // Most vaults have no reminder: telling trackers apart in a large one held
    // the page for a frame's time and more right as its workspace appeared.
    if (reminding.length === 0) return [];
    const trackers: NoteRecord[] = [];
    for (const note of vault.allNotes()) {
      let tracker = trackerOf.get(note);
      if (tracker === undefined) trackerOf.set(note, (tracker = isHabitTracker(note)));
      if (tracker) trackers.push(note);
    }
    const definitions = trackers.length > 0 ? habitTrackerDefinitions(trackers) : [];
    const sources = reminding.map((note) => {
      const habit = definitions.length > 0 && isHabitRow(note, definitions);
      const known = sourceOf.get(note);
      if (known && known.habit === habit) return known;
      const source: PlannerSource = { path: note.path, frontmatter: note.frontmatter, title: note.title, tags: note.tags, habit };
      sourceOf.set(note, source);
      return source;
    });
    return reminderOccurrences(sources, from, to - from, warnOnce, cache).map(({ id, path, title, occurrenceStart, fireAt }) => ({
      id,
      path,
      title,
      occurrenceStart,
      fireAt,
    }));
  };
}

/** A reminder's title: the note's icon and planner title, or the title it was stored with. */
export function reminderTitle(vault: Pick<VaultEngine, "getNote">, entry: ReminderEntry): string {
  const note = vault.getNote(entry.path);
  return note ? iconTitle(note.frontmatter, entry.title) : entry.title;
}
