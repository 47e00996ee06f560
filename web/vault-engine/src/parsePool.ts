// A small pool of workers that parse notes off the page's thread while an
// opening reads them. It drives any worker-like port (a Web Worker in the
// page, a `worker_threads` worker in Node), starts its workers only when asked
// to parse, and lets them go once the work is done. Whatever goes wrong with a
// worker, the notes it held are answered as null so the page parses them:
// the pool can make an opening slower, never lose a note or hang it.
import type { EncodedAnswer } from "@corvane/shared-types";
import { noteReadOf, type NoteRead } from "./encodedTexts";
import { recordWithListsText } from "./indexCache";
import type { ShareOutline, ShareValues } from "./indexCacheScan";
import { createdMsOf, type IndexedFile, type NoteRecord } from "./indexRecords";
import type { NoteParseAnswer, NoteParseRequest, PooledParse } from "./parseWorkerHandler";
import { markStep } from "./timingMarks";
import { NOT_AN_ANSWER, createWorkerPool, type PoolSlot, type PoolWorkerPort } from "./workerPool";

/** One worker as the pool sees it: messages out, answers and failures in. */
export interface ParseWorkerPort extends PoolWorkerPort<NoteParseRequest> {
  postMessage(message: NoteParseRequest): void;
}

/** A batch sent undecoded, as a worker answered it: what the answer said of each note, and the parse of each text. */
export interface EncodedParse {
  readonly reads: NoteRead[];
  /** Null for a note the page must parse itself. */
  readonly results: (PooledParse | null)[];
}

/** Parses batches of notes in workers. */
export interface NoteParsePool {
  /** One result per note (`paths` and `texts` in the same order); null for a note the page must parse itself. Never fails. */
  parse(paths: readonly string[], texts: readonly string[]): Promise<(PooledParse | null)[]>;
  /**
   * Has a worker decode a batched read's undecoded answer and parse its texts;
   * null when no worker did (the page then decodes and parses it). Never fails.
   */
  parseEncoded?(paths: readonly string[], encoded: EncodedAnswer): Promise<EncodedParse | null>;
  /**
   * Takes back the batch queued last that no worker holds yet: it is
   * answered with nulls at once, for the page to parse it while it would
   * otherwise wait. False when no more than `keep` batches wait for a worker.
   */
  withdraw(keep?: number): boolean;
  /**
   * Starts the workers ahead of the batches, each warming up on a sample; they
   * wait for work, or for `release`. With `releaseIfIdleMs`, workers started
   * ahead of an opening that may never come are let go when no batch has come
   * within that long.
   */
  prepare?(options?: { releaseIfIdleMs?: number }): void;
  /**
   * Whether a started worker holds no batch while none waits for one: the
   * page, parsing a batch it took back, hands the rest to the pool again.
   */
  hasIdleWorker?(): boolean;
  /**
   * Has a worker outline a share of an index cache's note list (see
   * `outlineShare`); null when no worker did or the share is laid out
   * otherwise (the page then outlines it itself). Never fails.
   */
  outlineCacheShare?(share: string, last: boolean): Promise<ShareOutline | null>;
  /** Ends the workers once the batches in flight are answered; the next `parse` starts them again. */
  release(): void;
  /** Ends the workers at once and answers every later batch with nulls. */
  close(): void;
  /** How many notes the workers have parsed so far. */
  readonly parsedCount: number;
  /** How many workers the pool starts at most. */
  readonly size: number;
}

/** Options of `createNoteParsePool`. */
export interface NoteParsePoolOptions {
  /** Starts one worker; may throw when workers are unavailable. */
  createPort: () => ParseWorkerPort;
  /** How many workers to start at most. */
  size: number;
  /** A batch not answered within this long is parsed by the page and its worker ended. */
  batchTimeoutMs?: number;
}

/** A batch is given up on after this long: far above any batch's parse time, short enough not to stall an opening for long. */
const DEFAULT_BATCH_TIMEOUT_MS = 20_000;
/**
 * Batches a worker holds at most: the next waits in its port while it works
 * on one, so that it starts on it as soon as it answers, not only once the
 * page, busy with its own share, gets to the answer and sends another.
 */
const BATCHES_PER_WORKER = 2;

/** A worker's answer to a job as the pool hands it on. */
interface JobAnswer {
  readonly results: (PooledParse | null)[];
  readonly reads: NoteRead[] | null;
  /** For a share of an index cache: its outline, or null. */
  readonly outline?: Int32Array | null;
  /** For a share of an index cache outlined: the values of its entries, when they came (checked where they are used). */
  readonly values?: ShareValues;
}

function isWarmUp(request: NoteParseRequest): boolean {
  return "warmUp" in request;
}

function isCacheShare(request: NoteParseRequest): boolean {
  return "share" in request;
}

/** Whether a value has the shape of one worker's result. */
function isPooledParse(value: unknown): value is PooledParse {
  if (typeof value !== "object" || value === null) return false;
  const item = value as Record<string, unknown>;
  return (
    typeof item.title === "string" &&
    typeof item.lists === "string" &&
    Array.isArray(item.aliases) &&
    Array.isArray(item.tags) &&
    typeof item.frontmatter === "object" &&
    item.frontmatter !== null &&
    typeof item.linkCount === "number" &&
    typeof item.bodyStart === "number" &&
    typeof item.bodyStartLine === "number" &&
    typeof item.taskTotal === "number" &&
    typeof item.taskDone === "number" &&
    typeof item.wordCount === "number" &&
    typeof item.charCount === "number"
  );
}

/**
 * An idle worker first. A busy one takes one more while more batches wait
 * than there are workers; the last few are left for the first worker free, or
 * for the page to take back, so that no worker is left with two at the end.
 */
function idleFirst(slots: readonly PoolSlot[], queued: number): PoolSlot | undefined {
  const idle = slots.find((candidate) => candidate.held === 0);
  if (idle !== undefined || queued <= slots.length) return idle;
  return slots.find((candidate) => candidate.held < BATCHES_PER_WORKER);
}

/** A pool over workers made by `options.createPort`. */
export function createNoteParsePool(options: NoteParsePoolOptions): NoteParsePool {
  const size = Math.max(0, Math.floor(options.size));
  let nextId = 1;
  let parsed = 0;
  const pool = createWorkerPool<NoteParseRequest, JobAnswer>({
    createPort: options.createPort,
    size,
    timeoutMs: options.batchTimeoutMs ?? DEFAULT_BATCH_TIMEOUT_MS,
    pick: idleFirst,
    inOrder: true,
    read(request, data) {
      const answer = data as Partial<NoteParseAnswer>;
      if (isCacheShare(request)) {
        const outline = answer.outline;
        if (outline !== null && !(outline instanceof Int32Array)) return NOT_AN_ANSWER;
        const values = answer.values;
        return outline !== null && typeof values === "object" && values !== null ? { results: [], reads: null, outline, values } : { results: [], reads: null, outline };
      }
      const expected = request.paths.length;
      if (!Array.isArray(answer.results) || answer.results.length !== expected) return NOT_AN_ANSWER;
      const results = answer.results.map((item: unknown) => (isPooledParse(item) ? item : null));
      for (const item of results) if (item !== null) parsed++;
      // What an undecoded batch held: one entry per note, each in its known form.
      const reads = Array.isArray(answer.reads) && answer.reads.length === expected ? answer.reads.map(noteReadOf) : null;
      if (isWarmUp(request)) markStep("worker-warm");
      return { results, reads };
    },
    // A warm-up proves nothing of how the worker answers batches.
    proves: (request) => !isWarmUp(request),
  });
  /** Lets idle workers go when they were started ahead and no batch came in time. */
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  const stopIdleTimer = () => {
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = null;
  };

  /** Ends the workers once the batches in flight are answered. */
  function release(): void {
    stopIdleTimer();
    pool.release();
  }

  const submit = (request: NoteParseRequest): Promise<JobAnswer | null> => {
    if (request.paths.length === 0 && !isCacheShare(request)) return Promise.resolve(null);
    stopIdleTimer();
    return pool.submit(request);
  };

  return {
    async parse(paths, texts) {
      const answer = paths.length === texts.length ? await submit({ id: nextId++, paths, texts }) : null;
      return answer?.results ?? new Array<PooledParse | null>(paths.length).fill(null);
    },
    async parseEncoded(paths, encoded) {
      const answer = await submit({ id: nextId++, paths, encoded });
      return answer?.reads ? { reads: answer.reads, results: answer.results } : null;
    },
    async outlineCacheShare(share, last) {
      const answer = await submit({ id: nextId++, paths: [], share, last });
      const outline = answer?.outline ?? null;
      return outline !== null && answer!.values !== undefined ? { outline, values: answer!.values } : outline;
    },
    prepare(prepareOptions) {
      if (pool.stopped) return;
      stopIdleTimer();
      const idleMs = prepareOptions?.releaseIfIdleMs;
      if (idleMs !== undefined) idleTimer = setTimeout(release, idleMs);
      pool.hold();
      // First in the queue: each worker started takes one before any batch.
      for (let started = pool.started; started < size; started++) pool.enqueueFirst({ id: nextId++, paths: [], warmUp: true });
      pool.pump();
    },
    withdraw(keep = 0) {
      return pool.takeLast(keep, (request) => !isWarmUp(request) && !isCacheShare(request));
    },
    hasIdleWorker: () => pool.hasIdleWorker(),
    release,
    close() {
      stopIdleTimer();
      pool.close();
    },
    get parsedCount() {
      return parsed;
    },
    size,
  };
}

/** Mappings back as null-prototype objects (the trip made them ordinary ones); dates and other values stay as they came. */
function reviveMappings(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reviveMappings);
  if (typeof value === "object" && value !== null && Object.getPrototypeOf(value) === Object.prototype) {
    const safe: Record<string, unknown> = Object.create(null);
    for (const key of Object.keys(value)) safe[key] = reviveMappings((value as Record<string, unknown>)[key]);
    return safe;
  }
  return value;
}

/** The note record of a note parsed in a worker: its lists are decoded from their compact text when first read. */
export function recordFromPooled(file: IndexedFile, pooled: PooledParse, content: string): NoteRecord {
  const frontmatter = reviveMappings(pooled.frontmatter) as Record<string, unknown>;
  return recordWithListsText(
    {
      path: file.path,
      name: file.name,
      stem: file.stem,
      ext: file.ext,
      folder: file.folder,
      category: file.category,
      size: file.size,
      mtimeMs: file.mtimeMs,
      ctimeMs: file.ctimeMs,
      title: pooled.title,
      aliases: pooled.aliases,
      tags: pooled.tags,
      frontmatter,
      taskTotal: pooled.taskTotal,
      taskDone: pooled.taskDone,
      wordCount: pooled.wordCount,
      charCount: pooled.charCount,
      createdMs: createdMsOf(frontmatter, file.ctimeMs),
    },
    pooled.lists,
    content,
    pooled.linkCount,
  );
}
