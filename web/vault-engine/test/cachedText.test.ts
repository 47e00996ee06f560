import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CachedNote, CachedText, piecesWaitInCacheTexts, takeOutWaitingPieces, textOf } from "../src/cachedText";
import { CacheTextParts, decodeCachedRecord, readIndexCache, writeIndexCache, type IndexCacheRead } from "../src/indexCache";
import { scanIndexCache, skipString } from "../src/indexCacheScan";
import { cachedNoteOf, readOutcome } from "./fixtures/cachedNote";
import { engineInternals } from "../src/engineInternals";
import { INDEX_CACHE as CACHE, makeEngine, openedVault, recordEvents, eventsNamed, useEngineTimers } from "./engineFixtures";

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

/** Texts whose JSON form holds every kind of escape, and texts that look like the cache's own structure. */
const TRICKY = [
  "---\ntitle: \"Quoted\" \\ back\n---\nBody\twith tab\r\nand [[b]] é ∑ 😀 end\\",
  '---\nc: x\nnotes: 1\n---\n"c":"not a key" and "notes":[ and },{"s":1} [[a]]',
  "lone \ud800 half and \u0001 control, \u2028 separator",
  "",
  "\\",
  '"',
];

/** The entries of a cache text, read the way an opening reads them and parsed whole. */
function bothReads(text: string) {
  const scanned = readIndexCache(text, "1:x");
  // A trailing space is valid JSON the outline does not expect: the text is parsed whole.
  const whole = readIndexCache(text + " ", "1:x");
  if (scanned.kind !== "entries" || whole.kind !== "entries") throw new Error(`${scanned.kind} ${whole.kind}`);
  return { scanned, whole };
}

describe("note texts read from the index cache", () => {
  it("wait in the cache text until read, and then equal the texts written", () => {
    const notes = TRICKY.map((text, i) => cachedNoteOf(`n${i}.md`, text));
    const written = writeIndexCache(notes, "1:x", 1_000_000, notes.map((note) => note.record.path)).text;
    const outline = scanIndexCache(written);
    expect(outline!.entries.every((entry) => entry.textStart > 0 && entry.listsStart > 0)).toBe(true);
    const { scanned, whole } = bothReads(written);
    expect([...scanned.entries.keys()]).toEqual([...whole.entries.keys()]);
    for (const [i, text] of TRICKY.entries()) {
      const lazy = scanned.entries.get(`n${i}.md`)!;
      expect(lazy.c).toBeInstanceOf(CachedText);
      expect(typeof whole.entries.get(`n${i}.md`)!.c).toBe("string");
      // The first characters alone, at every length up to and past the end, before the whole is decoded.
      for (let length = 0; length <= text.length + 1; length++) expect((lazy.c as CachedText).head(length)).toBe(text.slice(0, length));
      expect(textOf(lazy.c)).toBe(text);
      expect(lazy.r.links).toEqual(notes[i].record.links);
      expect(lazy.x).toEqual(whole.entries.get(`n${i}.md`)!.x);
    }
    expect(scanned.files).toEqual(whole.files);
  });

  it("are each found to end at their closing quote, whatever they hold and wherever", () => {
    for (const length of [1, 31, 32, 33, 34, 70]) {
      for (let at = 0; at < length; at++) {
        for (const odd of ['"', "\\", '\\"', "\n", "\u0001"]) {
          const string = JSON.stringify("x".repeat(at) + odd + "x".repeat(length - at - 1));
          // After a key and before a value that holds quotes of its own, as in the cache.
          const json = `"k":${string},"v":"a\\"b"`;
          expect([string, skipString(json, 4)]).toEqual([string, 4 + string.length]);
        }
      }
    }
    expect(skipString('"never ends \\"', 0)).toBe(-1);
  });

  it("give way to parsing the whole cache when its layout is another, and find a damaged cache corrupt", () => {
    const note = { s: 1, m: 2, bs: 0, bl: 0, r: { path: "a.md", links: [], headings: [], tags: [] }, c: "a\nb" };
    const compact = JSON.stringify({ version: 1, fingerprint: "1:x", notes: [note] });
    const cases: [string, string, string | null][] = [
      ["as written", compact, "a\nb"],
      ["text first", JSON.stringify({ version: 1, fingerprint: "1:x", notes: [{ c: note.c, s: 1, m: 2, bs: 0, bl: 0, r: note.r }] }), "a\nb"],
      ["indented", JSON.stringify({ version: 1, fingerprint: "1:x", notes: [note] }, null, 2), "a\nb"],
      ["notes first", JSON.stringify({ notes: [note], version: 1, fingerprint: "1:x" }), "a\nb"],
      ["invalid escape", compact.replace("a\\nb", "a\\qb"), null],
      ["unicode escapes, of either case", compact.replace("a\\nb", "a\\u00E9\\u20acb"), "a\u00e9\u20acb"],
      ["unicode escape cut short", compact.replace("a\\nb", "a\\u12"), null],
      ["unicode escape of a letter past f", compact.replace("a\\nb", "a\\u0g41b"), null],
      ["invalid escape right after valid ones", compact.replace("a\\nb", "a\\n\\u00e9\\qb"), null],
      ["text not ended", compact.slice(0, compact.indexOf("a\\nb") + 3), null],
      ["quote in the text", compact.replace("a\\nb", 'a"b'), null],
      ["cut after the text", compact.slice(0, -2), null],
      ["damaged record", compact.replace('"bs":0', '"bs":0x'), null],
    ];
    for (const [name, text, expected] of cases) {
      const read = readIndexCache(text, "1:x");
      if (expected === null) {
        expect(read.kind, name).toBe("corrupt");
        continue;
      }
      if (read.kind !== "entries") throw new Error(`${name}: ${read.kind}`);
      expect(textOf(read.entries.get("a.md")!.c), name).toBe(expected);
    }
    expect(readIndexCache(compact, "1:other").kind).toBe("ignored");
    expect(readIndexCache(compact.replace('"version":1', '"version":2'), "1:x").kind).toBe("ignored");
  });

  it("leave a record's lists in the cache text too, and make damaged ones again from the note's text", () => {
    const text = "# Head\nSee [[a]] and [[b|bee]] ^id\n";
    const note = cachedNoteOf("n.md", text);
    const written = writeIndexCache([note], "1:x", 1_000_000).text;
    // Cut short of its text, the note's lists are read with its record and decoded once its text is read.
    const withoutText = written.replace(/,"c":"(?:[^"\\]|\\.)*"\}\]\}$/, "}]}");
    expect(withoutText).not.toBe(written);
    const partial = readIndexCache(withoutText, "1:x");
    if (partial.kind !== "entries") throw new Error(partial.kind);
    expect(decodeCachedRecord(partial.records.get("n.md")!, text)?.links).toEqual(note.record.links);

    const listsAt = written.indexOf('"lists":"') + '"lists":"'.length;
    for (const damage of ["\\q", "[oops"]) {
      const damaged = written.slice(0, listsAt) + damage + written.slice(listsAt);
      const read = readIndexCache(damaged, "1:x");
      if (read.kind !== "entries") throw new Error(read.kind);
      const record = read.entries.get("n.md")!.r;
      expect(record.links).toEqual(note.record.links);
      expect(record.headings).toEqual(note.record.headings);
      expect(record.blocks).toEqual(note.record.blocks);
    }
  });

  it("let a later entry of the same note win, with or without its text, as parsing the whole does", () => {
    const notes = [cachedNoteOf("a.md", "# A\nSee [[b]] and [[c]].\n"), cachedNoteOf("b.md", "# B\n[[a]]\n")];
    const written = writeIndexCache(notes, "1:x", 1_000_000, ["a.md", "b.md"]).text;
    const listAt = written.indexOf('"notes":[') + '"notes":['.length;
    const [first, second] = written.slice(listAt, -2).split(/,(?=\{"s":)/);
    const textless = first!.replace(/,"c":"(?:[^"\\]|\\.)*"\}$/, "}");
    expect(textless).not.toBe(first);
    const head = written.slice(0, listAt);
    const cases: [string[], string[], string[]][] = [
      [[textless, first, second], ["a.md", "b.md"], []],
      [[first, textless, second], ["b.md"], ["a.md"]],
      [[second, textless, textless], ["b.md"], ["a.md"]],
    ];
    for (const [order, withText, withoutText] of cases) {
      const { scanned, whole } = bothReads(`${head}${order.join(",")}]}`);
      expect(scanned.entries.get("b.md")!.c).toBeInstanceOf(CachedText);
      for (const read of [scanned, whole]) {
        expect([...read.entries.keys()].sort()).toEqual(withText);
        expect([...read.records.keys()]).toEqual(withoutText);
      }
      for (const [path, entry] of whole.entries) expect(scanned.entries.get(path)!.x).toEqual(entry.x);
      for (const [path, cached] of whole.records) expect(scanned.records.get(path)!.x).toEqual(cached.x);
    }
    // Resolutions that do not parse are none, read when first asked for or at once for a note without its text.
    const damaged = written.replace('"x":[', '"x":[x');
    const read = readIndexCache(damaged, "1:x");
    if (read.kind !== "entries") throw new Error(read.kind);
    expect(read.entries.get("a.md")!.x).toBeUndefined();
    expect(read.entries.get("b.md")!.x).toEqual(bothReads(written).whole.entries.get("b.md")!.x);
  });

  it("read alike from a cache of many notes, where a later duplicate wins and damage to any one entry makes the whole corrupt", () => {
    const notes = Array.from({ length: 700 }, (_, i) => cachedNoteOf(`n${i}.md`, `---\naliases: [al${i}]\ntags: [t${i % 7}]\n---\n# Note ${i}\nSee [[n${(i * 31) % 700}]] ${TRICKY[i % TRICKY.length]}\n`));
    const written = writeIndexCache(notes, "1:x", 100_000_000).text;
    const listAt = written.indexOf('"notes":[') + '"notes":['.length;
    const entries = written.slice(listAt, -2).split(/,(?=\{"s":)/);
    expect(entries).toHaveLength(notes.length);
    const head = written.slice(0, listAt);
    const { scanned, whole } = bothReads(written);
    expect([...scanned.entries.keys()]).toEqual(notes.map((note) => note.record.path));
    for (const note of notes) {
      const entry = scanned.entries.get(note.record.path)!;
      expect(textOf(entry.c)).toBe(note.content);
      expect(entry.r.aliases).toEqual(note.record.aliases);
      expect(entry.r.tags).toEqual(note.record.tags);
      expect(entry.r.links).toEqual(note.record.links);
      expect(entry.r.title).toBe(whole.entries.get(note.record.path)!.r.title);
    }
    // The first note again at the end, without its text: it wins over the one hundreds of entries before.
    const textless = entries[0]!.replace(/,"c":"(?:[^"\\]|\\.)*"\}$/, "}");
    expect(textless).not.toBe(entries[0]);
    const again = bothReads(`${head}${[...entries, textless].join(",")}]}`);
    for (const read of [again.scanned, again.whole]) {
      expect(read.entries.has("n0.md")).toBe(false);
      expect([...read.records.keys()]).toEqual(["n0.md"]);
    }
    // Damage the outline lets through (brackets of another kind) or not, early, late or last.
    const damages: [string, (entry: string) => string][] = [
      ["a number that is none", (entry) => entry.replace('"bs":', '"bs":0x')],
      ["a list closed as a mapping", (entry) => entry.replace('"tags":[', '"tags":[}')],
    ];
    for (const [name, damage] of damages) {
      for (const at of [0, 300, entries.length - 1]) {
        const damaged = entries.map((entry, i) => (i === at ? damage(entry) : entry));
        expect(damaged[at]).not.toBe(entries[at]);
        expect(readIndexCache(`${head}${damaged.join(",")}]}`, "1:x").kind, `${name} at ${at}`).toBe("corrupt");
      }
    }
  });

  it("are taken out of the cache text before they are read, each reading then as it would have", () => {
    const texts = [...TRICKY, "---\ncreated: 2021-03-04\ntags: [one]\nn: .nan\n---\n# Dated [[n0]]\n"];
    const notes = texts.map((text, i) => cachedNoteOf(`n${i}.md`, text));
    const written = writeIndexCache(notes, "1:x", 1_000_000, notes.map((note) => note.record.path)).text;
    const listsAt = written.lastIndexOf('"lists":"') + '"lists":"'.length;
    const cases: [string, string][] = [
      ["as written", written],
      ["damaged lists", written.slice(0, listsAt) + "\\q" + written.slice(listsAt)],
      ["damaged resolutions", written.replace('"x":[', '"x":[x')],
    ];
    const readOf = (entry: ReturnType<typeof bothReads>["scanned"]["entries"] extends Map<string, infer E> ? E : never) => ({
      text: textOf(entry.c),
      x: entry.x,
      frontmatter: entry.r.frontmatter,
      frontmatterAgain: entry.r.frontmatter,
      createdMs: entry.r.createdMs,
      links: entry.r.links,
      headings: entry.r.headings,
      blocks: entry.r.blocks,
    });
    for (const [name, text] of cases) {
      const asRead = readIndexCache(text, "1:x");
      while (piecesWaitInCacheTexts()) takeOutWaitingPieces(1000);
      const takenOut = readIndexCache(text, "1:x");
      if (asRead.kind !== "entries" || takenOut.kind !== "entries") throw new Error(`${name}: ${asRead.kind} ${takenOut.kind}`);
      expect(piecesWaitInCacheTexts(), name).toBe(true);
      let steps = 0;
      for (; piecesWaitInCacheTexts(); steps++) takeOutWaitingPieces(3);
      // Each note waits as its text, its lists and its resolutions at least (and its frontmatter, when it has one).
      expect(steps, name).toBeGreaterThanOrEqual(texts.length);
      expect([...takenOut.entries.keys()], name).toEqual([...asRead.entries.keys()]);
      for (const [path, entry] of asRead.entries) {
        const taken = readOf(takenOut.entries.get(path)!);
        expect(taken, `${name} ${path}`).toEqual(readOf(entry));
        // One object, not one per read.
        expect(taken.frontmatterAgain, `${name} ${path}`).toBe(taken.frontmatter);
      }
    }
  });

  it("take a raw control character, which JSON does not allow there, as itself", () => {
    const text = JSON.stringify({ version: 1, fingerprint: "1:x", notes: [{ s: 1, m: 2, bs: 0, bl: 0, r: { path: "a.md", links: [], headings: [], tags: [] }, c: "a\tb" }] });
    const raw = text.replace("a\\tb", "a\tb");
    const read = readIndexCache(raw, "1:x");
    if (read.kind !== "entries") throw new Error(read.kind);
    const cached = read.entries.get("a.md")!.c as CachedText;
    expect(cached.head(2)).toBe("a\t");
    expect(textOf(cached)).toBe("a\tb");
  });
});

/** A cache text read in parts cut at `cuts`, as a windowed opening reads one: what the scan of the parts tells, else the whole text read. */
function readInParts(text: string, cuts: readonly number[]): { read: IndexCacheRead; scanned: boolean } {
  const scan = new CacheTextParts(() => "1:x");
  let from = 0;
  for (const cut of [...cuts, text.length]) {
    scan.push(text.slice(from, cut));
    from = cut;
  }
  const scanned = scan.finish();
  return { read: scanned ?? readIndexCache(text, "1:x"), scanned: scanned !== null };
}

/** Cuts `length` characters into parts of random sizes up to `largest`, from a fixed seed. */
function randomCuts(length: number, largest: number, seed: number): number[] {
  let state = seed;
  const cuts: number[] = [];
  for (let at = 0; ; ) {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    at += 1 + (state % largest);
    if (at >= length) return cuts;
    cuts.push(at);
  }
}

describe("a cache text read in parts as they come", () => {
  it("reads as the whole text does, wherever the parts are cut: in an entry, its text, an escape, the head or the list's end", () => {
    const notes = TRICKY.map((text, i) => cachedNoteOf(`n${i}.md`, text));
    const written = writeIndexCache(notes, "1:x", 1_000_000, notes.map((note) => note.record.path)).text;
    const whole = readOutcome(readIndexCache(written, "1:x"));
    expect(whole.kind).toBe("entries");
    // Two parts cut at every place, then three parts cut at places a few characters apart.
    for (let cut = 0; cut <= written.length; cut++) {
      const { read, scanned } = readInParts(written, [cut]);
      expect(scanned, `cut at ${cut}`).toBe(true);
      expect(readOutcome(read), `cut at ${cut}`).toEqual(whole);
    }
    for (let cut = 0; cut + 7 <= written.length; cut += 5) expect(readInParts(written, [cut, cut + 3, cut + 7]).scanned, `cuts at ${cut}`).toBe(true);
    // Every character its own part.
    const each = readInParts(written, Array.from({ length: written.length - 1 }, (_, i) => i + 1));
    expect(each.scanned).toBe(true);
    expect(readOutcome(each.read)).toEqual(whole);
    const texts = each.read.kind === "entries" ? [...each.read.entries.values()].map((entry) => entry.c) : [];
    expect(texts.every((text) => text instanceof CachedText)).toBe(true);
  });

  it("reads a large cache in large parts alike, entries straddling them and notes longer than a part included", () => {
    const long = "# Long\n" + "word [[n1]] é \"q\" \\ ".repeat(30_000);
    const notes = Array.from({ length: 900 }, (_, i) =>
      cachedNoteOf(`n${i}.md`, i === 450 ? long : `---\naliases: [al${i}]\ntags: [t${i % 7}]\n---\n# Note ${i}\nSee [[n${(i * 31) % 900}]] ${TRICKY[i % TRICKY.length]}\n`),
    );
    const written = writeIndexCache(notes, "1:x", 100_000_000, notes.map((note) => note.record.path)).text;
    expect(written.length).toBeGreaterThan(1_000_000);
    const whole = readOutcome(readIndexCache(written, "1:x"));
    for (const [largest, seed] of [[300_000, 1], [100_000, 2], [20_000, 3], [3_000, 4]] as const) {
      const { read, scanned } = readInParts(written, randomCuts(written.length, largest, seed));
      expect(scanned, `parts up to ${largest}`).toBe(true);
      expect(readOutcome(read), `parts up to ${largest}`).toEqual(whole);
    }
  });

  it("leaves to the whole text what it cannot tell, which then reads as it always did", () => {
    const notes = Array.from({ length: 300 }, (_, i) => cachedNoteOf(`n${i}.md`, `# Note ${i}\nSee [[n${(i * 7) % 300}]] ${TRICKY[i % TRICKY.length]}\n`));
    const written = writeIndexCache(notes, "1:x", 100_000_000, notes.map((note) => note.record.path)).text;
    const listAt = written.indexOf('"notes":[') + '"notes":['.length;
    const entries = written.slice(listAt, -2).split(/,(?=\{"s":)/);
    const head = written.slice(0, listAt);
    const textless = entries[0]!.replace(/,"c":"(?:[^"\\]|\\.)*"\}$/, "}");
    const cases: [string, string, IndexCacheRead["kind"], boolean][] = [
      ["as written", written, "entries", true],
      ["a later duplicate without its text", `${head}${[...entries, textless].join(",")}]}`, "entries", true],
      ["no notes", `${head}]}`, "entries", true],
      ["another version", written.replace('"version":1', '"version":2'), "ignored", false],
      ["another parser", written.replace('"fingerprint":"1:x"', '"fingerprint":"1:y"'), "ignored", false],
      ["a trailing space", written + " ", "entries", false],
      ["cut short", written.slice(0, -1), "corrupt", false],
      ["cut short in the list", written.slice(0, Math.floor(written.length / 2)), "corrupt", false],
      ["something after the object", written + "{}", "corrupt", false],
      ["a list closed by a brace", written.slice(0, -2) + "}}", "corrupt", false],
    ];
    for (const [name, damage] of [
      ["a number that is none", (entry: string) => entry.replace('"bs":', '"bs":0x')],
      ["a list closed as a mapping", (entry: string) => entry.replace('"tags":[', '"tags":[}')],
      ["an escape that is none", (entry: string) => entry.replace(/"c":"/, '"c":"\\q')],
      ["a text never closed", (entry: string) => entry.replace(/"\}$/, "}")],
    ] as const) {
      for (const at of [0, 150, entries.length - 1]) {
        const damaged = entries.map((entry, i) => (i === at ? damage(entry) : entry));
        expect(damaged[at], `${name} at ${at}`).not.toBe(entries[at]);
        cases.push([`${name} at ${at}`, `${head}${damaged.join(",")}]}`, "corrupt", false]);
      }
    }
    for (const [name, text, kind, scanned] of cases) {
      const whole = readIndexCache(text, "1:x");
      expect(whole.kind, name).toBe(kind);
      for (const largest of [50, 1000, 30_000]) {
        const read = readInParts(text, randomCuts(text.length, largest, largest));
        expect(read.scanned, `${name}, parts up to ${largest}`).toBe(scanned);
        expect(readOutcome(read.read), `${name}, parts up to ${largest}`).toEqual(readOutcome(whole));
      }
    }
  });
});

describe("a vault opened from its cache", () => {
  const files = {
    "a.md": "---\ntags: [alpha]\n---\n# Alpha\nSee [[b]] about \"quoted\" \\ zebra words.\n",
    "b.md": "# Bee\nBody of bee with kiwi and 😀.\n",
    "c.md": "Links [[a]] and [[b#Bee]] here.\n",
  };

  it("answers every read from the cached texts, decoding a text only once something reads it", async () => {
    const fs = await openedVault(files);
    fs.reads.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    expect(fs.reads.filter((path) => path.endsWith(".md"))).toEqual([]);
    const notes = engineInternals(engine).store.notes;
    expect([...notes.values()].every((note) => note instanceof CachedNote)).toBe(true);

    expect(engine.search("zebra").map((hit) => hit.path)).toEqual(["a.md"]);
    expect(engine.search("kiwi").map((hit) => hit.path)).toEqual(["b.md"]);
    expect(engine.search("tag:#alpha").map((hit) => hit.path)).toEqual(["a.md"]);
    expect(engine.getBacklinks("b.md").map((link) => [link.source, link.mentions[0]?.context])).toEqual([
      ["a.md", 'See [[b]] about "quoted" \\ zebra words.'],
      ["c.md", "Links [[a]] and [[b#Bee]] here."],
    ]);
    for (const [path, text] of Object.entries(files)) expect(notes.get(path)!.content).toBe(text);

    // A rename rewrites the linking notes from their cached texts.
    await engine.rename("b.md", "Bee.md");
    expect(await fs.memory.readText("a.md")).toBe(files["a.md"].replace("[[b]]", "[[Bee]]"));
    expect(await fs.memory.readText("c.md")).toBe(files["c.md"].replace("[[b#Bee]]", "[[Bee#Bee]]"));
    await engine.close();

    // The cache written after the rename holds the texts as they now are.
    const again = makeEngine(fs);
    await again.open();
    expect(engineInternals(again).store.notes.get("a.md")!.content).toBe(await fs.memory.readText("a.md"));
    expect(engineInternals(again).store.notes.get("Bee.md")!.content).toBe(files["b.md"]);
    await again.close();
  });

  it("makes the search entries of an opening when first needed, with saves and removals made meanwhile", async () => {
    const fs = await openedVault(files);
    const engine = makeEngine(fs);
    await engine.open();
    const search = engineInternals(engine).store.search;
    expect(search.queuedCount).toBe(3);
    expect([search.size, search.has("a.md"), search.has("zzz.md")]).toEqual([3, true, false]);
    await engine.saveNote("b.md", "# Bee\nNow about mango.\n");
    await fs.memory.remove("c.md");
    fs.emit({ kind: "delete", path: "c.md" });
    await vi.advanceTimersByTimeAsync(100);
    expect(engine.search("kiwi")).toEqual([]);
    expect(engine.search("mango").map((hit) => hit.path)).toEqual(["b.md"]);
    expect(engine.search("here").map((hit) => hit.path)).toEqual([]);
    expect(engine.search("zebra").map((hit) => hit.path)).toEqual(["a.md"]);
    expect([search.queuedCount, search.size]).toEqual([0, 2]);
    await engine.whenSearchReady();
    expect(engine.search("zebra").map((hit) => hit.path)).toEqual(["a.md"]);
    await engine.close();
  });

  it("takes everything read from the cache out of its text while the library fills", async () => {
    const fs = await openedVault(files);
    const engine = makeEngine(fs);
    await engine.open();
    expect(piecesWaitInCacheTexts()).toBe(true);
    await engine.whenSearchReady();
    expect(piecesWaitInCacheTexts()).toBe(false);
    const notes = engineInternals(engine).store.notes;
    for (const [path, text] of Object.entries(files)) expect(notes.get(path)!.content).toBe(text);
    expect(engine.getBacklinks("a.md").map((link) => link.source)).toEqual(["c.md"]);
    await engine.close();
  });

  it("warns and builds from the files when a cached text is damaged", async () => {
    const fs = await openedVault(files);
    const text = await fs.text(CACHE);
    await fs.memory.writeText(CACHE, text.replace("zebra", "\\zebra"));
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual([{ message: "The index cache was corrupt and has been rebuilt.", path: CACHE }]);
    expect(engineInternals(engine).store.notes.get("a.md")!.content).toBe(files["a.md"]);
    await engine.close();
  });
});
