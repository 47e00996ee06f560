// The text of a compressed answer made of pieces (see gzipPieces.ts), begun
// while its bytes still cross: each piece goes to a decompressing worker as
// soon as its last byte is in, and is decoded once those before it are. A
// large answer crosses into the page in many small chunks over tens of
// milliseconds; decompressing only once all of them are in would add its
// whole time after theirs. Each decoded part of the text is handed on at
// once, with the outline of its entries the worker made where it made one,
// to be scanned while the rest still comes, and let go. The answer as a
// whole is checked at the end as it would be read at once, so following it
// changes no outcome.
import type { AnswerBytesListener } from "@corvane/shared-types";
import { yieldToEventLoop } from "./concurrency";
import { gzipPieceTable, gzipPieceTableHead, inflatePiece, type GzipPieceTable } from "./gzipPieces";
import type { PieceInflatePool } from "./inflatePool";
import { joinBytes } from "./joinBytes";
import { markStep } from "./timingMarks";

/** Bytes below this are each an ASCII character of their own; a character of several bytes is made of bytes above. */
const ASCII_END = 0x80;

/** A piece whose bytes are all in, waiting for a worker. */
interface CutPiece {
  index: number;
  bytes: Uint8Array<ArrayBuffer>;
}

/** Follows one answer's bytes as they arrive; `listener` is handed to the read. */
export class PiecesAsTheyCome {
  /** Hears the answer's chunks in order. */
  readonly listener: AnswerBytesListener;
  private state: "head" | "following" | "off" = "head";
  private table: GzipPieceTable | null = null;
  /** Chunks not yet cut into pieces, and where the first of them starts in the answer. */
  private chunks: Uint8Array[] = [];
  private chunksAt = 0;
  private received = 0;
  /** The next piece to cut once its bytes are in. */
  private nextCut = 0;
  private readonly waiting: CutPiece[] = [];
  /** Pieces a worker gave nothing for: the page decompresses them from the whole answer. */
  private readonly refused: number[] = [];
  private inFlight = 0;
  private plains: (Uint8Array | null)[] = [];
  /** The outline a worker made of each piece's entries, until the piece is decoded. */
  private outlines: (Int32Array | null)[] = [];
  private decodedUpTo = 0;
  /** Whether the pieces decoded so far ended on a whole character (no bytes of one carried to the next). */
  private endedWhole = true;
  private readonly decoder = new TextDecoder("utf-8", { fatal: true });
  private damaged = false;
  private decodeFailure: { error: unknown } | null = null;
  private wake: (() => void) | null = null;

  constructor(
    private readonly pool: PieceInflatePool,
    /**
     * Given each part of the text as it is decoded, in order, with the
     * outline of its entries where a worker made one (see `outlinePiece`),
     * and the piece's plain bytes where they are the part's characters one a
     * byte (every one ASCII): the bytes are handed over, unchanged after.
     */
    private readonly onPart: (part: string, outline: Int32Array | null, bytes: Uint8Array | null) => void = () => undefined,
  ) {
    this.listener = (chunk, encoding) => this.take(chunk, encoding);
  }

  /** Whether the answer's pieces are being followed; when not, read it whole the usual way. */
  get following(): boolean {
    return this.state === "following";
  }

  /**
   * Gives the rest of the answer's text to `onPart`, part by part, given its
   * whole bytes as they arrived: false when they are damaged (read them
   * again), as reading them at once would answer. Throws when the plain bytes
   * are not UTF-8. Only while `following`. No part is kept here: a large
   * answer's parts, kept until the last is in, outlive the collections of
   * young objects and stay in the page's heap until a full one.
   */
  async giveParts(body: Uint8Array<ArrayBuffer>): Promise<boolean> {
    const table = this.table!;
    let whole: GzipPieceTable | null;
    try {
      whole = gzipPieceTable(body);
    } catch {
      whole = null;
    }
    // The whole answer must be the one followed: what arrived in chunks and its table.
    if (whole === null || this.received !== body.length || !sameTable(whole, table)) return false;
    this.cut(body);
    const count = table.pieces.length;
    while (this.decodedUpTo < count) {
      if (this.damaged) return false;
      if (this.decodeFailure !== null) throw this.decodeFailure.error;
      const own = this.refused.pop() ?? this.waiting.pop()?.index;
      if (own !== undefined) {
        // The page takes the last pieces itself rather than wait for a worker.
        try {
          await this.inflateHere(own, body);
        } catch {
          this.damaged = true;
        }
        this.advance();
        // The platform's decompressor answers within the task: the workers' answers wait for the next one.
        await yieldToEventLoop();
      } else {
        await new Promise<void>((resolve) => (this.wake = resolve));
      }
    }
    if (this.damaged) return false;
    if (this.decodeFailure !== null) throw this.decodeFailure.error;
    markStep("cache-read");
    this.onPart(this.decoder.decode(), null, null);
    markStep("cache-decoded");
    return true;
  }

  private take(chunk: Uint8Array, encoding: "gzip" | "identity"): void {
    if (this.state === "off") return;
    if (encoding !== "gzip") {
      this.state = "off";
      return;
    }
    // The opening's timeline shows when the first bytes came as well as the last.
    if (this.received === 0) markStep("cache-first-bytes");
    this.chunks.push(chunk);
    this.received += chunk.length;
    if (this.state === "head") {
      const head = this.chunks.length === 1 ? chunk : joinBytes(this.chunks);
      const table = gzipPieceTableHead(head);
      if (table === undefined) return;
      if (table === null || table.pieces.length === 0) {
        this.state = "off";
        this.chunks = [];
        return;
      }
      this.table = table;
      this.plains = new Array<Uint8Array | null>(table.pieces.length).fill(null);
      this.outlines = new Array<Int32Array | null>(table.pieces.length).fill(null);
      this.state = "following";
    }
    this.cut(null);
  }

  /** Cuts every piece whose bytes are in and hands them to the workers; from `body` once it is whole. */
  private cut(body: Uint8Array<ArrayBuffer> | null): void {
    const pieces = this.table!.pieces;
    while (this.nextCut < pieces.length) {
      const piece = pieces[this.nextCut]!;
      if (piece.end > this.received) break;
      // Each worker is handed its own copy: the answer's bytes stay whole for the page.
      const bytes = body === null ? this.copy(piece.start, piece.end) : body.slice(piece.start, piece.end);
      this.waiting.push({ index: this.nextCut++, bytes });
    }
    if (body !== null) this.chunks = [];
    this.pump();
  }

  /** The answer's bytes from `start` to `end`, out of the chunks held; chunks wholly before `end` are let go. */
  private copy(start: number, end: number): Uint8Array<ArrayBuffer> {
    const out = new Uint8Array(end - start);
    let at = this.chunksAt;
    let dropped = 0;
    for (const chunk of this.chunks) {
      const chunkEnd = at + chunk.length;
      if (chunkEnd > start && at < end) {
        const from = Math.max(start, at);
        const to = Math.min(end, chunkEnd);
        out.set(chunk.subarray(from - at, to - at), from - start);
      }
      if (chunkEnd <= end) dropped++;
      at = chunkEnd;
      if (at >= end) break;
    }
    for (let i = 0; i < dropped; i++) this.chunksAt += this.chunks[i]!.length;
    this.chunks.splice(0, dropped);
    return out;
  }

  private pump(): void {
    while (this.inFlight < this.pool.capacity && this.waiting.length > 0 && !this.damaged) {
      const { index, bytes } = this.waiting.shift()!;
      const pieces = this.table!.pieces;
      this.inFlight++;
      const last = index === pieces.length - 1;
      const plainBytes = pieces[index]!.plainBytes;
      // Where the workers can, they find the entries of the pieces they hold besides.
      const inflated =
        this.pool.inflateOutlined === undefined
          ? this.pool.inflate(bytes, last, plainBytes).then((plain) => (plain === null ? null : { plain, outline: null }))
          : this.pool.inflateOutlined(bytes, last, plainBytes);
      void inflated
        .then((piece) => {
          if (piece === null) this.refused.push(index);
          else {
            this.plains[index] = piece.plain;
            this.outlines[index] = piece.outline;
          }
        })
        .finally(() => {
          this.inFlight--;
          // The workers are handed their next pieces before the page decodes and scans this one.
          this.pump();
          this.advance();
          this.wake?.();
          this.wake = null;
        });
    }
  }

  private async inflateHere(index: number, body: Uint8Array<ArrayBuffer>): Promise<void> {
    const pieces = this.table!.pieces;
    const piece = pieces[index]!;
    const own = new Uint8Array(piece.plainBytes);
    await inflatePiece(body.subarray(piece.start, piece.end), index === pieces.length - 1, own);
    this.plains[index] = own;
  }

  /** Decodes the pieces that are in, in order. */
  private advance(): void {
    while (this.decodedUpTo < this.plains.length && this.plains[this.decodedUpTo] !== null && this.decodeFailure === null) {
      const plain = this.plains[this.decodedUpTo]!;
      let part: string | null = null;
      try {
        part = this.decoder.decode(plain, { stream: true });
      } catch (error) {
        this.decodeFailure = { error };
      }
      const outline = this.outlines[this.decodedUpTo];
      this.outlines[this.decodedUpTo] = null;
      this.plains[this.decodedUpTo++] = null;
      // No character carried in from the piece before, and as many characters
      // as bytes: every byte was an ASCII character of its own.
      const oneByteEach = part !== null && part.length === plain.length && this.endedWhole;
      this.endedWhole = plain.length === 0 ? this.endedWhole : plain[plain.length - 1]! < ASCII_END;
      if (part !== null) this.onPart(part, outline ?? null, oneByteEach ? plain : null);
    }
  }
}

function sameTable(a: GzipPieceTable, b: GzipPieceTable): boolean {
  if (a.pieces.length !== b.pieces.length || a.plainBytes !== b.plainBytes) return false;
  return a.pieces.every((piece, i) => piece.start === b.pieces[i]!.start && piece.end === b.pieces[i]!.end && piece.plainBytes === b.pieces[i]!.plainBytes);
}
