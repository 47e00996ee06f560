// Building the index from the vault's files (and the cache where it still
// holds), in slices that let the page breathe, and filling the full-text
// library and the link lookups afterwards.
import { VaultError, toVaultError, type EncodedAnswer, type FileEntry } from "@corvane/shared-types";
import { loadCache } from "./cacheUpkeep";
import { CachedNote, type NoteText } from "./cachedText";
import { TIMED_OUT, WorkSlicer, mapWithConcurrency, settleWithin } from "./concurrency";
import { messageOf, type EngineCore } from "./engineCore";
import {
  decodeCachedRecord,
  onRecordDamaged,
  recordFromCache,
  type DamageListener,
  type IndexCacheEntry,
  type IndexCacheRecord,
} from "./indexCache";
import { makeIndexedFile, type IndexedFile } from "./indexRecords";
import { canvasFileRefs, damageListener, storeParsed, storePooled } from "./indexUpdates";
import { decodeNoteReadsAsync, type NoteRead } from "./encodedTexts";
import { startLibraryFill } from "./libraryFill";
import { forEachNoteText, noteBatches, type NoteTextRead } from "./noteTexts";
import type { NoteParsePool } from "./parsePool";
import type { PooledParse } from "./parseWorkerHandler";
import { markStep } from "./timingMarks";

const PROGRESS_INTERVAL_MS = 80;
/** Files made ready between two looks at the clock (yields), each a microsecond or less. */
const FILES_PER_CLOCK_LOOK = 256;
/** Notes stored from the cache between two looks at the clock (progress and yields). */
const CACHED_NOTES_PER_STEP = 16;
const CANVAS_READ_CONCURRENCY = 8;
/** Fewer notes than this to parse are parsed on the page: starting workers would cost more than they save. */
const POOL_MIN_NOTES = 200;
/** How often the storing of pooled results looks for a batch the pool never answers. */
const STALL_CHECK_MS = 1000;
/** A batch unanswered this long is parsed on the page: well past the pool's own give-up time for a worker. */
const BATCH_STALL_MS = 30_000;
/** Notes of this many bytes and more to parse start the workers at once, warming up while the first notes are read. */
const WARM_UP_FROM_BYTES = 4 << 20;
/** Notes sent to a parse worker per message. */
const POOL_BATCH_NOTES = 64;
/** Batched reads in flight whose answers go to the workers undecoded: enough to keep every worker busy. */
const ENCODED_READS_IN_FLIGHT = 4;
/**
 * A batched read unanswered this long is read again note by note: a batch
 * holds at most a megabyte, answered in well under a second even on a busy
 * machine, and an answer that never comes must not hold the opening.
 */
const BATCH_READ_STALL_MS = 20_000;
/** A note read alone and unanswered this long is left out with a warning, so that the opening ends. */
const NOTE_READ_STALL_MS = 60_000;
/** Notes read alone at once when a batched read was given up on. */
const ALONE_READS_IN_FLIGHT = 8;

/** What a build found. */
export interface BuildResult {
  notes: number;
  files: number;
  /** Whether the cache file no longer matches the index. */
  stale: boolean;
}

/** Empties the index and builds it from the disk, using the cache when allowed. */
export async function buildIndex(core: EngineCore, useCache: boolean): Promise<BuildResult> {
  try {
    return await buildIndexDeferred(core, useCache);
  } finally {
    // The workers' memory goes once the build is done.
    core.parsePool?.release();
    core.store.search.deferLibrary = false;
    core.store.deferLinkKeys = false;
    startLibraryFill(core);
  }
}

async function buildIndexDeferred(core: EngineCore, useCache: boolean): Promise<BuildResult> {
  const store = core.store;
  store.clear();
  store.search.deferLibrary = true;
  store.deferLinkKeys = true;
  markStep("build-start");
  const early = warmUpWhileListing(core, useCache);
  let listing: FileEntry[];
  try {
    listing = await core.fs.list("", { recursive: true });
  } finally {
    early.listed();
  }
  markStep("listed");
  const files: FileEntry[] = [];
  for (const entry of listing) {
    if (!core.shouldIndex(entry.path)) continue;
    if (entry.kind === "dir") store.folders.add(entry.path);
    else files.push(entry);
  }
  const cacheLoading = useCache ? loadCache(core) : null;
  let cacheWaits = cacheLoading !== null;
  // Awaited below: a failure meanwhile is not one nobody hears.
  cacheLoading?.then(
    () => (cacheWaits = false),
    () => (cacheWaits = false),
  );
  const slicer = new WorkSlicer(core.monotonic);
  // The listing's files are made ready while the cache is still on its way (in
  // a window, its bytes take longest to come), in slices that leave the page
  // to take in the cache's parts meanwhile; once it is in, the rest at once.
  const indexed: IndexedFile[] = new Array<IndexedFile>(files.length);
  for (let i = 0; i < files.length; i++) {
    indexed[i] = makeIndexedFile(files[i].path, files[i]);
    if (!cacheWaits || i % FILES_PER_CLOCK_LOOK !== FILES_PER_CLOCK_LOOK - 1) continue;
    const pause = slicer.yieldIfDue();
    if (pause !== null) await pause;
  }
  markStep("files-made");
  const cache = cacheLoading === null ? null : await cacheLoading;
  markStep("cache-loaded");

  const total = files.length;
  let done = 0;
  let lastReport = core.monotonic();
  /** Reports progress and yields when their time has come; null when there is nothing to wait for. */
  const progressStep = (): Promise<void> | null => {
    const now = core.monotonic();
    if (now - lastReport > PROGRESS_INTERVAL_MS) {
      lastReport = now;
      core.events.emit("index-progress", { done, total });
    }
    return slicer.yieldIfDue();
  };
  /** Counts one more note done, then reports progress and yields when their time has come. */
  const noteDone = (): Promise<void> | null => {
    done++;
    return progressStep();
  };

  const canvases: FileEntry[] = [];
  const waiting: IndexedFile[] = [];
  const fromCache: [IndexedFile, IndexCacheEntry][] = [];
  // Notes cached without their text: read, but not parsed.
  const textOnly: [IndexedFile, IndexCacheRecord][] = [];
  let cacheUsed = 0;
  let unusable = 0;
  for (let i = 0; i < files.length; i++) {
    const entry = files[i];
    const file = indexed[i];
    if (file.category !== "note") {
      store.upsertFile(file);
      if (file.category === "canvas") canvases.push(entry);
      done++;
      continue;
    }
    const whole = cache?.entries.get(entry.path);
    const partial = whole ? undefined : cache?.records.get(entry.path);
    const cached = whole ?? partial;
    if (cached && cached.s === entry.size && cached.m === entry.mtimeMs) {
      cacheUsed++;
      if (whole) fromCache.push([file, whole]);
      else textOnly.push([file, partial!]);
    } else waiting.push(file);
  }
  const onDamaged = damageListener(core);
  markStep("notes-sorted");
  // The canvases are read beside the notes rather than after them: what they
  // name goes to a table of its own, and their reads need no note.
  const canvasesRead = mapWithConcurrency(canvases, CANVAS_READ_CONCURRENCY, async (entry) => {
    try {
      store.setCanvasRefs(entry.path, canvasFileRefs(await core.fs.readText(entry.path)));
    } catch {
      // An unreadable canvas simply names no files.
    }
  });
  try {
    for (let i = 0; i < fromCache.length; i++) {
      const [file, cached] = fromCache[i];
      storeFromCache(core, file, cached, cached.c, onDamaged);
      done++;
      // Each note takes a few microseconds here: the clock is read for every
      // few of them, and the step awaited only when it yields.
      if (i % CACHED_NOTES_PER_STEP !== CACHED_NOTES_PER_STEP - 1) continue;
      const pause = progressStep();
      if (pause !== null) await pause;
    }
    const cachedRecords = new Map(textOnly.map(([file, cached]) => [file, cached]));
    await forEachNoteText(core, [...cachedRecords.keys()], async (file, read) => {
      const cached = cachedRecords.get(file)!;
      try {
        if ("error" in read) throw read.error;
        const content = read.text;
        const record = decodeCachedRecord(cached, content);
        if (record) storeFromCache(core, file, { s: cached.s, m: cached.m, bs: cached.bs, bl: cached.bl, r: record }, content, onDamaged);
        else {
          // A damaged cached record: the note is parsed like any other.
          unusable++;
          storeParsed(core, file, content);
        }
      } catch (error) {
        core.warn(`Could not read ${file.path}: ${messageOf(error)}`, file.path);
      }
      await noteDone();
    });
    if (core.parsePool !== null && waiting.length >= POOL_MIN_NOTES) {
      let bytes = 0;
      for (const file of waiting) bytes += file.size;
      if (bytes >= WARM_UP_FROM_BYTES) core.parsePool.prepare?.();
      await readPooled(core, core.parsePool, waiting, onDamaged, noteDone, progressStep);
    } else {
      await forEachNoteText(core, waiting, async (file, read) => {
        try {
          if ("error" in read) throw read.error;
          storeParsed(core, file, read.text);
        } catch (error) {
          core.warn(`Could not read ${file.path}: ${messageOf(error)}`, file.path);
        }
        await noteDone();
      });
    }
    markStep("notes-stored");
  } finally {
    // Nothing of this build is written into the index after it ends.
    await canvasesRead;
  }
  const cachedCount = cache === null ? 0 : cache.entries.size + cache.records.size;
  const stale = cache === null || !cache.wideEscaped || waiting.length > 0 || unusable > 0 || cachedCount !== cacheUsed;
  // Every note's links are resolved after the opening, in slices (`startLibraryFill`), or at once when
  // asked for; while every file and every note is as the cache saw them, each note takes its cached resolutions.
  store.beginResolveAll();
  if (!stale && cache.files !== null) store.offerResolutions(cache.files, (path) => (cache.entries.get(path) ?? cache.records.get(path))?.x);
  markStep("build-done");
  core.events.emit("index-progress", { done: total, total });
  return { notes: store.notes.size, files: store.files.size, stale };
}

/**
 * A listing still under way after this long is of a vault of many thousand
 * files: with no cache to open from, its notes will be parsed, and the workers
 * warm up while the listing goes on rather than after it.
 */
const EARLY_WARM_UP_AFTER_MS = 100;

/** Starts the parse workers during a long listing when the opening will parse (no usable cache); `listed` ends the watch. */
function warmUpWhileListing(core: EngineCore, useCache: boolean): { listed: () => void } {
  const pool = core.parsePool;
  // The cache read an opening started: whether it holds the notes decides.
  const cacheRead = useCache ? core.cacheRead : null;
  if (pool?.prepare === undefined || (useCache && cacheRead === null)) return { listed: () => undefined };
  let listing = true;
  const timer = setTimeout(() => {
    const parseAhead = () => {
      if (listing) pool.prepare?.();
    };
    if (cacheRead === null) parseAhead();
    else void cacheRead.then((cache) => (cache === null ? parseAhead() : undefined), () => undefined);
  }, EARLY_WARM_UP_AFTER_MS);
  return {
    listed: () => {
      listing = false;
      clearTimeout(timer);
    },
  };
}

/** A batch of read notes on its way through the parse workers. */
interface PooledBatch {
  files: IndexedFile[];
  /** Their texts, in the same order; empty for a batch sent undecoded. */
  texts: string[];
  /** For a batch sent undecoded: the batched read's answer as it crossed. */
  encoded: EncodedAnswer | null;
  /** For a batch sent undecoded: what the answer said of each note, once a worker decoded it (else the page does). */
  reads: NoteRead[] | null;
  /** The workers' results once answered. */
  results: (PooledParse | null)[] | null;
  /** When it went to the pool (on the engine's clock). */
  sentAt: number;
  /** Whether its notes went back to the pool from a batch the page took: never handed back again. */
  handedBack: boolean;
}

/**
 * Reads the notes (in batches where the back end can) and has the pool parse them in batches
 * while the reading goes on; the results are stored here as they come, with a
 * progress step after each note. Once everything is read, the page parses the
 * batches still waiting for a worker rather than wait itself.
 */
async function readPooled(
  core: EngineCore,
  pool: NoteParsePool,
  waiting: readonly IndexedFile[],
  onDamaged: DamageListener,
  noteDone: () => Promise<void> | null,
  pause: () => Promise<void> | null,
): Promise<void> {
  const pending = new Set<PooledBatch>();
  let files: IndexedFile[] = [];
  let texts: string[] = [];
  let readingDone = false;
  /** Whether a worker has answered in this build: until one has, the page lets them start. */
  let workersRunning = false;
  let wake: (() => void) | null = null;
  const signal = () => {
    const resolve = wake;
    wake = null;
    resolve?.();
  };
  const sendTexts = (batchFiles: IndexedFile[], batchTexts: string[], handedBack = false) => {
    const batch: PooledBatch = { files: batchFiles, texts: batchTexts, encoded: null, reads: null, results: null, sentAt: core.monotonic(), handedBack };
    pending.add(batch);
    void pool.parse(batchFiles.map((file) => file.path), batchTexts).then((results) => {
      batch.results = results;
      if (results.some((result) => result !== null)) workersRunning = true;
      signal();
    });
  };
  const dispatch = () => {
    if (files.length > 0) {
      sendTexts(files, texts);
      files = [];
      texts = [];
    }
  };
  /*
   * A batch no worker answered is parsed here, but a page that has not parsed
   * before parses several times slower than a warm worker: once a worker has
   * nothing left to do, the notes still unparsed go back to the pool rather
   * than hold the end of the opening.
   */
  const handBack: HandBack = { ready: () => pool.hasIdleWorker?.() === true, send: (backFiles, backTexts) => sendTexts(backFiles, backTexts, true) };
  const storeBatch = async (batch: PooledBatch, results: (PooledParse | null)[]) => {
    pending.delete(batch);
    const reads =
      batch.encoded === null
        ? batch.texts.map((text) => ({ text }))
        : (batch.reads ?? (await decodeNoteReadsAsync(batch.encoded, batch.files.length)));
    await storeReads(core, batch.files, reads, results, onDamaged, noteDone, batch.handedBack ? null : handBack);
  };
  const storing = (async () => {
    while (pending.size > 0 || !readingDone) {
      let ready: PooledBatch | null = null;
      for (const batch of pending) {
        if (batch.results !== null) {
          ready = batch;
          break;
        }
      }
      if (ready !== null) {
        await storeBatch(ready, ready.results!);
        continue;
      }
      // Nothing answered: once the reading no longer needs the page, it takes back a
      // batch no worker has started, to parse it rather than wait. While the workers
      // start, it leaves them one batch each. Either way the next batch to store is announced.
      const woken = new Promise<void>((resolve) => (wake = resolve));
      if (readingDone) pool.withdraw(workersRunning ? 0 : pool.size);
      // Looked at again now and then, whatever the pool does: an answer that never
      // comes must not hold the opening, so a batch waiting far longer than the
      // pool itself allows a worker is parsed here.
      await Promise.race([woken, new Promise<void>((resolve) => setTimeout(resolve, STALL_CHECK_MS))]);
      wake = null;
      if (readingDone) {
        const now = core.monotonic();
        for (const batch of pending) {
          if (batch.results === null && now - batch.sentAt > BATCH_STALL_MS) {
            markStep("batch-taken-back");
            batch.results = batch.files.map(() => null);
          }
        }
      }
    }
  })();
  const useText = async (file: IndexedFile, read: NoteTextRead) => {
    if ("error" in read) {
      core.warn(`Could not read ${file.path}: ${messageOf(read.error)}`, file.path);
      await noteDone();
      return;
    }
    files.push(file);
    texts.push(read.text);
    if (files.length >= POOL_BATCH_NOTES) dispatch();
    await pause();
  };
  /*
   * Where the back end answers a batch undecoded, the batch goes to a worker
   * as it came: decoding tens of megabytes would otherwise hold the page.
   */
  const readEncoded = core.fs.readTextsEncoded?.bind(core.fs);
  const parseEncoded = pool.parseEncoded?.bind(pool);
  const sendEncoded = async (batchFiles: IndexedFile[]) => {
    let encoded: EncodedAnswer | null | typeof TIMED_OUT = null;
    try {
      encoded = await settleWithin(readEncoded!(batchFiles.map((file) => file.path)), BATCH_READ_STALL_MS);
    } catch {
      // Read again the usual way, which gives each note its own refusal.
    }
    if (encoded === TIMED_OUT) {
      // The same road may hold the batch again: each note is read alone, each within its own bound.
      markStep("batch-read-stalled");
      await mapWithConcurrency(batchFiles, ALONE_READS_IN_FLIGHT, async (file) => useText(file, await readAlone(core, file.path)));
      return;
    }
    if (encoded === null) {
      await forEachNoteText(core, batchFiles, useText);
      return;
    }
    const batch: PooledBatch = { files: batchFiles, texts: [], encoded, reads: null, results: null, sentAt: core.monotonic(), handedBack: false };
    pending.add(batch);
    void parseEncoded!(batchFiles.map((file) => file.path), encoded).then((parsed) => {
      batch.reads = parsed?.reads ?? null;
      batch.results = parsed?.results ?? batchFiles.map(() => null);
      if (parsed !== null) workersRunning = true;
      signal();
    });
    await pause();
  };
  try {
    if (readEncoded && parseEncoded) await mapWithConcurrency(noteBatches(waiting), ENCODED_READS_IN_FLIGHT, sendEncoded);
    else await forEachNoteText(core, waiting, useText);
  } finally {
    dispatch();
    readingDone = true;
    signal();
  }
  markStep("notes-read");
  await storing;
}

/** One note read alone; a read left unanswered past its bound is a refusal, so that the opening goes on. */
async function readAlone(core: EngineCore, path: string): Promise<NoteTextRead> {
  try {
    const text = await settleWithin(core.fs.readText(path), NOTE_READ_STALL_MS);
    if (text !== TIMED_OUT) return { text };
    return { error: new VaultError("IO", `The read did not answer within ${NOTE_READ_STALL_MS / 1000} s`, path) };
  } catch (error) {
    return { error };
  }
}

/** Where the notes of a batch no worker answered can go back to the pool. */
interface HandBack {
  /** Whether a worker waits for work. */
  ready(): boolean;
  /** Sends notes and their texts to the pool as a batch of their own. */
  send(files: IndexedFile[], texts: string[]): void;
}

/** Fewer unparsed notes than this left of a batch are parsed here all the same. */
const HAND_BACK_MIN_NOTES = 4;

/** Whether no note of the batch from `from` on has a worker's parse. */
function restUnparsed(results: readonly (PooledParse | null)[], from: number): boolean {
  for (let i = from; i < results.length; i++) if (results[i] !== null && results[i] !== undefined) return false;
  return true;
}

/**
 * Stores the notes of a batch, from what its read said of each: a text (with
 * the worker's parse, or parsed here), a refusal (a warning), or nothing (the
 * note is read alone). Undecodable, every note is read alone. The texts left
 * to parse here go back to the pool once a worker is free (see `HandBack`),
 * unless they already came back from it once (`handBack` null).
 */
async function storeReads(
  core: EngineCore,
  files: readonly IndexedFile[],
  reads: NoteRead[] | null,
  results: readonly (PooledParse | null)[],
  onDamaged: DamageListener,
  noteDone: () => Promise<void> | null,
  handBack: HandBack | null,
): Promise<void> {
  for (let i = 0; i < files.length; i++) {
    if (handBack !== null && reads !== null && files.length - i >= HAND_BACK_MIN_NOTES && handBack.ready() && restUnparsed(results, i)) {
      const backFiles: IndexedFile[] = [];
      const backTexts: string[] = [];
      for (let j = i; j < files.length; j++) {
        const read = reads[j] ?? null;
        if (read !== null && "text" in read) {
          backFiles.push(files[j]);
          backTexts.push(read.text);
        }
      }
      if (backFiles.length > 0) handBack.send(backFiles, backTexts);
      // What has no text (refusals, notes to read alone) is settled here.
      for (let j = i; j < files.length; j++) {
        const read = reads[j] ?? null;
        if (read === null || !("text" in read)) await storeRead(core, files[j], read, null, onDamaged, noteDone);
      }
      return;
    }
    await storeRead(core, files[i], reads?.[i] ?? null, results[i] ?? null, onDamaged, noteDone);
  }
}

/** One note of `storeReads`. */
async function storeRead(
  core: EngineCore,
  file: IndexedFile,
  read: NoteRead,
  result: PooledParse | null,
  onDamaged: DamageListener,
  noteDone: () => Promise<void> | null,
): Promise<void> {
  try {
    if (read !== null && "text" in read) storePooled(core, file, read.text, result, onDamaged);
    else if (read !== null) throw toVaultError(read.error, file.path);
    else {
      const alone = await readAlone(core, file.path);
      if ("error" in alone) throw alone.error;
      storeParsed(core, file, alone.text);
    }
  } catch (error) {
    core.warn(`Could not read ${file.path}: ${messageOf(error)}`, file.path);
  }
  await noteDone();
}

function storeFromCache(
  core: EngineCore,
  file: IndexedFile,
  cached: Omit<IndexCacheEntry, "c">,
  content: NoteText,
  onDamaged: DamageListener,
): void {
  const record = recordFromCache(file, cached.r);
  onRecordDamaged(record, onDamaged);
  core.store.setNote(
    typeof content === "string"
      ? { record, content, bodyStart: cached.bs, bodyStartLine: cached.bl, resolved: [], linkKeys: [] }
      : new CachedNote(record, content, cached.bs, cached.bl),
  );
}
