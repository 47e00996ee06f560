import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VaultError, hashPath } from "@corvane/shared-types";
import { gzipSync } from "fflate";
import { parseNote } from "@corvane/markdown";
import { CacheBuffer, FINGERPRINT_PROBE, FilePlaces, RecordSizes, encodeLists, frontmatterKeyTest, readIndexCache, writeIndexCache, writeIndexCacheSliced } from "../src/indexCache";
import { joinBytes } from "../src/joinBytes";
import { createdMsOf, makeIndexedFile, makeNoteRecord, type IndexedNote } from "../src/indexRecords";
import { createVaultEngine } from "@corvane/vault-engine";
import { TestVaultFs, deferred, eventsNamed, makeEngine, recordEvents, resolutionsOf, useEngineTimers, openedVault, INDEX_CACHE as CACHE } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";
import { textOf } from "../src/cachedText";
import { piecedGzip } from "./fixtures/piecedGzip";

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

/**
 * An open engine over 40 notes linked in a ring, one of them changed since, on
 * a work clock 5 ms later at every reading, so that work is cut into slices.
 */
async function openRingWithChange(body = "") {
  const files: Record<string, string> = {};
  for (let i = 0; i < 40; i++) files[`n${i}.md`] = `# Note ${i}\n[[n${(i + 1) % 40}]]${body}`;
  const fs = new TestVaultFs(files);
  let clock = 0;
  const engine = createVaultEngine({ fs, monotonic: () => (clock += 5) });
  await engine.open();
  await engine.saveNote("n0.md", "# Changed");
  return { fs, engine };
}

function noteReads(fs: TestVaultFs): string[] {
  return fs.reads.filter((path) => path.endsWith(".md"));
}

describe("the index cache file", () => {
  it("is compact JSON with the version, the parser fingerprint and one entry per note", async () => {
    const fs = await openedVault({ "a.md": "---\ntitle: Alpha\n---\nBody [[b]]", "b.md": "b", "pic.png": "p" });
    const text = await fs.text(CACHE);
    expect(text).not.toContain("\n  ");
    expect(text.endsWith("}")).toBe(true);
    const cache = JSON.parse(text);
    expect(cache.version).toBe(1);
    expect(cache.fingerprint).toBe("1:" + hashPath(JSON.stringify(parseNote(FINGERPRINT_PROBE, { path: "fingerprint.md" }))));
    expect(cache.fingerprint).toMatch(/^1:[0-9a-f]{20}$/);
    expect(cache.notes).toHaveLength(2);
    const [entry] = cache.notes;
    const stat = await fs.stat("a.md");
    expect(entry).toMatchObject({ s: stat!.size, m: stat!.mtimeMs, c: "---\ntitle: Alpha\n---\nBody [[b]]", bs: 21, bl: 3 });
    expect(entry.r).toMatchObject({ path: "a.md", title: "Alpha", name: "a.md", category: "note" });
  });

  it("lets an unchanged vault open without reading a note, and is not rewritten", async () => {
    const fs = await openedVault({ "a.md": "---\ndue: 2024-02-03\n---\n[[b]] #tag", "b.md": "b" });
    const before = await fs.stat(CACHE);
    fs.reads.length = 0;
    fs.writes.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(noteReads(fs)).toEqual([]);
    expect(engine.getNote("a.md")?.tags).toEqual(["tag"]);
    expect(resolutionsOf(engine, "a.md")[0].path).toBe("b.md");
    expect(engine.search("tag").map((hit) => hit.path)).toEqual(["a.md"]);
    expect(Object.getPrototypeOf(engine.getNote("a.md")!.frontmatter)).toBeNull();
    await vi.advanceTimersByTimeAsync(20_000);
    await engine.close();
    expect(fs.writes).not.toContain(CACHE);
    expect((await fs.stat(CACHE))!.mtimeMs).toBe(before!.mtimeMs);
  });

  it("gives back frontmatter as the parser made it: nested mappings without a prototype, odd keys kept", async () => {
    const note = [
      "---",
      "meta:",
      "  __proto__: kept",
      "  constructor: also",
      "  deep: {a: [1, {b: 2}]}",
      "list: [{x: 1}, 2, null]",
      "---",
      "body",
    ].join("\n");
    const fs = await openedVault({ "a.md": note });
    const cold = parseNote(note, { path: "a.md" }).frontmatter;
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(noteReads(fs)).toEqual([]);
    const warm = engine.getNote("a.md")!.frontmatter as Record<string, Record<string, unknown>>;
    expect(warm).toEqual(cold);
    expect(Object.keys(warm.meta)).toEqual(["__proto__", "constructor", "deep"]);
    expect(warm.meta.__proto__).toBe("kept");
    for (const mapping of [warm, warm.meta, warm.meta.deep, (warm.list as unknown as object[])[0]]) {
      expect(Object.getPrototypeOf(mapping)).toBeNull();
    }
    await engine.close();
  });

  it("is read while the opening still waits for the listing, and only once", async () => {
    const fs = await openedVault({ "a.md": "a [[b]]", "b.md": "b" });
    const listing = deferred();
    const list = fs.list.bind(fs);
    fs.list = async (dir, options) => {
      await listing.promise;
      return list(dir, options);
    };
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    const opened = engine.open();
    await vi.advanceTimersByTimeAsync(0);
    expect(fs.reads).toEqual([CACHE, ".corvane/config.json"]);
    listing.resolve();
    await opened;
    expect(fs.reads.filter((path) => path === CACHE)).toHaveLength(1);
    expect(noteReads(fs)).toEqual([]);
    expect(resolutionsOf(engine, "a.md")[0].path).toBe("b.md");
    await engine.close();
  });

  it("keeps the text of every note of a vault past the text read limit, so that its next opening reads none", async () => {
    // Three notes of 23 MB: a cache of more than the 64 MiB a text read allows.
    const line = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor\n";
    const body = line.repeat(Math.ceil((23 * 1024 * 1024) / line.length));
    const fs = await openedVault({ "a.md": "# A\n" + body, "b.md": "# B\n" + body, "c.md": "# C\n" + body + "tailword" });
    expect((await fs.readBytes(CACHE)).length).toBeGreaterThan(64 * 1024 * 1024);
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(noteReads(fs)).toEqual([]);
    expect(engine.search("tailword").map((hit) => hit.path)).toEqual(["c.md"]);
    await engine.close();
  }, 180_000);

  it.each([
    ["compressed", (bytes: Uint8Array) => ({ body: gzipSync(bytes), encoding: "gzip" as const }), false],
    ["compressed in pieces its header lists", (bytes: Uint8Array) => ({ body: piecedGzip(bytes, 64), encoding: "gzip" as const }), false],
    [
      "in pieces with one cut out",
      (bytes: Uint8Array) => {
        const body = piecedGzip(bytes, 64);
        return { body: Uint8Array.from([...body.subarray(0, 200), ...body.subarray(260)]), encoding: "gzip" as const };
      },
      true,
    ],
    ["as they are", (bytes: Uint8Array) => ({ body: bytes, encoding: "identity" as const }), false],
    ["damaged on their way", () => ({ body: new Uint8Array([0x1f, 0x8b, 8, 0, 1, 2, 3]), encoding: "gzip" as const }), true],
  ])("is read from bytes the back end hands over %s", async (_name, encode, readAgain) => {
    const fs = await openedVault({ "a.md": "a [[b]] #tag", "b.md": "b" });
    const encodedReads: string[] = [];
    const withEncoded = Object.assign(fs, {
      async readBytesEncoded(path: string) {
        encodedReads.push(path);
        const { body, encoding } = encode(await fs.memory.readBytes(path));
        return { body: body.slice().buffer, encoding, contentType: "application/octet-stream" };
      },
    });
    fs.reads.length = 0;
    const engine = makeEngine(withEncoded);
    const log = recordEvents(engine);
    await engine.open();
    expect(encodedReads).toEqual([CACHE]);
    // Only bytes damaged on their way are read again, the plain way; never a note.
    expect(fs.reads.filter((path) => path === CACHE || path.endsWith(".md"))).toEqual(readAgain ? [CACHE] : []);
    expect(eventsNamed(log, "warning")).toEqual([]);
    expect(engine.search("tag").map((hit) => hit.path)).toEqual(["a.md"]);
    await engine.close();
  });

  it("reads only the changed note and rewrites the cache when a note was deleted since", async () => {
    const fs = await openedVault({ "a.md": "a", "b.md": "b", "c.md": "c" });
    await fs.memory.writeText("a.md", "changed");
    await fs.memory.remove("c.md");
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(noteReads(fs)).toEqual(["a.md"]);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(JSON.parse(await fs.text(CACHE)).notes).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(await fs.text(CACHE)).notes.map((entry: { c: string }) => entry.c)).toEqual(["b", "changed"]);
    await engine.close();
  });

  it("ignores a cache from another parser silently and rewrites it 15 s after opening", async () => {
    const fs = await openedVault({ "a.md": "a" });
    const cache = JSON.parse(await fs.text(CACHE));
    await fs.memory.writeText(CACHE, JSON.stringify({ ...cache, fingerprint: "1:00000000000000000000" }));
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(noteReads(fs)).toEqual(["a.md"]);
    expect(eventsNamed(log, "warning")).toEqual([]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(JSON.parse(await fs.text(CACHE)).fingerprint).toBe(cache.fingerprint);
    await engine.close();
  });

  it("takes a cache an earlier build wrote, without wide characters escaped, and writes it again 15 s after opening", async () => {
    const fs = await openedVault({ "a.md": "Grüße aus 東京 → [[b]]", "b.md": "b" });
    const written = await fs.text(CACHE);
    expect(written).toContain('"wideEscaped":true,');
    expect(written).not.toContain("東");
    // As an earlier build wrote it: no mark, and the characters as they are.
    const earlier = written.replace('"wideEscaped":true,', "").replace(/\\u([0-9a-f]{4})/g, (escape, hex: string) => {
      const unit = Number.parseInt(hex, 16);
      return unit > 0xff ? String.fromCharCode(unit) : escape;
    });
    expect(earlier).toContain("東京 →");
    await fs.memory.writeText(CACHE, earlier);
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(noteReads(fs)).toEqual([]);
    expect(textOf(engineInternals(engine).store.notes.get("a.md")!.content)).toBe("Grüße aus 東京 → [[b]]");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await fs.text(CACHE)).toBe(written);
    await engine.close();
  });

  it.each([
    ["corrupt", "The index cache was corrupt and has been rebuilt."],
    ["unreadable", "The index cache could not be read and will be rebuilt."],
    ["not UTF-8", "The index cache could not be read and will be rebuilt."],
  ])("warns about a %s cache and builds from the files", async (kind, message) => {
    const fs = await openedVault({ "a.md": "a" });
    if (kind === "corrupt") await fs.memory.writeText(CACHE, '{"version":1,"notes":[');
    else if (kind === "not UTF-8") await fs.memory.writeBytes(CACHE, Uint8Array.from([0x7b, 0xff, 0x7d]));
    else fs.failReads.set(CACHE, new VaultError("UNSUPPORTED", "File is too large"));
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual([{ message, path: CACHE }]);
    expect(engine.allNotes()).toHaveLength(1);
    await engine.close();
  });

  const CORRUPT = "The index cache was corrupt and has been rebuilt.";
  const UNREADABLE = "The index cache could not be read and will be rebuilt.";
  /** A cache of 1 GB: its size as a stat reports it; its bytes are never to be read. */
  const oversized = (fs: TestVaultFs) => {
    const stat = fs.stat.bind(fs);
    fs.stat = async (path) => {
      const entry = await stat(path);
      return path === CACHE && entry !== null ? { ...entry, size: 2 ** 30 } : entry;
    };
    fs.failReads.set(CACHE, new VaultError("IO", "a cache of 1 GB was read"));
  };
  it.each<[string, (text: string, fs: TestVaultFs) => Promise<unknown> | void, string | null]>([
    ["cut short half-way", (text, fs) => fs.memory.writeText(CACHE, text.slice(0, text.length >> 1)), CORRUPT],
    ["cut short inside a note's text", (text, fs) => fs.memory.writeText(CACHE, text.slice(0, text.indexOf("alpha body") + 3)), CORRUPT],
    ["of another version", (text, fs) => fs.memory.writeText(CACHE, text.replace('"version":1', '"version":2')), null],
    ["with notes that are not a list", (text, fs) => fs.memory.writeText(CACHE, JSON.stringify({ ...JSON.parse(text), notes: { a: 1 } })), null],
    ["with a version of the wrong type", (text, fs) => fs.memory.writeText(CACHE, text.replace('"version":1', '"version":"1"')), null],
    [
      "whose entries have the wrong types",
      (text, fs) => {
        const cache = JSON.parse(text);
        for (const entry of cache.notes) Object.assign(entry, { s: String(entry.s), c: 7, r: { ...entry.r, path: 5 } });
        return fs.memory.writeText(CACHE, JSON.stringify(cache));
      },
      null,
    ],
    ["of 1 GB", (_text, fs) => oversized(fs), UNREADABLE],
  ])("ignores a cache %s, opens from the files and loses nothing", async (kind, damage, warning) => {
    const files = { "a.md": "# Alpha\nalpha body [[b]] #one", "sub/b.md": "---\naliases: [bee]\n---\nbeta body", "c.canvas": '{"nodes":[]}' };
    const fs = await openedVault(files);
    await damage(await fs.text(CACHE), fs);
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual(warning === null ? [] : [{ message: warning, path: CACHE }]);
    // Only a cache of a size the engine could have written is read at all.
    expect(fs.reads.includes(CACHE)).toBe(kind !== "of 1 GB");
    expect(noteReads(fs).sort()).toEqual(["a.md", "sub/b.md"]);
    expect(engine.getNote("a.md")).toMatchObject({ title: "Alpha", tags: ["one"] });
    expect(engine.getNote("sub/b.md")?.aliases).toEqual(["bee"]);
    expect(resolutionsOf(engine, "a.md")[0].path).toBe("sub/b.md");
    expect(engine.search("beta").map((hit) => hit.path)).toEqual(["sub/b.md"]);
    for (const [path, text] of Object.entries(files)) expect(await fs.memory.readText(path)).toBe(text);
    // Built from the files, the cache is written again 15 s after the opening, whole.
    fs.failReads.delete(CACHE);
    await vi.advanceTimersByTimeAsync(15_000);
    const rewritten = JSON.parse(await fs.text(CACHE));
    expect(rewritten.version).toBe(1);
    expect(rewritten.notes.map((entry: { r: { path: string } }) => entry.r.path).sort()).toEqual(["a.md", "sub/b.md"]);
    await engine.close();
  });

  it("skips damaged entries and lets a later duplicate win", () => {
    const fingerprint = "1:abc";
    const good = (path: string, c: string) => ({ s: 1, m: 2, bs: 0, bl: 0, c, r: { path, links: [], headings: [], tags: [] } });
    const text = JSON.stringify({
      version: 1,
      fingerprint,
      notes: [good("a.md", "old"), { ...good("b.md", "x"), s: "1" }, { ...good("c.md", "x"), r: { path: "c.md" } }, 7, good("a.md", "new")],
    });
    const read = readIndexCache(text, fingerprint);
    expect(read.kind).toBe("entries");
    if (read.kind !== "entries") return;
    expect([...read.entries.keys()]).toEqual(["a.md"]);
    expect(read.entries.get("a.md")!.c).toBe("new");
    expect(readIndexCache(JSON.stringify({ version: 2, fingerprint, notes: [] }), fingerprint).kind).toBe("ignored");
    expect(readIndexCache(JSON.stringify({ version: 1, fingerprint, notes: {} }), fingerprint).kind).toBe("ignored");
  });

  it("stays under its byte limit by leaving out texts first, then whole notes, which are read again later", () => {
    const notes = ["a", "b", "c"].map(
      (name) =>
        ({
          record: { path: `${name}.md`, size: 300, mtimeMs: 1, frontmatter: {}, links: [], headings: [], tags: [] },
          content: "é".repeat(300),
          bodyStart: 0,
          bodyStartLine: 0,
          resolved: [],
          linkKeys: [],
        }) as unknown as IndexedNote,
    );
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    const whole = writeIndexCache(notes, "1:x", 1_000_000);
    expect(whole.skipped).toBe(0);
    const limit = Math.floor(bytes(whole.text) * 0.7);
    const cut = writeIndexCache(notes, "1:x", limit);
    expect(bytes(cut.text)).toBeLessThanOrEqual(limit);
    const read = readIndexCache(cut.text, "1:x");
    if (read.kind !== "entries") throw new Error(read.kind);
    // Every record fits; the texts that do not are left out and counted.
    expect([...read.entries.keys(), ...read.records.keys()].sort()).toEqual(["a.md", "b.md", "c.md"]);
    expect([...read.entries.keys()]).toEqual(["a.md"]);
    expect(cut.skipped).toBe(2);
    expect(read.records.get("c.md")).toMatchObject({ s: 300, m: 1, bs: 0, bl: 0, data: { path: "c.md" } });

    const listed = writeIndexCache(notes, "1:x", limit, ["a.md", "b.md", "c.md", "é/ünïcode.png"]);
    expect(bytes(listed.text)).toBeLessThanOrEqual(limit);
    expect(JSON.parse(listed.text).files).toEqual(["a.md", "b.md", "c.md", "é/ünïcode.png"]);

    const tiny = writeIndexCache(notes, "1:x", 260);
    expect(bytes(tiny.text)).toBeLessThanOrEqual(260);
    const few = readIndexCache(tiny.text, "1:x");
    if (few.kind !== "entries") throw new Error(few.kind);
    expect(few.entries.size).toBe(0);
    expect(few.records.size).toBe(tiny.written);
    expect(tiny.written).toBeLessThan(3);
    expect(tiny.skipped).toBe(3);
  });

  it("joins many notes in several pieces into one valid text", () => {
    const notes = Array.from({ length: 150 }, (_, i) => {
      const text = `# Note ${i}\n[[n${i + 1}]] ${"text ".repeat(800)}`;
      const parsed = parseNote(text, { path: `n${i}.md` });
      const record = makeNoteRecord(makeIndexedFile(`n${i}.md`, { size: text.length, mtimeMs: i, ctimeMs: 0 }), parsed);
      return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] } as IndexedNote;
    });
    const { text, written, skipped } = writeIndexCache(notes, "1:x");
    expect([written, skipped]).toEqual([150, 0]);
    const parsed = JSON.parse(text);
    expect(parsed.notes.map((entry: { c: string }) => entry.c)).toEqual(notes.map((note) => note.content));
  });

  it("writes the same text again from the sizes it measured before, and measures a changed note anew", () => {
    const note = (path: string, text: string): IndexedNote => {
      const parsed = parseNote(text, { path });
      const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs: 3, ctimeMs: 1 }), parsed);
      return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
    };
    const notes = ["a", "b", "c", "d"].map((name) => note(`${name}.md`, `---\ntags: [t${name}]\n---\n# ${name} é\n[[a]] ${"word ".repeat(40)}`));
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    const limit = Math.floor(bytes(writeIndexCache(notes, "1:x", 1_000_000).text) * 0.8);
    const first = writeIndexCache(notes, "1:x", limit);
    expect(writeIndexCache(notes, "1:x", limit).text).toBe(first.text);
    expect(first.skipped).toBeGreaterThan(0);
    // A note saved with a longer record leaves less room for texts.
    notes[0] = note("a.md", `---\ntags: [${"long".repeat(30)}]\naliases: [${"ü".repeat(60)}]\n---\n[[b]] [[c]] [[d]]`);
    const changed = writeIndexCache(notes, "1:x", limit);
    expect(bytes(changed.text)).toBeLessThanOrEqual(limit);
    const read = readIndexCache(changed.text, "1:x");
    if (read.kind !== "entries") throw new Error(read.kind);
    expect(read.entries.get("a.md")?.r.tags ?? read.records.get("a.md")?.data.tags).toEqual(["long".repeat(30)]);
    expect(read.entries.size + read.records.size).toBe(4);
  });

  it("gives back exactly the records the parser made, and still reads records written whole", () => {
    const text = [
      "---",
      "title: Fancy",
      "aliases: [Other name]",
      "tags: [one, two/three]",
      "created: 2024-02-03",
      "when: 2024-02-03T10:00:00Z",
      "nested: {a: [1, null, x]}",
      "odd: [.nan, .inf, -.inf, 0]",
      "---",
      "# Head *one*",
      "Text [[Target#Part|shown]] and [[Target#^blk]] and [[ spaced ]] and [[x|]] ![[pic.png|alt|300x200]] ![[pic.png|40]]",
      "[md](../Other%20note.md#Sec) [site](https://example.com/a) ![img](a.png) [[Target\\|pipe]] #inline/tag",
      "Setext",
      "======",
      "- [x] done task",
      "- [ ] open task ^blk",
      "## Head one",
      "Block text ^b2",
    ].join("\n");
    const path = "dir/Note.md";
    const parsed = parseNote(text, { path });
    const file = makeIndexedFile(path, { size: text.length, mtimeMs: 5, ctimeMs: 4 });
    const record = makeNoteRecord(file, parsed);
    const note: IndexedNote = { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
    const read = readIndexCache(writeIndexCache([note], "1:x").text, "1:x");
    if (read.kind !== "entries") throw new Error(read.kind);
    const entry = read.entries.get(path)!;
    expect(entry).toMatchObject({ s: text.length, m: 5, bs: parsed.bodyStart, bl: parsed.bodyStartLine });
    expect(textOf(entry.c)).toBe(text);
    const file2 = makeIndexedFile(path, { size: text.length, mtimeMs: 5, ctimeMs: 4 });
    const restored = { ...entry.r, ...file2, createdMs: createdMsOf(entry.r.frontmatter, 4) };
    expect(restored).toStrictEqual(record);
    expect(restored.frontmatter.odd).toEqual([NaN, Infinity, -Infinity, 0]);
    expect(parsed.links.length).toBeGreaterThan(8);

    // A cache holding whole record objects, as written before records were compacted.
    const dateKey = "\u0000date";
    const old = JSON.stringify(
      { version: 1, fingerprint: "1:x", notes: [{ s: 1, m: 2, r: record, c: text, bs: parsed.bodyStart, bl: parsed.bodyStartLine }] },
      function (this: Record<string, unknown>, key: string, value: unknown) {
        return this[key] instanceof Date ? { [dateKey]: (this[key] as Date).toISOString() } : value;
      },
    );
    const oldRead = readIndexCache(old, "1:x");
    if (oldRead.kind !== "entries") throw new Error(oldRead.kind);
    const oldRecord = oldRead.entries.get(path)!.r;
    // Caches written before non-finite numbers were kept hold null for them, as JSON gave.
    const { odd: oldOdd, ...oldFrontmatter } = oldRecord.frontmatter;
    const { odd: _odd, ...frontmatter } = record.frontmatter;
    expect(oldOdd).toEqual([null, null, null, 0]);
    expect(oldFrontmatter).toStrictEqual(frontmatter);
    expect({ ...oldRecord, ...file2, createdMs: record.createdMs, frontmatter: record.frontmatter }).toStrictEqual(record);
  });

  it("tells whether a record's frontmatter holds a key, decoding no waiting frontmatter that cannot hold it", () => {
    // Each note has lists (a heading and a link), beside which its frontmatter waits in the cache's text.
    const body = "\n---\n# Heading\n[[top]]\n";
    const texts: Record<string, string> = {
      "top.md": "---\nremind: 30m" + body,
      "nested.md": "---\nmeta:\n  remind: no" + body,
      "value.md": "---\ntags: [remind]\nnote: '\"remind\": not a key'" + body,
      "wide.md": "---\ntitle: Tōkyō → 東京\nremind: 1h\nErinnerung ✓: 1h" + body,
      "plain.md": "---\ntitle: plainly nothing" + body,
      "bare.md": "# Heading\n[[top]]\n",
    };
    const notes = Object.entries(texts).map(([path, text]): IndexedNote => {
      const parsed = parseNote(text, { path });
      const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs: 5, ctimeMs: 4 }), parsed);
      return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
    });
    const read = readIndexCache(writeIndexCache(notes, "1:x").text, "1:x");
    if (read.kind !== "entries") throw new Error(read.kind);
    const parse = vi.spyOn(JSON, "parse");
    try {
      const holding = [...read.entries.values()].map((entry) => entry.r).filter(frontmatterKeyTest(["remind"])).map((record) => record.path);
      expect(holding.sort()).toEqual(["top.md", "wide.md"]);
      const parsed = parse.mock.calls.map(([text]) => String(text));
      expect(parsed.filter((text) => text.includes("plainly"))).toEqual([]);
      expect(parsed.filter((text) => text.includes("remind")).length).toBeGreaterThan(0);
      // A key the cache may write escaped is looked for in the decoded frontmatter.
      expect([...read.entries.values()].map((entry) => entry.r).filter(frontmatterKeyTest(["Erinnerung ✓"])).map((record) => record.path)).toEqual(["wide.md"]);
    } finally {
      parse.mockRestore();
    }
    for (const note of notes) expect(read.entries.get(note.record.path)!.r.frontmatter).toEqual(note.record.frontmatter);
  });

  it("drops entries whose compact record is damaged", () => {
    const entry = (links: unknown[]) => ({ s: 1, m: 2, bs: 0, bl: 0, c: "[[a]]", r: { path: "a.md", links, headings: [], tags: [] } });
    for (const links of [[["1", 0, 0, 5, "a"]], [[0, 0, 0, 5, 7]], [[0, 0, 0, 5, "a", { heading: 3 }]], [[0, 0, 0, 5, "a", null, 4]], ["x"]]) {
      const read = readIndexCache(JSON.stringify({ version: 1, fingerprint: "1:x", notes: [entry(links)] }), "1:x");
      expect(read.kind === "entries" && read.entries.size).toBe(0);
    }
    const good = readIndexCache(JSON.stringify({ version: 1, fingerprint: "1:x", notes: [entry([[0, 0, 0, 5, "a"]])] }), "1:x");
    expect(good.kind === "entries" && good.entries.get("a.md")!.r.links).toEqual([
      { kind: "wikilink", embed: false, raw: "[[a]]", target: "a", external: false, line: 0, start: 0, end: 5 },
    ]);
  });

  it("takes a note cached without its text from the cache and reads only its text", async () => {
    const fs = await openedVault({ "a.md": "# Alpha\n[[b]]", "b.md": "b" });
    const cache = JSON.parse(await fs.text(CACHE));
    const entry = cache.notes.find((note: { r: { path: string } }) => note.r.path === "a.md");
    delete entry.c;
    // A title the parser would not give shows that the record came from the cache.
    entry.r.title = "From the cache";
    await fs.memory.writeText(CACHE, JSON.stringify(cache));
    const before = await fs.stat(CACHE);
    fs.reads.length = 0;
    fs.writes.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(noteReads(fs)).toEqual(["a.md"]);
    expect(engine.getNote("a.md")?.title).toBe("From the cache");
    expect(engineInternals(engine).store.notes.get("a.md")!.content).toBe("# Alpha\n[[b]]");
    expect(resolutionsOf(engine, "a.md")[0].path).toBe("b.md");
    expect(engine.getNote("a.md")!.links[0]).toMatchObject({ raw: "[[b]]", start: 8, end: 13 });
    expect(engine.search("alpha").map((hit) => hit.path)).toEqual(["a.md"]);
    await vi.advanceTimersByTimeAsync(20_000);
    await engine.close();
    expect(fs.writes).not.toContain(CACHE);
    expect((await fs.stat(CACHE))!.mtimeMs).toBe(before!.mtimeMs);
  });
});

describe("characters past U+00FF in the index cache", () => {
  const files: Record<string, string> = {
    "Café €/Ünïcode 😀.md": "---\ntitle: Prix “€”\naliases: [Ärger, 東京]\ntags: [日本, café]\n価格: 😀 €\n---\n# Überschrift 東京 😀\n[[Ziel “€”#東京|Alias 😀]] [[b]] [md](Café%20€/x.md) #タグ and ‘curly’ é ü\n- [x] 任務 ^blk\n",
    "b.md": "plain [[Café €/Ünïcode 😀]] and a block ^b1",
    "c.md": "a lone half \ud83d, 한국어 and \u2028 [[東京#見出し]]",
  };
  const paths = Object.keys(files);

  /** What an engine holds of each note, to compare a warm opening with a cold one (file times left out). */
  const notesOf = async (engine: ReturnType<typeof makeEngine>) => {
    const texts = await engine.readNoteTexts(paths);
    return paths.map((path, i) => {
      const { mtimeMs: _m, ctimeMs: _c, createdMs: _made, ...record } = { ...engine.getNote(path)! };
      return { record, text: texts[i], resolved: resolutionsOf(engine, path) };
    });
  };

  it("are written escaped, so that the text read back holds no wider character, and read back exactly, as are caches written before", async () => {
    const cold = makeEngine(new TestVaultFs(files));
    await cold.open();
    const expected = await notesOf(cold);
    await cold.close();
    expect(expected[0]!.record.links.length).toBe(3);

    const fs = await openedVault(files);
    const bytes = await fs.memory.readBytes(CACHE);
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    // Every character of the text fits in one byte: Latin-1 letters stay as they are, in UTF-8.
    expect(text.match(/[^\u0000-\u00ff]/g)).toBeNull();
    expect(text).toContain("Café");
    expect(bytes.filter((byte) => byte >= 0x80).length).toBe(2 * (text.match(/[\u0080-\u00ff]/g)?.length ?? 0));

    // As written now, and as written before (the same JSON with every character as it is).
    const older = JSON.stringify(JSON.parse(text));
    expect(older).toMatch(/東京/);
    for (const [label, cache] of [["now", text], ["before", older]] as const) {
      await fs.memory.writeText(CACHE, cache);
      fs.reads.length = 0;
      const warm = makeEngine(fs);
      await warm.open();
      const read = await notesOf(warm);
      expect([label, noteReads(fs)]).toEqual([label, []]);
      expect([label, read]).toEqual([label, expected]);
      await warm.close();
    }
  });
});

describe("a note cached without its text", () => {
  it("is parsed from its text when its cached record is damaged, and the cache is written again", async () => {
    const fs = await openedVault({ "a.md": "# Alpha\n[[b]]", "b.md": "b" });
    const cache = JSON.parse(await fs.text(CACHE));
    const entry = cache.notes.find((note: { r: { path: string } }) => note.r.path === "a.md");
    delete entry.c;
    entry.r.title = "From the cache";
    entry.r.tags = "not a list";
    await fs.memory.writeText(CACHE, JSON.stringify(cache));
    fs.writes.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(engine.getNote("a.md")?.title).toBe("Alpha");
    expect(resolutionsOf(engine, "a.md")[0].path).toBe("b.md");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(fs.writes).toContain(CACHE);
    expect(JSON.parse(await fs.text(CACHE)).notes.map((note: { c: string }) => note.c).sort()).toEqual(["# Alpha\n[[b]]", "b"]);
    await engine.close();
  });
});

describe("when the cache is written", () => {
  it("writes once every 15 s during a steady stream of changes, and at close", async () => {
    const fs = await openedVault({ "a.md": "0" });
    const engine = makeEngine(fs);
    await engine.open();
    fs.writes.length = 0;
    for (let i = 1; i <= 8; i++) {
      await fs.outsideWrite("a.md", String(i));
      await vi.advanceTimersByTimeAsync(5_000);
    }
    // Changes at 0, 5, … 35 s: written at 15 s and at 30 s (timers from the first change after each write).
    expect(fs.writes.filter((path) => path === CACHE)).toHaveLength(2);
    await engine.close();
    expect(fs.writes.filter((path) => path === CACHE)).toHaveLength(3);
    expect(JSON.parse(await fs.text(CACHE)).notes[0].c).toBe("8");
  });

  it("writes exactly the cache of the notes as they stand when writes follow each other and it shrinks or grows", async () => {
    const fs = await openedVault({ "a.md": "x".repeat(5_000), "b.md": "[[a]]" });
    const engine = makeEngine(fs);
    await engine.open();
    for (const text of ["short", "y".repeat(20_000), "z"]) {
      await fs.outsideWrite("a.md", text);
      await vi.advanceTimersByTimeAsync(15_000);
      await engine.persistCache();
      const cache = JSON.parse(await fs.text(CACHE));
      expect(cache.notes.map((entry: { c: string }) => entry.c).sort()).toEqual(["[[a]]", text].sort());
    }
    await engine.close();
  });

  it("makes the cache text in slices that let the page run in between", async () => {
    // Notes of some tens of kilobytes each, as many steps of the write.
    const { fs, engine } = await openRingWithChange("\nwords ".repeat(4000));
    let turns = 0;
    let ticking = true;
    const tick = () => {
      turns++;
      if (ticking) setImmediate(tick);
    };
    setImmediate(tick);
    const writesBefore = fs.writes.length;
    await engine.persistCache();
    ticking = false;
    expect(fs.writes.slice(writesBefore)).toEqual([CACHE]);
    expect(turns).toBeGreaterThan(20);
    expect(JSON.parse(await fs.text(CACHE)).notes).toHaveLength(40);
    await engine.close();
  });

  it("sends a write asked for at once within the same turn of the event loop", async () => {
    const { fs, engine } = await openRingWithChange();
    let turns = 0;
    setImmediate(() => turns++);
    const writeBytes = fs.writeBytes.bind(fs);
    let turnsAtWrite = -1;
    fs.writeBytes = (path, bytes, options) => {
      if (path === CACHE) turnsAtWrite = turns;
      return writeBytes(path, bytes, options);
    };
    await engine.persistCache({ atOnce: true });
    expect(turnsAtWrite).toBe(0);
    expect(JSON.parse(await fs.text(CACHE)).notes.find((entry: { r: { path: string } }) => entry.r.path === "n0.md").c).toBe("# Changed");
    await engine.close();
  });

  it("retries a failed write at close and reports it", async () => {
    const fs = new TestVaultFs({ "a.md": "a" });
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    fs.failWrites.set(CACHE, new VaultError("IO", "The disk is full"));
    await engine.open();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(eventsNamed(log, "warning")).toEqual([
      { message: "Could not write the index cache: The disk is full", path: CACHE },
    ]);
    fs.failWrites.clear();
    await engine.close();
    expect(JSON.parse(await fs.text(CACHE)).notes).toHaveLength(1);
  });

  it("closes when the cache still cannot be written, after one more try", async () => {
    const fs = new TestVaultFs({ "a.md": "a" });
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    fs.failWrites.set(CACHE, new VaultError("IO", "The disk is full"));
    await engine.open();
    await engine.saveNote("a.md", "b");
    await engine.close();
    expect(fs.writes.filter((path) => path === CACHE)).toHaveLength(1);
    expect(eventsNamed(log, "warning")).toEqual([{ message: "Could not write the index cache: The disk is full", path: CACHE }]);
  });

  it("rebuildIndex ignores a missing cache file and rewrites it 15 s later", async () => {
    const fs = new TestVaultFs({ "a.md": "a" });
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    await vi.advanceTimersByTimeAsync(15_000);
    await fs.memory.remove(CACHE);
    log.length = 0;
    await engine.rebuildIndex();
    expect(eventsNamed(log, "indexed")).toHaveLength(1);
    expect(await fs.stat(CACHE)).toBeNull();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await fs.stat(CACHE)).not.toBeNull();
    expect((eventsNamed(log, "index-updated")[0] as { changed: string[] }).changed).toEqual(["a.md"]);
    await engine.close();
  });
});

describe("cached link resolutions", () => {
  const VAULT = {
    "a.md": "[[b]] [[missing]] [[dup]] [c](c.md) ![[pic.png]] [[#Top]] [site](https://example.com)\n# Top",
    "b.md": "[[a]]",
    "c.md": "c",
    "x/dup.md": "x",
    "y/dup.md": "y",
    "pic.png": "p",
  };
  const resolvedOf = (engine: ReturnType<typeof makeEngine>, path: string) =>
    resolutionsOf(engine, path).map(({ path, ambiguous }) => ({ path, ambiguous }));

  /** The cache text with note `path`'s first resolution pointed at file `file` instead. */
  function tampered(text: string, path: string, file: string): string {
    const cache = JSON.parse(text);
    const entry = cache.notes.find((note: { r: { path: string } }) => note.r.path === path);
    entry.x[0] = cache.files.indexOf(file);
    return JSON.stringify(cache);
  }

  it("are written with the files and give back the same resolutions and backlinks at the next opening", async () => {
    const fs = new TestVaultFs(VAULT);
    const first = makeEngine(fs);
    await first.open();
    const expected = resolvedOf(first, "a.md");
    const backlinks = first.getBacklinks("b.md");
    await first.close();
    expect(expected.map((resolution) => resolution.path)).toEqual(["b.md", null, "x/dup.md", "c.md", "pic.png", "a.md", null]);
    expect(expected[2].ambiguous).toBe(true);
    const cache = JSON.parse(await fs.text(CACHE));
    expect([...cache.files].sort()).toEqual(Object.keys(VAULT).sort());
    expect(cache.notes.every((note: { x: unknown }) => Array.isArray(note.x))).toBe(true);

    const again = makeEngine(fs);
    await again.open();
    expect(resolvedOf(again, "a.md")).toEqual(expected);
    expect(again.getBacklinks("b.md")).toEqual(backlinks);
    expect(again.getBacklinks("x/dup.md").map((backlink) => backlink.source)).toEqual(["a.md"]);
    await again.close();
  });

  it("are taken from the cache only while the files and notes are those it was written for", async () => {
    const fs = await openedVault(VAULT);
    // Pointing a cached resolution elsewhere shows whether the cache is used.
    const text = tampered(await fs.text(CACHE), "a.md", "c.md");
    await fs.memory.writeText(CACHE, text);
    const unchanged = makeEngine(fs);
    await unchanged.open();
    expect(resolutionsOf(unchanged, "a.md")[0].path).toBe("c.md");
    await unchanged.close();

    const cases: [string, (memory: TestVaultFs["memory"]) => Promise<unknown>, (string | null)[]][] = [
      ["a file added", (memory) => memory.writeText("missing.md", "now here"), ["b.md", "missing.md"]],
      ["a file removed", (memory) => memory.remove("pic.png"), ["b.md", null]],
      ["a note changed", (memory) => memory.writeText("c.md", "changed"), ["b.md", null]],
      [
        "a file named twice in the cache's table, in place of another",
        async (memory) => {
          const cache = JSON.parse(await memory.readText(CACHE));
          cache.files[cache.files.indexOf("pic.png")] = "b.md";
          await memory.writeText(CACHE, JSON.stringify(cache));
        },
        ["b.md", null],
      ],
    ];
    for (const [name, change, wanted] of cases) {
      const changed = new TestVaultFs(VAULT);
      const seed = makeEngine(changed);
      await seed.open();
      await seed.close();
      await changed.memory.writeText(CACHE, tampered(await changed.text(CACHE), "a.md", "c.md"));
      await change(changed.memory);
      const engine = makeEngine(changed);
      await engine.open();
      expect(resolvedOf(engine, "a.md").slice(0, 2).map((resolution) => resolution.path), name).toEqual(wanted);
      await engine.close();
    }
  });

  it("are left out of a cache written while a change is under way, and written once it is done", async () => {
    const fs = new TestVaultFs({ "a.md": "[[b]]", "b.md": "b", "c.md": "c" });
    const engine = makeEngine(fs);
    await engine.open();
    await engine.saveNote("c.md", "c again");
    const gate = deferred();
    fs.gates.set("a.md", gate.promise);
    const renaming = engine.rename("b.md", "d.md");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(JSON.parse(await fs.text(CACHE)).files).toBeUndefined();
    gate.resolve();
    await renaming;
    await engine.close();
    const cache = JSON.parse(await fs.text(CACHE));
    expect(cache.files).toContain("d.md");
    const again = makeEngine(fs);
    await again.open();
    expect(resolvedOf(again, "a.md").map((resolution) => resolution.path)).toEqual(["d.md"]);
    await again.close();
  });

  it("place each path of the file table as it is at every write, keeping the places while the table stays the same", async () => {
    const run = <T>(steps: Generator<void, T>): T => {
      for (;;) {
        const step = steps.next();
        if (step.done) return step.value;
      }
    };
    const filePlaces = new FilePlaces();
    const first = run(filePlaces.update(["a.md", "b.md", "c.md"]));
    expect([...first]).toEqual([["a.md", 0], ["b.md", 1], ["c.md", 2]]);
    // The same paths in a new table (and new texts) keep the places.
    expect(run(filePlaces.update(["a", "b", "c"].map((name) => `${name}.md`)))).toBe(first);
    expect([...run(filePlaces.update(["a.md", "c.md", "b.md"]))]).toEqual([["a.md", 0], ["c.md", 1], ["b.md", 2]]);
    expect([...run(filePlaces.update(["c.md"]))]).toEqual([["c.md", 0]]);

    // Written twice by one engine, with a file gone in between: the second write places the files anew.
    const fs = new TestVaultFs(VAULT);
    const engine = makeEngine(fs);
    await engine.open();
    await engine.persistCache();
    await engine.trash("c.md");
    await engine.persistCache();
    await engine.close();
    const again = makeEngine(fs);
    await again.open();
    expect(resolvedOf(again, "a.md").map((resolution) => resolution.path)).toEqual(["b.md", null, "x/dup.md", null, "pic.png", "a.md", null]);
    await again.close();
  });

  it("are taken in the background after the opening, and not once the index changed before", async () => {
    const fs = await openedVault(VAULT);
    await fs.memory.writeText(CACHE, tampered(await fs.text(CACHE), "b.md", "y/dup.md"));
    const cases: [string, (engine: ReturnType<typeof makeEngine>) => Promise<void>, string][] = [
      // The background fill takes the (tampered) cached resolution.
      ["left alone", async () => undefined, "y/dup.md"],
      // A note created right after the opening changes what links can reach: every waiting note resolves afresh.
      ["a file created", async (engine) => void engineInternals(engine).applyContent("z.md", "z", (await fs.memory.writeText("z.md", "z"))), "a.md"],
    ];
    for (const [name, change, wanted] of cases) {
      const engine = makeEngine(fs);
      await engine.open();
      await change(engine);
      await engine.whenSearchReady();
      expect(resolutionsOf(engine, "b.md")[0].path, name).toBe(wanted);
      expect(engine.getBacklinks(wanted).map((backlink) => backlink.source), name).toEqual(["b.md"]);
      await engine.close();
      await fs.memory.remove("z.md").catch(() => undefined);
      await fs.memory.writeText(CACHE, tampered(await fs.text(CACHE), "b.md", "y/dup.md"));
    }
  });

  it("are read when first asked for, a damaged list giving way to resolving the note's links, with no warning and no note read", async () => {
    const fs = await openedVault(VAULT);
    const text = await fs.text(CACHE);
    const cache = JSON.parse(text);
    const list = JSON.stringify(cache.notes.find((note: { r: { path: string } }) => note.r.path === "a.md").x);
    expect(text).toContain(`"x":${list}`);
    // Still a list as far as the outline goes, but no JSON.
    await fs.memory.writeText(CACHE, text.replace(`"x":${list}`, `"x":${list.replace(",", ",,")}`));
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual([]);
    expect(noteReads(fs)).toEqual([]);
    expect(resolvedOf(engine, "a.md").map((resolution) => resolution.path)).toEqual(["b.md", null, "x/dup.md", "c.md", "pic.png", "a.md", null]);
    expect(engine.getBacklinks("b.md").map((backlink) => backlink.source)).toEqual(["a.md"]);
    await engine.close();
  });

  it("are ignored when a list does not fit its note", async () => {
    const fs = await openedVault(VAULT);
    const cache = JSON.parse(await fs.text(CACHE));
    cache.notes.find((note: { r: { path: string } }) => note.r.path === "a.md").x.pop();
    await fs.memory.writeText(CACHE, JSON.stringify(cache));
    const engine = makeEngine(fs);
    await engine.open();
    expect(resolvedOf(engine, "a.md").map((resolution) => resolution.path)).toEqual(["b.md", null, "x/dup.md", "c.md", "pic.png", "a.md", null]);
    await engine.close();
  });
});

describe("encoding the cache for its write", () => {
  const note = (path: string, text: string, resolved: IndexedNote["resolved"] = [], mtimeMs = 7.5): IndexedNote => {
    const parsed = parseNote(text, { path });
    const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs, ctimeMs: 1 }), parsed);
    return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved, linkKeys: [] };
  };
  // A pair whose halves fall on either side of a step's end: 256 Ki characters in.
  const straddling = "x".repeat(256 * 1024 - 1) + "\u{1F600}" + "tail é";
  const odd = '---\ncreated: 2024-02-03\nodd: [.nan, .inf]\ntitle: "q\\"uote"\n---\n# Ünï 😀\n\t"quoted" back\\slash \u0001\u001f \ud800 lone \udc00 [[b]]\r\n';
  // Escapes and characters of every length in a long text, across pieces and steps.
  const mixed = Array.from({ length: 40_000 }, (_, i) => `${i}é"\\\b\u007f\u2028ǅ\u0000😀${i % 9 === 0 ? "\ud83d" : ""}\n`).join("");
  const notes = [
    note("a.md", odd, [{ path: "b.md", ambiguous: false }]),
    note("é/b.md", "ab".repeat(200_000)),
    note("c.md", straddling),
    note("d.md", ""),
    note("e.md", mixed),
    note("f.md", "ends high \ud83d"),
    // Times in whole milliseconds, past the 32-bit integers, with every digit.
    note("g.md", "late", [], 1_734_567_890_129),
    note("h.md", "latest", [], Number.MAX_SAFE_INTEGER),
  ];
  const files = ["a.md", "b.md", "c.md", "d.md", "e.md", "f.md", "g.md", "h.md", "é/b.md"];
  const whole = new TextEncoder().encode(writeIndexCache(notes, "1:x", 1_000_000_000, files).text).length;
  it.each([
    ["every note, in pieces of a few bytes", 1_000_000_000, files, 8],
    ["every note, in pieces that cut characters and steps", 1_000_000_000, undefined, 100_003],
    ["texts left out to fit the limit", whole - 1000, files, 4096],
    ["only the first texts kept", Math.floor(whole / 2), files, 4096],
    ["one piece", 1_000_000_000, files, undefined],
    ["one piece, texts left out to fit the limit", whole - 1000, files, undefined],
    ["one piece, only the first texts kept", Math.floor(whole / 2), undefined, undefined],
  ])("gives the UTF-8 of the text written at once: %s", async (_, limit: number, listed: string[] | undefined, pieceBytes: number | undefined) => {
    const made = await writeIndexCacheSliced(notes, "1:x", async () => {}, limit, listed, new FilePlaces(), pieceBytes);
    const text = writeIndexCache(notes, "1:x", limit, listed);
    const bytes = joinBytes(made.pieces);
    const expected = new TextEncoder().encode(text.text);
    // Where the bytes first differ, if anywhere (a deep comparison of megabytes takes seconds).
    const differ = expected.findIndex((byte, i) => bytes[i] !== byte);
    expect([bytes.length, differ]).toEqual([expected.length, -1]);
    expect([made.written, made.skipped]).toEqual([text.written, text.skipped]);
    expect(made.skipped > 0).toBe(limit < whole);
    expect(made.pieces.every((piece) => piece.byteLength > 0 && piece.byteOffset === 0)).toBe(true);
    expect(new Set(made.pieces.map((piece) => piece.buffer)).size).toBe(made.pieces.length);
    // Pieces of no given size: the cache's size is known before its first byte, and it is taken in one buffer.
    if (pieceBytes === undefined) expect(made.pieces.length).toBe(1);
  });

  it("gives the same bytes in a buffer kept from write to write, as the cache shrinks and grows", async () => {
    const kept = new CacheBuffer();
    const writes = [
      ["first", notes, files],
      ["fewer notes, in the same buffer", notes.slice(2), files],
      ["every note again, in the same buffer", notes, files],
      ["twice the notes, in a new buffer", [...notes, ...notes], files],
    ] as const;
    const buffers: ArrayBufferLike[] = [];
    for (const [label, written, listed] of writes) {
      const made = await writeIndexCacheSliced(written, "1:x", async () => {}, undefined, listed, new FilePlaces(), undefined, undefined, undefined, kept);
      const expected = new TextEncoder().encode(writeIndexCache(written, "1:x", undefined, listed).text);
      const bytes = joinBytes(made.pieces);
      expect([label, bytes.length, expected.findIndex((byte, i) => bytes[i] !== byte)]).toEqual([label, expected.length, -1]);
      expect(made.pieces.map((piece) => piece.buffer)).toEqual([kept.bytes!.buffer]);
      buffers.push(kept.bytes!.buffer);
    }
    expect(buffers.map((buffer) => buffers.indexOf(buffer))).toEqual([0, 0, 0, 3]);
  });

  it("gives the same bytes with a buffer and record sizes kept from write to write, as notes come and go and texts are left out", async () => {
    const kept = new CacheBuffer();
    const sizes = new RecordSizes();
    const changed = notes.map((made) => ({ ...made, content: `${made.content} more` }));
    const more = [...notes, ...changed, ...notes];
    // Which notes' texts fit changes from write to write: nothing a write measured or left out may carry over to the next.
    const writes = [
      ["every note", notes, 1_000_000_000],
      ["fewer notes, texts left out", notes.slice(3), Math.floor(whole / 3)],
      ["every note, texts changed and measured anew where others stood", changed.slice(1), Math.floor(whole / 2)],
      ["every note again, only the first texts kept", notes, Math.floor(whole / 2)],
      ["every note, no text left out", notes, 1_000_000_000],
      ["three times the notes, texts left out", more, whole * 2],
      ["a few notes", notes.slice(5), 1_000_000_000],
    ] as const;
    for (const [label, written, limit] of writes) {
      const made = await writeIndexCacheSliced(written, "1:x", async () => {}, limit, files, new FilePlaces(), undefined, sizes, undefined, kept);
      const text = writeIndexCache(written, "1:x", limit, files);
      const expected = new TextEncoder().encode(text.text);
      const bytes = joinBytes(made.pieces);
      expect([label, bytes.length, expected.findIndex((byte, i) => bytes[i] !== byte), made.written, made.skipped]).toEqual([
        label,
        expected.length,
        -1,
        text.written,
        text.skipped,
      ]);
      expect(made.pieces.map((piece) => piece.buffer)).toEqual([kept.bytes!.buffer]);
    }
  });

  it("writes each record's links, headings and blocks as the text of their compact lists, value by value", async () => {
    const text = [
      '# Tëst "q" \\ \u{1F600}',
      "# Tëst \"q\" \\ \u{1F600}",
      '[[a "b"\\c\u0001|al\\"ias \ud800]] ![[img.png|10x20]] [[n#Tëst "q"]] [[m#^blk]] [md](x%20y.md#h) [[]]',
      "line ^blk",
      "",
    ].join("\n");
    const made = note("odd.md", text);
    // A link whose text is not the note's own between its offsets keeps its text.
    const links = made.record.links.map((link, i) => (i === 1 ? { ...link, raw: "![[elsewhere]]", target: "elsewhere" } : link));
    const odd: IndexedNote = { ...made, record: { ...made.record, links } };
    const lists = encodeLists(odd.record.links, odd.record.headings, odd.record.blocks, text);
    for (const [sink, written] of [
      ["at once", new TextEncoder().encode(writeIndexCache([odd], "1:x").text)],
      ["in pieces", joinBytes((await writeIndexCacheSliced([odd], "1:x", async () => {}, undefined, undefined, undefined, 8)).pieces)],
    ] as const) {
      const cache = JSON.parse(new TextDecoder().decode(written)) as { notes: { r: { lists: string } }[] };
      expect([sink, cache.notes[0]!.r.lists]).toEqual([sink, lists]);
    }
    expect(JSON.parse(lists)[0]).toHaveLength(5);
  });

  it("writes frontmatter as JSON does, dates and numbers JSON cannot hold tagged", async () => {
    // As JSON writes it, but for characters past U+00FF, which the cache keeps escaped.
    const tagged = (value: unknown): string =>
      JSON.stringify(value, function (this: Record<string, unknown>, key, item) {
        const original = this[key];
        if (original instanceof Date) return { "\u0000date": original.toISOString() };
        return typeof item === "number" && !Number.isFinite(item) ? { "\u0000number": String(item) } : item;
      }).replace(/[\u0100-\uffff]/g, (unit) => "\\u" + unit.charCodeAt(0).toString(16).padStart(4, "0"));
    class Point {
      constructor(
        readonly x: number,
        readonly at: Date,
      ) {}
    }
    const bare = Object.assign(Object.create(null) as Record<string, unknown>, { "2": "two", b: [1, { c: null }], "1": "one" });
    const cases: [string, Record<string, unknown>, string][] = [
      ["empty", {}, "{}"],
      ["the parser's kinds, keys in JSON's order", { b: "x\"y\u0001é😀", n: -0, f: 1.5e-7, big: 1e300, t: true, none: null, list: ["a", 2], bare }, ""],
      ["dates and odd numbers, nested", { at: new Date(Date.UTC(2024, 1, 3)), odd: [NaN, Infinity, { deep: -Infinity }] }, ""],
      [
        "dates of every field, and of years past four digits",
        { at: new Date(Date.UTC(1999, 11, 31, 23, 59, 58, 7)), first: new Date("0000-01-01T00:00:00Z"), far: new Date("+012345-01-01T00:00:00Z"), before: new Date("-000001-12-31T00:00:00Z") },
        "",
      ],
      // The hole in the list is the case.
      // eslint-disable-next-line no-sparse-arrays
      ["members JSON leaves out, and holes", { gone: undefined, fn: () => 1, list: [undefined, () => 1, , 3] }, ""],
      ["values of other forms", { point: new Point(1, new Date(0)), boxed: Object("text"), json: { toJSON: () => "mine" }, map: new Map([[1, 2]]) }, ""],
      ["no keys but inherited ones", Object.create({ inherited: 1 }), "{}"],
    ];
    for (const [label, frontmatter, expected] of cases) {
      const made = note("f.md", "text");
      const odd: IndexedNote = { ...made, record: { ...made.record, frontmatter } };
      const written = new TextDecoder().decode(joinBytes((await writeIndexCacheSliced([odd], "1:x", async () => {})).pieces));
      const member = written.slice(written.indexOf('"frontmatter":') + '"frontmatter":'.length, written.indexOf(',"lists":'));
      expect([label, member]).toEqual([label, expected || tagged(frontmatter)]);
    }
    // A date that is none fails the write, as its text does.
    const made = note("f.md", "text");
    const invalid: IndexedNote = { ...made, record: { ...made.record, frontmatter: { at: new Date(NaN) } } };
    await expect(writeIndexCacheSliced([invalid], "1:x", async () => {})).rejects.toThrow(RangeError);
  });

  it("gives the same bytes from the record sizes, texts and resolutions kept by earlier writes as from all measured anew", async () => {
    const paths = Array.from({ length: 600 }, (_, i) => `n${i}.md`);
    const table = [...paths, "pic.png"];
    // Each link resolved to some file of the table, every other one a tie.
    const resolvedTo = (made: IndexedNote, shift: number): IndexedNote => ({
      ...made,
      resolved: made.record.links.map((_, k) => ({ path: table[(paths.indexOf(made.record.path) + k + shift) % table.length]!, ambiguous: k % 2 === 1 })),
    });
    // Frontmatter keys in an order of their own (numbers first), taken once per record and written again from it.
    const many = paths.map((path, i) =>
      resolvedTo(
        note(path, `---\ncreated: 2024-01-0${1 + (i % 9)}\n${i % 3 ? `b: ${i}\n2: two\nnested: {z: 1, "1": [a]}\n` : ""}---\n# N ${i}\n[[n${i + 1}#N ${i + 1}]] ${"word ".repeat(i % 50)}`),
        0,
      ),
    );
    const sizes = new RecordSizes();
    const places = new FilePlaces();
    const longer = (i: number) => resolvedTo(note(`n${i}.md`, `---\ntags: [${"long".repeat(20)}]\n---\n[[n1]] [[n2^b]] ${"é".repeat(300)}`), 1);
    const writes: [string, IndexedNote[], string[]][] = [
      ["first", many, table],
      ["again", many, table],
      ["some notes changed", many.map((made, i) => (i % 7 === 0 ? longer(i) : made)), table],
      ["some notes resolved otherwise, their records and texts the same", many.map((made, i) => (i % 4 === 0 ? resolvedTo(made, 300) : made)), table],
      // Places of more digits: measured again, more texts are left out.
      ["the same files behind many others", many, [...Array.from({ length: 1000 }, (_, i) => `pad/${i}.png`), ...table]],
      ["the same notes with texts of their own", many.map((made, i) => (i % 6 === 0 ? { ...made, content: `${made.content} ${"ü".repeat(i)}` } : made)), table],
      ["most notes gone, their sizes let go", many.slice(0, 200), table],
      ["the notes back, changed at the same paths", many.map((made, i) => (i % 5 === 0 ? longer(i) : made)), table],
    ];
    expect(Object.keys(many[1]!.record.frontmatter)).toEqual(["2", "created", "b", "nested"]);
    const whole = new TextEncoder().encode(writeIndexCache(many, "1:x", undefined, table).text).length;
    for (const [label, written, listed] of writes) {
      // A limit that leaves texts out: what fits depends on every record's size.
      const limit = Math.floor(whole * 0.7);
      const made = await writeIndexCacheSliced(written, "1:x", async () => {}, limit, listed, places, 4096, sizes);
      const expected = writeIndexCache(written, "1:x", limit, listed).text;
      expect(JSON.parse(expected).files).toEqual(listed);
      const encoded = new TextEncoder().encode(expected);
      const bytes = joinBytes(made.pieces);
      expect([label, bytes.length, encoded.findIndex((byte, i) => bytes[i] !== byte)]).toEqual([label, encoded.length, -1]);
    }
  });

  it("measures characters past U+00FF as it writes them, escaped, up to the last byte of its limit", async () => {
    const wide = [
      note("東京/Café €.md", "---\ntitle: “€” 😀\n価格: [€, 😀, \ud83d]\n---\n# Überschrift 東京 😀\n[[Ziel “€”#東京|Alias 😀 \udc00]] ![[図.png|€]]\n- 任務 ^blk\n"),
      note("b.md", "plain"),
      note("c.md", "한국어 \u2028 ǅ é ends with a lone half \ud83d"),
    ];
    const listed = [...wide.map((made) => made.record.path), "図.png"];
    const whole = new TextEncoder().encode(writeIndexCache(wide, "1:€", 1_000_000, listed).text).length;
    for (const [limit, skipped] of [[whole, 0], [whole - 1, 1]] as const) {
      const made = await writeIndexCacheSliced(wide, "1:€", async () => {}, limit, listed);
      const bytes = joinBytes(made.pieces);
      expect([limit, made.skipped, bytes.length <= limit]).toEqual([limit, skipped, true]);
      expect(new TextDecoder().decode(bytes)).not.toMatch(/[^\u0000-\u00ff]/);
    }
  });

  it("keeps a heading's slug exactly where its text alone does not give it", async () => {
    const texts = ["Plain", "  Spaced  out ", "UPPER_and-lower 42", "Same", "Same", "   ", "Ünï", "Tab\there", "a--b__c", "-lead", "Zz", "Cañón ÀÉ", "x\u00a0y"];
    const text = texts.map((heading) => `# ${heading}`).join("\n");
    const made = note("h.md", text);
    // Slugs the parser would not give, among them ones that differ from the text's only in case or a dash.
    const headings = made.record.headings.map((heading, i) => (i % 4 === 3 ? { ...heading, slug: i % 8 === 3 ? heading.slug.toUpperCase() : `${heading.slug}-` } : heading));
    const odd: IndexedNote = { ...made, record: { ...made.record, headings } };
    const written = new TextDecoder().decode(joinBytes((await writeIndexCacheSliced([odd], "1:x", async () => {})).pieces));
    const lists = JSON.parse(written).notes[0].r.lists;
    expect(lists).toBe(encodeLists(odd.record.links, headings, odd.record.blocks, text));
    // The kept slugs: the parser's for the second "Same", and the changed ones.
    expect(JSON.parse(lists)[1].filter((value: unknown[]) => value.length === 4).length).toBeGreaterThanOrEqual(4);
  });

});
