import { VaultError } from "@corvane/shared-types";
import type { EngineCore } from "./engineCore";
import { readConsistent } from "./noteReading";

/**
 * The texts of many notes, in the order asked, each what `readConsistent`
 * gives for it. The files are looked at together; a note whose file still has
 * the size and time its index entry was read at is answered with the entry's
 * text (no read, no second look), any other is read as one note alone is.
 * The first path in order that is refused or missing fails the whole call.
 */
export async function readNoteTexts(core: EngineCore, paths: readonly string[]): Promise<string[]> {
  const checked = paths.map((path): string | { refused: unknown } => {
    try {
      return core.userPath(path);
    } catch (refused) {
      return { refused };
    }
  });
  const looks = await Promise.allSettled(checked.map((path) => (typeof path === "string" ? core.fs.stat(path) : null)));
  const texts = new Array<string>(checked.length);
  const reads: Promise<void>[] = [];
  for (let index = 0; index < checked.length; index++) {
    const path = checked[index];
    if (typeof path !== "string") throw path.refused;
    const look = looks[index];
    if (look.status === "rejected") throw look.reason;
    const stat = look.value;
    if (stat === null) throw new VaultError("NOT_FOUND", "Note not found: " + path, path);
    const file = core.store.files.get(path);
    const note = core.store.notes.get(path);
    if (note !== undefined && file !== undefined && stat.kind === "file" && file.mtimeMs === stat.mtimeMs && file.size === stat.size) texts[index] = note.content;
    else reads.push(readConsistent(core, path).then((read) => void (texts[index] = read.content)));
  }
  const done = await Promise.allSettled(reads);
  for (const read of done) if (read.status === "rejected") throw read.reason;
  return texts;
}
