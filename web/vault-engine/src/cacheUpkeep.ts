// The index cache file: reading it at an opening, and writing it 15 s after
// the first change since the last write (and when the engine closes).
import { Gunzip } from "fflate";
import { isVaultError } from "@corvane/shared-types";
import { WorkSlicer, yieldToEventLoop } from "./concurrency";
import { messageOf, type EngineCore } from "./engineCore";
import type { CacheCompression } from "./engineOptions";
import { gzipPieceTable, inflatePiece, inflatePieces, type GzipPieceTable } from "./gzipPieces";
import type { PieceInflatePool } from "./inflatePool";
import type { ShareOutliner } from "./indexCacheScan";
import { joinBytes } from "./joinBytes";
import { PiecesAsTheyCome } from "./piecesAsTheyCome";
import {
  CacheBuffer,
  CacheTextParts,
  INDEX_CACHE_MAX_BYTES,
  parserFingerprint,
  readIndexCache,
  readIndexCacheInShares,
  writeIndexCacheSliced,
  type IndexCacheRead,
  type LoadedCache,
  type PieceStream,
} from "./indexCache";
import { parseAt } from "./indexRecords";
import { markStep } from "./timingMarks";
import { INDEX_CACHE_FILE } from "./vaultConfig";

const CACHE_UNREADABLE = "The index cache could not be read and will be rebuilt.";
const CACHE_CORRUPT = "The index cache was corrupt and has been rebuilt.";
/** As a text read decodes: a leading byte-order mark dropped, bytes that are not UTF-8 refused. */
const CACHE_DECODER = new TextDecoder("utf-8", { fatal: true });
/**
 * The cache is written in shorter slices than other work: while the user
 * types, a collection of the garbage the writing leaves can fall in any slice,
 * and a slice and such a pause together must still fit in one frame.
 */
const CACHE_SLICE_MS = 4;
/** Notes whose links are resolved per step before a write, each step well inside a slice. */
const CACHE_RESOLVE_BATCH = 8;

/** The parser's fingerprint, computed once per engine. */
export function fingerprint(core: EngineCore): string {
  if (core.fingerprintValue === null) core.fingerprintValue = parserFingerprint(parseAt);
  return core.fingerprintValue;
}

/**
 * Starts reading the cache file as an opening begins: in a window its read is
 * the longest step of a warm opening, and it need not wait for the settings
 * files and the listing. The next `loadCache` takes what it reads.
 */
export function startCacheRead(core: EngineCore): void {
  core.cacheRead = readCache(core);
}

/** The cache file's usable content, or null (missing, unreadable, corrupt or of another parser); read at once unless an opening started reading it. */
export function loadCache(core: EngineCore): Promise<LoadedCache | null> {
  const started = core.cacheRead;
  core.cacheRead = null;
  return started ?? readCache(core);
}

async function readCache(core: EngineCore): Promise<LoadedCache | null> {
  // Where the text comes in parts, each is scanned as it comes.
  const scan = new CacheTextParts(() => fingerprint(core));
  let text: string | TextInParts;
  try {
    // A file larger than any cache the engine writes is none of its own: it is
    // not read, since reading it whole could exhaust the page's memory.
    const stat = await core.fs.stat(INDEX_CACHE_FILE);
    if (stat === null) return null;
    if (stat.kind !== "file" || stat.size > INDEX_CACHE_MAX_BYTES) throw new Error("Not a cache the engine wrote");
    // Started now, the parse workers are ready to outline a long cache text by the time it is read.
    if (!core.fs.readBytesEncoded && stat.size >= SHARES_FROM_CHARS) core.parsePool?.prepare?.();
    text = await readCacheText(core, scan);
  } catch (error) {
    if (!isVaultError(error, "NOT_FOUND")) core.warn(CACHE_UNREADABLE, INDEX_CACHE_FILE);
    return null;
  }
  let read: IndexCacheRead;
  if (typeof text === "string") read = await readWholeText(core, text);
  else {
    // What the scan of the parts cannot tell, the whole text does, as when it is read at once.
    const scanned = scan.finish();
    try {
      read = scanned ?? readIndexCache(await text.whole(), fingerprint(core));
    } catch {
      core.warn(CACHE_UNREADABLE, INDEX_CACHE_FILE);
      return null;
    }
  }
  if (read.kind === "corrupt") {
    core.warn(CACHE_CORRUPT, INDEX_CACHE_FILE);
    return null;
  }
  return read.kind === "entries" ? read : null;
}

/**
 * A cache text this long or longer read at once has its note list outlined by
 * the parse workers side by side (see `readIndexCacheInShares`). Starting the
 * workers takes some hundred milliseconds, on a busy machine more, and they
 * take CPU from the page meanwhile: below it (a vault of ten thousand notes
 * writes some 35 million characters), the page scans the text alone in about
 * as long, and with the workers starting beside it took longer.
 */
const SHARES_FROM_CHARS = 64 << 20;
/** Shares of a cache's note list per parse worker: the page outlines one more itself meanwhile. */
const SHARES_PER_WORKER = 2;

/** The parse pool, where it can outline shares of a cache text. */
function shareOutliner(core: EngineCore): ShareOutliner | null {
  const pool = core.parsePool;
  if (pool?.outlineCacheShare === undefined || pool.size === 0) return null;
  return (share, last) => pool.outlineCacheShare!(share, last);
}

/** A cache text read at once, its note list outlined by the parse workers when it is long. */
async function readWholeText(core: EngineCore, text: string): Promise<IndexCacheRead> {
  const outliner = text.length >= SHARES_FROM_CHARS ? shareOutliner(core) : null;
  if (outliner === null) return readIndexCache(text, fingerprint(core));
  return readIndexCacheInShares(text, fingerprint(core), outliner, core.parsePool!.size * SHARES_PER_WORKER + 1, yieldToEventLoop);
}

/**
 * A cache text given to the scan in its parts as they were decoded, none of
 * them kept: for what the scan cannot tell, `whole` gives the text again, at
 * once, from the bytes read.
 */
interface TextInParts {
  whole(): Promise<string>;
}

/** The text of a compressed cache in parts, given whole again by decompressing `body` on the page. */
function textInParts(core: EngineCore, body: Uint8Array<ArrayBuffer>): TextInParts {
  return {
    async whole() {
      let text: string | null;
      try {
        text = await inflatedText(core, body, gzipPieceTable(body));
      } catch {
        text = null;
      }
      // The same bytes were decompressed before: should they fail now, the file is read again.
      return text ?? decodeCache(await core.fs.readBytes(INDEX_CACHE_FILE));
    },
  };
}

/**
 * The cache file's text, read as bytes and decoded once here: a text read
 * would carry the whole cache as one JSON string to be parsed before the
 * cache itself is, and stop at the text read limit that a large vault's cache
 * can pass. Where the back end hands the bytes over as they crossed
 * (compressed), they are decompressed here; bytes damaged on their way are
 * read again the plain way. A text decompressed in pieces is answered in its
 * parts, each of them given to `scan` as it was decoded.
 */
async function readCacheText(core: EngineCore, scan: CacheTextParts): Promise<string | TextInParts> {
  // Back ends without the desktop's bridge read text with no limit, decoding it
  // as this would: the memory back end straight from the bytes it keeps, where
  // a byte read would first copy them all.
  if (!core.fs.readBytesEncoded) return plainCacheText(core);
  // Started now, the workers are ready by the time the bytes arrive.
  core.inflatePool?.prepare();
  try {
    // Pieces are decompressed as they arrive, not once all of them are in.
    const streamed = core.inflatePool === null ? null : new PiecesAsTheyCome(core.inflatePool, (part, outline, bytes) => scan.push(part, outline, bytes));
    const reading = core.fs.readBytesEncoded(INDEX_CACHE_FILE, streamed?.listener);
    // The parser's fingerprint, the first parse of a page, is made while the
    // bytes cross rather than after: the opening's other requests go out first.
    // Should it fail, it fails again where it is needed.
    yieldToEventLoop()
      .then(() => fingerprint(core))
      .catch(() => undefined);
    const encoded = await reading;
    if (encoded === null) return decodeCache(await core.fs.readBytes(INDEX_CACHE_FILE));
    const body = new Uint8Array(encoded.body);
    markStep("cache-arrived");
    if (encoded.encoding === "identity") return decodeCache(body);
    if (streamed?.following) {
      if (await streamed.giveParts(body)) return textInParts(core, body);
    } else {
      const text = await decompressedText(core, body, scan);
      if (text !== null) return text;
    }
    markStep("cache-read-again");
    return decodeCache(await core.fs.readBytes(INDEX_CACHE_FILE));
  } finally {
    core.inflatePool?.release();
  }
}

async function plainCacheText(core: EngineCore): Promise<string> {
  markStep("cache-read");
  const text = await core.fs.readText(INDEX_CACHE_FILE);
  markStep("cache-decoded");
  return text;
}

function decodeCache(bytes: Uint8Array): string {
  markStep("cache-read");
  const text = CACHE_DECODER.decode(bytes);
  markStep("cache-decoded");
  return text;
}

/**
 * The text of a compressed cache, or null when its bytes are damaged (bytes
 * that are not UTF-8 throw, as a plain read's do). Several times faster in a
 * page than by a decompressing stream fed the answer piece by piece.
 */
async function decompressedText(core: EngineCore, body: Uint8Array<ArrayBuffer>, scan: CacheTextParts): Promise<string | TextInParts | null> {
  let table: GzipPieceTable | null;
  try {
    table = gzipPieceTable(body);
  } catch {
    return null;
  }
  if (table !== null && core.inflatePool !== null) return (await textInPool(core.inflatePool, body, table, scan)) ? textInParts(core, body) : null;
  return inflatedText(core, body, table);
}

/** The text of a compressed cache decompressed on the page, given its table of pieces (null for a plain gzip stream); null when damaged. */
async function inflatedText(core: EngineCore, body: Uint8Array<ArrayBuffer>, table: GzipPieceTable | null): Promise<string | null> {
  let bytes: Uint8Array;
  try {
    const slicer = new WorkSlicer(core.monotonic);
    bytes = table === null ? await gunzipInSlices(body, core) : await inflatePieces(body, table, () => slicer.maybeYield());
  } catch {
    return null;
  }
  return decodeCache(bytes);
}

/**
 * The text of a compressed cache whose pieces workers decompress side by
 * side, taken from the front, while the page takes pieces from the back
 * itself rather than wait; each piece is decoded once those before it are.
 * A piece no worker gave is decompressed here. The text's parts are each
 * given to `scan` as they are decoded, and not kept; false when a piece is
 * damaged.
 */
async function textInPool(pool: PieceInflatePool, body: Uint8Array<ArrayBuffer>, table: GzipPieceTable, scan: CacheTextParts): Promise<boolean> {
  const pieces = table.pieces;
  const count = pieces.length;
  const plains: (Uint8Array | null)[] = new Array(count).fill(null);
  let front = 0;
  let back = count - 1;
  let damaged = false;
  let wake: (() => void) | null = null;
  const woken = () => {
    wake?.();
    wake = null;
  };
  const inflateHere = async (i: number) => {
    const own = new Uint8Array(pieces[i]!.plainBytes);
    await inflatePiece(body.subarray(pieces[i]!.start, pieces[i]!.end), i === count - 1, own);
    plains[i] = own;
  };
  const toWorker = () => {
    if (damaged || front > back) return;
    const i = front++;
    // Each worker is handed a copy of its piece: the answer's bytes stay whole for the page.
    void pool
      .inflate(body.slice(pieces[i]!.start, pieces[i]!.end), i === count - 1, pieces[i]!.plainBytes)
      .then((plain) => (plain === null ? inflateHere(i) : void (plains[i] = plain)))
      .catch(() => void (damaged = true))
      .then(() => {
        woken();
        toWorker();
      });
  };
  for (let started = 0; started < pool.size; started++) toWorker();
  const decoder = new TextDecoder("utf-8", { fatal: true });
  for (let i = 0; i < count; i++) {
    while (plains[i] === null) {
      if (damaged) return false;
      if (front <= back) {
        try {
          await inflateHere(back--);
        } catch {
          damaged = true;
        }
        // The platform's decompressor answers within the task: the workers' answers wait for the next one.
        await yieldToEventLoop();
      } else {
        await new Promise<void>((resolve) => (wake = resolve));
      }
    }
    const part = decoder.decode(plains[i]!, { stream: true });
    plains[i] = null;
    scan.push(part);
  }
  markStep("cache-read");
  scan.push(decoder.decode());
  markStep("cache-decoded");
  return true;
}

/**
 * Compressed bytes decompressed per step: some ten times as many bytes out,
 * a few tens of milliseconds in a page. Smaller steps cost the stream more
 * than the frames they free are worth while the vault is still opening.
 */
const GUNZIP_STEP_BYTES = 128 * 1024;

/**
 * The gzip stream decompressed in steps that leave the page its frames: the
 * cache of a large vault is hundreds of megabytes, seconds of work.
 */
async function gunzipInSlices(body: Uint8Array, core: EngineCore): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  let total = 0;
  let ended = false;
  const stream = new Gunzip((chunk, final) => {
    parts.push(chunk);
    total += chunk.length;
    ended ||= final;
  });
  const slicer = new WorkSlicer(core.monotonic);
  let at = 0;
  do {
    const end = Math.min(body.length, at + GUNZIP_STEP_BYTES);
    stream.push(body.subarray(at, end), end === body.length);
    at = end;
    await slicer.maybeYield();
  } while (at < body.length);
  // A stream cut short ends nowhere; its last four bytes give the length it decompresses to.
  const trailer = body.length >= 4 ? new DataView(body.buffer, body.byteOffset + body.length - 4, 4).getUint32(0, true) : -1;
  if (!ended || trailer !== total % 2 ** 32) throw new Error("The cache's bytes arrived damaged");
  return parts.length === 1 ? parts[0]! : joinBytes(parts);
}

/** Marks the cache stale; while open, the file is written 15 s after the first change since the last write. */
export function markCacheDirty(core: EngineCore): void {
  core.cacheDirty = true;
  startCacheTimer(core);
}

/** Starts the write timer unless one runs or the engine is not open. */
export function startCacheTimer(core: EngineCore): void {
  if (!core.opened || core.cacheTimer !== null) return;
  core.cacheTimer = setTimeout(() => {
    core.cacheTimer = null;
    void persistCache(core);
  }, core.cacheDelayMs);
}

/** Bytes copied per step of `joinSliced`: well inside a slice. */
const JOIN_STEP_BYTES = 1 << 20;

/** The pieces joined into one array, copied a megabyte at a time with `pause` between steps. */
async function joinSliced(encoded: readonly Uint8Array[], pause: () => Promise<void> | null): Promise<Uint8Array<ArrayBuffer>> {
  const joined = new Uint8Array(encoded.reduce((sum, bytes) => sum + bytes.length, 0));
  let offset = 0;
  for (const bytes of encoded) {
    for (let from = 0; from < bytes.length; from += JOIN_STEP_BYTES) {
      const piece = bytes.subarray(from, from + JOIN_STEP_BYTES);
      joined.set(piece, offset);
      offset += piece.length;
      await pause();
    }
  }
  return joined;
}

/** Caches smaller than this are written as they are: they cross quickly anyway. */
const COMPRESS_CACHE_FROM_BYTES = 1 << 20;

/**
 * The gzip stream of a large cache, made off the page's thread, where the back
 * end takes compressed writes; null otherwise. WebKit copies a request's body
 * between its processes while the page waits, some hundreds of milliseconds
 * for the cache of a large vault: compressed, a third of the bytes or fewer
 * cross. The pieces are handed to the compressor as they are, never joined on
 * the page.
 */
async function compressedCache(core: EngineCore, pieces: Uint8Array<ArrayBuffer>[]): Promise<Uint8Array | null> {
  const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (core.cacheCompressor === null || !core.fs.writeBytesEncoded || length < COMPRESS_CACHE_FROM_BYTES) return null;
  markStep("cache-compress-start");
  const compressed = await core.cacheCompressor.gzip(pieces).catch(() => null);
  markStep(compressed === null ? "cache-not-compressed" : "cache-compressed");
  return compressed;
}

/**
 * A gzip stream that a large cache's pieces are fed to as they are made,
 * where the compressor offers one and the back end takes compressed writes:
 * the page then never holds all of a large cache's plain bytes (some hundreds
 * of megabytes), only the compressed ones. Null otherwise.
 */
function beginCompression(core: EngineCore): CacheCompression | null {
  if (core.cacheCompressor?.begin === undefined || !core.fs.writeBytesEncoded) return null;
  try {
    return core.cacheCompressor.begin();
  } catch {
    return null;
  }
}

/**
 * How long the buffer of a plain write is kept for the next one: while the
 * user works, writes follow one another every quarter of a minute or so; once
 * none has come for this long, the memory is let go.
 */
const BUFFER_KEPT_MS = 60_000;

/** The buffer each engine's plain writes share (see `CacheBuffer`), while they keep coming. */
const keptBuffers = new WeakMap<EngineCore, { buffer: CacheBuffer; writes: number }>();

/** The buffer for a write that will be plain, as the ones before it were (see `letBufferGoLater`). */
function keptBuffer(core: EngineCore): CacheBuffer {
  let kept = keptBuffers.get(core);
  if (kept === undefined) {
    kept = { buffer: new CacheBuffer(), writes: 0 };
    keptBuffers.set(core, kept);
  }
  kept.writes++;
  return kept.buffer;
}

/**
 * Once a write with the kept buffer is done: the buffer is let go
 * `BUFFER_KEPT_MS` later unless another write has taken it meanwhile, and at
 * once when the engine has closed. The timer holds the buffer, not the engine.
 */
function letBufferGoLater(core: EngineCore): void {
  const held = keptBuffers.get(core);
  if (held === undefined) return;
  if (!core.opened) {
    keptBuffers.delete(core);
    return;
  }
  const write = held.writes;
  const timer = setTimeout(() => {
    if (held.writes === write) held.buffer.bytes = null;
  }, BUFFER_KEPT_MS);
  // A process that has nothing else to do is not kept running for it.
  (timer as { unref?: () => void }).unref?.();
}

/** How a cache write is made. */
export interface PersistOptions {
  /**
   * Made and sent within the current turn of the event loop, without slices
   * and uncompressed: a window being closed waits for the requests its page
   * has sent, and for nothing else.
   */
  atOnce?: boolean;
}

/**
 * Writes a stale cache behind any write in progress; answers when it is
 * written. The text is made in slices that let the page run in between (as
 * an opening does), from the notes as they stand when the write begins;
 * changes made meanwhile mark the cache stale again.
 */
export function persistCache(core: EngineCore, options: PersistOptions = {}): Promise<void> {
  if (!core.cacheDirty) return core.cacheWrite;
  core.cacheDirty = false;
  const atOnce = options.atOnce === true;
  core.cacheWrite = core.cacheWrite.then(async () => {
    // Never inside the task that asked for the write, unless the page is going away.
    if (!atOnce) await yieldToEventLoop();
    markStep("cache-write-start");
    const slicer = new WorkSlicer(core.monotonic, CACHE_SLICE_MS);
    const pause = atOnce ? () => null : () => slicer.yieldIfDue();
    // Links an opening left to the background fill are resolved first, so that the cache keeps them:
    // in slices too, since in a large vault the fill may not have come to them yet.
    while (core.store.unresolvedCount > 0) {
      core.store.resolvePending(CACHE_RESOLVE_BATCH);
      await pause();
    }
    // Mid-operation, some notes may wait to be resolved again: their resolutions are then left out.
    const files = core.running === 0 ? [...core.store.files.keys()] : undefined;
    const notes = [...core.store.notes.values()];
    markStep("cache-listed");
    // Compressing waits for a worker's answer, a turn of the event loop a closing page may not get.
    const compression = atOnce ? null : beginCompression(core);
    // A write that can only be plain takes the bytes the last one left, rather than allocating as many again.
    const plain = atOnce || core.cacheCompressor === null || !core.fs.writeBytesEncoded;
    const buffer = plain ? keptBuffer(core) : undefined;
    const makePieces = (stream?: PieceStream) =>
      writeIndexCacheSliced(notes, fingerprint(core), pause, INDEX_CACHE_MAX_BYTES, files, core.filePlaces, undefined, core.recordSizes, stream, buffer);
    let pieces: Uint8Array<ArrayBuffer>[];
    let streamed: boolean;
    try {
      const stream: PieceStream | undefined =
        compression === null
          ? undefined
          : { fromBytes: COMPRESS_CACHE_FROM_BYTES, push: (piece) => compression.push(piece), copies: compression.copies === true };
      const made = await makePieces(stream);
      pieces = made.pieces;
      streamed = made.streamed;
    } catch (error) {
      compression?.cancel();
      core.warn(`Could not serialise the index cache: ${error instanceof Error ? error.message : String(error)}`);
      if (buffer !== undefined) letBufferGoLater(core);
      return;
    }
    if (!streamed) compression?.cancel();
    try {
      // As bytes: the text of a large vault's cache (tens of megabytes) sent as
      // a command's argument was escaped and encoded in one go, holding the page
      // for hundreds of milliseconds.
      let compressed: Uint8Array | null = null;
      if (streamed) {
        compressed = await compression!.end().catch(() => null);
        markStep(compressed === null ? "cache-not-compressed" : "cache-compressed");
        // The pieces went to the compressor: they are made again for a plain write.
        if (compressed === null) pieces = (await makePieces()).pieces;
      } else if (!atOnce) {
        compressed = await compressedCache(core, pieces);
      }
      if (compressed !== null && core.fs.writeBytesEncoded) {
        await core.fs.writeBytesEncoded(INDEX_CACHE_FILE, compressed, "gzip");
      } else {
        // A compressor that failed may have kept the pieces it was handed (none is empty): they are then made again.
        if (pieces.some((piece) => piece.byteLength === 0)) pieces = (await makePieces()).pieces;
        await core.fs.writeBytes(INDEX_CACHE_FILE, pieces.length === 1 ? pieces[0]! : await joinSliced(pieces, pause));
      }
    } catch (error) {
      core.cacheDirty = true;
      core.warn(`Could not write the index cache: ${messageOf(error)}`, INDEX_CACHE_FILE);
    }
    if (buffer !== undefined) letBufferGoLater(core);
    markStep("cache-written");
  });
  return core.cacheWrite;
}
