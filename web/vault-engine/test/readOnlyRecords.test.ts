import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { VaultEngine } from "@corvane/vault-engine";
import { TestVaultFs, makeEngine, useEngineTimers } from "./engineFixtures";

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

const VAULT = {
  "a.md": "---\naliases: [Ay]\nstatus: open\n---\n# Alpha\n#beta #alpha [[b#Part]] [[c]]\n^blk",
  "b.md": "# Bee\n## Part\n[[a]] #alpha",
  "folder/c.md": "see [[a|the a]]",
};

async function openVault(): Promise<{ fs: TestVaultFs; engine: VaultEngine }> {
  const fs = new TestVaultFs(VAULT);
  const engine = makeEngine(fs);
  await engine.open();
  await vi.advanceTimersByTimeAsync(100);
  return { fs, engine };
}

/** What the index answers, as plain data, to compare before and after. */
function answers(engine: VaultEngine): unknown {
  return JSON.parse(
    JSON.stringify({
      notes: engine.allNotes(),
      files: engine.allFiles(),
      tree: engine.getTree(),
      tags: engine.allTags(),
      keys: engine.allPropertyKeys(),
      backlinks: engine.getBacklinks("a.md"),
      outgoing: engine.getOutgoingLinks("a.md"),
      alphaTag: engine.search("tag:alpha").map((hit) => hit.path),
      alias: engine.search("Ay").map((hit) => hit.path),
      resolved: engine.resolveLink("folder/c.md", "b", "#Part"),
      switcher: engine.quickSwitch("a").map((entry) => entry.path),
    }),
  );
}

/** Runs a change a caller might make to a handed-out value; a frozen value throws, which is as good. */
function tryChange(change: () => void): void {
  try {
    change();
  } catch (error) {
    expect(error).toBeInstanceOf(TypeError);
  }
}

describe("records handed out by the engine", () => {
  it("changing any of them changes nothing inside the engine", async () => {
    const { engine } = await openVault();
    const before = answers(engine);
    type Loose = { [key: string]: unknown };
    const changes: (() => void)[] = [
      () => ((engine.getNote("a.md")!.tags as string[]).length = 0),
      () => (engine.getNote("a.md")!.aliases as string[]).push("Other"),
      () => ((engine.getNote("a.md")!.frontmatter as unknown as Loose).status = "closed"),
      () => ((engine.getNote("a.md")!.links[0] as unknown as Loose).target = "zzz"),
      () => ((engine.getNote("b.md")!.headings[1] as unknown as Loose).text = "Whole"),
      () => ((engine.getNote("a.md") as unknown as Loose).title = "Changed"),
      () => (engine.allNotes() as unknown[]).reverse(),
      () => (engine.allNotes() as unknown[]).splice(0, 2),
      () => ((engine.allNotes()[0] as unknown as Loose).path = "x.md"),
      () => (engine.allFiles() as unknown[]).sort(() => -1),
      () => (engine.getTree().children as unknown[]).splice(0),
      () => ((engine.getTree().children[0] as unknown as Loose).name = "renamed"),
      () => (engine.allTags() as unknown[]).pop(),
      () => (engine.allTags()[0].files as string[]).push("ghost.md"),
      () => ((engine.allPropertyKeys()[0] as unknown as Loose).count = 99),
      () => (engine.getBacklinks("a.md")[0].mentions as unknown[]).splice(0),
      () => ((engine.getBacklinks("a.md")[0].mentions[0].link as unknown as Loose).target = "nowhere"),
      () => ((engine.getOutgoingLinks("a.md")[0].link as unknown as Loose).target = "nowhere"),
      () => ((engine.search("alpha")[0].matches as unknown[]).length = 0),
      () => ((engine.resolveLink("folder/c.md", "b", "#Part").heading as unknown as Loose).text = "Other"),
      () => (engine.switchCandidates(false) as unknown[]).splice(0),
    ];
    for (const change of changes) tryChange(change);
    expect(answers(engine)).toEqual(before);
    expect(engine.search("tag:alpha").map((hit) => hit.path).sort()).toEqual(["a.md", "b.md"]);
    expect(engine.checkIntegrity()).toEqual([]);
    await engine.close();
  });

  it("are frozen in test builds", async () => {
    const { engine } = await openVault();
    const note = engine.getNote("a.md")!;
    expect(() => (note.tags as string[]).push("x")).toThrow(TypeError);
    expect(Object.isFrozen(note.frontmatter)).toBe(true);
    expect(Object.isFrozen(engine.allNotes())).toBe(true);
    expect(Object.isFrozen(engine.getTree().children)).toBe(true);
    await engine.close();
  });
});

describe("the index stays consistent", () => {
  it("after saves, renames, trash, restore and outside changes", async () => {
    const { fs, engine } = await openVault();
    const steps: [string, () => Promise<unknown>][] = [
      ["save with new links and tags", () => engine.saveNote("b.md", "# Bee\n## Part\n[[folder/c]] #gamma\naliases")],
      ["save with aliases", () => engine.saveNote("folder/c.md", "---\naliases: [See]\n---\n[[b]] [[a]] #alpha")],
      ["rename with linkers", () => engine.rename("a.md", "folder/Alpha.md")],
      ["rename a folder", () => engine.rename("folder", "Moved")],
      ["create", () => engine.createNote({ folder: "Moved", name: "New", content: "[[Alpha]] #beta" })],
      ["trash", () => engine.trash("b.md")],
      ["restore", async () => engine.restoreFromTrash((await engine.listTrash())[0].id)],
      ["outside write", async () => {
        await fs.outsideWrite("Moved/Alpha.md", "# Alpha again\n#delta [[b]]");
        await vi.advanceTimersByTimeAsync(100);
      }],
      ["outside delete", async () => {
        await fs.remove("Moved/c.md");
        fs.emit({ kind: "delete", path: "Moved/c.md" });
        await vi.advanceTimersByTimeAsync(100);
      }],
    ];
    for (const [name, step] of steps) {
      await step();
      expect([name, engine.checkIntegrity()]).toEqual([name, []]);
    }
    expect(engine.allTags().map((tag) => tag.tag).sort()).toEqual(["beta", "delta", "gamma"]);
    await engine.close();
  });
});
