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
/*
 * A request through the desktop's bridge costs the page far more than its
 * bytes do, so a batch holds many notes; but the parse workers start only once
 * a batch is in, so a batch of large notes stays small enough to be in soon.
 */
/** Notes asked of one batched read at most. */
const BATCH_NOTES = 512;
/** The listed bytes of one batch at most (a single larger note goes alone). */
const BATCH_BYTES = 1 << 20;
/** Batched reads in flight: some being answered while the page works on another. */
const BATCHES_IN_FLIGHT = 3;

async function readOne(core: EngineCore, path: string): Promise<NoteTextRead> {
  try {
    return { text: await core.fs.readText(path) };
  } catch (error) {
    return { error };
  }
}

/** The files in the order given, cut into the batches one batched read asks for. */
export function noteBatches(files: readonly IndexedFile[]): IndexedFile[][] {
  const batches: IndexedFile[][] = [];
  let batch: IndexedFile[] = [];
  let bytes = 0;
  for (const file of files) {
    if (batch.length > 0 && (batch.length >= BATCH_NOTES || bytes + file.size > BATCH_BYTES)) {
      batches.push(batch);
      batch = [];
      bytes = 0;
    }
    batch.push(file);
    bytes += file.size;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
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
  await mapWithConcurrency(noteBatches(files), BATCHES_IN_FLIGHT, async (batch) => {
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
