import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VaultError, hashPath } from "@corvane/shared-types";
import { parseNote } from "@corvane/markdown";
import { FINGERPRINT_PROBE, readIndexCache, writeIndexCache, type IndexedNote } from "@corvane/vault-engine";
import { TestVaultFs, eventsNamed, makeEngine, recordEvents, useEngineTimers } from "./engineFixtures";

const CACHE = ".corvane/index-cache.json";

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

function noteReads(fs: TestVaultFs): string[] {
  return fs.reads.filter((path) => path.endsWith(".md"));
}

async function openedVault(files: Record<string, string>) {
  const fs = new TestVaultFs(files);
  const engine = makeEngine(fs);
  await engine.open();
  await vi.advanceTimersByTimeAsync(15_000);
  await engine.close();
  return fs;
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
    expect(engine.store.notes.get("a.md")!.resolved[0].path).toBe("b.md");
    expect(engine.search("tag").map((hit) => hit.path)).toEqual(["a.md"]);
    expect(Object.getPrototypeOf(engine.getNote("a.md")!.frontmatter)).toBeNull();
    await vi.advanceTimersByTimeAsync(20_000);
    await engine.close();
    expect(fs.writes).not.toContain(CACHE);
    expect((await fs.stat(CACHE))!.mtimeMs).toBe(before!.mtimeMs);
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

  it.each([
    ["corrupt", "The index cache was corrupt and has been rebuilt."],
    ["unreadable", "The index cache could not be read and will be rebuilt."],
  ])("warns about a %s cache and builds from the files", async (kind, message) => {
    const fs = await openedVault({ "a.md": "a" });
    if (kind === "corrupt") await fs.memory.writeText(CACHE, '{"version":1,"notes":[');
    else fs.failReads.set(CACHE, new VaultError("UNSUPPORTED", "File is too large"));
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual([{ message, path: CACHE }]);
    expect(engine.allNotes()).toHaveLength(1);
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

  it("stays under its byte limit by leaving out notes, which are read again later", () => {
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
    const whole = writeIndexCache(notes, "1:x", 1_000_000);
    const limit = Math.floor(new TextEncoder().encode(whole.text).length * 0.7);
    const cut = writeIndexCache(notes, "1:x", limit);
    expect(cut.skipped).toBe(1);
    expect(new TextEncoder().encode(cut.text).length).toBeLessThanOrEqual(limit);
    const read = readIndexCache(cut.text, "1:x");
    expect(read.kind === "entries" && [...read.entries.keys()]).toEqual(["a.md", "b.md"]);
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
