import { describe, expect, it } from "vitest";
import { parseNote } from "@corvane/markdown";
import { linkCountOf, readIndexCache, readIndexCacheInShares, recordFromCache, recordWithListsText, encodeLists, writeIndexCache, type IndexCacheRead } from "../src/indexCache";
import { VALUE_FIELDS, VALUES_TAKEN } from "../src/indexCacheScan";
import { answerParseRequest } from "../src/parseWorkerHandler";
import { makeIndexedFile, makeNoteRecord, type IndexedNote, type NoteRecord } from "../src/indexRecords";

const NOTES: Record<string, string> = {
  "with frontmatter.md": "---\ntags: [one]\ncreated: 2023-06-16\nnested: {k: [1, x]}\n---\n# Head\n[[b]] and [[c#Part|shown]] ^blk\n- [x] done",
  "dir/plain.md": "# Plain\nSee [[with frontmatter]] #inline\n## Two\ntext ^b2",
  "empty.md": "",
};

function indexed(path: string, text: string): IndexedNote {
  const parsed = parseNote(text, { path });
  const record = makeNoteRecord(makeIndexedFile(path, { size: text.length, mtimeMs: 5, ctimeMs: 4 }), parsed);
  return { record, content: text, bodyStart: parsed.bodyStart, bodyStartLine: parsed.bodyStartLine, resolved: [], linkKeys: [] };
}

/**
 * Each note's record as read back from a cache (lists, and frontmatter where it has one, waiting in the text), as an opening lays
 * the listing's file over it; `read` reads the cache's text.
 */
async function cachedRecords(read: (text: string) => Promise<IndexCacheRead> | IndexCacheRead = (text) => readIndexCache(text, "1:x")): Promise<[NoteRecord, NoteRecord, string][]> {
  const notes = Object.entries(NOTES).map(([path, text]) => indexed(path, text));
  return fromRead(notes, await read(writeIndexCache(notes, "1:x").text));
}

/**
 * As `cachedRecords`, the note list read in shares, each outlined as a parse worker does with the values of its entries,
 * from which the records are made. (Every entry but the first lies in a share of its own.)
 */
async function recordsFromValues(): Promise<[NoteRecord, NoteRecord, string][]> {
  let taken = 0;
  const records = await cachedRecords((text) =>
    readIndexCacheInShares(text, "1:x", async (share, last) => {
      const answer = structuredClone(answerParseRequest({ id: 1, paths: [], share, last }));
      for (let at = 0; at < (answer.values?.numbers.length ?? 0); at += VALUE_FIELDS) if (answer.values!.numbers[at] === VALUES_TAKEN) taken++;
      return answer.outline && answer.values ? { outline: answer.outline, values: answer.values } : null;
    }, 12),
  );
  expect(taken).toBe(Object.keys(NOTES).length - 1);
  return records;
}

function fromRead(notes: IndexedNote[], read: IndexCacheRead): [NoteRecord, NoteRecord, string][] {
  if (read.kind !== "entries") throw new Error(read.kind);
  return notes.map((note) => {
    const path = note.record.path;
    const file = makeIndexedFile(path, { size: NOTES[path]!.length, mtimeMs: 5, ctimeMs: 4 });
    return [recordFromCache(file, read.entries.get(path)!.r), note.record, path];
  });
}

/** A record made from a parse, with its lists kept as their compact text until read. */
function listsTextRecords(): [NoteRecord, NoteRecord, string][] {
  return Object.entries(NOTES).map(([path, text]) => {
    const { record } = indexed(path, text);
    const { links, headings, blocks, ...fields } = record;
    return [recordWithListsText(fields, encodeLists(links, headings, blocks, text), text, links.length), record, path];
  });
}

/** What code outside the engine can see of a record: its own keys in order, how each is held, and its values. */
function shapeOf(record: object): { keys: string[]; descriptors: [string, boolean, boolean][] } {
  return {
    keys: Object.getOwnPropertyNames(record),
    descriptors: Object.getOwnPropertyNames(record).map((key) => {
      const descriptor = Object.getOwnPropertyDescriptor(record, key)!;
      return [key, descriptor.enumerable!, descriptor.configurable!];
    }),
  };
}

describe("a record whose lists wait to be decoded", () => {
  it("has the own keys, in order, and the values of the record the parser made, copies as one, and decodes nothing until read", async () => {
    for (const [made, lazy] of [
      ["read from the cache", await cachedRecords()],
      ["made from the values a worker read of the cache", await recordsFromValues()],
      ["kept with its lists' text", listsTextRecords()],
    ] as const) {
      for (const [record, parsed, path] of lazy) {
        const name = `${made}: ${path}`;
        // Lazy fields are own, enumerable accessors until read.
        for (const key of ["links", "headings", "blocks"]) {
          expect(typeof Object.getOwnPropertyDescriptor(record, key)?.get, `${name} ${key}`).toBe("function");
        }
        expect(shapeOf(record), name).toEqual({ keys: Object.keys(parsed), descriptors: Object.keys(parsed).map((key) => [key, true, true]) });
        expect(Object.keys(record), name).toEqual(Object.keys(parsed));
        // Nothing else rides on the record where code may copy it: a spread or an assignment takes the fields alone.
        const copy = { ...record };
        expect(Object.getOwnPropertySymbols(copy), name).toEqual([]);
        expect(linkCountOf(copy), name).toBe(parsed.links.length);
        expect(typeof Object.getOwnPropertyDescriptor(copy, "links")?.get, name).toBe("undefined");
        expect(copy, name).toStrictEqual(parsed);
        // (A clone gives the frontmatter's mappings, made without a prototype, the plain one: the parser's record is cloned alike.)
        expect(structuredClone(record), name).toStrictEqual(structuredClone(parsed));
        expect(JSON.stringify(record), name).toBe(JSON.stringify(parsed));
        for (const key of Object.keys(parsed) as (keyof NoteRecord)[]) expect(record[key], `${name} ${key}`).toEqual(parsed[key]);
        // Read once, the lists stay the same arrays.
        expect(record.links, name).toBe(record.links);
        expect(linkCountOf(record), name).toBe(parsed.links.length);
      }
    }
  });
});
