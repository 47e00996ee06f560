import { afterEach, describe, expect, it, vi } from "vitest";
import { VaultError } from "@corvane/shared-types";
import { closeAfterTest, closeOpenedEngines, makeEngine, openedVault, rejection, TestVaultFs } from "./engineFixtures";

afterEach(async () => {
  await closeOpenedEngines();
  vi.useRealTimers();
});

const FILES = {
  "a.md": "# A\nplain",
  "Folder/b.md": "\ufeffline one\r\nline two é – 日本\r\n",
  "c.md": "---\ntitle: C\n---\nbody [[a]]",
};

async function openEngine(fs: TestVaultFs) {
  const engine = closeAfterTest(makeEngine(fs));
  await engine.open();
  return engine;
}

/** What reading the notes one by one gives. */
async function oneByOne(engine: Awaited<ReturnType<typeof openEngine>>, paths: string[]): Promise<string[]> {
  const texts: string[] = [];
  for (const path of paths) texts.push((await engine.readNote(path)).content);
  return texts;
}

describe("readNoteTexts", () => {
  it("answers unchanged notes, parsed or taken from the index cache, in the order asked and without reading them", async () => {
    const paths = ["c.md", "Folder/b.md", "a.md"];
    const fresh = new TestVaultFs(FILES);
    const parsed = await openEngine(fresh);
    vi.useFakeTimers();
    const cachedFs = await openedVault(FILES);
    vi.useRealTimers();
    const cached = await openEngine(cachedFs);
    for (const [fs, engine] of [[fresh, parsed], [cachedFs, cached]] as const) {
      const expected = await oneByOne(engine, paths);
      fs.reads.length = 0;
      expect(await engine.readNoteTexts(paths)).toEqual(expected);
      expect(fs.reads).toEqual([]);
    }
  });

  it("reads a note whose file changed since the index read it, and only that one", async () => {
    const fs = new TestVaultFs(FILES);
    const engine = await openEngine(fs);
    // Written behind the engine's back: no change is reported.
    await fs.memory.writeText("a.md", "# A\nchanged on disk");
    fs.reads.length = 0;
    expect(await engine.readNoteTexts(["a.md", "c.md"])).toEqual(["# A\nchanged on disk", FILES["c.md"]]);
    expect(fs.reads).toEqual(["a.md"]);
  });

  it("fails on the first missing or refused path, as reading that note alone does", async () => {
    const fs = new TestVaultFs(FILES);
    const engine = await openEngine(fs);
    await fs.memory.remove("c.md");
    const outside = await rejection(engine.readNote("../x.md"));
    for (const [paths, code, message] of [
      [["a.md", "c.md", "../x.md"], "NOT_FOUND", "Note not found: c.md"],
      [["a.md", "../x.md", "c.md"], outside.code, outside.message],
    ] as const) {
      const error = await rejection(engine.readNoteTexts([...paths]));
      expect([error.code, error.message]).toEqual([code, message]);
    }
    // A note read from disk that cannot be read fails the call too.
    fs.failReads.set("Folder/b.md", new VaultError("PERMISSION", "Cannot read Folder/b.md", "Folder/b.md"));
    await fs.memory.writeText("Folder/b.md", "changed");
    expect((await rejection(engine.readNoteTexts(["a.md", "Folder/b.md"]))).message).toBe("Cannot read Folder/b.md");
  });
});
