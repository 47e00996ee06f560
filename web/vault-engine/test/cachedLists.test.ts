import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type TestVaultFs, makeEngine, resolutionsOf, useEngineTimers, openedVault, INDEX_CACHE as CACHE } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";

// Records are handed out as they are, as in a production build: development and
// test builds freeze them, which reads (and so decodes) every list at once.
vi.mock("../src/readOnly", () => ({ FREEZE_HANDED_OUT: false, handOut: <T>(value: T): T => value }));

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

describe("a cached note's links, headings and blocks", () => {
  const VAULT = { "a.md": "# Alpha\n[[b]] [[c]] ^blk", "b.md": "[[a]]", "c.md": "c" };

  /** The cache with note a.md's lists replaced, and its link count and resolutions set to `links` entries. */
  async function damaged(fs: TestVaultFs, lists: string, links: number): Promise<void> {
    const cache = JSON.parse(await fs.text(CACHE));
    const entry = cache.notes.find((note: { r: { path: string } }) => note.r.path === "a.md");
    entry.r.lists = lists;
    entry.r.n[4] = links;
    entry.x = Array.from({ length: links }, (_, index) => cache.files.indexOf(index % 2 ? "c.md" : "b.md"));
    await fs.memory.writeText(CACHE, JSON.stringify(cache));
  }

  it("are made again from the text when damaged, with their links resolved again, and the cache is written again", async () => {
    const cases: [string, string, number][] = [
      ["not JSON", "[[", 2],
      ["not lists", JSON.stringify([[["not a link"]], [], []]), 1],
      ["another number of links", JSON.stringify([[[0, 1, 8, 13, [2, 1]]], [], []]), 3],
    ];
    for (const [name, lists, links] of cases) {
      const fs = await openedVault(VAULT);
      await damaged(fs, lists, links);
      fs.writes.length = 0;
      const engine = makeEngine(fs);
      await engine.open();
      const note = engine.getNote("a.md")!;
      expect(note.links.map((link) => link.target), name).toEqual(["b", "c"]);
      expect(note.headings.map((heading) => heading.text), name).toEqual(["Alpha"]);
      expect(note.blocks.map((block) => block.id), name).toEqual(["blk"]);
      expect(resolutionsOf(engine, "a.md").map((resolution) => resolution.path), name).toEqual(["b.md", "c.md"]);
      expect(engine.getBacklinks("c.md").map((backlink) => backlink.source), name).toEqual(["a.md"]);
      expect(engineInternals(engine).store.checkIntegrity(), name).toEqual([]);
      await engine.close();
      expect(fs.writes, name).toContain(CACHE);
      const again = makeEngine(fs);
      await again.open();
      expect(again.getNote("a.md")!.links.map((link) => link.target), name).toEqual(["b", "c"]);
      expect(resolutionsOf(again, "a.md").map((resolution) => resolution.path), name).toEqual(["b.md", "c.md"]);
      await again.close();
    }
  });

  it("are settled by a backlinks query before it reads the resolutions taken with them", async () => {
    const fs = await openedVault(VAULT);
    // Three resolutions for a note whose text holds two links: only decoding its lists can tell.
    await damaged(fs, JSON.stringify([[[0, 1, 8, 13, [2, 1]]], [], []]), 3);
    const engine = makeEngine(fs);
    await engine.open();
    expect(engine.getBacklinks("b.md").map((backlink) => backlink.mentions.map((mention) => mention.link.raw))).toEqual([["[[b]]"]]);
    expect(resolutionsOf(engine, "a.md").map((resolution) => resolution.path)).toEqual(["b.md", "c.md"]);
    await engine.close();
  });
});
