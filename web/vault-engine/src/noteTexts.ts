// Reading the texts of many notes for a build: in batches where the back end
// answers many files in one request (the desktop's bridge costs a round trip
// per request), else one by one with a bounded number of reads in flight.
import type { TextRead } from "@corvane/shared-types";
import { mapWithConcurrency } from "./concurrency";
import type { EngineCore } from "./engineCore";
import type { IndexedFile } from "./indexRecords";

/** One note's read: its text, or why it could not be read. */
export type NoteTextRead = { text: string } | { error: unknown };

/** Single reads in flight where the back end has no batched read. */
const SINGLE_READS_IN_FLIGHT = 16;
/** Notes asked of one batched read: enough to spread a request's cost, few enough to work on them while the next is read. */
const BATCH_NOTES = 256;
/** Batched reads in flight: one being answered while the page works on another. */
const BATCHES_IN_FLIGHT = 2;

async function readOne(core: EngineCore, path: string): Promise<NoteTextRead> {
  try {
    return { text: await core.fs.readText(path) };
  } catch (error) {
    return { error };
  }
}

/**
 * Reads each file's text and hands it to `use` as it comes (not in a fixed
 * order); answers once every file was handed over. A batched answer that
 * fails as a whole, or leaves a file out, falls back to reading that file alone.
 */
export async function forEachNoteText(
  core: EngineCore,
  files: readonly IndexedFile[],
  use: (file: IndexedFile, read: NoteTextRead) => Promise<void>,
): Promise<void> {
  const fs = core.fs;
  if (typeof fs.readTexts !== "function") {
    await mapWithConcurrency(files, SINGLE_READS_IN_FLIGHT, async (file) => use(file, await readOne(core, file.path)));
    return;
  }
  const batches: IndexedFile[][] = [];
  for (let start = 0; start < files.length; start += BATCH_NOTES) batches.push(files.slice(start, start + BATCH_NOTES));
  await mapWithConcurrency(batches, BATCHES_IN_FLIGHT, async (batch) => {
    let answers: readonly TextRead[] = [];
    try {
      answers = await fs.readTexts!(batch.map((file) => file.path));
    } catch {
      // Each file is read alone below.
    }
    for (let i = 0; i < batch.length; i++) {
      const file = batch[i];
      const answer = answers[i];
      let read: NoteTextRead;
      if (answer !== undefined && answer.path === file.path) read = "text" in answer ? { text: answer.text } : { error: answer.error };
      else read = await readOne(core, file.path);
      await use(file, read);
    }
  });
}
