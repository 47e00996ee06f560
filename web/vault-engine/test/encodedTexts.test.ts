import { describe, expect, it } from "vitest";
import { gzipSync } from "fflate";
import type { EncodedAnswer } from "@corvane/shared-types";
import { decodeNoteReads, decodeNoteReadsAsync, type NoteRead } from "../src/encodedTexts";
import { packedAnswer } from "./fixtures/packedAnswer";
import { piecedGzip } from "./fixtures/piecedGzip";

const encoder = new TextEncoder();
const packed = packedAnswer;

const ENTRIES = [
  { text: "\uFEFF# Kept mark\n" },
  { text: "" },
  { error: { code: "UNSUPPORTED", message: "The file is not valid UTF-8 text", path: "bad.md" } },
  null,
  { text: 'émigré 京都 😀 "quoted" \\ [[Link]]\r\n' },
];

const answerOf = (body: Uint8Array, encoding: EncodedAnswer["encoding"], contentType: string): EncodedAnswer => ({
  body: body.slice().buffer,
  encoding,
  contentType,
});

describe("a batched read's answer", () => {
  it("gives every entry of the packed form as the JSON form does, whether and however it is compressed", async () => {
    const json = encoder.encode(JSON.stringify(ENTRIES));
    const reference = decodeNoteReads(answerOf(json, "identity", "application/json"), ENTRIES.length);
    expect(reference).toEqual(ENTRIES as NoteRead[]);
    const bytes = packed(ENTRIES);
    for (const [encoding, body] of [["identity", bytes], ["gzip", gzipSync(bytes)], ["gzip", piecedGzip(bytes, 16)]] as const) {
      const answer = answerOf(body, encoding, "application/octet-stream");
      expect(decodeNoteReads(answer, ENTRIES.length), encoding).toEqual(reference);
      expect(await decodeNoteReadsAsync(answer, ENTRIES.length), encoding).toEqual(reference);
    }
  });

  it.each([
    ["a text longer than the bytes left", packed(ENTRIES, (head) => head.map((entry, i) => (i === 4 ? (entry as number) + 1 : entry)))],
    ["bytes left over after the texts", packed(ENTRIES, (head) => head.map((entry, i) => (i === 4 ? (entry as number) - 1 : entry)))],
    ["a negative byte count", packed(ENTRIES, (head) => head.map((entry, i) => (i === 1 ? -1 : i === 4 ? (entry as number) + 1 : entry)))],
    ["a fractional byte count", packed(ENTRIES, (head) => head.map((entry, i) => (i === 4 ? (entry as number) - 0.5 : entry)))],
    ["fewer entries than notes asked", packed(ENTRIES.slice(1))],
    ["a head longer than the answer", Uint8Array.from([255, 255, 0, 0, 91, 93])],
    ["a text that is not UTF-8", (() => {
      const body = packed([{ text: "ab" }, null, null, null, null]);
      body[body.length - 1] = 0xff;
      return body;
    })()],
  ])("is left undecoded when packed with %s, so each note is read alone", async (_name, body) => {
    const answer = answerOf(body, "identity", "application/octet-stream");
    expect(decodeNoteReads(answer, ENTRIES.length)).toBeNull();
    expect(await decodeNoteReadsAsync(answer, ENTRIES.length)).toBeNull();
  });
});
