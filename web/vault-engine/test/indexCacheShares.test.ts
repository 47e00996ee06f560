import { describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import { readIndexCache, readIndexCacheInShares, writeIndexCache, type IndexCacheRead } from "../src/indexCache";
import { outlineShare, scanIndexCacheEntries, scanIndexCacheInShares, VALUE_FIELDS, VALUES_TAKEN, type ShareOutliner } from "../src/indexCacheScan";
import { textOf } from "../src/cachedText";
import { makeIndexedFile, makeNoteRecord, type IndexedNote } from "../src/indexRecords";
import { answerParseRequest } from "../src/parseWorkerHandler";
import { createNoteParsePool, type ParseWorkerPort } from "../src/parsePool";
import { createVaultEngine } from "../src/vaultEngine";
import { TestVaultFs, INDEX_CACHE, eventsNamed, recordEvents } from "./engineFixtures";

const FINGERPRINT = "1:x";

/** Notes of every kind a cache holds, some of whose texts look like the list's structure. */
const TEXTS: Record<string, string> = {
  "plain.md": "Just words.",
  "links.md": "# Top\n[[plain]] and [[wide#Part|shown]] ^block\n- [ ] task\n- [x] done",
  "fm.md": "---\ntitle: Front\ntags: [one, two]\naliases: [F]\nrating: 4\n---\n# Head\n[[links]]",
  "wide.md": "---\ntitle: Tōkyō → 東京\n---\n## 東京 ✓\n[[plain]] 😀 text",
  "lookalike.md": 'A text holding },{"s":1,"m":2 and ]} and \\u00 and "quotes" [[plain]]',
  "escapes.md": "Tabs\tand\nnewlines\r\nand \\ backslashes \u0001 [[fm]]",
  "long.md": "word ".repeat(3000) + "[[wide]]",
  "empty.md": "",
  "folder/nested.md": "---\ntags: [deep]\n---\n[[../plain]] text",
  "last.md": "The last note. [[links]]",
};

function notesOf(texts: Record<string, string>): IndexedNote[] {
  return Object.entries(texts).map(([path, text]): IndexedNote => {
    const parsed = parseNote(text, { path });
    const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs: 5, ctimeMs: 4 }), parsed);
    return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
  });
}

function cacheText(texts: Record<string, string> = TEXTS, files?: string[]): string {
  return writeIndexCache(notesOf(texts), FINGERPRINT, undefined, files).text;
}

/** A read as plain values: what every reader of it sees, texts and lists decoded. */
function comparable(read: IndexCacheRead): unknown {
  if (read.kind !== "entries") return read.kind;
  const entries = [...read.entries].map(([path, entry]) => {
    const r = entry.r;
    return [
      path,
      { s: entry.s, m: entry.m, bs: entry.bs, bl: entry.bl, c: textOf(entry.c), x: entry.x },
      { name: r.name, stem: r.stem, size: r.size, title: r.title, tags: r.tags, aliases: r.aliases },
      { frontmatter: { ...r.frontmatter }, links: r.links, headings: r.headings, blocks: r.blocks },
      [r.taskTotal, r.taskDone, r.wordCount, r.charCount, r.createdMs],
    ];
  });
  const records = [...read.records].map(([path, record]) => [path, record.s, record.m, record.x, record.data]);
  return { entries, records, files: read.files, wideEscaped: read.wideEscaped };
}

/** Outlines each share here, as a worker would, the share crossing as a copy. */
const outlinedHere: ShareOutliner = (share, last) => Promise.resolve(outlineShare(structuredClone(share), last));

type Taken = unknown[];

/** Lets every answer given so far be heard, as a turn of the event loop does. */
const turn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function serialScan(text: string): { scanned: boolean; taken: Taken[] } {
  const taken: Taken[] = [];
  const scanned = scanIndexCacheEntries(
    text,
    () => true,
    (_source, ...found) => taken.push(found),
  );
  return { scanned, taken };
}

async function sharedScan(text: string, shares: number, outliner: ShareOutliner = outlinedHere): Promise<{ scanned: boolean; taken: Taken[]; asked: number }> {
  const taken: Taken[] = [];
  let asked = 0;
  const scanned = await scanIndexCacheInShares(
    text,
    () => true,
    (source, ...found) => {
      expect(source).toBe(text);
      taken.push(found);
    },
    (share, last) => {
      asked++;
      return outliner(share, last);
    },
    shares,
    turn,
  );
  return { scanned, taken, asked };
}

/** A worker in this thread, its requests and answers crossing as copies; `answer` may stand in for the worker's handler. */
function inThreadPort(answer: (request: unknown) => unknown = answerParseRequest): ParseWorkerPort {
  let onMessage: ((data: unknown) => void) | null = null;
  return {
    postMessage: (message) => {
      const request = structuredClone(message);
      setTimeout(() => onMessage?.(structuredClone(answer(request))), 0);
    },
    listen: (heard) => void (onMessage = heard),
    terminate: () => undefined,
  };
}

describe("the index cache's note list outlined in shares", () => {
  it("finds every entry as the scan of the whole text does, wherever the shares are cut", async () => {
    const text = cacheText(TEXTS, ["plain.md", "links.md", "pic.png"]);
    const whole = serialScan(text);
    expect(whole.scanned).toBe(true);
    expect(whole.taken).toHaveLength(Object.keys(TEXTS).length);
    // From one share to far more shares than entries: the cuts aimed at land in
    // texts, records, lists, resolutions and on the marks themselves.
    let split = 0;
    for (let shares = 1; shares <= 40; shares++) {
      const { scanned, taken, asked } = await sharedScan(text, shares);
      expect(scanned, `${shares} shares`).toBe(true);
      expect(taken, `${shares} shares`).toEqual(whole.taken);
      if (asked > 0) split++;
      expect(asked).toBeLessThan(Object.keys(TEXTS).length);
    }
    expect(split).toBeGreaterThan(30);
  });

  it("reads as the whole text does when a mark of an entry's start stands deeper, in a frontmatter", async () => {
    const texts = {
      ...TEXTS,
      "items.md": "---\nitems:\n  - s: 1\n    m: 2\n  - s: 3\n  - s: 4\n---\n# Items\n[[plain]]",
      "after.md": "after [[items]]",
    };
    const text = cacheText(texts);
    expect(text).toContain('},{"s":3');
    const expected = comparable(readIndexCache(text, FINGERPRINT));
    expect(expected).not.toBe("corrupt");
    for (let shares = 2; shares <= 30; shares++) {
      expect(comparable(await readIndexCacheInShares(text, FINGERPRINT, outlinedHere, shares, turn)), `${shares} shares`).toEqual(expected);
    }
  });

  it("reads a damaged text, or one laid out otherwise, as the whole text's scan and parse do", async () => {
    const text = cacheText();
    const late = text.indexOf('"c":', text.indexOf("folder/nested.md"));
    const damaged: [string, string][] = [
      ["a late note's text cut open", text.slice(0, late + 5) + text.slice(late + 5).replace('"', "")],
      ["a bad escape in a late text", text.slice(0, late + 5) + "\\q" + text.slice(late + 5)],
      ["garbage between late entries", text.replace('},{"s":', '},x{"s":')],
      ["a missing comma between entries", text.replace(/\},\{"s":(?=[^]*last\.md)/, '}{"s":')],
      ["bytes after the end", text + " "],
      ["the end cut off", text.slice(0, -1)],
      ["the list not closed", text.slice(0, -2) + "}"],
      ["a duplicate, the later one winning", text.replace("]}", "," + text.slice(text.indexOf('{"s":'), text.indexOf('},{"s":') + 1) + "]}")],
      ["another version", text.replace('"version":1', '"version":99')],
      ["no note list", JSON.stringify({ version: 1, fingerprint: FINGERPRINT, notes: [] })],
      ["an empty note list", text.slice(0, text.indexOf('"notes":[') + 9) + "]}"],
    ];
    for (const [name, variant] of damaged) {
      const expected = comparable(readIndexCache(variant, FINGERPRINT));
      for (const shares of [2, 3, 5, 9]) {
        expect(comparable(await readIndexCacheInShares(variant, FINGERPRINT, outlinedHere, shares, turn)), `${name}, ${shares} shares`).toEqual(expected);
      }
    }
    // The duplicate's earlier copy is the one read: proof that the later one won above.
    expect(comparable(readIndexCache(damaged[7]![1], FINGERPRINT))).toEqual(comparable(readIndexCache(text, FINGERPRINT)));
  });

  it("leaves a share to the page when its worker fails, and reads the whole text when one answers wrongly", async () => {
    const text = cacheText();
    const expected = comparable(readIndexCache(text, FINGERPRINT));
    const shifted = (by: number, field: number): ShareOutliner => async (share, last) => {
      const outline = outlineShare(share, last)!;
      const moved = outline.slice();
      for (let at = field; at < moved.length; at += 14) if (moved[at]! >= 0) moved[at] = moved[at]! + by;
      return moved;
    };
    // A worker that fails or finds nothing leaves its shares to the page.
    for (const outliner of [() => Promise.reject(new Error("worker gone")), () => Promise.resolve(null)]) {
      const shared = await sharedScan(text, 4, outliner);
      expect(shared.scanned).toBe(true);
      expect(shared.taken).toEqual(serialScan(text).taken);
      expect(comparable(await readIndexCacheInShares(text, FINGERPRINT, outliner, 4, turn))).toEqual(expected);
    }
    const wrong: [string, ShareOutliner][] = [
      ["answers an empty outline", () => Promise.resolve(new Int32Array(0))],
      ["answers a cut outline", async (share, last) => outlineShare(share, last)!.slice(0, -14)],
      ["answers a ragged outline", async (share, last) => outlineShare(share, last)!.slice(0, -6)],
      ["answers as if the share ended the list", async (share) => outlineShare(share + "", true) ?? new Int32Array(14)],
      ["moves every entry", shifted(1, 0)],
      ["moves the ends", shifted(-1, 1)],
      ["moves the texts", shifted(1, 3)],
      ["moves the lists", shifted(-2, 6)],
      ["moves the frontmatters", shifted(1, 12)],
      [
        "names the resolutions' key where there are none",
        async (share, last) => {
          const outline = outlineShare(share, last)!.slice();
          for (let at = 0; at < outline.length; at += 14) if (outline[at + 9]! < 0) outline[at + 8] = outline[at + 7]! + 1;
          return outline;
        },
      ],
      ["answers another share's outline", async () => outlineShare(text.slice(text.indexOf('{"s":'), text.indexOf('},{"s":') + 2), false)],
    ];
    for (const [name, outliner] of wrong) {
      const shared = await sharedScan(text, 4, outliner);
      expect(shared.scanned, name).toBe(false);
      expect(comparable(await readIndexCacheInShares(text, FINGERPRINT, outliner, 4, turn)), name).toEqual(expected);
    }
  });

  it("has the parse pool's workers outline the shares, and reads the whole text when a worker answers otherwise", async () => {
    const text = cacheText();
    const expected = comparable(readIndexCache(text, FINGERPRINT));
    const sound = createNoteParsePool({ createPort: () => inThreadPort(), size: 2 });
    const outlined: boolean[] = [];
    const read = await readIndexCacheInShares(
      text,
      FINGERPRINT,
      async (share, last) => {
        const outline = await sound.outlineCacheShare!(share, last);
        outlined.push(outline !== null);
        return outline;
      },
      5,
      turn,
    );
    expect(comparable(read)).toEqual(expected);
    expect(outlined.length).toBeGreaterThan(1);
    expect(outlined.every(Boolean)).toBe(true);
    sound.close();
    const odd = createNoteParsePool({ createPort: () => inThreadPort((request) => ({ id: (request as { id: number }).id, results: [], outline: [1, 2, 3] })), size: 2 });
    expect(await odd.outlineCacheShare!(text.slice(text.indexOf('{"s":')), true)).toBeNull();
    expect(comparable(await readIndexCacheInShares(text, FINGERPRINT, (share, last) => odd.outlineCacheShare!(share, last), 5, turn))).toEqual(expected);
    odd.close();
  });

  it("makes from the values a worker read the entries each entry's JSON gives, and reads any other entry from its JSON", async () => {
    let taken = 0;
    /** Outlines each share as the parse worker does, with the values of its entries, the answer crossing as a copy. */
    const withValues: ShareOutliner = async (share, last) => {
      const answer = structuredClone(answerParseRequest(structuredClone({ id: 1, paths: [], share, last })));
      if (!answer.outline || !answer.values) return answer.outline ?? null;
      for (let at = 0; at < answer.values.numbers.length; at += VALUE_FIELDS) if (answer.values.numbers[at] === VALUES_TAKEN) taken++;
      return { outline: answer.outline, values: answer.values };
    };
    const text = cacheText(TEXTS, ["plain.md", "links.md", "pic.png"]);
    // Every note's links resolved (to nothing): the cache then holds each note's resolutions.
    const resolved = notesOf(TEXTS).map((note) => ({ ...note, resolved: note.record.links.map(() => ({ path: null, ambiguous: false })) }));
    const withResolutions = writeIndexCache(resolved, FINGERPRINT, undefined, ["plain.md"]).text;
    expect(withResolutions).toContain('"x":[-1');
    const inRecord = (base: string, path: string, from: string | RegExp, to: string) => {
      const at = base.indexOf('"r":{"path":' + JSON.stringify(path));
      return base.slice(0, at) + base.slice(at).replace(from, to);
    };
    const counts = /"n":\[[^\]]*\]/;
    const variants: [string, string][] = [
      ["as written", text],
      ["as written, with the links' resolutions", withResolutions],
      ["a record with a member this program does not write", inRecord(text, "fm.md", '"name":"fm.md"', '"name":"fm.md","stem":"other","size":3')],
      ["a tag that is not a text", inRecord(text, "links.md", '"tags":[', '"tags":[7,')],
      ["a tag that is not a text, with the links' resolutions", inRecord(withResolutions, "links.md", '"tags":[', '"tags":[7,')],
      ["no aliases", inRecord(text, "fm.md", '"aliases":["F"],', "")],
      ["a title that is not a text", inRecord(text, "fm.md", '"title":"Front"', '"title":5')],
      ["a negative number of links", inRecord(text, "last.md", counts, '"n":[0,0,0,0,-1]')],
      ["a number of links that is not whole", inRecord(text, "links.md", counts, '"n":[1,1,1,1,1.5]')],
      ["counts that are not numbers", inRecord(withResolutions, "plain.md", '"n":[', '"n":["a",null,')],
      ["no counts", inRecord(text, "empty.md", counts, '"n":5')],
      ["a record member that does not parse", inRecord(text, "long.md", '"title":', '"title":tru,"t":')],
    ];
    for (const [name, variant] of variants) {
      if (!name.startsWith("as written")) expect(variant, name).not.toBe(text);
      const expected = comparable(readIndexCache(variant, FINGERPRINT));
      for (const shares of [2, 4, 9]) {
        taken = 0;
        expect(comparable(await readIndexCacheInShares(variant, FINGERPRINT, withValues, shares, turn)), `${name}, ${shares} shares`).toEqual(expected);
        if (!name.includes("does not parse")) expect(taken, `${name}, ${shares} shares`).toBeGreaterThan(0);
      }
    }
    // Values that do not go with their outline are not used: each entry is read from its JSON.
    const expected = comparable(readIndexCache(text, FINGERPRINT));
    const lying: [string, (values: { numbers: Float64Array; strings: string[] }) => void][] = [
      ["a text too few", (values) => values.strings.pop()],
      ["a text that is not one", (values) => ((values.strings as unknown[])[0] = 5)],
      ["a count of tags too many", (values) => (values.numbers[11] = values.numbers[11]! + 1)],
      ["a count of aliases below nothing", (values) => (values.numbers[10] = -1)],
    ];
    for (const [name, spoil] of lying) {
      const spoiled: ShareOutliner = async (share, last) => {
        const answer = answerParseRequest({ id: 1, paths: [], share, last });
        const values = { numbers: answer.values!.numbers.slice(), strings: answer.values!.strings.slice() };
        if (values.numbers[0] === VALUES_TAKEN) spoil(values);
        return { outline: answer.outline!, values };
      };
      expect(comparable(await readIndexCacheInShares(text, FINGERPRINT, spoiled, 4, turn)), name).toEqual(expected);
    }
  });

  it("opens a large vault from its cache with the pool's workers outlining the shares, as it opened it from its files", async () => {
    // Enough notes for a cache text long enough to be read in shares.
    const files: Record<string, string> = {};
    for (let i = 0; i < 1600; i++) {
      const fm = i % 7 === 0 ? `---\ntitle: Note ${i}\nitems:\n  - s: ${i}\n  - s: 2\ntags: [t${i % 5}]\n---\n` : "";
      files[`notes/n${i}.md`] = `${fm}# Note ${i} ✓\n[[n${(i * 7) % 1600}]] ${TEXTS["lookalike.md"]}\n${"filler text ".repeat(3600)}\n- [ ] task ${i}`;
    }
    const fs = new TestVaultFs(files);
    const cold = createVaultEngine({ fs, name: "Shares", monotonic: () => Date.now() });
    await cold.open();
    const expected = cold.allNotes().map((record) => [record.path, record.title, record.tags, record.links, record.frontmatter, record.taskTotal]);
    const texts = await cold.readNoteTexts(Object.keys(files));
    await cold.close();
    expect((await fs.memory.readText(INDEX_CACHE)).length).toBeGreaterThan(64 << 20);

    let shares = 0;
    const pool = createNoteParsePool({
      createPort: () =>
        inThreadPort((request) => {
          if (typeof (request as { share?: unknown }).share === "string") shares++;
          return answerParseRequest(request);
        }),
      size: 2,
    });
    const warm = createVaultEngine({ fs, name: "Shares", monotonic: () => Date.now(), parsePool: pool });
    const log = recordEvents(warm);
    const reads = fs.reads.length;
    await warm.open();
    expect(shares).toBeGreaterThan(1);
    // Nothing was parsed: every note came from the cache, its text not read again.
    expect(pool.parsedCount).toBe(0);
    expect(fs.reads.slice(reads).filter((path) => path.endsWith(".md"))).toEqual([]);
    expect(eventsNamed(log, "warning")).toEqual([]);
    expect(warm.allNotes().map((record) => [record.path, record.title, record.tags, record.links, record.frontmatter, record.taskTotal])).toEqual(expected);
    expect(await warm.readNoteTexts(Object.keys(files))).toEqual(texts);
    await warm.close();
    pool.close();
  }, 60_000);
});
