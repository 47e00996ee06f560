import type { DatabaseNoteRecord } from "./databaseModel";
import { isMapping } from "./ownValues";

const FILE_PREFIX = "file.";
const NOTE_PREFIX = "note.";

function distinctLinkTargets(note: DatabaseNoteRecord): string[] {
  const seen = new Set<string>();
  for (const link of note.links) if (!link.external && link.target !== "") seen.add(link.target);
  return [...seen];
}

function fileField(note: DatabaseNoteRecord, name: string): unknown {
  switch (name) {
    case "name":
      return note.name;
    case "basename":
      return note.stem;
    case "title":
      return note.title;
    case "path":
      return note.path;
    case "folder":
      return note.folder;
    case "ext":
      return note.ext;
    case "size":
      return note.size;
    case "ctime":
      return new Date(note.ctimeMs);
    case "mtime":
      return new Date(note.mtimeMs);
    case "tags":
      return note.tags;
    case "aliases":
      return note.aliases;
    case "links":
      return distinctLinkTargets(note);
    case "words":
      return note.wordCount;
    case "tasks":
      return note.taskTotal;
    case "tasksDone":
      return note.taskDone;
    default:
      return undefined;
  }
}

/**
 * The value a filter condition or sort rule names: a "file." field of the note
 * record, its tags or aliases, or a frontmatter value by exact key or, when no
 * such key exists, by a dotted path through nested mappings.
 */
export function noteField(note: DatabaseNoteRecord, field: string): unknown {
  const name = field.trim();
  if (name.startsWith(FILE_PREFIX)) return fileField(note, name.slice(FILE_PREFIX.length));
  const key = name.startsWith(NOTE_PREFIX) ? name.slice(NOTE_PREFIX.length) : name;
  if (key === "tags") return note.tags;
  if (key === "aliases") return note.aliases.length > 0 ? note.aliases : undefined;
  const frontmatter = note.frontmatter;
  if (Object.hasOwn(frontmatter, key)) return frontmatter[key];
  if (!key.includes(".")) return undefined;
  let current: unknown = frontmatter;
  for (const part of key.split(".")) {
    if (!isMapping(current) || !Object.hasOwn(current, part)) return undefined;
    current = current[part];
  }
  return current;
}
