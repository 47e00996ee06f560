// A gzip stream made of pieces that decompress apart, as the desktop shell
// compresses large answers: its header's extra field lists each piece's
// compressed and plain sizes. Knowing them, a reader fills one array of the
// final size piece by piece, instead of growing a list of chunks and copying
// them all into one at the end (each fresh megabyte costs a page its faults).
// The platform's decompressor does the work where there is one.
import { inflateSync } from "fflate";

const MAGIC = [0x1f, 0x8b, 8] as const;
const FLAGS_AT = 3;
/** The only flag such a stream carries: an extra field. */
const EXTRA_FLAG = 4;
const HEADER_BYTES = 10;
const TRAILER_BYTES = 8;
/** The extra subfield that lists the pieces. */
const PIECE_TABLE_ID = [0x43, 0x70] as const;
const SUBFIELD_HEAD_BYTES = 4;
const ENTRY_BYTES = 8;
const UINT32_RANGE = 2 ** 32;

/** One piece: its raw deflate bytes' place in the stream, and its plain size. */
interface Piece {
  start: number;
  end: number;
  plainBytes: number;
}

/** The pieces of a stream and the plain size of all of them. */
export interface GzipPieceTable {
  pieces: Piece[];
  plainBytes: number;
}

function uint16(bytes: Uint8Array, at: number): number {
  return bytes[at]! | (bytes[at + 1]! << 8);
}

function uint32(bytes: Uint8Array, at: number): number {
  return (bytes[at]! | (bytes[at + 1]! << 8) | (bytes[at + 2]! << 16)) + bytes[at + 3]! * 2 ** 24;
}

/**
 * The table of pieces of a gzip stream whose header lists them; null for any
 * other stream (read it the ordinary way). Throws when the table disagrees
 * with the stream's length or its trailer: the bytes were damaged.
 */
export function gzipPieceTable(body: Uint8Array): GzipPieceTable | null {
  const table = gzipPieceTableHead(body);
  if (table === null || table === undefined) return null;
  const last = table.pieces[table.pieces.length - 1];
  const end = last === undefined ? headEnd(body) : last.end;
  if (end + TRAILER_BYTES !== body.length || uint32(body, body.length - 4) !== table.plainBytes % UINT32_RANGE) {
    throw new Error("The compressed bytes do not match their table of pieces");
  }
  return table;
}

/**
 * The table of pieces as the head of a gzip stream lists it, the stream's end
 * not checked (see `gzipPieceTable`): null when the head lists none,
 * undefined while `head` holds too few bytes to tell.
 */
export function gzipPieceTableHead(head: Uint8Array): GzipPieceTable | null | undefined {
  for (let i = 0; i < Math.min(head.length, MAGIC.length); i++) if (head[i] !== MAGIC[i]) return null;
  if (head.length > FLAGS_AT && head[FLAGS_AT] !== EXTRA_FLAG) return null;
  if (head.length < HEADER_BYTES + 2) return undefined;
  const extraEnd = headEnd(head);
  if (extraEnd > head.length) return undefined;
  let at = HEADER_BYTES + 2;
  while (at + SUBFIELD_HEAD_BYTES <= extraEnd) {
    const length = uint16(head, at + 2);
    const dataAt = at + SUBFIELD_HEAD_BYTES;
    if (dataAt + length > extraEnd) return null;
    if (head[at] === PIECE_TABLE_ID[0] && head[at + 1] === PIECE_TABLE_ID[1] && length % ENTRY_BYTES === 0) {
      return readTable(head, dataAt, length / ENTRY_BYTES, extraEnd);
    }
    at = dataAt + length;
  }
  return null;
}

/** Where the header's extra field ends: the first piece's start. */
function headEnd(head: Uint8Array): number {
  return HEADER_BYTES + 2 + uint16(head, HEADER_BYTES);
}

function readTable(body: Uint8Array, tableAt: number, count: number, firstPieceAt: number): GzipPieceTable {
  const pieces: Piece[] = [];
  let start = firstPieceAt;
  let plainBytes = 0;
  for (let i = 0; i < count; i++) {
    const end = start + uint32(body, tableAt + i * ENTRY_BYTES);
    const plain = uint32(body, tableAt + i * ENTRY_BYTES + 4);
    pieces.push({ start, end, plainBytes: plain });
    plainBytes += plain;
    start = end;
  }
  return { pieces, plainBytes };
}

/** Ends a piece that a sync flush left open: an empty final block of fixed codes (the platform's decompressor wants a whole stream). */
const FINAL_EMPTY_BLOCK = [3, 0] as const;

const PIECE_DAMAGED = "A compressed piece is damaged";

const ignore = () => undefined;

/**
 * One piece decompressed by the platform into `target`, which it must fill
 * exactly. Several times faster in a page than decompressing in script: the
 * platform's own zlib does the work, in one call per piece.
 */
async function inflateOnPlatform(piece: Uint8Array<ArrayBuffer>, last: boolean, target: Uint8Array): Promise<void> {
  const stream = new DecompressionStream("deflate-raw");
  const writer = stream.writable.getWriter();
  // A failure shows at the reader as well: the writer's promises are not waited for.
  writer.write(piece).catch(ignore);
  if (!last) writer.write(Uint8Array.from(FINAL_EMPTY_BLOCK)).catch(ignore);
  writer.close().catch(ignore);
  const reader = stream.readable.getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (value.length > target.length - at) {
      reader.cancel().catch(ignore);
      throw new Error(PIECE_DAMAGED);
    }
    target.set(value, at);
    at += value.length;
  }
  if (at !== target.length) throw new Error(PIECE_DAMAGED);
}

/** One piece decompressed in script into `target`, which it must fill exactly. */
function inflateInScript(piece: Uint8Array, target: Uint8Array): void {
  const made = inflateSync(piece, { out: target });
  if (made.length !== target.length) throw new Error(PIECE_DAMAGED);
  // Written in place as asked; copied should the library have made its own array.
  if (made.buffer !== target.buffer || made.byteOffset !== target.byteOffset) target.set(made);
}

/**
 * One piece's raw deflate bytes decompressed into `target`, which they must
 * fill exactly: by the platform's decompressor where there is one, in script
 * where there is none or it refuses the piece, so the bytes are the same
 * either way. Throws when the piece does not decompress to `target`'s size.
 */
export async function inflatePiece(bytes: Uint8Array<ArrayBuffer>, last: boolean, target: Uint8Array): Promise<void> {
  if (typeof DecompressionStream === "function") {
    try {
      await inflateOnPlatform(bytes, last, target);
      return;
    } catch {
      // Decompressed again below: a damaged piece fails there too.
    }
  }
  inflateInScript(bytes, target);
}

/**
 * The plain bytes of the stream whose table is given, decompressed a piece at
 * a time into one array (see `inflatePiece`); `pause` runs between pieces.
 * Throws when a piece does not decompress to its listed size.
 */
export async function inflatePieces(body: Uint8Array<ArrayBuffer>, table: GzipPieceTable, pause: () => Promise<void>): Promise<Uint8Array> {
  const plain = new Uint8Array(table.plainBytes);
  let at = 0;
  for (let i = 0; i < table.pieces.length; i++) {
    const piece = table.pieces[i]!;
    await inflatePiece(body.subarray(piece.start, piece.end), i === table.pieces.length - 1, plain.subarray(at, at + piece.plainBytes));
    at += piece.plainBytes;
    await pause();
  }
  return plain;
}
