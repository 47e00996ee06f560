// A vault whose index cache runs to megabytes, opened again in the real window:
// the cache is written compressed (a worker compresses it, the native side
// decompresses it before the write), crosses the bridge back compressed in
// several pieces, which the page's workers decompress side by side, and every
// note comes from it with its text intact.
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import type { DesktopApp } from "./support/app";
import { closeNoteApp, makeNoteVault, openNote, SESSION, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

/** Enough notes for the parse workers to start when the cache goes unused. */
const NOTE_COUNT = 240;
/** About 16 KB a note: a cache of several compressed pieces. */
const LINES_PER_NOTE = 200;
const CACHE = ".corvane/index-cache.json";
const COPIES = "answer-copies";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The compressed copies kept in the data folder, once `count` of them are there. */
async function copiesOnceThere(dataFolder: string, count: number): Promise<string[]> {
  const folder = join(dataFolder, COPIES);
  const listed = () => (existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith(".gz")).map((name) => join(folder, name)) : []);
  for (const until = Date.now() + 20_000; listed().length < count && Date.now() < until; ) await sleep(100);
  return listed();
}

function files(): Record<string, string> {
  const notes: Record<string, string> = {};
  for (let i = 0; i < NOTE_COUNT; i++) {
    // Characters of two and three bytes throughout, so that some straddle the pieces' borders.
    const lines = Array.from({ length: LINES_PER_NOTE }, (_, line) => `- émigré ${line} à Kyōto 京都 [[Note ${(i + line) % NOTE_COUNT}]] #topic${line % 5}\n`);
    notes[`Notes/Note ${i}.md`] = `---\nrank: ${i}\n---\n# Note ${i}\nUnique${i} word.\n${lines.join("")}`;
  }
  return notes;
}

/** What the page's engine says about the vault, as plain values. */
async function indexFacts(): Promise<Record<string, unknown>> {
  return app!.execute<Record<string, unknown>>(`
    const vault = ${SESSION}.vault;
    const last = vault.getNote("Notes/Note ${NOTE_COUNT - 1}.md");
    return {
      notes: vault.allNotes().length,
      backlinks: vault.getBacklinks("Notes/Note 7.md").length,
      tags: vault.allTags().map((tag) => tag.tag + ":" + tag.count).sort(),
      last: { title: last.title, rank: last.frontmatter.rank, links: last.links.length, headings: last.headings.map((h) => h.slug) },
      unique: vault.search("Unique${NOTE_COUNT - 1}").map((hit) => hit.path),
      accented: vault.search("émigré", { limit: 1000 }).length,
    };
  `);
}

describe("a vault whose index cache runs to megabytes", () => {
  it("is written compressed, and opens again with every note taken from the cache, which crosses the bridge in pieces", async () => {
    vault = makeNoteVault(files());
    ({ app } = await openNote(vault, `Notes/Note 0.md`));
    const facts = await indexFacts();
    await app.execute(`return ${SESSION}.vault.persistCache();`);
    expect(vault.read(CACHE)!.length).toBeGreaterThan(3 * 1024 * 1024);
    // The cache was written compressed, and what reached the disk is the whole cache.
    const writeMarks = await app.execute<string[]>(`return performance.getEntriesByType("mark").map((mark) => mark.name);`);
    expect(writeMarks).toContain("corvane:cache-compressed");
    // A compressed write through the bridge writes the very bytes it was given, as a plain write does.
    const written = await app.executeAsync<{ size: number; sent: number } | string>(`
      const done = arguments[arguments.length - 1];
      const rootId = ${SESSION}.vault.fs.rootId;
      const plain = new Uint8Array(3 * 1024 * 1024 + 5);
      for (let i = 0; i < plain.length; i++) plain[i] = (i * 131 + (i >> 10)) & 255;
      new Response(new Blob([plain]).stream().pipeThrough(new CompressionStream("gzip"))).arrayBuffer().then((gz) =>
        window.__CORVANE__.invoke("vault_write_bytes", gz, {
          "x-corvane-root": rootId, "x-corvane-path": "Media/big.bin", "x-corvane-expect": "any", "x-corvane-body-encoding": "gzip",
        }).then((entry) => done({ size: entry.size, sent: gz.byteLength }))
      ).catch((error) => done("refused: " + JSON.stringify(error)));
    `);
    expect(written).toMatchObject({ size: 3 * 1024 * 1024 + 5 });
    const onDisk = readFileSync(join(vault.root, "Media/big.bin"));
    expect(onDisk.length).toBe(3 * 1024 * 1024 + 5);
    expect(onDisk.every((byte, i) => byte === ((i * 131 + (i >> 10)) & 255))).toBe(true);

    // The bridge hands the cache over compressed, its header listing more than one piece;
    // a listener hears the same bytes in order as they arrive.
    const crossing = await app.executeAsync<{ encoding: string; flags: number; pieces: number; heard: string; chunksMatch: boolean }>(`
      const done = arguments[arguments.length - 1];
      const session = ${SESSION};
      const chunks = [];
      let heard = "";
      const onBytes = (chunk, encoding) => {
        chunks.push(chunk.slice());
        heard = encoding;
      };
      window.__CORVANE__.invokeEncoded("vault_read_bytes", { rootId: session.vault.fs.rootId, path: ${JSON.stringify(CACHE)} }, onBytes).then((answer) => {
        const bytes = new Uint8Array(answer.body);
        const pieces = (bytes[14] | (bytes[15] << 8)) / 8;
        let at = 0;
        let chunksMatch = chunks.length > 0;
        for (const chunk of chunks) {
          for (let i = 0; i < chunk.length && chunksMatch; i++) chunksMatch = chunk[i] === bytes[at + i];
          at += chunk.length;
        }
        done({ encoding: answer.encoding, flags: bytes[3], pieces, heard, chunksMatch: chunksMatch && at === bytes.length });
      }, (error) => done({ encoding: "refused: " + JSON.stringify(error), flags: -1, pieces: 0, heard: "", chunksMatch: false }));
    `);
    expect(crossing).toMatchObject({ encoding: "gzip", flags: 4, heard: "gzip", chunksMatch: true });
    expect(crossing.pieces).toBeGreaterThanOrEqual(3);

    await closeNoteApp(app);
    app = null;
    ({ app } = await openNote(vault, `Notes/Note 0.md`, { fresh: false }));
    // Had the cache gone unused, the workers would have parsed the notes again.
    expect(await app.execute<number>(`return window.__corvaneAutomation.parsePool()?.parsedCount ?? -1;`)).toBe(0);
    // The pieces were decompressed by the page's workers, side by side.
    expect(await app.execute<number>(`return window.__corvaneAutomation.inflatePool()?.inflatedCount ?? -1;`)).toBeGreaterThan(0);
    // Taken from the compressed pieces as they crossed, not read again the plain way.
    const marks = await app.execute<string[]>(`return performance.getEntriesByType("mark").map((mark) => mark.name);`);
    expect(marks).toContain("corvane:cache-arrived");
    expect(marks).not.toContain("corvane:cache-read-again");
    expect(await indexFacts()).toEqual(facts);
    expect(facts).toMatchObject({ notes: NOTE_COUNT, unique: [`Notes/Note ${NOTE_COUNT - 1}.md`], accented: NOTE_COUNT });
  });

  it("opens from a compressed copy of the cache kept in the data folder, and never from a damaged one", async () => {
    vault = makeNoteVault(files());
    ({ app } = await openNote(vault, `Notes/Note 0.md`));
    const facts = await indexFacts();
    await app.execute(`return ${SESSION}.vault.persistCache();`);
    // Made from the compressed write, beside nothing in the vault: the cache file stays the only record.
    const [made] = await copiesOnceThere(app.dataFolder, 1);
    expect(made).toBeDefined();
    const cache = readFileSync(join(vault.root, CACHE));
    expect(gunzipSync(readFileSync(made!)).equals(cache)).toBe(true);
    expect(readdirSync(join(vault.root, ".corvane")).filter((name) => name.startsWith("index-cache"))).toEqual(["index-cache.json"]);
    const dataFolder = app.dataFolder;
    await closeNoteApp(app);
    app = null;

    // A copy damaged on disk is not sent: the opening takes the cache from the file, and a sound copy replaces it.
    const damaged = readFileSync(made!);
    damaged[damaged.length >> 1] ^= 0x5a;
    writeFileSync(made!, damaged);
    for (const round of ["damaged copy", "sound copy"]) {
      ({ app } = await openNote(vault, `Notes/Note 0.md`, { fresh: false }));
      expect(await app.execute<number>(`return window.__corvaneAutomation.parsePool()?.parsedCount ?? -1;`), round).toBe(0);
      const marks = await app.execute<string[]>(`return performance.getEntriesByType("mark").map((mark) => mark.name);`);
      expect(marks, round).not.toContain("corvane:cache-read-again");
      expect(await indexFacts(), round).toEqual(facts);
      await closeNoteApp(app);
      app = null;
      const [kept] = await copiesOnceThere(dataFolder, 1);
      expect(gunzipSync(readFileSync(kept!)).equals(cache), round).toBe(true);
    }
  });
});
