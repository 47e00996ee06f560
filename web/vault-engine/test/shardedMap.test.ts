import { describe, expect, it } from "vitest";
import { ShardedMap } from "../src/shardedMap";
import { PathMultiMap } from "../src/pathMultiMap";

/** A small seeded generator, so a failing sequence can be replayed. */
function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const sorted = <T>(entries: Iterable<[string, T]>) => [...entries].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));

describe("ShardedMap", () => {
  it("answers as a Map does through sets, overwrites, deletes and a clear", () => {
    const random = seeded(7);
    const sharded = new ShardedMap<number>();
    const plain = new Map<string, number>();
    // Keys that differ only at their end, in case, or not at all (the empty key, "__proto__").
    const keys = ["", "__proto__", "constructor", ...Array.from({ length: 3000 }, (_, i) => `Folder ${i % 7}/Note ${i}.md`), "note.md", "Note.md"];
    for (let step = 0; step < 20_000; step++) {
      const key = keys[Math.floor(random() * keys.length)];
      const roll = random();
      if (roll < 0.6) expect(sharded.set(key, step)).toBe(sharded);
      if (roll < 0.6) plain.set(key, step);
      else if (roll < 0.9) expect(sharded.delete(key)).toBe(plain.delete(key));
      else {
        expect(sharded.get(key)).toBe(plain.get(key));
        expect(sharded.has(key)).toBe(plain.has(key));
      }
      if (step === 12_000) {
        sharded.clear();
        plain.clear();
      }
      expect(sharded.size).toBe(plain.size);
    }
    expect(sorted(sharded)).toEqual(sorted(plain));
    expect([...sharded.keys()].sort()).toEqual([...plain.keys()].sort());
  });

  it("leaves the path lookups answering every key with its paths", () => {
    const lookups = new PathMultiMap();
    for (let i = 0; i < 5000; i++) lookups.add(`key ${i % 1200}`, `notes/${i}.md`);
    lookups.delete("key 3", "notes/3.md");
    expect([...lookups.get("key 3")].sort()).toEqual(["notes/1203.md", "notes/2403.md", "notes/3603.md", "notes/4803.md"]);
    expect(new Set(lookups.keys()).size).toBe(1200);
    const total = [...lookups.entries()].reduce((sum, [, paths]) => sum + [...paths].length, 0);
    expect(total).toBe(4999);
  });
});
