/** A title longer than this is no name people write in running text. */
const MENTION_TITLE_MAX = 80;
/** Shorter names would match everywhere. */
const MENTION_NAME_MIN = 2;

/** What `mentionNames` reads of a note. */
export interface MentionNameSource {
  readonly stem: string;
  readonly title: string;
  readonly aliases: readonly string[];
}

/** The names whose plain occurrences count as mentions of a note: stem, aliases and a short distinct title. */
export function mentionNames(note: MentionNameSource): string[] {
  const raw = [note.stem, ...note.aliases];
  if (note.title !== note.stem && note.title.length <= MENTION_TITLE_MAX) raw.push(note.title);
  return raw.map((name) => name.trim()).filter((name) => name.length >= MENTION_NAME_MIN);
}
