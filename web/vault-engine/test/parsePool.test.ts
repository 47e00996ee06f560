import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { gzipSync } from "fflate";
import { MemoryVaultFs, type EncodedAnswer } from "@corvane/shared-types";
import {
  answerParseRequest,
  answerParseRequestAsync,
  createNoteParsePool,
  createVaultEngine,
  type NoteParsePool,
  type NoteRecord,
  type ParseWorkerPort,
  type VaultEngine,
} from "@corvane/vault-engine";
import { parseNote } from "@corvane/markdown";
import { TestVaultFs, INDEX_CACHE } from "./engineFixtures";
import { parserFingerprint, readIndexCache, recordFromCache, writeIndexCache } from "../src/indexCache";
import { makeIndexedFile, makeNoteRecord, type IndexedNote } from "../src/indexRecords";
import { parseForPool } from "../src/parseWorkerHandler";
import { recordFromPooled } from "../src/parsePool";
import { packedAnswer } from "./fixtures/packedAnswer";
import { piecedGzip } from "./fixtures/piecedGzip";

// Records are handed out as they are, as in a production build: development and
// test builds freeze them, which reads (and so decodes) every list at once.
vi.mock("../src/readOnly", () => ({ FREEZE_HANDED_OUT: false, handOut: <T>(value: T): T => value }));

/** Set while a fake worker parses: one that is warm, unlike the page. */
const parsing = vi.hoisted(() => ({ inWarmWorker: false }));

// A parser bug stands in as a scanner that throws on one marker text.
vi.mock("../../markdown/src/grammar/scanner", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../markdown/src/grammar/scanner")>();
  return {
    ...original,
    scanMarkdown: (...args: Parameters<typeof original.scanMarkdown>) => {
      if (args[0].includes("PARSER-BUG")) throw new Error("scanner bug");
      // A note the page parses slowly, as a page does before its parser is compiled.
      if (args[0].includes("SLOW-PARSE") && !parsing.inWarmWorker) for (const until = performance.now() + 2; performance.now() < until; );
      return original.scanMarkdown(...args);
    },
  };
});

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

/** Notes whose parse results are easy to get wrong on the way through a worker. */
const TRICKY: Record<string, string> = {
  "front/dates.md": [
    "---",
    "created: 2024-03-01",
    "when: 2024-03-01T10:20:00Z",
    "nested:",
    "  inner:",
    "    deep: [1, two, {three: 3}]",
    "  __proto__: polluted",
    "  constructor: x",
    "__proto__: {admin: true}",
    "toString: plain",
    "tags: [alpha, beta/gamma]",
    "aliases: [Dated, 'Other name']",
    "up: '[[links/every kind]]'",
    "nothing: ~",
    "---",
    "Body #inline-tag",
    "",
  ].join("\n"),
  "front/crlf.md": "---\r\ntitle: Windows\r\ntags: [crlf]\r\n---\r\n# Heading one\r\nText [[links/every kind#Same]]\r\n- [x] done\r\n- [ ] open\r\n",
  "front/bom.md": "\uFEFF---\ntitle: With mark\n---\n# Marked\nbody [[front/dates|dates]]\n",
  "front/broken yaml.md": "---\nkey: [unclosed\n---\nstill a note [[front/bom]]\n",
  "links/every kind.md": [
    "# Same",
    "## Same",
    "### Same",
    "[[front/dates]] [[front/crlf|shown]] [[links/every kind#Same|self]] [[front/bom#^blk1]]",
    "![[picture.png|100x200]] ![[front/dates#Same]] [md](front/crlf.md#Heading%20one) [ext](https://example.com/a)",
    "![image](pic%20ture.png) <https://example.org> [[missing note]] [[]] [[ spaced | alias ]]",
    "A line with a block ^blk1",
    "",
    "> quote ^blk-2",
    "- [ ] task #tag/nested",
    "```",
    "[[not a link in code]] #notatag",
    "```",
    "Éàü [[Ünïcode]] 中文 [[中文 note]]",
  ].join("\n"),
  "Ünïcode.md": "# Ünïcode\n#日本",
  "empty.md": "",
};

/** Enough plain notes for an opening to use the pool. */
function fillerNotes(count: number): Record<string, string> {
  const notes: Record<string, string> = {};
  for (let i = 0; i < count; i++) notes[`filler/note ${i}.md`] = `# Filler ${i}\nSee [[links/every kind]] and [[note ${(i + 1) % count}]] #fill\n`;
  return notes;
}

const VAULT = { ...TRICKY, ...fillerNotes(260), "picture.png": "png" };

/** A worker in this thread: messages make the same round trip through structured clone as between threads. */
class FakeWorker implements ParseWorkerPort {
  static made: FakeWorker[] = [];
  onMessage: ((data: unknown) => void) | null = null;
  onFailure: ((error: unknown) => void) | null = null;
  terminated = false;
  batches = 0;

  constructor(private readonly answer: (worker: FakeWorker, request: unknown) => unknown = (_, request) => answerParseRequest(request)) {
    FakeWorker.made.push(this);
  }

  /** Answers that come later (a promise) go out in the order their batches came, as a worker sends them. */
  private answered: Promise<void> = Promise.resolve();

  postMessage(message: unknown): void {
    const request = structuredClone(message);
    this.batches++;
    setTimeout(() => {
      if (this.terminated) return;
      const answer = this.answer(this, request);
      this.answered = this.answered.then(async () => {
        const sent = await answer;
        if (sent !== undefined && !this.terminated) this.onMessage?.(structuredClone(sent));
      });
    }, 0);
  }

  listen(onMessage: (data: unknown) => void, onFailure: (error: unknown) => void): void {
    this.onMessage = onMessage;
    this.onFailure = onFailure;
  }

  terminate(): void {
    this.terminated = true;
  }

  fail(): void {
    setTimeout(() => this.onFailure?.(new Error("worker failed")), 0);
  }
}

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
  FakeWorker.made = [];
  vi.restoreAllMocks();
});

async function openWith(fs: TestVaultFs | MemoryVaultFs, pool?: NoteParsePool): Promise<VaultEngine> {
  const engine = createVaultEngine({ fs, name: "Pool", parsePool: pool });
  engines.push(engine);
  await engine.open();
  return engine;
}

/** Everything a record says, read through its fields (which decodes lazy lists). */
function snapshot(record: NoteRecord): Record<string, unknown> {
  return {
    path: record.path,
    name: record.name,
    stem: record.stem,
    ext: record.ext,
    folder: record.folder,
    category: record.category,
    size: record.size,
    mtimeMs: record.mtimeMs,
    ctimeMs: record.ctimeMs,
    title: record.title,
    aliases: record.aliases,
    tags: record.tags,
    frontmatter: record.frontmatter,
    links: record.links,
    headings: record.headings,
    blocks: record.blocks,
    taskTotal: record.taskTotal,
    taskDone: record.taskDone,
    wordCount: record.wordCount,
    charCount: record.charCount,
    createdMs: record.createdMs,
  };
}

/** What an engine knows, as comparable values. */
function indexOf(engine: VaultEngine): Record<string, unknown> {
  return {
    notes: engine.allNotes().map(snapshot),
    tags: engine.allTags(),
    properties: engine.allPropertyKeys(),
    backlinks: engine.allNotes().map((note) => [note.path, engine.getBacklinks(note.path).map((backlink) => backlink.source)]),
  };
}

describe("opening a vault through a parse pool", () => {
  it("gives records, tags, properties and backlinks equal to parsing on the page, and lets its workers go", async () => {
    const fs = new MemoryVaultFs(VAULT, { now: () => 1_700_000_000_000 });
    const reference = indexOf(await openWith(fs));
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 3 });
    const engine = await openWith(fs, pool);

    expect(pool.parsedCount).toBeGreaterThan(0);
    expect(FakeWorker.made.length).toBeGreaterThan(0);
    expect(FakeWorker.made.length).toBeLessThanOrEqual(3);
    expect(FakeWorker.made.every((worker) => worker.terminated)).toBe(true);
    expect(indexOf(engine)).toStrictEqual(reference);

    const dates = engine.getNote("front/dates.md")!;
    const frontmatter = dates.frontmatter as Record<string, Record<string, unknown>>;
    expect(Object.getPrototypeOf(frontmatter)).toBeNull();
    expect(Object.getPrototypeOf(frontmatter.nested.inner)).toBeNull();
    expect(Object.getPrototypeOf(frontmatter.__proto__)).toBeNull();
    expect(frontmatter.__proto__).toEqual({ admin: true });
    expect(dates.createdMs).toBe(Date.UTC(2024, 2, 1));
    expect(({} as Record<string, unknown>).admin).toBeUndefined();
    expect(engine.search("Filler 17").some((hit) => hit.path === "filler/note 17.md")).toBe(true);
    expect(engine.getBacklinks("links/every kind.md").length).toBe(262);
  });

  it("writes an index cache that the next opening reads back to the same records, starting no worker", async () => {
    const fs = new TestVaultFs(VAULT);
    const reference = indexOf(await openWith(new MemoryVaultFs(VAULT, { now: () => Date.now() })));
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    const first = await openWith(fs, pool);
    const made = FakeWorker.made.length;
    await first.close();
    expect(fs.writes).toContain(INDEX_CACHE);

    fs.reads.length = 0;
    const again = await openWith(fs, pool);
    expect(fs.reads.filter((path) => path.endsWith(".md"))).toEqual([]);
    expect(FakeWorker.made.length).toBe(made);
    const found = indexOf(again);
    // The listing's times differ between the two vaults: compare what parsing gives.
    const withoutTimes = (index: Record<string, unknown>) =>
      (index.notes as Record<string, unknown>[]).map(({ mtimeMs: _m, ctimeMs: _c, createdMs: _cr, ...rest }) => rest);
    expect(withoutTimes(found)).toStrictEqual(withoutTimes(reference));
    expect(found.backlinks).toStrictEqual(reference.backlinks);
  });

  it("parses a rebuild in the workers again, the page taking only what they leave", async () => {
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    const engine = await openWith(new MemoryVaultFs(VAULT), pool);
    const first = pool.parsedCount;
    await engine.rebuildIndex();
    const notes = engine.allNotes().length;
    expect(notes).toBe(Object.keys(VAULT).length - 1);
    expect(first).toBeGreaterThan(notes / 2);
    expect(pool.parsedCount - first).toBeGreaterThan(notes / 2);
  });

  it("hands the notes of a batch it took back to a worker once one is free, rather than parse them all on the page", async () => {
    const slow: Record<string, string> = {};
    for (const [path, text] of Object.entries(fillerNotes(300))) slow[path] = `${text}SLOW-PARSE\n`;
    const reference = indexOf(await openWith(new MemoryVaultFs(slow, { now: () => 1_700_000_000_000 })));
    // A worker that answers its first batch only once the page has taken one back
    // (as one still starting while the notes are read), and fast after.
    const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
    let withdrawn = 0;
    let started = false;
    const pool = createNoteParsePool({
      createPort: () =>
        new FakeWorker(async (_, request) => {
          if (!started) {
            started = true;
            while (withdrawn === 0) await sleep(5);
            await sleep(10);
          }
          parsing.inWarmWorker = true;
          try {
            return answerParseRequest(request);
          } finally {
            parsing.inWarmWorker = false;
          }
        }),
      size: 1,
    });
    const sent: string[][] = [];
    const watched: NoteParsePool = {
      parse: (paths, texts) => (sent.push([...paths]), pool.parse(paths, texts)),
      withdraw: (keep) => (pool.withdraw(keep) ? (withdrawn++, true) : false),
      hasIdleWorker: () => pool.hasIdleWorker!(),
      release: () => pool.release(),
      close: () => pool.close(),
      get parsedCount() {
        return pool.parsedCount;
      },
      size: pool.size,
    };
    const engine = await openWith(new MemoryVaultFs(slow, { now: () => 1_700_000_000_000 }), watched);
    expect(indexOf(engine)).toStrictEqual(reference);
    expect(withdrawn).toBeGreaterThan(0);
    // Notes sent twice went back to the pool from a batch the page took: the worker parsed them.
    const seen = new Set<string>();
    const again = sent.flat().filter((path) => seen.has(path) || (seen.add(path), false));
    expect(again.length).toBeGreaterThanOrEqual(4);
    expect(seen.size).toBe(300);
    expect(pool.parsedCount).toBeGreaterThanOrEqual(300 - 64 * withdrawn + again.length);
  });

  it("parses on the page when there are few notes to read", async () => {
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    const engine = await openWith(new MemoryVaultFs(TRICKY), pool);
    expect(engine.allNotes().length).toBe(Object.keys(TRICKY).length);
    expect(FakeWorker.made).toEqual([]);
  });

  it("loses no note and never hangs when workers are missing, fail, answer wrongly or not at all", async () => {
    const reference = indexOf(await openWith(new MemoryVaultFs(VAULT, { now: () => 1_700_000_000_000 })));
    const cases: [string, () => ParseWorkerPort, { maxWorkers?: number }][] = [
      [
        "no workers on this platform",
        () => {
          throw new Error("Worker is not defined");
        },
        { maxWorkers: 0 },
      ],
      ["a worker that fails to start", () => {
        const worker = new FakeWorker(() => undefined);
        worker.fail();
        return worker;
      }, { maxWorkers: 2 }],
      ["a worker answering another batch", () => new FakeWorker((_, request) => ({ ...answerParseRequest(request), id: -5 })), { maxWorkers: 2 }],
      ["a worker answering too few notes", () => new FakeWorker((_, request) => ({ ...answerParseRequest(request), results: [] })), { maxWorkers: 2 }],
      [
        "a worker answering nonsense for some notes",
        () =>
          new FakeWorker((_, request) => {
            const answer = answerParseRequest(request);
            return { ...answer, results: answer.results.map((result, i) => (i % 3 === 0 ? { title: 5 } : result)) };
          }),
        {},
      ],
      [
        "a worker answering lists that do not decode",
        () =>
          new FakeWorker((_, request) => {
            const answer = answerParseRequest(request);
            return { ...answer, results: answer.results.map((result, i) => (result && i % 4 === 0 ? { ...result, lists: "[[", linkCount: 7 } : result)) };
          }),
        {},
      ],
      ["a worker that never answers", () => new FakeWorker(() => undefined), { maxWorkers: 2 }],
      [
        "a worker that dies after two batches",
        () =>
          new FakeWorker((worker, request) => {
            if (worker.batches <= 2) return answerParseRequest(request);
            worker.onFailure?.(new Error("out of memory"));
            return undefined;
          }),
        {},
      ],
    ];
    for (const [name, createPort, { maxWorkers }] of cases) {
      FakeWorker.made = [];
      const fs = new MemoryVaultFs(VAULT, { now: () => 1_700_000_000_000 });
      const pool = createNoteParsePool({ createPort, size: 2, batchTimeoutMs: 200 });
      const warnings: unknown[] = [];
      const engine = createVaultEngine({ fs, name: "Pool", parsePool: pool });
      engines.push(engine);
      engine.events.on("warning", (warning) => warnings.push(warning));
      await engine.open();
      expect(indexOf(engine), name).toStrictEqual(reference);
      expect(warnings, name).toEqual([]);
      if (maxWorkers !== undefined) expect(FakeWorker.made.length, name).toBeLessThanOrEqual(maxWorkers);
      expect(
        FakeWorker.made.every((worker) => worker.terminated),
        name,
      ).toBe(true);
    }
  });
});

/** A note the batched answer refuses, and one it leaves out (read alone). */
const REFUSED = "filler/note 3.md";
const LEFT_OUT = "filler/note 5.md";

/** The desktop back end's batched read as the engine meets it: one undecoded answer per batch, in the wire's form. */
class EncodedVaultFs extends MemoryVaultFs {
  readonly singleReads: string[] = [];
  batches = 0;

  constructor(private readonly form: "gzip" | "pieced" | "packed" | "identity" | "garbage") {
    super(VAULT, { now: () => 1_700_000_000_000 });
  }

  override async readText(path: string): Promise<string> {
    this.singleReads.push(path);
    return super.readText(path);
  }

  async readTextsEncoded(paths: readonly string[]): Promise<EncodedAnswer | null> {
    this.batches++;
    const entries = await Promise.all(
      paths.map(async (path) => {
        if (path === REFUSED) return { error: { code: "IO", message: "Input/output error", path } };
        return path === LEFT_OUT ? null : { text: await super.readText(path) };
      }),
    );
    if (this.form === "packed") return { body: piecedGzip(packedAnswer(entries), 4096).buffer, encoding: "gzip", contentType: "application/octet-stream" };
    const plain = new TextEncoder().encode(JSON.stringify(entries));
    const body =
      this.form === "gzip" ? gzipSync(plain) : this.form === "pieced" ? piecedGzip(plain, 4096) : this.form === "garbage" ? plain.subarray(7) : plain;
    const compressed = this.form === "gzip" || this.form === "pieced";
    return { body: body.slice().buffer, encoding: compressed ? "gzip" : "identity", contentType: "application/json" };
  }
}

describe("an opening whose back end answers batches undecoded", () => {
  it("gives the index of reading note by note, whoever decodes the answer, and reads alone only what the answer leaves out", async () => {
    const withoutRefused = Object.fromEntries(Object.entries(VAULT).filter(([path]) => path !== REFUSED));
    const reference = indexOf(await openWith(new MemoryVaultFs(withoutRefused, { now: () => 1_700_000_000_000 })));
    const everyNote = indexOf(await openWith(new MemoryVaultFs(VAULT, { now: () => 1_700_000_000_000 })));
    const cases: [string, "gzip" | "pieced" | "packed" | "identity" | "garbage", () => ParseWorkerPort, { decodedInWorker: boolean }][] = [
      ["compressed, decoded in the workers", "gzip", () => new FakeWorker(), { decodedInWorker: true }],
      ["compressed in pieces, decompressed by the platform in the workers", "pieced", () => new FakeWorker((_, request) => answerParseRequestAsync(request)), { decodedInWorker: true }],
      ["compressed in pieces, decoded on the page when no worker answers", "pieced", () => new FakeWorker(() => undefined), { decodedInWorker: false }],
      ["packed, decoded in the workers", "packed", () => new FakeWorker((_, request) => answerParseRequestAsync(request)), { decodedInWorker: true }],
      ["packed, decoded on the page when no worker answers", "packed", () => new FakeWorker(() => undefined), { decodedInWorker: false }],
      ["uncompressed, decoded in the workers", "identity", () => new FakeWorker(), { decodedInWorker: true }],
      ["decoded on the page when no worker answers", "gzip", () => new FakeWorker(() => undefined), { decodedInWorker: false }],
      ["decoded on the page when workers cannot start", "gzip", () => { throw new Error("Worker is not defined"); }, { decodedInWorker: false }],
      ["an answer that does not decode: every note read alone", "garbage", () => new FakeWorker(), { decodedInWorker: false }],
    ];
    for (const [name, form, createPort, { decodedInWorker }] of cases) {
      FakeWorker.made = [];
      const fs = new EncodedVaultFs(form);
      const pool = createNoteParsePool({ createPort, size: 2, batchTimeoutMs: 200 });
      const engine = createVaultEngine({ fs, name: "Pool", parsePool: pool });
      engines.push(engine);
      const warnings: unknown[] = [];
      engine.events.on("warning", (warning) => warnings.push(warning));
      await engine.open();
      expect(indexOf(engine), name).toStrictEqual(form === "garbage" ? everyNote : reference);
      expect(fs.batches, name).toBe(1);
      if (form === "garbage") {
        expect(warnings, name).toEqual([]);
        expect(fs.singleReads.filter((path) => path.endsWith(".md")).length, name).toBe(Object.keys(VAULT).filter((path) => path.endsWith(".md")).length);
        continue;
      }
      expect(warnings, name).toEqual([{ message: `Could not read ${REFUSED}: Input/output error`, path: REFUSED }]);
      expect(fs.singleReads.filter((path) => path.endsWith(".md")), name).toEqual([LEFT_OUT]);
      expect(pool.parsedCount > 0, name).toBe(decodedInWorker);
      expect(FakeWorker.made.every((worker) => worker.terminated), name).toBe(true);
    }
  });
});

/** A note whose read alone never answers. */
const HUNG = "filler/note 8.md";

/** A desktop back end whose batched read never answers, nor one note's read alone. */
class StalledVaultFs extends MemoryVaultFs {
  readonly singleReads: string[] = [];

  constructor() {
    super(VAULT, { now: () => 1_700_000_000_000 });
  }

  override async readText(path: string): Promise<string> {
    this.singleReads.push(path);
    return path === HUNG ? new Promise<string>(() => undefined) : super.readText(path);
  }

  readTextsEncoded(): Promise<EncodedAnswer | null> {
    return new Promise(() => undefined);
  }
}

describe("an opening whose batched read never answers", () => {
  it("reads the batch note by note after a while, leaves out with a warning a note whose read never answers, and finishes", async () => {
    const withoutHung = Object.fromEntries(Object.entries(VAULT).filter(([path]) => path !== HUNG));
    const reference = indexOf(await openWith(new MemoryVaultFs(withoutHung, { now: () => 1_700_000_000_000 })));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const fs = new StalledVaultFs();
      const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
      const engine = createVaultEngine({ fs, name: "Pool", parsePool: pool });
      engines.push(engine);
      const warnings: unknown[] = [];
      engine.events.on("warning", (warning) => warnings.push(warning));
      let opened = false;
      const opening = engine.open().then(() => (opened = true));
      await vi.advanceTimersByTimeAsync(15_000);
      expect(opened).toBe(false);
      expect(fs.singleReads.filter((path) => path.endsWith(".md"))).toEqual([]);
      await vi.advanceTimersByTimeAsync(90_000);
      await opening;
      expect(indexOf(engine)).toStrictEqual(reference);
      expect(warnings).toEqual([{ message: `Could not read ${HUNG}: The read did not answer within 60 s`, path: HUNG }]);
      expect(new Set(fs.singleReads.filter((path) => path.endsWith(".md"))).size).toBe(Object.keys(VAULT).filter((path) => path.endsWith(".md")).length);
      expect(pool.parsedCount).toBeGreaterThan(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

/** A back end whose recursive listing takes a while, as a vault of many thousand files does. */
class SlowListingFs extends MemoryVaultFs {
  listing = false;

  override async list(...args: Parameters<MemoryVaultFs["list"]>): ReturnType<MemoryVaultFs["list"]> {
    this.listing = true;
    try {
      await new Promise((resolve) => setTimeout(resolve, 400));
      return await super.list(...args);
    } finally {
      this.listing = false;
    }
  }
}

describe("an opening whose listing takes long", () => {
  it("warms the workers up during the listing when no cache holds the notes, and starts none when one does", async () => {
    const fs = new SlowListingFs(VAULT, { now: () => 1_700_000_000_000 });
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    const preparedWhileListing: boolean[] = [];
    const watched: NoteParsePool = {
      parse: (paths, texts) => pool.parse(paths, texts),
      withdraw: (keep) => pool.withdraw(keep),
      prepare: () => {
        preparedWhileListing.push(fs.listing);
        pool.prepare?.();
      },
      release: () => pool.release(),
      close: () => pool.close(),
      get parsedCount() {
        return pool.parsedCount;
      },
      size: pool.size,
    };
    const reference = indexOf(await openWith(new MemoryVaultFs(VAULT, { now: () => 1_700_000_000_000 })));
    const first = await openWith(fs, watched);
    expect(preparedWhileListing[0]).toBe(true);
    expect(indexOf(first)).toStrictEqual(reference);
    expect(FakeWorker.made.length).toBe(2);
    expect(FakeWorker.made.every((worker) => worker.terminated)).toBe(true);
    await first.close();

    preparedWhileListing.length = 0;
    const again = await openWith(fs, watched);
    expect(preparedWhileListing).toEqual([]);
    expect(FakeWorker.made.length).toBe(2);
    expect(again.allNotes().length).toBe(first.allNotes().length);
  });
});

describe("a parse pool", () => {
  it("warms each worker up before its first batch, and a warm-up neither proves a worker nor can be taken back", async () => {
    const requests: unknown[] = [];
    const pool = createNoteParsePool({
      createPort: () => new FakeWorker((_, request) => (requests.push(request), answerParseRequest(request))),
      size: 2,
    });
    pool.prepare?.();
    expect(FakeWorker.made.length).toBe(2);
    expect(pool.withdraw()).toBe(false);
    const parsed = await pool.parse(["a.md"], ["# A"]);
    expect(parsed.map((result) => result?.title)).toEqual(["A"]);
    expect(requests.slice(0, 2)).toEqual([expect.objectContaining({ warmUp: true }), expect.objectContaining({ warmUp: true })]);
    pool.close();
  });

  it("sends a busy worker its next batch while more wait, leaves the last for the page, and gives back what a silent worker holds", async () => {
    const held: (() => void)[] = [];
    // A worker that answers only when the test lets it.
    const pool = createNoteParsePool({
      createPort: () => new FakeWorker((worker, request) => void held.push(() => worker.onMessage?.(structuredClone(answerParseRequest(request))))),
      size: 1,
      batchTimeoutMs: 300,
    });
    const first = pool.parse(["a.md"], ["# A"]);
    const second = pool.parse(["b.md"], ["# B"]);
    const third = pool.parse(["c.md"], ["# C"]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(FakeWorker.made.map((worker) => worker.batches)).toEqual([2]);
    expect(pool.withdraw()).toBe(true);
    expect(await third).toEqual([null]);
    held.shift()!();
    expect((await first).map((result) => result?.title)).toEqual(["A"]);
    // The second batch's time runs from the first one's answer: it is given up on, the worker ended.
    const started = Date.now();
    expect(await second).toEqual([null]);
    expect(Date.now() - started).toBeGreaterThanOrEqual(250);
    expect(FakeWorker.made[0]!.terminated).toBe(true);
    pool.close();
  });

  it("lets workers started ahead go when no batch comes in time, and keeps them for one that does", async () => {
    const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
    const idle = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    idle.prepare?.({ releaseIfIdleMs: 50 });
    expect(FakeWorker.made.length).toBe(2);
    await sleep(120);
    expect(FakeWorker.made.map((worker) => worker.terminated)).toEqual([true, true]);
    // The pool still parses, with workers started anew.
    expect((await idle.parse(["a.md"], ["# A"])).map((result) => result?.title)).toEqual(["A"]);
    expect(FakeWorker.made.length).toBe(3);
    idle.close();

    FakeWorker.made = [];
    const used = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    used.prepare?.({ releaseIfIdleMs: 50 });
    expect((await used.parse(["b.md"], ["# B"])).map((result) => result?.title)).toEqual(["B"]);
    await sleep(120);
    expect(FakeWorker.made.map((worker) => worker.terminated)).toEqual([false, false]);
    used.close();
  });

  it("hands back queued batches when asked, and once closed ends its workers and parses nothing", async () => {
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 1 });
    const first = pool.parse(["a.md"], ["# A"]);
    const second = pool.parse(["b.md"], ["# B"]);
    expect(pool.withdraw()).toBe(true);
    expect(pool.withdraw()).toBe(false);
    expect(await second).toEqual([null]);
    expect((await first).map((result) => result?.title)).toEqual(["A"]);
    pool.close();
    expect(FakeWorker.made.map((worker) => worker.terminated)).toEqual([true]);
    expect(await pool.parse(["c.md"], ["# C"])).toEqual([null]);
    expect(FakeWorker.made.length).toBe(1);
  });
});

describe("a worker's warm-up", () => {
  it("runs the platform's decompressor as well as the parser, and answers with no results", async () => {
    const made = vi.fn();
    const Platform = globalThis.DecompressionStream;
    vi.stubGlobal(
      "DecompressionStream",
      class extends Platform {
        constructor(format: CompressionFormat) {
          super(format);
          made(format);
        }
      },
    );
    try {
      expect(await answerParseRequestAsync({ id: 7, paths: [], warmUp: true })).toEqual({ id: 7, results: [] });
      expect(made).toHaveBeenCalledWith("deflate-raw");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("a note parsed in a worker", () => {
  it("becomes the record parsing on the page makes, and goes into the index cache and back unchanged", () => {
    const fingerprint = parserFingerprint((text, path) => parseNote(text, { path }));
    for (const [path, text] of Object.entries(TRICKY)) {
      const file = makeIndexedFile(path, { size: text.length, mtimeMs: 5, ctimeMs: 3 });
      const pooled = structuredClone(parseForPool(path, text))!;
      const record = recordFromPooled(file, pooled, text);
      const parsed = parseNote(text, { path });
      const expected = makeNoteRecord(file, parsed);
      const note: IndexedNote = { record, content: text, bodyStart: pooled.bodyStart, bodyStartLine: pooled.bodyStartLine, resolved: [], linkKeys: [] };
      // Written before its lists were ever read: the compact text goes in as it is.
      const cache = readIndexCache(writeIndexCache([note], fingerprint).text, fingerprint);
      expect(cache.kind, path).toBe("entries");
      const entry = cache.kind === "entries" ? cache.entries.get(path)! : null;
      expect(snapshot(record), path).toStrictEqual(snapshot(expected));
      expect([pooled.bodyStart, pooled.bodyStartLine], path).toEqual([parsed.bodyStart, parsed.bodyStartLine]);
      expect(snapshot(recordFromCache(file, entry!.r, expected.createdMs)), path).toStrictEqual(snapshot(expected));
    }
  });

  it("is left to the page when the parser fails inside or the request is not one", () => {
    const answer = answerParseRequest({ id: 1, paths: ["a.md", 5, "bad.md"], texts: ["# A", "text", "PARSER-BUG"] });
    expect(answer.results.map((result) => result?.title ?? null)).toEqual(["A", null, null]);
    expect(answerParseRequest({ id: 2, paths: ["a.md"], texts: [] })).toEqual({ id: 2, results: [] });
    expect(answerParseRequest(null)).toEqual({ id: -1, results: [] });
  });

  it("that the parser fails on is indexed as the page's stand-in and kept out of the index cache", async () => {
    const fs = new TestVaultFs({ ...VAULT, "bad.md": "# Bad\nPARSER-BUG [[front/bom]]" });
    const pool = createNoteParsePool({ createPort: () => new FakeWorker(), size: 2 });
    const engine = await openWith(fs, pool);
    expect(engine.getNote("bad.md")?.title).toBe("bad");
    expect(engine.allNotes().length).toBe(Object.keys(VAULT).length);
    await engine.close();
    const cache = JSON.parse(await fs.text(INDEX_CACHE)) as { notes: { r: { path: string } }[] };
    expect(cache.notes.map((entry) => entry.r.path)).not.toContain("bad.md");
    expect(cache.notes.length).toBe(Object.keys(VAULT).length - 1);
  });
});
