import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryVaultFs, VaultError, type FsChange } from "../src/index";

function clock(start = 1000) {
  let now = start;
  return { now: () => now, set: (value: number) => (now = value) };
}

async function failure(promise: Promise<unknown>): Promise<VaultError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(VaultError);
    return error as VaultError;
  }
  throw new Error("expected a failure");
}

afterEach(() => {
  vi.useRealTimers();
});

describe("MemoryVaultFs", () => {
  it("builds initial files with their parents at the construction time", async () => {
    const fs = new MemoryVaultFs({ "a/b/c.md": "hello", "x.bin": new Uint8Array([0, 255]) }, { now: () => 5 });
    expect(await fs.list("", { recursive: true })).toEqual([
      { path: "a", kind: "dir", size: 0, mtimeMs: 5, ctimeMs: 5 },
      { path: "a/b", kind: "dir", size: 0, mtimeMs: 5, ctimeMs: 5 },
      { path: "a/b/c.md", kind: "file", size: 5, mtimeMs: 5, ctimeMs: 5 },
      { path: "x.bin", kind: "file", size: 2, mtimeMs: 5, ctimeMs: 5 },
    ]);
    expect((await fs.list()).map((e) => e.path)).toEqual(["a", "x.bin"]);
    expect((await fs.list("a")).map((e) => e.path)).toEqual(["a/b"]);
    expect(await fs.stat("")).toEqual({ path: "", kind: "dir", size: 0, mtimeMs: 0, ctimeMs: 0 });
    expect(await fs.stat("missing.md")).toBeNull();
    expect(Object.keys((await fs.stat("a/b/c.md"))!)).toEqual(["path", "kind", "size", "mtimeMs", "ctimeMs"]);
  });

  it("keys from file names are plain paths, letter case included", async () => {
    const fs = new MemoryVaultFs(new Map([["__proto__", "p"], ["Notes/A.md", "upper"], ["notes/a.md", "lower"]]));
    expect(await fs.readText("__proto__")).toBe("p");
    expect(await fs.readText("Notes/A.md")).toBe("upper");
    expect(await fs.readText("notes/a.md")).toBe("lower");
    expect(await fs.stat("notes/A.md")).toBeNull();
  });

  it.each([
    ["list of a missing folder", (fs: MemoryVaultFs) => fs.list("nope"), "NOT_FOUND", "Folder not found: nope", "nope"],
    ["list of a file", (fs: MemoryVaultFs) => fs.list("f.md"), "NOT_A_DIR", "Not a folder: f.md", "f.md"],
    ["read of a missing file", (fs: MemoryVaultFs) => fs.readText("x.md"), "NOT_FOUND", "File not found: x.md", "x.md"],
    ["read of a folder", (fs: MemoryVaultFs) => fs.readBytes("d"), "NOT_A_FILE", "Not a file: d", "d"],
    ["write onto a folder", (fs: MemoryVaultFs) => fs.writeText("d", "x"), "NOT_A_FILE", "A folder exists at d", "d"],
    ["absent expectation on a file", (fs: MemoryVaultFs) => fs.writeText("f.md", "x", { expectedMtimeMs: null }), "EXISTS", "File already exists: f.md", "f.md"],
    ["stale expectation", (fs: MemoryVaultFs) => fs.writeText("f.md", "x", { expectedMtimeMs: 999 }), "CONFLICT", "File changed on disk since it was read: f.md", "f.md"],
    ["time expectation on nothing", (fs: MemoryVaultFs) => fs.writeText("new.md", "x", { expectedMtimeMs: 1000 }), "CONFLICT", "File changed on disk since it was read: new.md", "new.md"],
    ["not-a-number expectation", (fs: MemoryVaultFs) => fs.writeText("f.md", "x", { expectedMtimeMs: Number.NaN }), "CONFLICT", "File changed on disk since it was read: f.md", "f.md"],
    ["write below a file", (fs: MemoryVaultFs) => fs.writeText("f.md/x.md", "x"), "NOT_A_DIR", "A file exists where a folder is needed: f.md", "f.md"],
    ["mkdir over a file", (fs: MemoryVaultFs) => fs.mkdir("f.md"), "NOT_A_DIR", "A file exists at f.md", "f.md"],
    ["rename of nothing", (fs: MemoryVaultFs) => fs.rename("x.md", "y.md"), "NOT_FOUND", "Not found: x.md", "x.md"],
    ["rename onto a file", (fs: MemoryVaultFs) => fs.rename("d", "f.md"), "EXISTS", "Destination already exists: f.md", "f.md"],
    ["folder into itself", (fs: MemoryVaultFs) => fs.rename("d", "d/e/d"), "INVALID_PATH", "Cannot move a folder into itself", "d/e/d"],
    ["remove of nothing", (fs: MemoryVaultFs) => fs.remove("x"), "NOT_FOUND", "Not found: x", "x"],
    ["remove of a full folder", (fs: MemoryVaultFs) => fs.remove("d"), "IO", "Folder is not empty: d", "d"],
    ["write to the root", (fs: MemoryVaultFs) => fs.writeText("", "x"), "INVALID_PATH", "The vault root cannot be used here", ""],
    ["escaping path", (fs: MemoryVaultFs) => fs.readText("../x.md"), "OUTSIDE_VAULT", "Path escapes the vault", "../x.md"],
    ["absolute path", (fs: MemoryVaultFs) => fs.stat("/f.md"), "INVALID_PATH", "Absolute paths are not allowed", "/f.md"],
  ])("refuses %s", async (_name, act, code, message, path) => {
    const fs = new MemoryVaultFs({ "f.md": "text", "d/inner.md": "x" }, { now: () => 1000 });
    const error = await failure(act(fs));
    expect([error.code, error.message, error.path]).toEqual([code, message, path]);
  });

  it("moves times forward on every write, even with a clock behind", async () => {
    const time = clock(1000);
    const fs = new MemoryVaultFs({}, { now: time.now });
    const first = await fs.writeText("n.md", "1", { expectedMtimeMs: null });
    const second = await fs.writeText("n.md", "2", { expectedMtimeMs: first.mtimeMs });
    time.set(10);
    const third = await fs.writeText("n.md", "3");
    expect([first.mtimeMs, second.mtimeMs, third.mtimeMs]).toEqual([1000, 1001, 1002]);
    expect(third.ctimeMs).toBe(1000);
    time.set(5000);
    expect((await fs.writeText("n.md", "4")).mtimeMs).toBe(5000);
  });

  it("refuses text that is not UTF-8 and keeps its bytes", async () => {
    const bytes = new Uint8Array([0x61, 0xff, 0x62]);
    const fs = new MemoryVaultFs({ "bad.md": bytes, "bom.md": new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0x69]) });
    const error = await failure(fs.readText("bad.md"));
    expect([error.code, error.message, error.path]).toEqual(["UNSUPPORTED", "The file is not valid UTF-8 text", "bad.md"]);
    expect(await fs.readBytes("bad.md")).toEqual(bytes);
    expect(await fs.readText("bom.md")).toBe("hi");
    const snapshot = fs.snapshotAll();
    expect([...snapshot.keys()]).toEqual(["bad.md", "bom.md"]);
    expect(snapshot.get("bad.md")).toEqual(bytes);
    expect(snapshot.get("bom.md")).toBe("\ufeffhi");
  });

  it("copies bytes in and out", async () => {
    const input = new Uint8Array([1, 2, 3]);
    const fs = new MemoryVaultFs();
    await fs.writeBytes("b.bin", input);
    input[0] = 9;
    const read = await fs.readBytes("b.bin");
    read[1] = 9;
    expect(await fs.readBytes("b.bin")).toEqual(new Uint8Array([1, 2, 3]));
  });

  it("lists in code-unit order as paths appear, move and go after a first listing", async () => {
    const fs = new MemoryVaultFs({ "b.md": "b", "Z/y.md": "y", "é.md": "e" });
    const paths = async () => (await fs.list("", { recursive: true })).map((entry) => entry.path);
    expect(await paths()).toEqual(["Z", "Z/y.md", "b.md", "é.md"]);
    await fs.writeText("a/c.md", "c");
    await fs.writeText("Z/a.md", "a");
    await fs.mkdir("B");
    await fs.rename("Z", "m");
    await fs.remove("b.md");
    await fs.writeText("a/c.md", "changed");
    expect(await paths()).toEqual(["B", "a", "a/c.md", "m", "m/a.md", "m/y.md", "é.md"]);
    expect((await fs.list("m")).map((entry) => entry.path)).toEqual(["m/a.md", "m/y.md"]);
  });

  it("renames folders with everything below them and keeps file times", async () => {
    const time = clock(1000);
    const fs = new MemoryVaultFs({ "Folder/a.md": "a", "Folder/sub/b.md": "b" }, { now: time.now });
    time.set(2000);
    await fs.rename("Folder", "folder");
    expect((await fs.list("", { recursive: true })).map((e) => [e.path, e.mtimeMs])).toEqual([
      ["folder", 1000],
      ["folder/a.md", 1000],
      ["folder/sub", 1000],
      ["folder/sub/b.md", 1000],
    ]);
    await fs.rename("folder/a.md", "deep/new/a.md");
    expect((await fs.stat("deep/new"))?.mtimeMs).toBe(2000);
    await fs.rename("deep", "deep");
    await fs.remove("deep", { recursive: true });
    expect(await fs.stat("deep/new/a.md")).toBeNull();
  });

  it("delivers de-duplicated changes in one list on the next turn", async () => {
    vi.useFakeTimers();
    const fs = new MemoryVaultFs({}, { now: () => 1 });
    await fs.writeText("early.md", "not recorded");
    const seen: FsChange[][] = [];
    const off = await fs.watch((changes) => seen.push(changes));
    await fs.writeText("a/n.md", "1");
    await fs.writeText("a/n.md", "2");
    await fs.writeText("a/n.md", "3");
    await fs.rename("a/n.md", "a/m.md");
    await fs.remove("early.md");
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(seen).toEqual([
      [
        { kind: "create", path: "a" },
        { kind: "create", path: "a/n.md" },
        { kind: "modify", path: "a/n.md" },
        { kind: "rename", path: "a/m.md", oldPath: "a/n.md" },
        { kind: "delete", path: "early.md" },
      ],
    ]);
    off();
    await fs.writeText("later.md", "x");
    vi.advanceTimersByTime(0);
    expect(seen).toHaveLength(1);
  });

  it("keeps delivering when one listener throws, and flushes on demand", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const fs = new MemoryVaultFs();
    const seen: string[] = [];
    await fs.watch(() => {
      throw new Error("boom");
    });
    await fs.watch((changes) => seen.push(...changes.map((c) => c.path)));
    await fs.mkdir("x/y");
    await fs.mkdir("x/y");
    fs.flushWatchEvents();
    expect(seen).toEqual(["x", "x/y"]);
    expect(errors).toHaveBeenCalledWith("[corvane] watch listener threw", expect.any(Error));
    errors.mockRestore();
  });

  it("has mediaUrl only when given", () => {
    expect(new MemoryVaultFs().mediaUrl).toBeUndefined();
    const fs = new MemoryVaultFs({}, { mediaUrl: (p) => `blob:${p}` });
    expect(fs.mediaUrl?.("a.png")).toBe("blob:a.png");
  });
});
