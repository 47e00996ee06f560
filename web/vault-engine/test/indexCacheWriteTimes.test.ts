import { describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import { CacheBuffer, FilePlaces, writeIndexCache, writeIndexCacheSliced } from "../src/indexCache";
import { joinBytes } from "../src/joinBytes";
import { makeIndexedFile, makeNoteRecord, type IndexedNote } from "../src/indexRecords";

describe("the times of change the cache keeps", () => {
  // Whole times of every size, zeros among their last digits or not, and every other kind of number.
  const times = [
    0,
    7,
    999_999_999,
    1_000_000_000,
    1_000_000_001,
    1_734_567_890_129,
    1_734_000_000_000,
    1_734_000_000_009,
    1_734_099_999_999,
    1_734_100_000_000,
    Number.MAX_SAFE_INTEGER,
    Number.MAX_SAFE_INTEGER + 1,
    1_734_567_890_129.5,
    -1_734_567_890_129,
    -3,
    1e21,
  ];
  const notes: IndexedNote[] = times.map((mtimeMs, i) => {
    const path = `n${i}.md`;
    const text = `note ${i}`;
    const parsed = parseNote(text, { path });
    const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs, ctimeMs: 1 }), parsed);
    return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
  });

  it("writes each as JSON writes it, at once, in pieces and in one buffer", async () => {
    const files = notes.map((note) => note.record.path);
    const written = [
      ["at once", writeIndexCache(notes, "1:x", undefined, files).text],
      ["in pieces", new TextDecoder().decode(joinBytes((await writeIndexCacheSliced(notes, "1:x", async () => {}, undefined, files, new FilePlaces(), 9)).pieces))],
      [
        "in one buffer",
        new TextDecoder().decode(
          joinBytes((await writeIndexCacheSliced(notes, "1:x", async () => {}, undefined, files, new FilePlaces(), undefined, undefined, undefined, new CacheBuffer())).pieces),
        ),
      ],
    ];
    for (const [how, text] of written) {
      const members = [...text!.matchAll(/"m":([^,]*),/g)].map((match) => match[1]);
      expect([how, members]).toEqual([how, times.map((time) => JSON.stringify(time))]);
    }
  });
});
