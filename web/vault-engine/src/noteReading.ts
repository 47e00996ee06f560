import { VaultError, type FileEntry } from "@corvane/shared-types";
import type { EngineCore } from "./engineCore";

/** How many times a note is read while its modification time keeps changing. */
const READ_ATTEMPTS = 4;

/** A note's text with the entry it was read at, re-read while the file changes underneath. */
export async function readConsistent(core: EngineCore, path: string): Promise<{ content: string; stat: FileEntry }> {
  for (let attempt = 1; ; attempt++) {
    const first = await core.fs.stat(path);
    if (first === null) throw new VaultError("NOT_FOUND", "Note not found: " + path, path);
    const content = await core.fs.readText(path);
    const second = await core.fs.stat(path);
    if (second?.mtimeMs === first.mtimeMs || attempt >= READ_ATTEMPTS) return { content, stat: first };
  }
}
