import { afterEach, describe, expect, it } from "vitest";
import { MemoryVaultFs, VaultError, hashPath, parentPath, type FileEntry, type WriteOptions } from "@corvane/shared-types";
import { SNAPSHOT_ROOT, createVaultEngine } from "@corvane/vault-engine";
import { SnapshotStore } from "../src/snapshots";
import { closeAfterTest, recordEvents, rejection, closeOpenedEngines, openClockedVault, TEST_START } from "./engineFixtures";

const START = TEST_START;

function makeStore(files: Record<string, string> = {}, config = { snapshotIntervalMs: 300_000, snapshotsPerNote: 50 }) {
  const clock = { now: START };
  const fs = new MemoryVaultFs(files, { now: () => clock.now });
  const store = new SnapshotStore({ fs, now: () => clock.now, config: () => config });
  return { fs, store, clock, config };
}

describe("the snapshot store", () => {
  it("lays out one folder per path with its meta file and time-named snapshots", async () => {
    const { fs, store } = makeStore();
    const taken = await store.take("Notes/a.md", "one", { force: true });
    const hash = hashPath("Notes/a.md");
    expect(hash).toMatch(/^[0-9a-f]{20}$/);
    expect(taken).toEqual({ id: `${hash}/${START}.md`, path: "Notes/a.md", takenAt: START, size: 3 });
    expect(await fs.readText(`${SNAPSHOT_ROOT}/${hash}/meta.json`)).toBe('{"path":"Notes/a.md"}');
    const image = await store.take("pic.png", new Uint8Array([1, 2]), { force: true });
    expect(image!.id).toMatch(/\/\d{13}\.bin$/);
    expect([...(await store.readBytes(image!.id))]).toEqual([1, 2]);
    expect(await store.pathOf(taken!.id)).toBe("Notes/a.md");
  });

  it("never dates a snapshot before the newest one, even within one millisecond", async () => {
    const { store, clock } = makeStore();
    const first = await store.take("a.md", "1", { force: true });
    const second = await store.take("a.md", "2", { force: true });
    clock.now -= 5_000;
    const third = await store.take("a.md", "3", { force: true });
    expect([first!.takenAt, second!.takenAt, third!.takenAt]).toEqual([START, START + 1, START + 2]);
    expect((await store.list("a.md")).map((s) => s.takenAt)).toEqual([START + 2, START + 1, START]);
  });

  it("is due after the interval, counting from the newest snapshot on disk", async () => {
    const { fs, store, clock, config } = makeStore();
    await store.take("a.md", "x", { force: true });
    const fresh = new SnapshotStore({ fs, now: () => clock.now, config: () => config });
    clock.now += 299_999;
    expect(await fresh.due("a.md")).toBe(false);
    expect(await fresh.take("a.md", "y")).toBeUndefined();
    clock.now += 1;
    expect(await fresh.due("a.md")).toBe(true);
    config.snapshotIntervalMs = 0;
    expect(await store.due("b.md")).toBe(true);
  });

  it("keeps the newest snapshots per file", async () => {
    const { store, config } = makeStore();
    for (let i = 0; i < 51; i++) await store.take("a.md", `v${i}`, { force: true });
    const kept = await store.list("a.md");
    expect(kept).toHaveLength(50);
    expect(await store.readText(kept[49].id)).toBe("v1");
    config.snapshotsPerNote = 3;
    await store.take("a.md", "last", { force: true });
    expect(await Promise.all((await store.list("a.md")).map((s) => store.readText(s.id)))).toEqual(["last", "v50", "v49"]);
  });

  it("refuses invalid ids and reports unknown ones", async () => {
    const { store } = makeStore();
    for (const id of ["../x", "ABCDEF0123456789abcd/1714557600000.md", "0123456789abcdef0123/123.md", "0123456789abcdef0123/1714557600000.txt", 5]) {
      const error = await rejection(store.readText(id as string));
      expect([error.code, error.message]).toEqual(["INVALID_PATH", `Invalid snapshot id: ${id}`]);
    }
    const missing = "0123456789abcdef0123/1714557600000.md";
    expect((await rejection(store.pathOf(missing))).message).toBe("Snapshot not found: " + missing);
    expect((await rejection(store.readText(missing))).code).toBe("NOT_FOUND");
  });

  it("ignores stray files and a folder whose meta file names another path", async () => {
    const { fs, store } = makeStore();
    const dir = `${SNAPSHOT_ROOT}/${hashPath("a.md")}`;
    await fs.writeText(`${dir}/notes.txt`, "stray");
    await fs.writeText(`${dir}/1714557600000.md`, "old");
    expect((await store.list("a.md")).map((s) => s.takenAt)).toEqual([1714557600000]);
    await fs.writeText(`${dir}/meta.json`, '{"path":"other.md"}');
    expect(await store.list("a.md")).toEqual([]);
    await fs.writeText(`${dir}/meta.json`, "{damaged");
    expect(await store.list("a.md")).toHaveLength(1);
    expect((await rejection(store.pathOf(`${hashPath("a.md")}/1714557600000.md`))).code).toBe("NOT_FOUND");
  });

  it("moves a history to a new path and merges it into an existing one without losing a snapshot", async () => {
    const { fs, store, clock } = makeStore();
    await store.take("old.md", "o1", { force: true });
    await store.take("new.md", "n1", { force: true });
    await store.take("old.md", "o2", { force: true });
    clock.now += 10;
    await store.move("old.md", "new.md");
    expect(await fs.stat(`${SNAPSHOT_ROOT}/${hashPath("old.md")}`)).toBeNull();
    const merged = await store.list("new.md");
    expect(await Promise.all(merged.map((s) => store.readText(s.id)))).toEqual(["o2", "o1", "n1"]);
    // The first two were taken in the same millisecond: the clash took the next free time.
    expect(new Set(merged.map((s) => s.takenAt)).size).toBe(3);
    expect(await fs.readText(`${SNAPSHOT_ROOT}/${hashPath("new.md")}/meta.json`)).toBe('{"path":"new.md"}');
    await store.move("gone.md", "else.md");
    expect(await store.existingDirs()).toEqual([hashPath("new.md")]);
  });
});

describe("snapshots through the engine", () => {
  afterEach(closeOpenedEngines);
  const openVault = (files: Record<string, string>) => openClockedVault(files);

  it("restores a snapshot as an outside change, keeping what the file held", async () => {
    const { fs, engine, clock } = await openVault({ "a.md": "first" });
    await engine.saveNote("a.md", "second");
    const [snapshot] = await engine.listSnapshots("a.md");
    clock.now += 1_000;
    engine.markDirty("a.md", true);
    const log = recordEvents(engine);
    const result = await engine.restoreSnapshot(snapshot.id);
    expect(result.snapshotted).toBe(true);
    expect(await fs.readText("a.md")).toBe("first");
    expect(result.stat.mtimeMs).toBe((await fs.stat("a.md"))!.mtimeMs);
    expect(log.filter(([name]) => name === "external-conflict")).toEqual([["external-conflict", { path: "a.md", diskMtimeMs: result.stat.mtimeMs }]]);
    const texts = await Promise.all((await engine.listSnapshots("a.md")).map((s) => engine.readSnapshot(s.id)));
    expect(texts).toEqual(["second", "first"]);
  });

  it("recreates a deleted note from its history without a snapshot", async () => {
    const { fs, engine } = await openVault({ "a.md": "kept" });
    await engine.saveNote("a.md", "changed");
    const [snapshot] = await engine.listSnapshots("a.md");
    await fs.remove("a.md");
    const result = await engine.restoreSnapshot(snapshot.id);
    expect(result.snapshotted).toBe(false);
    expect(await fs.readText("a.md")).toBe("kept");
    expect(engine.getNote("a.md")).toBeDefined();
  });

  it("refuses to restore a history whose meta file names a reserved place", async () => {
    const { fs, engine } = await openVault({ "a.md": "x" });
    await engine.saveNote("a.md", "y");
    const [snapshot] = await engine.listSnapshots("a.md");
    await fs.writeText(`${SNAPSHOT_ROOT}/${hashPath("a.md")}/meta.json`, '{"path":".corvane/config.json"}');
    const error = await rejection(engine.restoreSnapshot(snapshot.id));
    expect(error.code).toBe("INVALID_PATH");
    expect(await fs.readText("a.md")).toBe("y");
  });

  it("snapshots every save when the interval is 0, also when the clock steps back", async () => {
    const { engine, clock } = await openVault({ "a.md": "v0" });
    await engine.updateConfig({ snapshotIntervalMs: 0 });
    for (const text of ["v1", "v2", "v3"]) {
      expect((await engine.saveNote("a.md", text)).snapshotted).toBe(true);
      clock.now -= 60_000;
    }
    const texts = await Promise.all((await engine.listSnapshots("a.md")).map((s) => engine.readSnapshot(s.id)));
    expect(texts).toEqual(["v2", "v1", "v0"]);
  });

  /** A memory vault that can lose a history folder on cue; `strict` refuses writes into a missing history folder, as some disks do. */
  class VanishingHistoryFs extends MemoryVaultFs {
    vanishOnStatOf: string | null = null;
    constructor(files: Record<string, string>, now: () => number, private readonly strict: boolean) {
      super(files, { now });
    }
    override async stat(path: string): Promise<FileEntry | null> {
      if (path === this.vanishOnStatOf) {
        this.vanishOnStatOf = null;
        await this.remove(`${SNAPSHOT_ROOT}/${hashPath(path)}`, { recursive: true });
      }
      return super.stat(path);
    }
    override async writeBytes(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileEntry> {
      const folder = parentPath(path);
      if (this.strict && folder.startsWith(SNAPSHOT_ROOT + "/") && (await super.stat(folder)) === null) {
        throw new VaultError("NOT_FOUND", `Folder not found: ${folder}`, folder);
      }
      return super.writeBytes(path, bytes, options);
    }
  }

  it.each([false, true])("saves when the history folder vanishes between the due decision and the snapshot (strict folders: %s)", async (strict) => {
    const clock = { now: TEST_START };
    const fs = new VanishingHistoryFs({ "a.md": "one" }, () => clock.now, strict);
    const engine = closeAfterTest(createVaultEngine({ fs, now: () => clock.now }));
    await engine.open();
    expect((await engine.saveNote("a.md", "two")).snapshotted).toBe(true);
    clock.now += 300_000;
    fs.vanishOnStatOf = "a.md";
    const saved = await engine.saveNote("a.md", "three");
    expect(saved.snapshotted).toBe(true);
    expect(fs.vanishOnStatOf).toBeNull();
    expect(await fs.readText("a.md")).toBe("three");
    const [snapshot, ...older] = await engine.listSnapshots("a.md");
    expect(older).toEqual([]);
    expect(await engine.readSnapshot(snapshot.id)).toBe("two");
    await engine.restoreSnapshot(snapshot.id);
    expect(await fs.readText("a.md")).toBe("two");
  });
});
