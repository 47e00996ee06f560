import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryVaultFs, type AnswerBytesListener, type EncodedAnswer } from "@corvane/shared-types";
import {
  answerInflateRequest,
  createPieceInflatePool,
  createVaultEngine,
  type InflateRequest,
  type InflateWorkerPort,
  type PieceInflatePool,
  type VaultEngine,
} from "@corvane/vault-engine";
import { piecedGzip } from "./fixtures/piecedGzip";

const CACHE = ".corvane/index-cache.json";
/** How long workers expected to answer are waited for: far beyond a piece's time, however busy the machine. */
const ANSWER_WAIT_MS = 10_000;

/** Small pieces, so that a cache of a few notes makes many and they split characters of several bytes. */
const PIECE = 1000;

const VAULT: Record<string, string> = Object.fromEntries(
  Array.from({ length: 24 }, (_, i) => [
    `notes/note ${i}.md`,
    `---\ntags: [t${i % 5}]\n---\n# Über ${i}\n` + `Text 京都 émigré [[note ${(i + 1) % 24}]] #tag${i % 3} 🎉\n`.repeat(12),
  ]),
);

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

/** A worker in this thread: requests cross as they would (their bytes handed over), answers come a task later. */
class FakeWorker implements InflateWorkerPort {
  static made: FakeWorker[] = [];
  onMessage: ((data: unknown) => void) | null = null;
  onFailure: ((error: unknown) => void) | null = null;
  terminated = false;
  pieces = 0;
  /** Answers handed to the pool so far. */
  answered = 0;

  /** `answer` is told which of this worker's pieces the request is (from 1), as counted when it was sent. */
  constructor(
    private readonly answer: (worker: FakeWorker, request: InflateRequest, piece: number) => unknown = (_, request) => answerInflateRequest(request),
  ) {
    FakeWorker.made.push(this);
  }

  postMessage(message: InflateRequest, transfer: Transferable[]): void {
    const request = structuredClone(message, { transfer });
    if (request.plainBytes > 0) this.pieces++;
    const piece = this.pieces;
    setTimeout(async () => {
      if (this.terminated) return;
      const answer = await this.answer(this, request, piece);
      if (answer !== undefined && !this.terminated) {
        this.onMessage?.(answer);
        this.answered++;
      }
    }, 0);
  }

  listen(onMessage: (data: unknown) => void, onFailure: (error: unknown) => void): void {
    this.onMessage = onMessage;
    this.onFailure = onFailure;
  }

  terminate(): void {
    this.terminated = true;
  }
}

/**
 * The desktop back end as the cache read meets it: the cache's bytes compressed
 * in pieces, other reads counted. With `chunkBytes`, a listener hears the bytes
 * in chunks of that size, a task apart, as the window's bridge hands them over.
 */
class EncodedVaultFs extends MemoryVaultFs {
  readonly cacheReads: string[] = [];
  damage: ((body: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>) | null = null;
  chunkBytes: number | null = null;
  /** Whether the last encoded read has handed over all its bytes. */
  arrived = false;

  async readBytesEncoded(path: string, onBytes?: AnswerBytesListener): Promise<EncodedAnswer | null> {
    this.cacheReads.push("encoded");
    this.arrived = false;
    const compressed = piecedGzip(await super.readBytes(path), PIECE);
    const body = this.damage ? this.damage(compressed) : compressed;
    if (onBytes !== undefined && this.chunkBytes !== null) {
      for (let at = 0; at < body.length; at += this.chunkBytes) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        onBytes(body.slice(at, at + this.chunkBytes), "gzip");
      }
    }
    this.arrived = true;
    return { body: body.buffer, encoding: "gzip", contentType: "application/octet-stream" };
  }

  override async readBytes(path: string): Promise<Uint8Array> {
    if (path === CACHE) this.cacheReads.push("plain");
    return super.readBytes(path);
  }

  override async readText(path: string): Promise<string> {
    if (path.endsWith(".md")) this.cacheReads.push("note");
    return super.readText(path);
  }
}

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
  FakeWorker.made = [];
  vi.restoreAllMocks();
});

/** What an opening made of the vault: every note's record, text and backlinks, and the tags. */
async function indexOf(engine: VaultEngine): Promise<unknown> {
  const notes = [];
  for (const note of engine.allNotes()) {
    notes.push({ ...note, text: (await engine.readNote(note.path)).content, backlinks: engine.getBacklinkSources(note.path) });
  }
  return { notes, tags: engine.allTags() };
}

/** An opening's engine, its warnings, and the reads of the cache and of notes it made. */
async function openWith(fs: EncodedVaultFs, inflatePool?: PieceInflatePool): Promise<{ engine: VaultEngine; warnings: unknown[]; reads: string[] }> {
  const engine = createVaultEngine({ fs, name: "Pieces", inflatePool, now: () => 1_700_000_000_000 });
  engines.push(engine);
  const warnings: unknown[] = [];
  engine.events.on("warning", (warning) => warnings.push(warning));
  fs.cacheReads.length = 0;
  await engine.open();
  return { engine, warnings, reads: fs.cacheReads.splice(0) };
}

/** A vault whose cache is written, and the index a warm opening decompressing on the page makes of it. */
async function warmVault(): Promise<{ fs: EncodedVaultFs; reference: unknown }> {
  const fs = new EncodedVaultFs(VAULT, { now: () => 1_700_000_000_000 });
  const first = createVaultEngine({ fs, name: "Pieces" });
  await first.open();
  await first.persistCache();
  await first.close();
  const { engine } = await openWith(fs);
  return { fs, reference: await indexOf(engine) };
}

// Read whole once it is in, and followed as it arrives: in chunks smaller than a piece's bytes, and larger.
describe.each([
  ["read whole", null],
  ["followed in small chunks", 50],
  ["followed in large chunks", 1500],
])("a compressed index cache decompressed by workers, %s", (_, chunkBytes) => {
  it("gives the index the page alone gives, whatever the workers do, and lets them go", async () => {
    const { fs, reference } = await warmVault();
    fs.chunkBytes = chunkBytes;
    const cases: [string, () => InflateWorkerPort, { usedWorkers: boolean }][] = [
      ["workers that answer", () => new FakeWorker(), { usedWorkers: true }],
      ["workers that cannot decompress", () => new FakeWorker((_, request) => ({ id: request.id, plain: null })), { usedWorkers: false }],
      [
        "workers answering outlines moved a character on",
        () =>
          new FakeWorker(async (_, request) => {
            const answer = await answerInflateRequest(request);
            return { ...answer, outline: answer.outline?.map((place) => (place < 0 ? place : place + 1)) };
          }),
        { usedWorkers: true },
      ],
      [
        "workers answering outlines of another kind",
        () => new FakeWorker(async (_, request) => ({ ...(await answerInflateRequest(request)), outline: [0, 1, 2] })),
        { usedWorkers: true },
      ],
      [
        "workers answering bytes of another size",
        () => new FakeWorker((_, request) => ({ id: request.id, plain: new Uint8Array(request.plainBytes + 1) })),
        { usedWorkers: false },
      ],
      ["workers answering another piece", () => new FakeWorker((_, request) => ({ id: request.id + 1, plain: null })), { usedWorkers: false }],
      ["workers that never answer", () => new FakeWorker(() => undefined), { usedWorkers: false }],
      [
        "a worker that dies after two pieces",
        () =>
          // Told the piece's number as sent: a worker sent many pieces ahead still answers its first two.
          new FakeWorker(async (worker, request, piece) => {
            if (piece <= 2) return answerInflateRequest(request);
            // It dies once its first two answers are handed over, however long their decompression took.
            while (worker.answered < 2 && !worker.terminated) await new Promise((resolve) => setTimeout(resolve, 1));
            worker.onFailure?.(new Error("out of memory"));
            return undefined;
          }),
        { usedWorkers: true },
      ],
      [
        "workers that cannot be started",
        () => {
          throw new Error("no workers here");
        },
        { usedWorkers: false },
      ],
    ];
    for (const [name, createPort, { usedWorkers }] of cases) {
      FakeWorker.made = [];
      // Only workers that never answer need the short wait; the others are given time to answer on a loaded machine.
      const pieceTimeoutMs = usedWorkers ? ANSWER_WAIT_MS : 50;
      const pool = createPieceInflatePool({ createPort, size: 3, pieceTimeoutMs });
      // Pieces asked of the pool before the last byte arrived: only when the answer is followed.
      let early = 0;
      const inflate = pool.inflate.bind(pool);
      pool.inflate = (...args) => {
        if (!fs.arrived) early++;
        return inflate(...args);
      };
      const inflateOutlined = pool.inflateOutlined!.bind(pool);
      pool.inflateOutlined = (...args) => {
        if (!fs.arrived) early++;
        return inflateOutlined(...args);
      };
      performance.clearMarks();
      const { engine, warnings, reads } = await openWith(fs, pool);
      // The parts were scanned as they were decoded, and that scan checked out: the whole text was not scanned after it.
      expect(performance.getEntriesByName("corvane:cache-scanned"), name).toHaveLength(1);
      expect(early > 0, name).toBe(chunkBytes !== null);
      expect(await indexOf(engine), name).toStrictEqual(reference);
      expect(warnings, name).toEqual([]);
      // Neither read again nor a note read: every text came from the cache.
      expect(reads, name).toEqual(["encoded"]);
      // Pieces the workers gave are counted; those the page had to decompress itself are not.
      expect(pool.inflatedCount > 0, name).toBe(usedWorkers);
      expect(
        FakeWorker.made.every((worker) => worker.terminated),
        name,
      ).toBe(true);
    }
  });

  it("reads a damaged cache again the plain way, and warns of one that is not text", async () => {
    const { fs, reference } = await warmVault();
    fs.chunkBytes = chunkBytes;
    const pool = () => createPieceInflatePool({ createPort: () => new FakeWorker(), size: 2, pieceTimeoutMs: 50 });
    // The first piece listed a byte longer and the second a byte shorter: the table still adds up, but neither fills its place.
    fs.damage = (body) => {
      const damaged = body.slice();
      const sizes = new DataView(damaged.buffer);
      const firstPlainSize = 16 + 4;
      sizes.setUint32(firstPlainSize, sizes.getUint32(firstPlainSize, true) + 1, true);
      sizes.setUint32(firstPlainSize + 8, sizes.getUint32(firstPlainSize + 8, true) - 1, true);
      return damaged;
    };
    const damaged = await openWith(fs, pool());
    expect(await indexOf(damaged.engine)).toStrictEqual(reference);
    expect(damaged.warnings).toEqual([]);
    expect(damaged.reads).toEqual(["encoded", "plain"]);
    // Cut short, or with a trailer that does not add up: the pieces that came are not trusted either.
    for (const damage of [(body: Uint8Array<ArrayBuffer>) => body.slice(0, -3), (body: Uint8Array<ArrayBuffer>) => Uint8Array.from([...body.slice(0, -1), 0x7f])]) {
      fs.damage = damage;
      const cut = await openWith(fs, pool());
      expect(await indexOf(cut.engine)).toStrictEqual(reference);
      expect(cut.warnings).toEqual([]);
      expect(cut.reads).toEqual(["encoded", "plain"]);
    }

    // Bytes that are not UTF-8 in the cache file itself: the cache is rebuilt, as a plain read would.
    const bytes = await fs.readBytes(CACHE);
    const broken = bytes.slice();
    broken[Math.floor(broken.length / 2)] = 0xff;
    await fs.writeBytes(CACHE, broken);
    fs.damage = null;
    const rebuilt = await openWith(fs, pool());
    expect(rebuilt.warnings).toEqual([expect.objectContaining({ message: "The index cache could not be read and will be rebuilt." })]);
    expect(rebuilt.reads.filter((read) => read !== "note")).toEqual(["encoded"]);
    expect(rebuilt.reads.filter((read) => read === "note")).toHaveLength(Object.keys(VAULT).length);
    expect(await indexOf(rebuilt.engine)).toStrictEqual(reference);
  });

  it("reads whole from the bytes that came a cache whose parts do not tell, as a plain read does", async () => {
    const { fs, reference } = await warmVault();
    fs.chunkBytes = chunkBytes;
    const pool = () => createPieceInflatePool({ createPort: () => new FakeWorker(), size: 2, pieceTimeoutMs: ANSWER_WAIT_MS });
    const written = new TextDecoder().decode(await fs.readBytes(CACHE));
    // Laid out otherwise, the parts' scan cannot tell: the text is given again, whole, from the bytes already in.
    await fs.writeBytes(CACHE, new TextEncoder().encode(JSON.stringify(JSON.parse(written), null, 1)));
    const indented = await openWith(fs, pool());
    expect(await indexOf(indented.engine)).toStrictEqual(reference);
    expect(indented.warnings).toEqual([]);
    expect(indented.reads).toEqual(["encoded"]);
    // Cut short inside the note list, though whole as bytes: corrupt, and rebuilt from the notes.
    await fs.writeBytes(CACHE, new TextEncoder().encode(written.slice(0, Math.floor(written.length / 2))));
    const cut = await openWith(fs, pool());
    expect(cut.warnings).toEqual([expect.objectContaining({ message: "The index cache was corrupt and has been rebuilt." })]);
    expect(cut.reads.filter((read) => read !== "note")).toEqual(["encoded"]);
    expect(await indexOf(cut.engine)).toStrictEqual(reference);
  });
});

describe("a pool's workers", () => {
  /** Five last pieces of raw deflate data, each of its own plain text. */
  const pieces = () =>
    Array.from({ length: 5 }, (_, i) => {
      const plain = new TextEncoder().encode(`piece ${i} `.repeat(100 + i));
      const body = piecedGzip(plain, 1 << 20);
      return { plain, bytes: body.slice(16 + 8, body.length - 8) };
    });

  it("are sent several pieces ahead of their answers, and answer each with its own bytes", async () => {
    // A worker that holds its answers until told: the pool must not wait for one before sending the next.
    const held: (() => void)[] = [];
    const pool = createPieceInflatePool({
      createPort: () => new FakeWorker((_, request) => new Promise((resolve) => held.push(() => resolve(answerInflateRequest(request))))),
      size: 1,
    });
    const given = pieces();
    const answers = given.map(({ bytes, plain }) => pool.inflate(bytes, true, plain.length));
    await vi.waitFor(() => expect(held).toHaveLength(5));
    expect(FakeWorker.made).toHaveLength(1);
    for (const release of held) release();
    expect(await Promise.all(answers)).toEqual(given.map(({ plain }) => plain));
    pool.close();
  });

  it("give back every piece a worker held when it stops answering, for the page to decompress", async () => {
    const pool = createPieceInflatePool({
      createPort: () => new FakeWorker((worker, request) => (worker.pieces === 5 && request.id === 1 ? answerInflateRequest(request) : undefined)),
      size: 1,
      // Long enough that the answered piece arrives in time on a busy machine.
      pieceTimeoutMs: 300,
    });
    const given = pieces();
    const answers = await Promise.all(given.map(({ bytes, plain }) => pool.inflate(bytes, true, plain.length)));
    expect(answers).toEqual([given[0]!.plain, null, null, null, null]);
    expect(FakeWorker.made.every((worker) => worker.terminated)).toBe(true);
  });
});

describe("a worker's answer to one piece", () => {
  it("is the piece's plain bytes, or null for a piece that is damaged or a request it cannot read", async () => {
    const plain = new TextEncoder().encode("京都 émigré ".repeat(200));
    const body = piecedGzip(plain, 1 << 20);
    // One piece: the raw deflate bytes between the header (with its table of one entry) and the trailer.
    const piece = () => body.slice(16 + 8, body.length - 8);
    const cut = piece().slice(0, -5);
    const cases: [string, unknown, Uint8Array | null, number][] = [
      ["a whole piece", { id: 1, bytes: piece(), last: true, plainBytes: plain.length }, plain, 1],
      ["a piece cut short", { id: 2, bytes: cut, last: true, plainBytes: plain.length }, null, 2],
      ["a piece listed longer than it is", { id: 3, bytes: piece(), last: true, plainBytes: plain.length + 1 }, null, 3],
      ["a request without its bytes", { id: 4, last: true, plainBytes: 1 }, null, 4],
      ["no request at all", null, null, -1],
    ];
    for (const [name, request, expected, id] of cases) {
      const answer = await answerInflateRequest(request);
      expect(answer.id, name).toBe(id);
      expect(answer.plain, name).toEqual(expected);
    }
  });
});
