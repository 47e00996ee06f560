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

describe("a cached note's frontmatter", () => {
  const VAULT: Record<string, string> = {
    "a.md": "---\ntags: [one]\ncreated: 2023-06-16\nstatus: done\nnested: {k: [1, x]}\n---\n# A\n[[b]] #inline",
    "b.md": "---\naliases: [Bee]\ncreated: not a date\nodd: [.nan, .inf]\n---\n[[a]]",
    "c.md": "---\ndate_created: 1700000000000\nstatus: open\n---\nSee [[Bee]]",
    "d.md": "no frontmatter [[c]]",
    "e.md": "---\ncreated: 2024-01-02T03:04:05Z\nstatus: done\n---\n[[d]]",
  };

  /** What the engine answers about its notes: records, tags, properties, searches, links. */
  function answers(engine: ReturnType<typeof makeEngine>) {
    return {
      notes: engine.allNotes().map((record) => ({ ...record })),
      tags: engine.allTags(),
      properties: engine.allPropertyKeys(),
      done: engine.search("[status:done]").map((hit) => hit.path),
      backlinks: engine.allNotes().map((record) => engine.getBacklinkSources(record.path)),
      integrity: engineInternals(engine).store.checkIntegrity(),
    };
  }

  it("read when first asked for, gives the answers of parsing every note, also after notes whose frontmatter was never read change", async () => {
    const changes: [string, (engine: ReturnType<typeof makeEngine>) => Promise<unknown>][] = [
      ["none", async () => undefined],
      ["edit", (engine) => engine.saveNote("a.md", VAULT["a.md"]!.replace("status: done", "status: open"))],
      ["rename", (engine) => engine.rename("b.md", "sub/b2.md")],
      ["delete", (engine) => engine.trash("c.md")],
    ];
    for (const [name, change] of changes) {
      const warmFs = await openedVault(VAULT);
      const cache = await warmFs.text(CACHE);
      expect(cache, name).toContain('"frontmatter":{"tags":["one"]');
      const warm = makeEngine(warmFs);
      await warm.open();
      const record = engineInternals(warm).store.notes.get("e.md")!.record;
      // Nothing has read it yet: the record still holds its accessor, and the opening decoded no frontmatter.
      expect(typeof Object.getOwnPropertyDescriptor(record, "frontmatter")!.get, name).toBe("function");
      await change(warm);
      const coldFs = await openedVault({});
      for (const path of Object.keys(VAULT)) {
        const text = await warmFs.text(path).catch(() => null);
        if (text !== null) await coldFs.memory.writeText(path, text);
      }
      const renamed = await warmFs.text("sub/b2.md").catch(() => null);
      if (renamed !== null) await coldFs.memory.writeText("sub/b2.md", renamed);
      await coldFs.memory.remove(CACHE);
      const cold = makeEngine(coldFs);
      await cold.open();
      const warmAnswers = answers(warm);
      const coldAnswers = answers(cold);
      for (const note of [...warmAnswers.notes, ...coldAnswers.notes]) {
        // The file times of two vaults differ: each note's creation time is compared through its frontmatter below.
        Object.assign(note, { mtimeMs: 0, ctimeMs: 0, createdMs: note.createdMs === (note as { ctimeMs: number }).ctimeMs ? "file" : note.createdMs });
      }
      expect(warmAnswers, name).toEqual(coldAnswers);
      await warm.close();
      await cold.close();
    }
  });

  it("is taken from the note's text when damaged, and the cache is written again", async () => {
    const fs = await openedVault(VAULT);
    const cache = await fs.text(CACHE);
    await fs.memory.writeText(CACHE, cache.replace('"frontmatter":{"tags":["one"]', '"frontmatter":{"tags":[one]'));
    fs.writes.length = 0;
    const engine = makeEngine(fs);
    await engine.open();
    const note = engine.getNote("a.md")!;
    expect(note.frontmatter).toEqual({ tags: ["one"], created: "2023-06-16", status: "done", nested: { k: [1, "x"] } });
    expect(note.createdMs).toBe(Date.parse("2023-06-16"));
    await engine.close();
    expect(fs.writes).toContain(CACHE);
  });
});
