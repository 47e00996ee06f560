import { afterEach, describe, expect, it } from "vitest";
import { type MemoryVaultFs, VaultError } from "@corvane/shared-types";
import { TRASH_ROOT, createVaultEngine, isTrashId } from "@corvane/vault-engine";
import { newTrashId } from "../src/trash";
import { rejection, closeAfterTest, closeOpenedEngines, fileEvents, openClockedVault, TEST_START } from "./engineFixtures";

const START = TEST_START;
afterEach(closeOpenedEngines);

const openVault = (files: Record<string, string>) => openClockedVault(files);

describe("trash ids", () => {
  it("are the time in base 36 and five random base-36 digits", () => {
    expect(newTrashId(START, () => 0)).toBe(START.toString(36).padStart(9, "0") + "-00000");
    expect(newTrashId(0, () => 0.999999999)).toBe("000000000-zzzzz");
    for (const [id, valid] of [
      ["0lvm4x5c0-abc12", true],
      ["0LVM4X5C0-abc12", false],
      ["lvm4x5c0-abc12", false],
      ["0lvm4x5c0-abc123", false],
      ["../../x", false],
    ] as const) {
      expect(isTrashId(id)).toBe(valid);
    }
  });
});

describe("trashing and restoring", () => {
  it("moves a file into the trash with its record and restores it", async () => {
    const { fs, engine, log } = await openVault({ "Notes/a.md": "hello", "b.md": "[[a]]" });
    const entry = await engine.trash("Notes/a.md");
    expect(entry).toMatchObject({ originalPath: "Notes/a.md", trashedAt: START, kind: "file", size: 5 });
    expect(await fs.readText(`${TRASH_ROOT}/${entry.id}/entry.json`)).toBe(JSON.stringify(entry, null, 2));
    expect(await fs.readText(`${TRASH_ROOT}/${entry.id}/data/a.md`)).toBe("hello");
    expect(await fs.stat("Notes/a.md")).toBeNull();
    expect(engine.getNote("Notes/a.md")).toBeUndefined();
    expect(engine.resolveLink("b.md", "a").exists).toBe(false);
    expect(await engine.listTrash()).toEqual([entry]);

    expect(await engine.restoreFromTrash(entry.id)).toBe("Notes/a.md");
    expect(await fs.readText("Notes/a.md")).toBe("hello");
    expect(await fs.stat(`${TRASH_ROOT}/${entry.id}`)).toBeNull();
    expect(engine.getBacklinks("Notes/a.md").map((b) => b.source)).toEqual(["b.md"]);
    expect(fileEvents(log, { conflicts: false })).toEqual([
      ["file-deleted", { path: "Notes/a.md", external: false }],
      ["file-created", { path: "Notes/a.md", external: false }],
    ]);
  });

  it("trashes a folder with the total size of its files and brings every file back", async () => {
    const { fs, engine, log } = await openVault({ "F/a.md": "12", "F/sub/b.md": "345" });
    const entry = await engine.trash("F");
    expect([entry.kind, entry.size]).toEqual(["dir", 5]);
    expect(fileEvents(log, { conflicts: false }).map(([name, payload]) => [name, (payload as { path: string }).path])).toEqual([
      ["file-deleted", "F/a.md"],
      ["file-deleted", "F/sub/b.md"],
      ["file-deleted", "F"],
    ]);
    log.length = 0;
    expect(await engine.restoreFromTrash(entry.id)).toBe("F");
    expect(await fs.readText("F/sub/b.md")).toBe("345");
    expect(fileEvents(log, { conflicts: false }).map(([name, payload]) => [name, (payload as { path: string }).path])).toEqual([
      ["file-created", "F/a.md"],
      ["file-created", "F/sub/b.md"],
      ["file-created", "F"],
    ]);
  });

  it("keeps two trashed files of one name apart and restores beside a file that took the place", async () => {
    const { fs, engine, clock } = await openVault({ "x/n.md": "one", "y/n.md": "two" });
    const first = await engine.trash("x/n.md");
    const second = await engine.trash("y/n.md");
    expect(first.id).not.toBe(second.id);
    await engine.saveNote("x/n.md", "new");
    await fs.writeText("x/n 1.md", "taken");
    clock.now += 1;
    expect(await engine.restoreFromTrash(first.id)).toBe("x/n 2.md");
    expect(await fs.readText("x/n 2.md")).toBe("one");
    expect(await fs.readText("x/n.md")).toBe("new");
  });

  it("restores beside a name that took the place in another letter case, into the folder as now spelled", async () => {
    const { fs, engine } = await openVault({ "a 1.md": "old", "x/n.md": "n" });
    const file = await engine.trash("a 1.md");
    const inFolder = await engine.trash("x/n.md");
    await engine.saveNote("A 1.md", "new");
    await engine.rename("x", "X");
    await fs.writeText("X/N.md", "taken outside");
    expect(await engine.restoreFromTrash(file.id)).toBe("a 1 1.md");
    expect(await engine.restoreFromTrash(inFolder.id)).toBe("X/n 1.md");
    expect(await fs.readText("A 1.md")).toBe("new");
    expect(await fs.readText("a 1 1.md")).toBe("old");
    const paths = (await fs.list("", { recursive: true })).map((entry) => entry.path);
    expect(new Set(paths.map((path) => path.toLowerCase())).size).toBe(paths.length);
  });

  it("lists entries newest first, hides damaged records and empties stray files too", async () => {
    const { fs, engine, clock } = await openVault({ "a.md": "", "b.md": "" });
    const older = await engine.trash("a.md");
    clock.now += 1_000;
    const newer = await engine.trash("b.md");
    await fs.writeText(`${TRASH_ROOT}/0000000aa-zzzzz/entry.json`, "{not json");
    await fs.writeText(`${TRASH_ROOT}/0000000ab-zzzzz/entry.json`, '{"originalPath":"x.md","trashedAt":"yesterday"}');
    await fs.writeText(`${TRASH_ROOT}/stray.txt`, "junk");
    await fs.writeText(`${TRASH_ROOT}/Not-An-Id/entry.json`, '{"originalPath":"x.md","trashedAt":1}');
    expect((await engine.listTrash()).map((entry) => entry.id)).toEqual([newer.id, older.id]);
    expect(await engine.emptyTrash()).toBe(2);
    expect(await fs.list(TRASH_ROOT)).toEqual([]);
  });

  it("refuses bad ids and missing entries, and leaves the item where it was when the move fails", async () => {
    const { fs, engine } = await openVault({ "a.md": "x" });
    for (const id of ["0LVM4X5C0-abc12", "short-abc12", "../..", "0lvm4x5c0-abc12/../x"]) {
      const error = await rejection(engine.restoreFromTrash(id));
      expect([error.code, error.message]).toEqual(["INVALID_PATH", "Invalid trash id: " + id]);
    }
    expect((await rejection(engine.deleteFromTrash("0lvm4x5c0-abc12"))).message).toBe("Trash entry not found: 0lvm4x5c0-abc12");
    expect((await rejection(engine.restoreFromTrash("0lvm4x5c0-abc12"))).code).toBe("NOT_FOUND");
    expect((await rejection(engine.trash("missing.md"))).message).toBe("Not found: missing.md");

    const failing = Object.create(fs) as MemoryVaultFs;
    failing.rename = async () => {
      throw new VaultError("PERMISSION", "The file is in use by another program");
    };
    const other = createVaultEngine({ fs: failing });
    closeAfterTest(other);
    await other.open();
    expect((await rejection(other.trash("a.md"))).code).toBe("PERMISSION");
    expect(await fs.readText("a.md")).toBe("x");
    expect(await fs.stat(TRASH_ROOT).then((entry) => entry && fs.list(TRASH_ROOT))).toEqual([]);
  });

  it("puts an item whose recorded place is hidden or invalid back at the vault root", async () => {
    const { fs, engine } = await openVault({ "Deep/a.md": "x" });
    const entry = await engine.trash("Deep/a.md");
    for (const original of [".corvane/a.md", "../../a.md", "C:/a.md"]) {
      await fs.writeText(`${TRASH_ROOT}/${entry.id}/entry.json`, JSON.stringify({ ...entry, originalPath: original }));
      const restored = await engine.restoreFromTrash(entry.id);
      expect(restored).toBe("a.md");
      await engine.trash("a.md").then(async (again) => {
        entry.id = again.id;
      });
    }
    expect(await fs.stat(".corvane/a.md")).toBeNull();
  });

  it("deletes one entry for good", async () => {
    const { fs, engine } = await openVault({ "a.md": "x" });
    const entry = await engine.trash("a.md");
    await engine.deleteFromTrash(entry.id);
    expect(await fs.stat(`${TRASH_ROOT}/${entry.id}`)).toBeNull();
    expect(await engine.listTrash()).toEqual([]);
  });
});
