import { afterEach, describe, expect, it, vi } from "vitest";
import { gunzipSync, gzipSync } from "fflate";
import { gzipPieceTable, inflatePieces } from "../src/gzipPieces";
import { piecedGzip } from "./fixtures/piecedGzip";

const PIECE = 4096;
const text = new TextEncoder().encode(
  Array.from({ length: 2000 }, (_, i) => `- line ${i} [[Note ${i % 37}]] #tag émigré 京都\n`).join(""),
);
const noPause = async () => undefined;

/** The stream with the byte at `at` (from the end when negative) replaced. */
function withByte(body: Uint8Array, at: number, value: number): Uint8Array {
  const copy = body.slice();
  copy[at < 0 ? copy.length + at : at] = value;
  return copy;
}

describe("a gzip stream whose header lists its pieces", () => {
  it("is decompressed piece by piece into the plain bytes, and stays one ordinary gzip stream", async () => {
    const pauses: number[] = [];
    for (const plain of [text, text.subarray(0, PIECE), text.subarray(0, PIECE + 1), new Uint8Array(0)]) {
      const body = piecedGzip(plain, PIECE);
      expect(gunzipSync(body)).toEqual(plain);
      const table = gzipPieceTable(body)!;
      expect(table.pieces).toHaveLength(Math.max(1, Math.ceil(plain.length / PIECE)));
      let count = 0;
      expect(await inflatePieces(body, table, async () => void count++)).toEqual(plain);
      pauses.push(count);
    }
    // A pause after each piece, so the page can draw between them.
    expect(pauses).toEqual([Math.ceil(text.length / PIECE), 1, 2, 1]);
  });

  // The platform's decompressor, counted; one that refuses every piece; none at all.
  const Platform = globalThis.DecompressionStream;
  let made = 0;
  class Counted extends Platform {
    constructor(format: CompressionFormat) {
      super(format);
      made++;
    }
  }
  class Refusing extends Platform {
    constructor(format: CompressionFormat) {
      super(format);
      made++;
    }
    override get readable(): ReadableStream<Uint8Array<ArrayBuffer>> {
      return new ReadableStream({ pull: (controller) => controller.error(new TypeError("Failed to Decode Data.")) });
    }
  }
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["by the platform's decompressor", Counted, true],
    ["in script where the platform has no decompressor", undefined, false],
    ["in script where the platform's decompressor refuses the pieces", Refusing, true],
  ] as const)("gives the same bytes decompressed %s", async (_name, decompressor, used) => {
    vi.stubGlobal("DecompressionStream", decompressor);
    made = 0;
    const body = piecedGzip(text, PIECE);
    const table = gzipPieceTable(body)!;
    expect(await inflatePieces(body, table, noPause)).toEqual(text);
    // One platform stream per piece when there is a platform decompressor.
    expect(made).toBe(used ? table.pieces.length : 0);
  });

  it("is told from other streams, and refused when damaged", async () => {
    expect(gzipPieceTable(gzipSync(text))).toBeNull();
    expect(gzipPieceTable(new Uint8Array([1, 2, 3]))).toBeNull();
    const body = piecedGzip(text, PIECE);
    const firstPieceSize = 16;
    const damaged: [string, Uint8Array][] = [
      ["cut short", body.subarray(0, body.length - 1)],
      ["with a length in its trailer that is not the table's", withByte(body, -1, 0x7f)],
      ["with a piece listed longer than it is", withByte(body, firstPieceSize, body[firstPieceSize]! + 1)],
    ];
    for (const [name, bytes] of damaged) {
      expect(() => gzipPieceTable(bytes), name).toThrow();
    }
    // A piece whose listed plain size is not what it holds (the table still adds up).
    const lying = body.slice();
    const sizes = new DataView(lying.buffer);
    const plainSizeAt = firstPieceSize + 4;
    sizes.setUint32(plainSizeAt, PIECE + 1, true);
    sizes.setUint32(plainSizeAt + 8, PIECE - 1, true);
    await expect(inflatePieces(lying, gzipPieceTable(lying)!, noPause)).rejects.toThrow();
    vi.stubGlobal("DecompressionStream", undefined);
    await expect(inflatePieces(lying, gzipPieceTable(lying)!, noPause)).rejects.toThrow();
  });
});
