import { describe, expect, it } from "vitest";
import { FsAccessVaultFs, VaultError } from "../src/index";
import { FakeDirectory } from "./support/fakeDirectoryHandle";

async function failure(promise: Promise<unknown>): Promise<[string, string, string | undefined]> {
  const error = await promise.then(
    () => {
      throw new Error("expected a failure");
    },
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(VaultError);
  const e = error as VaultError;
  return [e.code, e.message, e.path];
}

describe("FsAccessVaultFs", () => {
  it("lists, stats, reads and writes real handle trees", async () => {
    const root = new FakeDirectory("Vault");
    root.put("Notes/a.md", "# A");
    root.put("bad.", "unaddressable");
    root.put("con/inside.md", "hidden by a device name");
    const fs = new FsAccessVaultFs(root);
    const entry = await fs.writeText("Notes/deep/b.md", "# B");
    expect(entry).toEqual({ path: "Notes/deep/b.md", kind: "file", size: 3, mtimeMs: entry.mtimeMs, ctimeMs: entry.mtimeMs });
    expect((await fs.list("", { recursive: true })).map((e) => [e.path, e.kind])).toEqual([
      ["Notes", "dir"],
      ["Notes/a.md", "file"],
      ["Notes/deep", "dir"],
      ["Notes/deep/b.md", "file"],
    ]);
    expect((await fs.list()).map((e) => e.path)).toEqual(["Notes"]);
    expect(await fs.stat("")).toEqual({ path: "", kind: "dir", size: 0, mtimeMs: 0, ctimeMs: 0 });
    expect(await fs.stat("Notes/none.md")).toBeNull();
    expect(await fs.readText("Notes/a.md")).toBe("# A");
    expect(await failure(fs.list("Notes/a.md"))).toEqual(["NOT_A_DIR", "Not a folder: Notes/a.md", "Notes/a.md"]);
    expect(await failure(fs.list("Nope"))).toEqual(["NOT_FOUND", "Folder not found: Nope", "Nope"]);
    expect(await failure(fs.readBytes("Notes"))).toEqual(["NOT_A_FILE", "Not a file: Notes", "Notes"]);
    expect(await failure(fs.readText("x.md"))).toEqual(["NOT_FOUND", "File not found: x.md", "x.md"]);
    expect(await failure(fs.readText(""))).toEqual(["INVALID_PATH", "The vault root cannot be used here", ""]);
  });

  it("checks write expectations and where a file can go", async () => {
    const root = new FakeDirectory("Vault");
    const existing = root.put("a.md", "a");
    root.put("dir/x.md", "x");
    const fs = new FsAccessVaultFs(root);
    expect(await failure(fs.writeText("a.md", "b", { expectedMtimeMs: null }))).toEqual(["EXISTS", "File already exists: a.md", "a.md"]);
    expect(await failure(fs.writeText("a.md", "b", { expectedMtimeMs: existing.lastModified - 1 }))).toEqual([
      "CONFLICT",
      "File changed on disk since it was read: a.md",
      "a.md",
    ]);
    expect((await failure(fs.writeText("new.md", "b", { expectedMtimeMs: 5 })))[0]).toBe("CONFLICT");
    expect(await failure(fs.writeText("dir", "b"))).toEqual(["NOT_A_FILE", "A folder exists at dir", "dir"]);
    expect(await failure(fs.writeText("a.md/under.md", "b"))).toEqual([
      "NOT_A_DIR",
      "A file exists where a folder is needed: a.md",
      "a.md/under.md",
    ]);
    const written = await fs.writeText("a.md", "b", { expectedMtimeMs: existing.lastModified });
    expect(written.mtimeMs).toBeGreaterThan(existing.lastModified - 1);
    expect(await fs.readText("a.md")).toBe("b");
    expect(await failure(fs.mkdir("a.md"))).toEqual(["NOT_A_DIR", "A file exists at a.md", "a.md"]);
    await fs.mkdir("dir");
    await fs.mkdir("p/q");
    expect(root.paths()).toContain("p/q/");
  });

  it("writes to one path one after another", async () => {
    const fs = new FsAccessVaultFs(new FakeDirectory("Vault"));
    const results = await Promise.allSettled([
      fs.writeText("race.md", "first", { expectedMtimeMs: null }),
      fs.writeText("race.md", "second", { expectedMtimeMs: null }),
    ]);
    expect(results.map((r) => r.status)).toEqual(["fulfilled", "rejected"]);
    expect(await fs.readText("race.md")).toBe("first");
  });

  it("refuses bytes that are not UTF-8 as text and keeps them", async () => {
    const root = new FakeDirectory("Vault");
    root.put("latin1.md", new Uint8Array([0x63, 0x61, 0x66, 0xe9]));
    const fs = new FsAccessVaultFs(root);
    expect(await failure(fs.readText("latin1.md"))).toEqual(["UNSUPPORTED", "The file is not valid UTF-8 text", "latin1.md"]);
    expect(await fs.readBytes("latin1.md")).toEqual(new Uint8Array([0x63, 0x61, 0x66, 0xe9]));
  });

  it("removes files and folders, full ones only when asked", async () => {
    const root = new FakeDirectory("Vault");
    root.put("f/a.md", "a");
    const fs = new FsAccessVaultFs(root);
    expect(await failure(fs.remove("f"))).toEqual(["IO", "Folder is not empty: f", "f"]);
    expect(await failure(fs.remove("g/x.md"))).toEqual(["NOT_FOUND", "Not found: g/x.md", "g/x.md"]);
    await fs.remove("f", { recursive: true });
    expect(root.paths()).toEqual([]);
  });

  it("moves folders by copying and then removing", async () => {
    const root = new FakeDirectory("Vault");
    root.put("Old/a.md", "a");
    root.put("Old/sub/b.png", new Uint8Array([1, 2]));
    root.put("taken.md", "t");
    const fs = new FsAccessVaultFs(root);
    expect(await failure(fs.rename("Old", "Old/sub/x"))).toEqual(["INVALID_PATH", "Cannot move a folder into itself", "Old/sub/x"]);
    expect(await failure(fs.rename("Old/a.md", "taken.md"))).toEqual(["EXISTS", "Destination already exists: taken.md", "taken.md"]);
    expect(await failure(fs.rename("none", "x"))).toEqual(["NOT_FOUND", "Not found: none", "none"]);
    await fs.rename("Old", "New/Place");
    expect(root.paths()).toEqual(["New/", "New/Place/", "New/Place/a.md", "New/Place/sub/", "New/Place/sub/b.png", "taken.md"]);
    expect(await fs.readBytes("New/Place/sub/b.png")).toEqual(new Uint8Array([1, 2]));
  });

  it("keeps the source when the copy fails half-way", async () => {
    const root = new FakeDirectory("Vault");
    root.put("Src/one.md", "1");
    root.put("Src/two.md", "2");
    root.volume.unreadable.add("two.md");
    const fs = new FsAccessVaultFs(root);
    const [code] = await failure(fs.rename("Src", "Dst"));
    expect(code).toBe("IO");
    expect(root.paths()).toEqual(["Src/", "Src/one.md", "Src/two.md"]);
  });

  it("renames by letter case through a temporary copy where names ignore case", async () => {
    const root = new FakeDirectory("Vault", { caseInsensitive: true, now: 1, unreadable: new Set() });
    root.put("Folder/a.md", "a");
    const fs = new FsAccessVaultFs(root);
    await fs.rename("Folder", "folder");
    expect(root.paths()).toEqual(["folder/", "folder/a.md"]);
  });

  it("keeps a leftover temporary copy and the source when a letter-case rename cannot start", async () => {
    const root = new FakeDirectory("Vault", { caseInsensitive: true, now: 1, unreadable: new Set() });
    root.put("Folder/a.md", "a");
    root.put("Folder.corvane-rename/b.md", "left from an earlier try");
    const fs = new FsAccessVaultFs(root);
    expect(await failure(fs.rename("Folder", "folder"))).toEqual([
      "EXISTS",
      "Destination already exists: Folder.corvane-rename",
      "Folder.corvane-rename",
    ]);
    expect(root.paths()).toEqual(["Folder.corvane-rename/", "Folder.corvane-rename/b.md", "Folder/", "Folder/a.md"]);
  });

  it("treats names differing in letter case as two entries when the browser cannot compare them", async () => {
    const root = new FakeDirectory("Vault");
    const upper = root.put("Note.md", "upper");
    const lower = root.put("note.md", "lower");
    for (const handle of [upper, lower]) Object.defineProperty(handle, "isSameEntry", { value: undefined });
    const fs = new FsAccessVaultFs(root);
    expect((await failure(fs.rename("Note.md", "note.md")))[0]).toBe("EXISTS");
    expect([await fs.readText("Note.md"), await fs.readText("note.md")]).toEqual(["upper", "lower"]);
  });

  it("never overwrites a second entry that differs only in letter case", async () => {
    const root = new FakeDirectory("Vault");
    root.put("Note.md", "upper");
    root.put("note.md", "lower");
    const fs = new FsAccessVaultFs(root);
    expect(await failure(fs.rename("Note.md", "note.md"))).toEqual(["EXISTS", "Destination already exists: note.md", "note.md"]);
    expect([await fs.readText("Note.md"), await fs.readText("note.md")]).toEqual(["upper", "lower"]);
  });
});
