// A few workers that decompress the pieces of a compressed answer (see
// gzipPieces.ts) side by side, off the page's thread, while the page decodes
// the pieces already done. The pool starts its workers only when asked and
// lets them go once the pieces are in. A piece a worker fails on, or does not
// answer in time, is answered as null and decompressed by the page: the pool
// can make a read slower, never change its bytes or hang it. For an index
// cache, a worker also outlines the entries of the piece it holds, which the
// page would otherwise find itself: the page takes an outline only where it
// fits, so a wrong one costs it time, never a different read.
import { inflatePiece } from "./gzipPieces";
import { OUTLINE_FIELDS, outlinePiece } from "./indexCacheScan";
import { NOT_AN_ANSWER, createWorkerPool, type PoolSlot, type PoolWorkerPort } from "./workerPool";

/**
 * One piece sent to a worker: its raw deflate bytes (handed over), whether it
 * ends the stream, and its plain size; with `outline`, the piece is an index
 * cache's and the worker outlines the entries of its text besides.
 */
export interface InflateRequest {
  id: number;
  bytes: Uint8Array<ArrayBuffer>;
  last: boolean;
  plainBytes: number;
  outline?: boolean;
}

/**
 * A worker's answer: the piece's plain bytes, or null when it could not
 * decompress them; when asked for, the outline of the entries of its text
 * (see `outlinePiece`), or null when it could not make one.
 */
export interface InflateAnswer {
  id: number;
  plain: Uint8Array<ArrayBuffer> | null;
  outline?: Int32Array | null;
}

/** A piece decompressed by a worker, and the outline of its entries when asked for and made. */
export interface InflatedPiece {
  plain: Uint8Array;
  outline: Int32Array | null;
}

/** One worker as the pool sees it: requests out (their bytes handed over), answers and failures in. */
export interface InflateWorkerPort extends PoolWorkerPort<InflateRequest> {
  postMessage(message: InflateRequest, transfer: Transferable[]): void;
}

/** Decompresses the pieces of compressed answers in workers. */
export interface PieceInflatePool {
  /** Starts the workers ahead of the pieces; they wait for them, or for `release`. */
  prepare(): void;
  /**
   * The plain bytes of one piece (`bytes` is handed over to a worker and
   * unusable after), or null when no worker gave them: the caller then
   * decompresses the piece itself. Never fails.
   */
  inflate(bytes: Uint8Array<ArrayBuffer>, last: boolean, plainBytes: number): Promise<Uint8Array | null>;
  /**
   * As `inflate`, for a piece of an index cache: the worker also outlines the
   * entries of the piece's text (see `outlinePiece`), which it holds decoded,
   * so that the page need not find them itself. An outline is only a hint:
   * the page takes it only where it fits the text.
   */
  inflateOutlined?(bytes: Uint8Array<ArrayBuffer>, last: boolean, plainBytes: number): Promise<InflatedPiece | null>;
  /** Ends the workers once the pieces in flight are answered; the next `prepare` or `inflate` starts them again. */
  release(): void;
  /** Ends the workers at once and answers every later piece with null. */
  close(): void;
  /** How many pieces the workers have decompressed so far. */
  readonly inflatedCount: number;
  /** How many workers the pool starts at most. */
  readonly size: number;
  /** How many pieces the pool works on at once: each worker is sent several ahead. */
  readonly capacity: number;
}

/** Options of `createPieceInflatePool`. */
export interface PieceInflatePoolOptions {
  /** Starts one worker; may throw when workers are unavailable. */
  createPort: () => InflateWorkerPort;
  /** How many workers to start at most. */
  size: number;
  /** A piece not answered within this long is decompressed by the page and its worker ended. */
  pieceTimeoutMs?: number;
}

/**
 * A piece of a megabyte takes a worker milliseconds; one not answered in this
 * long is taken to be lost, and the page decompresses it after all.
 */
const DEFAULT_PIECE_TIMEOUT_MS = 5_000;

/**
 * How many pieces a worker is sent ahead of its answers. While a large answer
 * crosses, the page's thread is busy taking in its bytes and hears the
 * workers' answers late: a worker sent one piece at a time sat idle between
 * them, and most of the decompressing was left until the last byte was in.
 */
const PIECES_AHEAD = 16;

/** A whole raw deflate stream of nothing (one empty final block), to warm a worker up on. */
const EMPTY_PIECE = [3, 0] as const;

/** A worker taking pieces while it holds fewer than `PIECES_AHEAD`, the least busy first. */
function leastBusy(slots: readonly PoolSlot[]): PoolSlot | undefined {
  let best: PoolSlot | undefined;
  for (const candidate of slots) {
    if (candidate.held < PIECES_AHEAD && (best === undefined || candidate.held < best.held)) best = candidate;
  }
  return best;
}

/** A pool over workers made by `options.createPort`. */
export function createPieceInflatePool(options: PieceInflatePoolOptions): PieceInflatePool {
  const size = Math.max(0, Math.floor(options.size));
  let nextId = 1;
  let inflated = 0;
  const pool = createWorkerPool<InflateRequest, InflatedPiece | null>({
    createPort: options.createPort,
    size,
    timeoutMs: options.pieceTimeoutMs ?? DEFAULT_PIECE_TIMEOUT_MS,
    pick: leastBusy,
    // A worker may finish its pieces in another order than they were sent.
    inOrder: false,
    read(request, data) {
      const { plain, outline } = data as Partial<InflateAnswer>;
      if (!(plain === null || plain instanceof Uint8Array)) return NOT_AN_ANSWER;
      // Bytes of another size than the piece's are no answer either: the page tries itself.
      if (plain === null || plain.length !== request.plainBytes) return null;
      if (request.plainBytes > 0) inflated++;
      // An outline of another kind is none: the page finds the entries itself.
      const usable = request.outline === true && outline instanceof Int32Array && outline.length % OUTLINE_FIELDS === 0;
      return { plain, outline: usable ? outline : null };
    },
    proves: () => true,
    transfer: (request) => [request.bytes.buffer],
  });

  return {
    prepare() {
      if (pool.stopped) return;
      // First in the queue: each worker started warms its decompressor on an
      // empty piece before any real one (a fresh worker's first piece is slow).
      pool.hold();
      for (let started = pool.started; started < size; started++) {
        pool.enqueueFirst({ id: nextId++, bytes: Uint8Array.from(EMPTY_PIECE), last: true, plainBytes: 0 });
      }
      pool.startUpTo(size);
      pool.pump();
    },
    async inflate(bytes, last, plainBytes) {
      return (await pool.submit({ id: nextId++, bytes, last, plainBytes }))?.plain ?? null;
    },
    inflateOutlined(bytes, last, plainBytes) {
      return pool.submit({ id: nextId++, bytes, last, plainBytes, outline: true });
    },
    release: () => pool.release(),
    close: () => pool.close(),
    get inflatedCount() {
      return inflated;
    },
    size,
    capacity: size * PIECES_AHEAD,
  };
}

function isInflateRequest(value: unknown): value is InflateRequest {
  if (typeof value !== "object" || value === null) return false;
  const request = value as Record<string, unknown>;
  return (
    typeof request.id === "number" &&
    request.bytes instanceof Uint8Array &&
    typeof request.last === "boolean" &&
    Number.isSafeInteger(request.plainBytes) &&
    (request.plainBytes as number) >= 0 &&
    (request.outline === undefined || typeof request.outline === "boolean")
  );
}

/**
 * A piece's text as a worker outlines it: decoded apart from the pieces
 * around it, so a character split at its start is left out (the bytes that
 * continue it) and one split at its end stands as a replacement, neither of
 * which an entry whole in the piece holds; a byte-order mark is kept.
 */
function pieceText(plain: Uint8Array): string {
  let from = 0;
  while (from < 3 && from < plain.length && (plain[from]! & 0xc0) === 0x80) from++;
  return new TextDecoder("utf-8", { ignoreBOM: true }).decode(plain.subarray(from));
}

/**
 * A worker's answer to one piece: its plain bytes, or null when they do not
 * decompress to the piece's size; when asked for, the outline of its text's
 * entries (null when it could not make one). Post it with the buffers of
 * `plain` and `outline` handed over.
 */
export async function answerInflateRequest(data: unknown): Promise<InflateAnswer> {
  if (!isInflateRequest(data)) {
    const id = (data as { id?: unknown } | null)?.id;
    return { id: typeof id === "number" ? id : -1, plain: null };
  }
  const plain = new Uint8Array(data.plainBytes);
  try {
    await inflatePiece(data.bytes, data.last, plain);
  } catch {
    return { id: data.id, plain: null };
  }
  if (data.outline !== true) return { id: data.id, plain };
  let outline: Int32Array | null;
  try {
    outline = outlinePiece(pieceText(plain));
  } catch {
    outline = null;
  }
  return { id: data.id, plain, outline };
}

/** What a worker hands over with its answer: the buffers of its plain bytes and its outline. */
export function inflateAnswerTransfer(answer: InflateAnswer): Transferable[] {
  const transfer: Transferable[] = [];
  if (answer.plain !== null) transfer.push(answer.plain.buffer);
  if (answer.outline instanceof Int32Array) transfer.push(answer.outline.buffer);
  return transfer;
}
