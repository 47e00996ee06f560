import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VaultError } from "@corvane/shared-types";
import { TestVaultFs, eventsNamed, makeEngine, recordEvents, useEngineTimers, fileEvents } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

async function openVault(files: Record<string, string>) {
  const fs = new TestVaultFs(files);
  const engine = makeEngine(fs);
  await engine.open();
  await vi.advanceTimersByTimeAsync(100);
  const log = recordEvents(engine);
  return { fs, engine, log };
}

describe("reconciling outside changes", () => {
  it("reports an outside edit of a clean note as modified", async () => {
    const { fs, engine, log } = await openVault({ "a.md": "old" });
    await fs.outsideWrite("a.md", "new #fresh");
    await vi.advanceTimersByTimeAsync(60);
    expect(fileEvents(log)).toEqual([["file-modified", { path: "a.md", external: true }]]);
    expect(engine.getNote("a.md")!.tags).toEqual(["fresh"]);
    await engine.close();
  });

  it("reports an outside edit of a note with unsaved text as a conflict", async () => {
    const { fs, engine, log } = await openVault({ "a.md": "old" });
    engine.markDirty("a.md", true);
    await fs.outsideWrite("a.md", "theirs");
    await vi.advanceTimersByTimeAsync(60);
    const disk = await fs.stat("a.md");
    expect(fileEvents(log)).toEqual([["external-conflict", { path: "a.md", diskMtimeMs: disk!.mtimeMs }]]);
    await engine.close();
  });

  it("waits 60 ms after the last of several batches and processes them in one pass", async () => {
    const { fs, engine, log } = await openVault({});
    for (const name of ["a", "b", "c"]) {
      await fs.outsideWrite(`${name}.md`, name);
      await vi.advanceTimersByTimeAsync(40);
    }
    expect(fileEvents(log)).toEqual([]);
    await vi.advanceTimersByTimeAsync(20);
    expect(fileEvents(log).map(([, payload]) => (payload as { path: string }).path)).toEqual(["a.md", "b.md", "c.md"]);
    await vi.advanceTimersByTimeAsync(10);
    expect(eventsNamed(log, "index-updated")).toEqual([{ changed: ["a.md", "b.md", "c.md"] }]);
    await engine.close();
  });

  it("leaves no trace of a file created and deleted within the debounce", async () => {
    const { fs, engine, log } = await openVault({});
    await fs.outsideWrite("tmp.md", "x");
    await fs.memory.remove("tmp.md");
    fs.emit({ kind: "delete", path: "tmp.md" });
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual([]);
    expect(engine.entryExists("tmp.md")).toBe(false);
    await engine.close();
  });

  it("reports an outside rename once, handled before the other changes", async () => {
    const { fs, engine, log } = await openVault({ "old.md": "x", "linker.md": "[[old]] [[new]]" });
    engine.markDirty("old.md", true);
    await fs.memory.rename("old.md", "new.md");
    fs.emit({ kind: "modify", path: "new.md" }, { kind: "rename", path: "new.md", oldPath: "old.md" });
    await vi.advanceTimersByTimeAsync(60);
    expect(fileEvents(log)).toEqual([["file-renamed", { path: "new.md", oldPath: "old.md", external: true }]]);
    expect(engine.isDirty("new.md")).toBe(true);
    expect(engineInternals(engine).store.notes.get("linker.md")!.resolved.map((entry) => entry.path)).toEqual([null, "new.md"]);
    await engine.close();
  });

  it("lets files move in from and out to hidden folders without created or deleted events", async () => {
    const { fs, engine, log } = await openVault({ ".drafts/in.md": "x", "out.md": "y" });
    await fs.memory.rename(".drafts/in.md", "in.md");
    await fs.memory.rename("out.md", ".drafts/out.md");
    fs.emit({ kind: "rename", path: "in.md", oldPath: ".drafts/in.md" }, { kind: "rename", path: ".drafts/out.md", oldPath: "out.md" });
    await vi.advanceTimersByTimeAsync(70);
    expect(fileEvents(log)).toEqual([]);
    expect(eventsNamed(log, "index-updated")).toEqual([{ changed: ["in.md", "out.md"] }]);
    expect(engine.allNotes().map((note) => note.path)).toEqual(["in.md"]);
    await engine.close();
  });

  it("reports each file of a deleted folder, not the folder", async () => {
    const { fs, engine, log } = await openVault({ "F/a.md": "a", "F/sub/b.png": "b", "keep.md": "k" });
    await fs.memory.remove("F", { recursive: true });
    fs.emit({ kind: "delete", path: "F" });
    await vi.advanceTimersByTimeAsync(60);
    expect(fileEvents(log).map(([name, payload]) => [name, (payload as { path: string }).path]).sort()).toEqual([
      ["file-deleted", "F/a.md"],
      ["file-deleted", "F/sub/b.png"],
    ]);
    expect(engine.allFolders()).toEqual([]);
    await engine.close();
  });

  it("ignores changes inside excluded and hidden folders", async () => {
    const fs = new TestVaultFs({ ".corvane/config.json": JSON.stringify({ excludedFolders: ["Private"] }) });
    const engine = makeEngine(fs);
    await engine.open();
    const log = recordEvents(engine);
    await fs.outsideWrite("Private/x.md", "x");
    await fs.outsideWrite(".obsidian/y.md", "y");
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual([]);
    await engine.close();
  });

  it("reconciles the whole vault when the watcher reports the root", async () => {
    const { fs, engine, log } = await openVault({ "a.md": "a", "gone.md": "g", "same.png": "p" });
    await fs.memory.writeText("a.md", "changed");
    await fs.memory.remove("gone.md");
    await fs.memory.writeText("N/new.md", "n");
    fs.reads.length = 0;
    fs.emit({ kind: "modify", path: "" });
    await vi.advanceTimersByTimeAsync(60);
    expect(fileEvents(log)).toEqual([
      ["file-deleted", { path: "gone.md", external: true }],
      ["file-created", { path: "N/new.md", external: true }],
      ["file-modified", { path: "a.md", external: true }],
    ]);
    expect(fs.reads.sort()).toEqual(["N/new.md", "a.md"]);
    expect(engine.allFolders()).toEqual(["N"]);
    await engine.close();
  });

  it("keeps the old entry of a note that cannot be read and warns", async () => {
    const { fs, engine, log } = await openVault({ "a.md": "#old" });
    await fs.outsideWrite("a.md", "#new");
    fs.failReads.set("a.md", new VaultError("IO", "The file is in use by another program", "a.md"));
    await vi.advanceTimersByTimeAsync(60);
    expect(eventsNamed(log, "warning")).toEqual([
      { message: "Could not read a.md: The file is in use by another program", path: "a.md" },
    ]);
    expect(engine.getNote("a.md")!.tags).toEqual(["old"]);
    await engine.close();
  });

  it("ends a failed pass with a watcher warning and processes later changes", async () => {
    const { fs, engine, log } = await openVault({ "F/a.md": "a" });
    const statFailure = vi.spyOn(fs, "stat").mockRejectedValueOnce(new VaultError("IO", "gone"));
    vi.spyOn(engineInternals(engine).store, "addFolder").mockImplementationOnce(() => {
      throw new VaultError("IO", "Listing broke");
    });
    fs.emit({ kind: "modify", path: "F" });
    await vi.advanceTimersByTimeAsync(60);
    statFailure.mockRestore();
    // The failed stat counts as gone; the folder then fails while re-adding.
    fs.emit({ kind: "modify", path: "F" });
    await vi.advanceTimersByTimeAsync(60);
    expect(eventsNamed(log, "warning")).toEqual([{ message: "Watcher error: Listing broke" }]);
    await fs.outsideWrite("b.md", "b");
    await vi.advanceTimersByTimeAsync(60);
    expect(engine.entryExists("b.md")).toBe(true);
    await engine.close();
  });

  it("re-resolves only the notes whose links meet a new file's keys", async () => {
    const { fs, engine } = await openVault({ "linker.md": "[[Target]] and [[Alias Name]]", "other.md": "[[elsewhere]]" });
    // The opening's own resolution of every note, done in the background, is over first.
    await engine.whenSearchReady();
    const resolveSpy = vi.spyOn(engineInternals(engine).store, "resolveNote");
    await fs.outsideWrite("sub/target.md", "---\naliases: [Alias Name]\n---\n");
    await vi.advanceTimersByTimeAsync(60);
    // The new note's own links are resolved as it is stored; of the others only the linker's are.
    const resolved = resolveSpy.mock.calls.map(([path]) => path);
    expect(resolved).toEqual(["linker.md"]);
    expect(engineInternals(engine).store.notes.get("linker.md")!.resolved.map((entry) => entry.path)).toEqual(["sub/target.md", "sub/target.md"]);
    expect([...engineInternals(engine).store.linkersOf("sub/target.md").entries()]).toEqual([["linker.md", [0, 1]]]);
    await engine.close();
  });

  it("batches many changes inside 10 ms into one index-updated listing each path once", async () => {
    const { engine, log } = await openVault({});
    engineInternals(engine).markChanged("a.md", "b.md");
    await vi.advanceTimersByTimeAsync(5);
    engineInternals(engine).markChanged("b.md", "c.md", "a.md");
    await vi.advanceTimersByTimeAsync(5);
    expect(eventsNamed(log, "index-updated")).toEqual([{ changed: ["a.md", "b.md", "c.md"] }]);
    await engine.close();
  });
});
