import { describe, expect, it } from "vitest";
import { CachedText, CacheTextBytes, piecesWaitInCacheTexts, takeOutWaitingPieces, textOf, WaitingPieces } from "../src/cachedText";
import { answerInflateRequest, type PieceInflatePool } from "../src/inflatePool";
import { CacheTextParts, readIndexCache, writeIndexCache } from "../src/indexCache";
import { PiecesAsTheyCome } from "../src/piecesAsTheyCome";
import { cachedNoteOf, readOutcome } from "./fixtures/cachedNote";
import { piecedGzip } from "./fixtures/piecedGzip";

const FINGERPRINT = "1:x";

/** A pool whose pieces the workers' real handler answers, here. */
function handlerPool(): PieceInflatePool {
  return {
    prepare: () => undefined,
    release: () => undefined,
    close: () => undefined,
    inflatedCount: 0,
    size: 2,
    capacity: 4,
    async inflate(bytes, last, plainBytes) {
      return (await answerInflateRequest({ id: 1, bytes, last, plainBytes })).plain;
    },
    async inflateOutlined(bytes, last, plainBytes) {
      const answer = await answerInflateRequest({ id: 1, bytes, last, plainBytes, outline: true });
      return answer.plain === null ? null : { plain: answer.plain, outline: answer.outline ?? null };
    },
  };
}

interface GivenPart {
  part: string;
  outline: Int32Array | null;
  bytes: Uint8Array | null;
}

/** The parts the page decodes `bytes` into, compressed in pieces of `pieceBytes` and arriving in chunks of `chunkBytes`. */
async function partsAsTheyCome(bytes: Uint8Array, pieceBytes: number, chunkBytes = 997): Promise<GivenPart[]> {
  const body = piecedGzip(bytes, pieceBytes);
  const given: GivenPart[] = [];
  const streamed = new PiecesAsTheyCome(handlerPool(), (part, outline, partBytes) => given.push({ part, outline, bytes: partBytes }));
  for (let at = 0; at < body.length; at += chunkBytes) streamed.listener(body.slice(at, at + chunkBytes), "gzip");
  expect(streamed.following).toBe(true);
  expect(await streamed.giveParts(body)).toBe(true);
  return given;
}

/** A cache of `count` notes whose texts are ASCII but for the notes `wide` picks, written as the engine writes it. */
function cacheText(count: number, wide: (i: number) => boolean): string {
  const notes = Array.from({ length: count }, (_, i) =>
    cachedNoteOf(
      `n${i}.md`,
      `---\ntags: [t${i % 5}]\n---\n# Note ${i}\nSee [[n${(i * 7) % count}]] "quoted" \\ back\ttab ^b${i}\n` +
        (wide(i) ? "caf\u00e9 \u00ff and 😀 and \u2028\n" : "plain 😀 only escaped\n"),
    ),
  );
  return writeIndexCache(notes, FINGERPRINT, 100_000_000, notes.map((note) => note.record.path)).text;
}

/** Reads the parts as the window's opening does, bytes and all: what their scan tells (null when it could not). */
function readParts(parts: readonly GivenPart[]) {
  const scan = new CacheTextParts(() => FINGERPRINT);
  for (const { part, outline, bytes } of parts) scan.push(part, outline, bytes);
  return scan.finish();
}

describe("the parts of a cache decoded as its pieces come", () => {
  it("come with the piece's bytes only where they are the part's characters one a byte", async () => {
    const encoder = new TextEncoder();
    const cases: [string, string, number][] = [
      ["ASCII", "abc".repeat(700), 256],
      ["a byte-order mark first", "\ufeff" + "abc".repeat(700), 256],
      // A character split two and two, its second half followed by ASCII: as many characters as bytes, though not one each.
      ...[12, 13, 14, 15].map((lead): [string, string, number] => [
        `a four-byte character across a bound, after ${lead} bytes`,
        ("x".repeat(lead) + "😀" + "y".repeat(60 - lead)).repeat(5),
        16,
      ]),
      ["two-byte characters now and then", ("a".repeat(200) + "é").repeat(40), 64],
    ];
    for (const [name, text, pieceBytes] of cases) {
      const given = await partsAsTheyCome(encoder.encode(text), pieceBytes);
      // The page's decoder takes a byte-order mark as no character of the text.
      expect(given.map((each) => each.part).join(""), name).toBe(text.replace(/^\ufeff/, ""));
      for (const { part, bytes } of given) {
        if (bytes === null) continue;
        expect([bytes.length, new TextDecoder().decode(bytes), bytes.every((byte) => byte < 0x80)], name).toEqual([part.length, part, true]);
      }
      const withBytes = given.filter((each) => each.bytes !== null).length;
      if (name === "ASCII") expect(withBytes, name).toBe(given.length - 1);
      else if (name === "a byte-order mark first") expect(given[0]!.bytes, name).toBeNull();
      else expect(withBytes, name).toBeGreaterThan(0);
    }
  });

  it("read every note of the cache as the whole text does, from bytes or text, wherever the pieces are cut", async () => {
    const cases: [string, (i: number) => boolean][] = [
      ["every text ASCII", () => false],
      ["some texts with characters of two bytes", (i) => i % 37 === 0],
    ];
    for (const [name, wide] of cases) {
      const text = cacheText(400, wide);
      const whole = readOutcome(readIndexCache(text, FINGERPRINT));
      for (const pieceBytes of [20_000, 4_099, 777]) {
        const read = readParts(await partsAsTheyCome(new TextEncoder().encode(text), pieceBytes));
        expect(read, `${name}, pieces of ${pieceBytes}`).not.toBeNull();
        expect(readOutcome(read!), `${name}, pieces of ${pieceBytes}`).toEqual(whole);
      }
    }
  });

  it("read alike once the fill has taken every piece out and the bytes are given back; lists damaged in the cache are made from the note", async () => {
    const text = cacheText(200, () => false);
    const listsAt = text.lastIndexOf('"lists":"') + '"lists":"'.length;
    const damaged = text.slice(0, listsAt) + "\\q" + text.slice(listsAt);
    const damagedPath = "n199.md";
    for (const [name, cache] of [["as written", text], ["damaged lists", damaged]] as const) {
      const expected = readOutcome(readIndexCache(cache, FINGERPRINT));
      const given = await partsAsTheyCome(new TextEncoder().encode(cache), 3_001);
      const handed = given.map((each) => each.bytes).filter((bytes) => bytes !== null);
      expect(handed.length, name).toBeGreaterThan(0);
      const read = readParts(given);
      if (read === null || read.kind !== "entries") throw new Error(`${name}: not read`);
      while (piecesWaitInCacheTexts()) takeOutWaitingPieces(50);
      // Where the platform gives a buffer's memory back, the bytes are gone now.
      if (typeof (ArrayBuffer.prototype as { transfer?: unknown }).transfer === "function") {
        expect(handed.every((bytes) => bytes.byteLength === 0), name).toBe(true);
      }
      expect(readOutcome(read), name).toEqual(expected);
      const note = cachedNoteOf(damagedPath, textOf(read.entries.get(damagedPath)!.c));
      expect(read.entries.get(damagedPath)!.r.links, name).toEqual(note.record.links);
    }
  });
});

describe("a cache text held as bytes", () => {
  it("is held so only when every character is ASCII", () => {
    const cases: [string, boolean][] = [
      ['{"c":"plain \\u00e9 text"}', true],
      ["", true],
      ['{"c":"caf\u00e9"}', false],
      ['{"c":"\u00ff"}', false],
      ['{"c":"😀"}', false],
      ["\u007f", true],
    ];
    for (const [text, asBytes] of cases) {
      const source = CacheTextBytes.of(text);
      expect(source instanceof CacheTextBytes, text).toBe(asBytes);
      expect(source.slice(0, text.length), text).toBe(text);
      for (let at = 0; at < text.length; at++) expect(source.charCodeAt(at), text).toBe(text.charCodeAt(at));
    }
  });

  it("reads a note's text, whole or its head, as the text itself does, and fails once given back rather than read empty", () => {
    const json = JSON.stringify("Head \"q\" \\ tab\t and \u00e9 😀 end").replace(/[\u0080-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
    const cache = `{"c":${json},"d":${json}}`;
    const start = cache.indexOf('"', 4);
    const end = start + json.length;
    const bytes = CacheTextBytes.of(cache) as CacheTextBytes;
    expect(bytes).toBeInstanceOf(CacheTextBytes);
    const fromText = new CachedText(cache, start, end);
    const fromBytes = new CachedText(bytes, start, end);
    const unread = new CachedText(bytes, start + json.length + 5, end + json.length + 5);
    for (let length = 0; length <= 40; length++) expect(fromBytes.head(length)).toBe(fromText.head(length));
    expect(fromBytes.text).toBe(fromText.text);
    bytes.release();
    expect(fromBytes.text).toBe(fromText.text);
    expect(() => unread.text).toThrow(/let go/);
    expect(() => unread.head(3)).toThrow(/let go/);
  });

  it("is given back only once every piece waiting in it is taken out", () => {
    const cache = `["one","two","three"]`;
    const group = new WaitingPieces();
    const bytes = CacheTextBytes.of(cache) as CacheTextBytes;
    group.hold(bytes);
    const pieces = [new CachedText(bytes, 1, 6, group), new CachedText(bytes, 7, 12, group), new CachedText(bytes, 13, 20, group)];
    group.takeOut(2);
    expect(bytes.slice(13, 20)).toBe('"three"');
    group.takeOut(1);
    expect(() => bytes.slice(13, 20)).toThrow(/let go/);
    expect(pieces.map((piece) => piece.text)).toEqual(["one", "two", "three"]);
  });
});
