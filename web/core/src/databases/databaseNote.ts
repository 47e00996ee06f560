/** The part of a note record the database functions read to tell a database note. */
export interface DatabaseNoteCandidate {
  readonly frontmatter: Readonly<Record<string, unknown>>;
}

/** Whether a note is a database: its frontmatter's `database` is a mapping (an object that is neither null nor a list). */
export function isDatabaseNote(note: DatabaseNoteCandidate): boolean {
  const value = Object.hasOwn(note.frontmatter, "database") ? note.frontmatter.database : undefined;
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);
}
