import { describe, expect, it } from "vitest";
import { EMOJI_CATEGORIES } from "../src/palette/emojiTable";
import { noEmojiMatchText, scoreEmoji, searchEmoji } from "../src/palette/searchEmoji";

const found = (query: string) => searchEmoji(query).map((category) => [category.label, category.entries.map((entry) => entry.name)]);
const named = (name: string) => EMOJI_CATEGORIES.flatMap((category) => category.entries).find((entry) => entry.name === name)!;

describe("the emoji table", () => {
  it("holds 165 emoji in eight groups, each one grapheme with a name and keywords", () => {
    expect(EMOJI_CATEGORIES.map((category) => [category.id, category.entries.length])).toEqual([
      ["smileys", 18], ["people", 17], ["nature", 20], ["food", 16], ["activities", 18], ["travel", 14], ["objects", 36], ["symbols", 26],
    ]);
    const segmenter = new Intl.Segmenter("en", { granularity: "grapheme" });
    const all = EMOJI_CATEGORIES.flatMap((category) => category.entries);
    expect(new Set(all.map((entry) => entry.emoji)).size).toBe(165);
    for (const entry of all) {
      expect([...segmenter.segment(entry.emoji)], entry.name).toHaveLength(1);
      expect(entry.keywords.length, entry.name).toBeGreaterThan(0);
    }
  });

  it("joins the developer, teacher and people-together sequences with U+200D", () => {
    expect(named("developer").emoji).toBe("\u{1F468}\u200D\u{1F4BB}");
    expect(named("teacher").emoji).toBe("\u{1F469}\u200D\u{1F3EB}");
    expect(named("people together").emoji).toBe("\u{1F9D1}\u200D\u{1F91D}\u200D\u{1F9D1}");
  });
});

describe("searchEmoji", () => {
  it("hea: heart eyes and the five hearts score 2, in table order", () => {
    expect(found("hea")).toEqual([
      ["Smileys", ["heart eyes"]],
      ["Symbols", ["red heart", "green heart", "blue heart", "purple heart", "orange heart"]],
    ]);
    expect(scoreEmoji(named("heart eyes"), "hea")).toBe(2);
    expect(scoreEmoji(named("orange heart"), " HEA ")).toBe(2);
  });

  it("lol finds tears of joy by its keyword (score 1); the emoji itself scores 3", () => {
    expect(found("lol")).toEqual([["Smileys", ["tears of joy"]]]);
    expect(scoreEmoji(named("tears of joy"), "lol")).toBe(1);
    expect(scoreEmoji(named("tears of joy"), " 😂 ")).toBe(3);
    expect(found("😂")).toEqual([["Smileys", ["tears of joy"]]]);
  });

  it("sorts name matches before keyword matches within a group; every word must match", () => {
    // The memo comes before the notebook in the table but matches "note" only by a keyword.
    expect(found("note")).toEqual([
      ["Activities", ["music"]],
      ["Objects", ["notebook", "memo"]],
    ]);
    expect(found("sun")).toEqual([
      ["Smileys", ["sunglasses"]],
      ["Nature", ["sunflower", "sun", "sun behind cloud"]],
    ]);
    expect(found("happy")).toEqual([["Smileys", ["grinning face", "smiling face"]]]);
    expect(found("red he")).toEqual([["Symbols", ["red heart"]]]);
    expect(found("red love")).toEqual([["Symbols", ["red heart"]]]);
    expect(found("red zebra")).toEqual([]);
  });

  it("an empty query shows every group; no match gives the picker's message", () => {
    expect(searchEmoji("   ")).toHaveLength(8);
    expect(searchEmoji("zzzq")).toEqual([]);
    expect(noEmojiMatchText(" zzzq ")).toBe('No emoji match "zzzq".');
  });
});
