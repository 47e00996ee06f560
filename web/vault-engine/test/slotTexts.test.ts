import { describe, expect, it } from "vitest";
import { SlotTexts } from "../src/slotTexts";

function found(texts: SlotTexts, needle: string): [number, number][] {
  const hits: [number, number][] = [];
  texts.scan(needle, (slot, at) => hits.push([slot, at]));
  return hits.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
}

describe("SlotTexts", () => {
  it("finds every occurrence by slot and offset, joined or changed since, and never across two slots", () => {
    const many = Array.from({ length: 200 }, (_, i) => (i % 50 === 0 ? `abab ${i}` : `x${i}`));
    const texts = new SlotTexts(many);
    expect(found(texts, "ab")).toEqual([0, 50, 100, 150].flatMap((slot) => [[slot, 0], [slot, 2]] as [number, number][]));
    // "x1" then "x2" joined would read "x1…x2": no occurrence spans them.
    expect(found(texts, "1x")).toEqual([]);
    texts.set(50, "no more");
    texts.set(7, "ab here");
    texts.set(250, "late ab");
    texts.set(100, undefined);
    expect(found(texts, "ab")).toEqual([[0, 0], [0, 2], [7, 0], [150, 0], [150, 2], [250, 5]]);
    // Enough changes to join again give the same answers.
    for (let i = 0; i < 80; i++) texts.set(1 + i * 2, `y${i}`);
    expect(found(texts, "ab")).toEqual([[0, 0], [0, 2], [150, 0], [150, 2], [250, 5]]);
    expect(found(texts, "aa")).toEqual([]);
    texts.clear();
    expect(found(texts, "ab")).toEqual([]);
  });

  it("cannot look for a text holding its separator, nor an empty one", () => {
    expect(SlotTexts.canFind("a\u0000b")).toBe(false);
    expect(SlotTexts.canFind("")).toBe(false);
    expect(SlotTexts.canFind("a\nb")).toBe(true);
  });
});
