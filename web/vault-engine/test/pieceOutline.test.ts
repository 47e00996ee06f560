import { describe, expect, it } from "vitest";
import { answerInflateRequest } from "../src/inflatePool";
import { gzipPieceTable } from "../src/gzipPieces";
import { CacheTextParts, readIndexCache, writeIndexCache } from "../src/indexCache";
import { OUTLINE_FIELDS, PartScanner } from "../src/indexCacheScan";
import { cachedNoteOf, readOutcome } from "./fixtures/cachedNote";
import { piecedGzip } from "./fixtures/piecedGzip";

const FINGERPRINT = "1:x";

/** Texts whose entries hold what looks like the list's structure, escapes, and characters of two to four bytes. */
const TRICKY = [
  "---\ntitle: \"Quoted\" \\ back\n---\nBody\twith tab\r\nand [[n1]] é ∑ 😀 end\\",
  '---\nc: x\nnotes: 1\nlist:\n  - {"s": 1}\n---\n"c":"not a key" and "notes":[ and },{"s":1} [[n0]]',
  "---\nitems: [{a: 1}, {s: 2}]\n---\nlone \ud800 half and \u0001 control, \u2028 separator ÿé",
  "",
  "\\",
  '"',
];

/** A cache of `count` notes of every kind above, written as the engine writes it. */
function cacheText(count: number): string {
  const notes = Array.from({ length: count }, (_, i) => cachedNoteOf(`n${i}.md`, `# Note ${i} é\n[[n${(i * 7) % count}]] ${TRICKY[i % TRICKY.length]}\n`));
  return writeIndexCache(notes, FINGERPRINT, 100_000_000, notes.map((note) => note.record.path)).text;
}

/**
 * The parts of `text` as the page decodes its pieces of `pieceBytes` bytes
 * (one decoder streaming over them, so a character split between two pieces
 * ends up in the second part), each with the outline the workers' real
 * handler made of its piece.
 */
async function outlinedParts(text: string, pieceBytes: number): Promise<{ part: string; outline: Int32Array | null }[]> {
  const body = piecedGzip(new TextEncoder().encode(text), pieceBytes);
  const table = gzipPieceTable(body)!;
  const decoder = new TextDecoder("utf-8", { fatal: true });
  const parts: { part: string; outline: Int32Array | null }[] = [];
  for (const [index, piece] of table.pieces.entries()) {
    const last = index === table.pieces.length - 1;
    const answer = await answerInflateRequest({ id: 1, bytes: body.slice(piece.start, piece.end), last, plainBytes: piece.plainBytes, outline: true });
    parts.push({ part: decoder.decode(answer.plain!, { stream: true }), outline: answer.outline ?? null });
  }
  parts.push({ part: decoder.decode(), outline: null });
  return parts;
}

/** Reads the parts as the window's opening does: what their scan tells, else the whole text read. */
function readParts(text: string, parts: readonly { part: string; outline: Int32Array | null }[]): { outcome: unknown; scanned: boolean } {
  const scan = new CacheTextParts(() => FINGERPRINT);
  for (const { part, outline } of parts) scan.push(part, outline);
  const read = scan.finish();
  return { outcome: readOutcome(read ?? readIndexCache(text, FINGERPRINT)), scanned: read !== null };
}

/** The entries a scan of the parts gives, and how many of them came from the outlines. */
function entriesOfParts(parts: readonly { part: string; outline: Int32Array | null }[]): { given: unknown[]; outlined: number; finished: boolean } {
  const given: unknown[] = [];
  const scanner = new PartScanner(
    () => true,
    (source, json, ...places) => given.push([json, ...places.map((place) => (place < 0 ? null : source.charAt(place)))]),
  );
  for (const { part, outline } of parts) scanner.push(part, outline);
  return { given, outlined: scanner.outlinedEntries, finished: scanner.finish() };
}

describe("a cache's pieces outlined by the workers that decompress them", () => {
  it("gives the entries the page's own scan gives, wherever the pieces' bounds fall, taking most from the outlines", async () => {
    const text = cacheText(60);
    const whole = readOutcome(readIndexCache(text, FINGERPRINT));
    expect(whole).not.toBe("corrupt");
    const bytes = new TextEncoder().encode(text).length;
    // Bounds everywhere: in an entry's text, its escapes, its characters of several bytes, the head, the list's end.
    for (let pieceBytes = 97; pieceBytes < bytes + 200; pieceBytes += pieceBytes < 1000 ? 37 : 911) {
      const parts = await outlinedParts(text, pieceBytes);
      const { outcome, scanned } = readParts(text, parts);
      expect(scanned, `pieces of ${pieceBytes} bytes`).toBe(true);
      expect(outcome, `pieces of ${pieceBytes} bytes`).toStrictEqual(whole);
      const unoutlined = entriesOfParts(parts.map(({ part }) => ({ part, outline: null })));
      const outlined = entriesOfParts(parts);
      expect(outlined.given, `pieces of ${pieceBytes} bytes`).toStrictEqual(unoutlined.given);
      expect(outlined.finished).toBe(true);
      // Pieces that hold several entries have all but the ones straddling their bounds taken from outlines.
      if (pieceBytes >= 4000) expect(outlined.outlined, `pieces of ${pieceBytes} bytes`).toBeGreaterThan(unoutlined.given.length / 2);
    }
  });

  it("finds where a piece's outline stands when the pieces' bounds split characters of four bytes, as caches of earlier builds hold them raw", async () => {
    // The same cache with its escapes of characters above U+00FF written raw (an escaped backslash before them stays).
    const raw = cacheText(30).replace(
      /(?<!\\)\\u(d[89ab][0-9a-f]{2})\\u(d[c-f][0-9a-f]{2})|(?<!\\)\\u((?:0[1-9a-f]|[1-9a-c][0-9a-f]|[ef][0-9a-f])[0-9a-f]{2})/gi,
      (_, high: string | undefined, low: string | undefined, unit: string | undefined) =>
        high !== undefined ? String.fromCharCode(parseInt(high, 16), parseInt(low!, 16)) : String.fromCharCode(parseInt(unit!, 16)),
    );
    expect(raw).toContain("😀");
    const whole = readOutcome(readIndexCache(raw, FINGERPRINT));
    expect(whole).not.toBe("corrupt");
    const bytes = new TextEncoder().encode(raw);
    let splitWide = 0;
    for (let pieceBytes = 61; pieceBytes < 4000; pieceBytes += 13) {
      for (let at = pieceBytes; at < bytes.length; at += pieceBytes) {
        let lead = at;
        while ((bytes[lead]! & 0xc0) === 0x80) lead--;
        if (lead < at && bytes[lead]! >= 0xf0) splitWide++;
      }
      const parts = await outlinedParts(raw, pieceBytes);
      expect(readParts(raw, parts).outcome, `pieces of ${pieceBytes} bytes`).toStrictEqual(whole);
      expect(entriesOfParts(parts).given, `pieces of ${pieceBytes} bytes`).toStrictEqual(entriesOfParts(parts.map(({ part }) => ({ part, outline: null }))).given);
    }
    expect(splitWide).toBeGreaterThan(0);
    // A byte-order mark the page's decoder drops and the worker's keeps: the first piece's outline stands a character later.
    const marked = await outlinedParts("\ufeff" + raw, 3000);
    expect(readParts(raw, marked).outcome).toStrictEqual(whole);
    const firstOutlined = entriesOfParts(marked.map(({ part, outline }, i) => ({ part, outline: i === 0 ? outline : null })));
    expect(firstOutlined.given).toStrictEqual(entriesOfParts(marked.map(({ part }) => ({ part, outline: null }))).given);
    expect(firstOutlined.outlined).toBeGreaterThan(0);
  });

  it("scans a piece itself when its outline is wrong in any place, and reads as before", async () => {
    const text = cacheText(40);
    const whole = readOutcome(readIndexCache(text, FINGERPRINT));
    const parts = await outlinedParts(text, 3000);
    const expected = entriesOfParts(parts.map(({ part }) => ({ part, outline: null }))).given;
    const withOutline = parts.findIndex(({ outline }) => outline !== null && outline.length >= 2 * OUTLINE_FIELDS);
    expect(withOutline).toBeGreaterThanOrEqual(0);
    // Every place of the outline's first and second entries moved one character either way, and outlines of another piece or none of its length.
    const wrongs: [string, (outline: Int32Array) => Int32Array][] = [];
    for (let field = 0; field < 2 * OUTLINE_FIELDS; field++) {
      for (const by of [-1, 1]) {
        wrongs.push([`place ${field} moved by ${by}`, (outline) => outline.map((place, i) => (i === field ? place + by : place))]);
      }
    }
    wrongs.push(["the whole outline moved", (outline) => outline.map((place) => (place < 0 ? place : place + 3))]);
    wrongs.push(["another piece's outline", () => parts.find(({ outline }, i) => i !== withOutline && outline !== null && outline.length > 0)!.outline!]);
    wrongs.push(["an outline cut mid-entry", (outline) => outline.slice(0, OUTLINE_FIELDS + 3)]);
    for (const [name, wrong] of wrongs) {
      const given = parts.map(({ part, outline }, i) => ({ part, outline: i === withOutline ? wrong(outline!) : outline }));
      const { outcome } = readParts(text, given);
      expect(outcome, name).toStrictEqual(whole);
      const scanned = entriesOfParts(given);
      // A place moved within an entry that still fits where such a member could stand would be found when the entry is read.
      if (scanned.finished) expect(scanned.given, name).toStrictEqual(expected);
    }
  });

  it("leaves a damaged or cut text to the whole read, as the page's own scan does", async () => {
    const text = cacheText(30);
    for (const [name, damaged] of [
      ["an entry's closing brace gone", text.replace('},{"s":', '},{"s":{')],
      ["the list's end gone", text.slice(0, -2)],
      ["a bad escape in a note's text", text.replace(',"c":"', ',"c":"\\q')],
    ] as const) {
      const parts = await outlinedParts(damaged, 2000);
      const reference = readOutcome(readIndexCache(damaged, FINGERPRINT));
      expect(readParts(damaged, parts).outcome, name).toStrictEqual(reference);
      expect(entriesOfParts(parts).finished, name).toBe(false);
    }
  });
});
