import { describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import { IndexCacheReader, readIndexCache, writeIndexCache, type IndexCacheRead } from "../src/indexCache";
import { textOf } from "../src/cachedText";
import { makeIndexedFile, makeNoteRecord, type IndexedNote } from "../src/indexRecords";

const FINGERPRINT = "1:x";

function note(path: string, text: string): IndexedNote {
  const parsed = parseNote(text, { path });
  const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs: 3, ctimeMs: 1 }), parsed);
  return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
}

/** Notes whose cache text holds escapes, quotes, characters of every width and frontmatter of several kinds. */
const NOTES = [
  note("a.md", `---\ntags: [x, "y z"]\naliases: ["Ä \\"q\\""]\ncreated: 2024-01-02\n---\n# A "quoted" \\ back\n[[b#H|alias]] ![[c.png|20]] [m](d.md)\n`),
  note("sub/b.md", "# H\nTabs\there, 京都 🎉 and a backslash \\ before a quote \"\n- [ ] task\n^blk\n"),
  note("c.md", ""),
  note("d \"odd\" \\ name.md", `---\nn: 3\nlist: [1, 2]\nmap: {k: v}\n---\n${"words ".repeat(60)}[[a]]`),
];

/** What a read holds, in plain values: every entry and record, texts decoded. */
function plain(read: IndexCacheRead): unknown {
  if (read.kind !== "entries") return read.kind;
  return {
    entries: [...read.entries].map(([path, entry]) => [path, { ...entry, r: { ...entry.r }, c: textOf(entry.c), x: entry.x }]),
    records: [...read.records].map(([path, record]) => [path, { ...record, lists: record.lists?.text }]),
    files: read.files,
  };
}

/** The reader's answer for `text` handed over in the given parts, and whether it had to read the text whole. */
function readInParts(text: string, cuts: number[]): { read: IndexCacheRead; readWhole: boolean } {
  const reader = new IndexCacheReader(FINGERPRINT);
  let from = 0;
  for (const cut of [...cuts, text.length]) {
    reader.push(text.slice(from, cut));
    from = cut;
  }
  let readWhole = false;
  const read = reader.end(() => {
    readWhole = true;
    return text;
  });
  return { read, readWhole };
}

describe("a cache text read part by part as it arrives", () => {
  const written = writeIndexCache(NOTES, FINGERPRINT, undefined, [...NOTES.map((entry) => entry.record.path), "c.png"]).text;

  it("gives what reading it whole gives, wherever the parts are cut", () => {
    const whole = plain(readIndexCache(written, FINGERPRINT));
    expect(whole).not.toBe("corrupt");
    // Cut once at every place, then into parts of a few characters.
    const partings: [string, number[]][] = [];
    for (let cut = 0; cut <= written.length; cut++) partings.push([`cut at ${cut}`, [cut]]);
    for (const size of [1, 3, 7, 64]) {
      partings.push([`parts of ${size}`, Array.from({ length: Math.floor(written.length / size) }, (_, i) => (i + 1) * size)]);
    }
    for (const [name, cuts] of partings) {
      const { read, readWhole } = readInParts(written, cuts);
      expect(plain(read), name).toEqual(whole);
      expect(readWhole, name).toBe(false);
    }
  });

  it("tells damaged, foreign and otherwise laid out texts as reading them whole does", () => {
    const otherVersion = JSON.stringify({ ...JSON.parse(written), version: 2 });
    const reordered = JSON.stringify({ notes: JSON.parse(written).notes, version: 1, fingerprint: FINGERPRINT });
    const cases: [string, string][] = [
      ["cut short", written.slice(0, Math.floor(written.length * 0.6))],
      ["cut after its list", written.slice(0, -1)],
      ["followed by more", written + " "],
      ["with an entry that does not parse", written.replace('"bs":', '"bs":x')],
      ["with an escape JSON has not", written.replace("\\\\ back", "\\q back")],
      ["of another version", otherVersion],
      ["of another parser", written.replace(FINGERPRINT, "1:y")],
      ["laid out otherwise", reordered],
      ["with no notes", JSON.stringify({ version: 1, fingerprint: FINGERPRINT, notes: [] })],
      ["not JSON", "not a cache"],
    ];
    const kinds: string[] = [];
    for (const [name, text] of cases) {
      const whole = plain(readIndexCache(text, FINGERPRINT));
      kinds.push(readIndexCache(text, FINGERPRINT).kind);
      for (const cuts of [[], [Math.floor(text.length / 2)], Array.from({ length: text.length }, (_, i) => i)]) {
        expect(plain(readInParts(text, cuts).read), `${name}, ${cuts.length + 1} parts`).toEqual(whole);
      }
    }
    expect(kinds).toEqual(["corrupt", "corrupt", "entries", "corrupt", "corrupt", "ignored", "ignored", "entries", "entries", "corrupt"]);
  });
});
