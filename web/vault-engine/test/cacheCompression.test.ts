import { describe, expect, it } from "vitest";
import { gunzipSync, gzipSync } from "fflate";
import type { FileEntry, WriteOptions } from "@corvane/shared-types";
import { createVaultEngine, type CacheCompressor } from "@corvane/vault-engine";
import { engineInternals } from "../src/engineInternals";
import { joinBytes } from "../src/joinBytes";
import { TestVaultFs } from "./engineFixtures";

const CACHE = ".corvane/index-cache.json";

/** Notes enough for a cache of more than a megabyte, the size from which it is written compressed. */
function notes(count: number): Record<string, string> {
  const files: Record<string, string> = {};
  for (let i = 0; i < count; i++) {
    files[`Notes/Note ${i}.md`] = `# Note ${i}\nRéunion à Kyōto [[Note ${(i + 1) % count}]] #tag${i % 7}\n${"word ".repeat(20)}${i}\n`;
  }
  return files;
}

/** A back end that takes compressed writes, as the desktop's does: it writes the decompressed bytes. */
class EncodingVaultFs extends TestVaultFs {
  readonly encodedWrites: number[] = [];
  async writeBytesEncoded(path: string, body: Uint8Array, encoding: "gzip", options?: WriteOptions): Promise<FileEntry> {
    expect(encoding).toBe("gzip");
    this.encodedWrites.push(body.length);
    return this.writeBytes(path, gunzipSync(body), options);
  }
}

/** Hands the pieces over the way a worker's transfer does, leaving the caller's views empty; answers their bytes joined. */
function handOver(pieces: Uint8Array<ArrayBuffer>[]): Uint8Array {
  return joinBytes(structuredClone(pieces, { transfer: pieces.map((piece) => piece.buffer) }));
}

/** How the compressor fares on its next call. */
type Mode = "working" | "failing after taking the bytes" | "failing and keeping nothing" | "throwing";

function compressor(mode: () => Mode): CacheCompressor {
  return {
    async gzip(pieces) {
      const now = mode();
      if (now === "failing and keeping nothing") return null;
      const taken = handOver(pieces);
      if (now === "throwing") throw new Error("no worker");
      return now === "working" ? gzipSync(taken, { level: 1 }) : null;
    },
  };
}

/** How a compressor fed piece by piece fares on its next stream. */
type StreamMode = "working" | "failing at the end" | "throwing at the end" | "refusing to start";

/**
 * A compressor fed piece by piece as the cache is made; `fed` counts the pieces each stream took.
 * One that `copies` takes a copy of each piece, as a message without a transfer does, and notes the buffers it was handed.
 */
function streamingCompressor(mode: () => StreamMode, fed: number[], copies?: { buffers: Set<ArrayBufferLike> }): CacheCompressor {
  return {
    gzip: async () => {
      throw new Error("pieces are fed as they are made");
    },
    begin() {
      const now = mode();
      if (now === "refusing to start") return null;
      const taken: Uint8Array[] = [];
      fed.push(0);
      return {
        copies: copies !== undefined,
        push(piece) {
          copies?.buffers.add(piece.buffer);
          taken.push(copies === undefined ? handOver([piece]) : structuredClone(piece));
          fed[fed.length - 1]!++;
        },
        async end() {
          if (now === "throwing at the end") throw new Error("worker gone");
          return now === "working" ? gzipSync(joinBytes(taken), { level: 1 }) : null;
        },
        cancel() {
          taken.length = 0;
        },
      };
    },
  };
}

async function openVault(cacheCompressor?: CacheCompressor, count = 2600) {
  const fs = new EncodingVaultFs(notes(count), () => 1_700_000_000_000);
  const engine = createVaultEngine({ fs, name: "Cache", cacheCompressor, now: () => 1_700_000_000_000 });
  const warnings: string[] = [];
  engine.events.on("warning", ({ message }) => warnings.push(message));
  await engine.open();
  return { fs, engine, warnings };
}

describe("the index cache written compressed", () => {
  it("writes the same bytes however the compressor fares", async () => {
    // A compressor that answers null and keeps the bytes leaves the cache to the plain write.
    let mode: Mode = "failing and keeping nothing";
    const { fs, engine, warnings } = await openVault(compressor(() => mode));
    await engine.persistCache();
    const reference = await fs.memory.readBytes(CACHE);
    expect(reference.length).toBeGreaterThan(1 << 20);
    expect(fs.encodedWrites).toEqual([]);

    for (const next of ["working", "failing after taking the bytes", "throwing"] as const) {
      mode = next;
      await fs.memory.remove(CACHE);
      engineInternals(engine).archive.markCacheDirty();
      await engine.persistCache();
      // Compared as one block: an element-wise comparison of megabytes takes seconds.
      expect(Buffer.compare(await fs.memory.readBytes(CACHE), reference), mode).toBe(0);
    }
    // Only the compressor that answered sent compressed bytes, far fewer of them.
    expect(fs.encodedWrites).toHaveLength(1);
    expect(fs.encodedWrites[0]).toBeLessThan(reference.length / 4);
    expect(warnings).toEqual([]);
    await engine.close();
  }, 30_000);

  it("feeds a large cache to the compressor piece by piece as it is made, and writes it plain when the stream fails", async () => {
    const { fs, engine, warnings } = await openVault();
    await engine.persistCache();
    const reference = await fs.memory.readBytes(CACHE);
    await engine.close();

    let mode: StreamMode = "working";
    const fed: number[] = [];
    const streamed = await openVault(streamingCompressor(() => mode, fed));
    for (const next of ["working", "failing at the end", "throwing at the end", "refusing to start"] as const) {
      mode = next;
      await streamed.fs.memory.remove(CACHE).catch(() => undefined);
      engineInternals(streamed.engine).archive.markCacheDirty();
      await streamed.engine.persistCache();
      expect(Buffer.compare(await streamed.fs.memory.readBytes(CACHE), reference), mode).toBe(0);
    }
    // Each stream started took the whole cache in several pieces; only the one that answered was written compressed.
    expect(fed).toHaveLength(3);
    expect(fed.every((pieces) => pieces > 1)).toBe(true);
    expect(streamed.fs.encodedWrites).toHaveLength(1);
    expect(streamed.fs.encodedWrites[0]).toBeLessThan(reference.length / 4);
    expect([...warnings, ...streamed.warnings]).toEqual([]);
  });

  it("writes every piece for a compressor that copies them into one buffer, and the same bytes", async () => {
    // A cache of some megabytes: several pieces pass once the stream has begun.
    const count = 8000;
    const { fs, engine } = await openVault(undefined, count);
    await engine.persistCache();
    const reference = await fs.memory.readBytes(CACHE);
    await engine.close();

    const fed: number[] = [];
    const copies = { buffers: new Set<ArrayBufferLike>() };
    const streamed = await openVault(streamingCompressor(() => "working", fed, copies), count);
    await streamed.fs.memory.remove(CACHE).catch(() => undefined);
    engineInternals(streamed.engine).archive.markCacheDirty();
    await streamed.engine.persistCache();
    expect(Buffer.compare(await streamed.fs.memory.readBytes(CACHE), reference)).toBe(0);
    expect(streamed.fs.encodedWrites).toHaveLength(1);
    // The pieces kept before the stream began have buffers of their own; from there on, one buffer takes every piece.
    const fedPieces = fed[fed.length - 1]!;
    expect(fedPieces).toBeGreaterThan(6);
    expect(copies.buffers.size).toBeLessThan(fedPieces - 1);
    await streamed.engine.close();
  });
});
