// A few workers that decompress the pieces of a compressed answer (see
// gzipPieces.ts) side by side, off the page's thread, while the page decodes
// the pieces already done. The pool starts its workers only when asked and
// lets them go once the pieces are in. A piece a worker fails on, or does not
// answer in time, is answered as null and decompressed by the page: the pool
// can make a read slower, never change its bytes or hang it.
import { inflatePiece } from "./gzipPieces";

/** One piece sent to a worker: its raw deflate bytes (handed over), whether it ends the stream, and its plain size. */
export interface InflateRequest {
  id: number;
  bytes: Uint8Array<ArrayBuffer>;
  last: boolean;
  plainBytes: number;
}

/** A worker's answer: the piece's plain bytes, or null when it could not decompress them. */
export interface InflateAnswer {
  id: number;
  plain: Uint8Array<ArrayBuffer> | null;
}

/** One worker as the pool sees it: requests out (their bytes handed over), answers and failures in. */
export interface InflateWorkerPort {
  postMessage(message: InflateRequest, transfer: Transferable[]): void;
  /** Registers the listeners for the worker's answers and for its failures (errors, unreadable messages, exit). */
  listen(onMessage: (data: unknown) => void, onFailure: (error: unknown) => void): void;
  terminate(): void;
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

interface Job {
  readonly request: InflateRequest;
  readonly resolve: (plain: Uint8Array | null) => void;
}

interface Slot {
  readonly port: InflateWorkerPort;
  /** The pieces sent and not yet answered, in the order sent (the worker answers in that order). */
  readonly jobs: Job[];
  timer: ReturnType<typeof setTimeout> | null;
  dead: boolean;
  /** Whether the worker has answered a piece: one that fails before it ever does is taken as a sign that workers cannot run here. */
  proven: boolean;
}

/** A pool over workers made by `options.createPort`. */
export function createPieceInflatePool(options: PieceInflatePoolOptions): PieceInflatePool {
  const size = Math.max(0, Math.floor(options.size));
  const timeoutMs = options.pieceTimeoutMs ?? DEFAULT_PIECE_TIMEOUT_MS;
  const queue: Job[] = [];
  let slots: Slot[] = [];
  let nextId = 1;
  let inflated = 0;
  let closed = false;
  let releasing = false;
  /** Set once a worker failed before answering anything: no more are started, the page decompresses. */
  let broken = false;

  /** Gives the worker's pieces their time from now: a worker that answers none of them in that long is lost. */
  const arm = (slot: Slot) => {
    if (slot.timer !== null) clearTimeout(slot.timer);
    slot.timer = slot.jobs.length > 0 && !slot.dead ? setTimeout(() => fail(slot), timeoutMs) : null;
  };

  /** Answers one of the worker's pieces, the oldest unless told which. */
  const finish = (slot: Slot, plain: Uint8Array | null, at = 0) => {
    const [job] = slot.jobs.splice(at, 1);
    arm(slot);
    job?.resolve(plain);
  };

  /** Ends a worker; the pieces it held are answered with null. */
  const kill = (slot: Slot) => {
    if (slot.dead) return;
    slot.dead = true;
    while (slot.jobs.length > 0) finish(slot, null);
    try {
      slot.port.terminate();
    } catch {
      // Already gone.
    }
    slots = slots.filter((other) => other !== slot);
  };

  const fail = (slot: Slot) => {
    if (slot.dead) return;
    if (!slot.proven) broken = true;
    kill(slot);
    pump();
  };

  const answered = (slot: Slot, data: unknown) => {
    if (slot.dead || slot.jobs.length === 0) return;
    const answer = data as Partial<InflateAnswer> | null;
    // A worker may finish its pieces in another order than they were sent.
    const at = answer === null ? -1 : slot.jobs.findIndex((held) => held.request.id === answer.id);
    const job = slot.jobs[at];
    if (answer === null || job === undefined || !(answer.plain === null || answer.plain instanceof Uint8Array)) {
      // Not the answer to this piece: the worker is not to be trusted with more.
      fail(slot);
      return;
    }
    slot.proven = true;
    // Bytes of another size than the piece's are no answer either: the page tries itself.
    const plain = answer.plain !== null && answer.plain.length === job.request.plainBytes ? answer.plain : null;
    if (plain !== null && job.request.plainBytes > 0) inflated++;
    finish(slot, plain, at);
    pump();
  };

  const start = (): Slot | null => {
    let port: InflateWorkerPort;
    try {
      port = options.createPort();
    } catch {
      return null;
    }
    const slot: Slot = { port, jobs: [], timer: null, dead: false, proven: false };
    try {
      port.listen(
        (data) => answered(slot, data),
        () => fail(slot),
      );
    } catch {
      kill(slot);
      return null;
    }
    return slot;
  };

  /** Starts workers up to `count`, unless workers cannot run here. */
  const startUpTo = (count: number) => {
    while (slots.length < Math.min(count, size) && !closed && !broken) {
      const started = start();
      if (started === null) broken = true;
      else slots.push(started);
    }
  };

  const send = (slot: Slot, job: Job) => {
    slot.jobs.push(job);
    if (slot.jobs.length === 1) arm(slot);
    try {
      slot.port.postMessage(job.request, [job.request.bytes.buffer]);
    } catch {
      if (!slot.proven) broken = true;
      kill(slot);
    }
  };

  /** The live worker with the fewest pieces, while it has room for another. */
  const leastBusy = (): Slot | undefined => {
    let best: Slot | undefined;
    for (const candidate of slots) {
      if (!candidate.dead && candidate.jobs.length < PIECES_AHEAD && (best === undefined || candidate.jobs.length < best.jobs.length)) best = candidate;
    }
    return best;
  };

  function pump(): void {
    while (queue.length > 0) {
      let slot = leastBusy();
      if (slot === undefined || (slot.jobs.length > 0 && slots.length < size)) {
        startUpTo(slots.length + 1);
        slot = leastBusy();
      }
      if (slot === undefined) {
        // No worker can be had: the page decompresses everything queued.
        if (slots.length === 0) for (const job of queue.splice(0)) job.resolve(null);
        break;
      }
      send(slot, queue.shift()!);
    }
    if (releasing && queue.length === 0) {
      for (const slot of slots.filter((candidate) => candidate.jobs.length === 0)) kill(slot);
      if (slots.length === 0) releasing = false;
    }
  }

  return {
    prepare() {
      if (closed || broken) return;
      releasing = false;
      // First in the queue: each worker started warms its decompressor on an
      // empty piece before any real one (a fresh worker's first piece is slow).
      for (let started = slots.length; started < size; started++) {
        queue.unshift({ request: { id: nextId++, bytes: Uint8Array.from(EMPTY_PIECE), last: true, plainBytes: 0 }, resolve: () => undefined });
      }
      startUpTo(size);
      pump();
    },
    inflate(bytes, last, plainBytes) {
      if (closed || size === 0) return Promise.resolve(null);
      releasing = false;
      return new Promise((resolve) => {
        queue.push({ request: { id: nextId++, bytes, last, plainBytes }, resolve });
        pump();
      });
    },
    release() {
      releasing = true;
      pump();
    },
    close() {
      closed = true;
      for (const job of queue.splice(0)) job.resolve(null);
      for (const slot of [...slots]) kill(slot);
    },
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
    (request.plainBytes as number) >= 0
  );
}

/**
 * A worker's answer to one piece: its plain bytes, or null when they do not
 * decompress to the piece's size. Post it with `plain`'s buffer handed over.
 */
export async function answerInflateRequest(data: unknown): Promise<InflateAnswer> {
  if (!isInflateRequest(data)) {
    const id = (data as { id?: unknown } | null)?.id;
    return { id: typeof id === "number" ? id : -1, plain: null };
  }
  const plain = new Uint8Array(data.plainBytes);
  try {
    await inflatePiece(data.bytes, data.last, plain);
    return { id: data.id, plain };
  } catch {
    return { id: data.id, plain: null };
  }
}
