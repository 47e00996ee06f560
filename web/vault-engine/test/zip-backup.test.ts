import { describe, expect, it } from "vitest";
import { isVaultError } from "@corvane/shared-types";
import { backupPath, buildZip, createBackup, planZipImport, restoreBackup } from "../src/zip/index";
import { FakeArchiveEngine, vaultContents } from "./fixtures/zip/fakeArchiveEngine";

const encode = (value: string) => new TextEncoder().encode(value);
const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 255]);

function sampleVault(): FakeArchiveEngine {
  const engine = new FakeArchiveEngine({
    "Welcome.md": "# Welcome\n[[Projects/Plan]]\n",
    "Projects/Plan.md": "plan v1",
    "Projects/diagram.png": PNG,
    ".obsidian/app.json": "{}",
    ".git/HEAD": "ref: main",
    "node_modules/x/index.js": "x",
    ".stfolder/marker": "",
    ".corvane/config.json": '{\n  "linkFormat": "markdown"\n}\n',
    ".corvane/snapshots/abc/meta.json": '{"path":"Projects/Plan.md"}',
    ".corvane/index-cache.json": "{}",
    ".corvane/backups/old.zip": "PK",
  });
  return engine;
}

async function failure(action: () => Promise<unknown>): Promise<Error> {
  try {
    await action();
  } catch (error) {
    return error as Error;
  }
  throw new Error("the operation succeeded");
}

describe("createBackup", () => {
  it("archives the vault without tools' folders, and the reserved folder only on request", async () => {
    const engine = sampleVault();
    await engine.fs.mkdir("Empty/Inner");
    const plain = await createBackup(engine);
    const plainPlan = await planZipImport(plain.data);
    expect(plainPlan.files.map((file) => file.path)).toEqual([
      ".obsidian/app.json",
      "Projects/Plan.md",
      "Projects/diagram.png",
      "Welcome.md",
    ]);
    expect(plainPlan.dirs).toEqual(["Empty/Inner"]);
    expect(plain).toMatchObject({ fileCount: 4, totalBytes: 2 + 7 + 10 + 28, createdAt: engine.clock });
    expect(engine.journal[0]).toBe("lock");

    const full = await createBackup(engine, { includeCorvaneData: true });
    const fullPaths = (await planZipImport(full.data)).files.map((file) => file.path);
    expect(fullPaths).toContain(".corvane/config.json");
    expect(fullPaths).toContain(".corvane/snapshots/abc/meta.json");
    expect(fullPaths).not.toContain(".corvane/index-cache.json");
    expect(fullPaths).not.toContain(".corvane/backups/old.zip");
  });

  it("refuses a backup its own restore would refuse, reading nothing", async () => {
    const cases: [Record<string, string>, object, string][] = [
      [{ "a.md": "a", "b.md": "b", "c.md": "c" }, { maxEntries: 2 }, "the vault holds 3 files and empty folders, more than a restore accepts (limit 2)."],
      [{ "big.md": "x".repeat(100) }, { maxEntryBytes: 50 }, '"big.md" is 100 bytes, larger than a restore accepts (limit 50 bytes).'],
      [{ "a.md": "x".repeat(60), "b.md": "y".repeat(60) }, { maxTotalBytes: 100 }, "the files total 120 bytes, more than a restore accepts (limit 100 bytes)."],
      [{ "Note.md": "a", "note.md": "b" }, {}, '"Note.md" and "note.md" differ only in letter case, which a restore refuses; rename one and try again.'],
    ];
    for (const [files, limits, reason] of cases) {
      const engine = new FakeArchiveEngine(files);
      engine.zipLimits = limits;
      let reads = 0;
      const read = engine.fs.readBytes.bind(engine.fs);
      engine.fs.readBytes = (path) => {
        reads++;
        return read(path);
      };
      const error = await failure(() => createBackup(engine));
      expect(isVaultError(error, "UNSUPPORTED")).toBe(true);
      expect(error.message).toBe("Backup not created: " + reason);
      expect(reads).toBe(0);
    }
  });

  it("backs up a large, very compressible file so that it restores", async () => {
    const engine = new FakeArchiveEngine({ "log.txt": new Uint8Array(5 * 1024 * 1024) });
    const backup = await createBackup(engine);
    const target = new FakeArchiveEngine();
    const result = await restoreBackup(target, backup.data, { mode: "overwrite" });
    expect(result.restored).toBe(1);
    expect((await target.fs.stat("log.txt"))?.size).toBe(5 * 1024 * 1024);
  });

  it("names stored backups after the vault and the local time", () => {
    expect(backupPath("My: Vault", new Date(2024, 2, 5, 9, 7, 3).getTime())).toBe(
      ".corvane/backups/My Vault backup 2024-03-05 09.07.03.zip",
    );
    expect(backupPath("", 0)).toMatch(/^\.corvane\/backups\/vault backup 1970-01-01 01\.00\.00\.zip$/);
  });
});

describe("restoreBackup", () => {
  async function backupOf(engine: FakeArchiveEngine, includeCorvaneData = true): Promise<Uint8Array> {
    return (await createBackup(engine, { includeCorvaneData })).data;
  }

  it("restores into a new folder by default, reserved files included but never the cache or backups", async () => {
    const archive = await buildZip(
      [
        { path: "Welcome.md", data: encode("hello") },
        { path: ".corvane/config.json", data: encode("{}") },
        { path: ".corvane/index-cache.json", data: encode("{}") },
        { path: ".corvane/backups/b.zip", data: encode("PK") },
      ],
      ["Empty"],
    );
    const engine = new FakeArchiveEngine({ "Restored backup 2024-03-05 140000/x.md": "taken" });
    const result = await restoreBackup(engine, archive);
    const folder = "Restored backup 2024-03-05 140000 1";
    expect(result).toEqual({ restored: 2, destination: folder, warnings: [] });
    expect(Object.keys(vaultContents(engine.fs)).filter((path) => path.startsWith(folder))).toEqual([
      `${folder}/.corvane/config.json`,
      `${folder}/Welcome.md`,
    ]);
    expect((await engine.fs.stat(`${folder}/Empty`))?.kind).toBe("dir");
    expect(engine.journal).not.toContain("config loaded");
    expect(engine.journal.slice(-2)).toEqual([`reconcile "${folder}" external=false quiet=false`, "cache stale"]);
  });

  it.each([
    [".corvane/Index-Cache.json", false],
    [".CORVANE/index-cache.json", false],
    [".corvane/BACKUPS/x.zip", false],
    [".corvane/Backups/deep/y.zip", false],
    [".corvane/backups-old/z.md", true],
    [".corvane/Config.json", true],
  ])("restores %j over the vault: %s (the cache and backups compare without letter case)", async (path, restored) => {
    const archive = await buildZip([{ path, data: encode("{}") }], []);
    const engine = new FakeArchiveEngine({});
    await restoreBackup(engine, archive, { mode: "overwrite" });
    const written = Object.keys(vaultContents(engine.fs));
    const isReservedRoot = path.startsWith(".corvane/");
    expect(written).toEqual(restored && isReservedRoot ? [path] : []);
  });

  it("writes nothing over an unchanged vault in overwrite mode", async () => {
    const engine = sampleVault();
    const archive = await backupOf(engine);
    const before = await engine.fs.list("", { recursive: true });
    engine.journal.length = 0;
    const result = await restoreBackup(engine, archive, { mode: "overwrite" });
    expect(result.restored).toBe(0);
    expect(engine.journal.filter((line) => line.startsWith("write") || line.startsWith("snapshot"))).toEqual([]);
    expect(await engine.fs.list("", { recursive: true })).toEqual(before);
  });

  it("snapshots a changed file before overwriting it, and reloads restored settings", async () => {
    const engine = sampleVault();
    const archive = await backupOf(engine);
    engine.clock += 60_000;
    await engine.fs.writeText("Projects/Plan.md", "plan v2, edited after the backup");
    await engine.fs.writeText(".corvane/config.json", "{}\n");
    await engine.fs.remove("Welcome.md");
    await engine.fs.writeText(".corvane/index-cache.json", "newer cache");
    engine.journal.length = 0;

    const result = await restoreBackup(engine, archive, { mode: "overwrite" });
    expect(result.restored).toBe(3);
    const contents = vaultContents(engine.fs);
    expect(contents["Projects/Plan.md"]).toBe("plan v1");
    expect(contents["Welcome.md"]).toBe("# Welcome\n[[Projects/Plan]]\n");
    expect(contents[".corvane/config.json"]).toBe('{\n  "linkFormat": "markdown"\n}\n');
    expect(contents[".corvane/index-cache.json"]).toBe("newer cache");
    expect(engine.journal.indexOf("snapshot Projects/Plan.md forced")).toBe(
      engine.journal.indexOf("write Projects/Plan.md") - 1,
    );
    expect(new TextDecoder().decode(engine.snapshotsTaken.find((s) => s.path === "Projects/Plan.md")?.content)).toBe(
      "plan v2, edited after the backup",
    );
    expect(engine.journal).toContain("config loaded");
    expect(engine.journal.slice(-2)).toEqual(['reconcile "" external=false quiet=false', "cache stale"]);
    // `.obsidian` is a hidden top-level folder: never written into the root, reported once.
    expect(result.warnings).toEqual([
      "Skipped 1 file(s) in hidden folders: they are never written into the vault root. Restore into a subfolder to get them back.",
    ]);
    expect(engine.warnings).toEqual(result.warnings);
  });

  it("leaves existing files alone in skip-existing mode and warns where a folder stands", async () => {
    const engine = new FakeArchiveEngine({ "a.md": "current", "b.md/inside.md": "folder in the way" });
    const archive = await buildZip([
      { path: "a.md", data: encode("from backup") },
      { path: "b.md", data: encode("from backup") },
      { path: "c.md", data: encode("new") },
    ]);
    const result = await restoreBackup(engine, archive, { mode: "skip-existing" });
    expect(result).toEqual({ restored: 1, destination: "", warnings: ["Skipped b.md: a folder with that name exists"] });
    expect(vaultContents(engine.fs)).toEqual({ "a.md": "current", "b.md/inside.md": "folder in the way", "c.md": "new" });
  });

  it("stops at a file that changes while it is being replaced, keeping what was written", async () => {
    const engine = new FakeArchiveEngine({ "a.md": "old a", "b.md": "old b", "c.md": "old c" });
    const archive = await buildZip(["a.md", "b.md", "c.md"].map((path) => ({ path, data: encode("restored " + path) })));
    const take = engine.snapshots.take;
    engine.snapshots.take = async (path, content, options) => {
      await take(path, content, options);
      if (path === "b.md") await engine.fs.writeText("b.md", "typed meanwhile");
    };
    const error = await failure(() => restoreBackup(engine, archive, { mode: "overwrite" }));
    expect(isVaultError(error, "CONFLICT")).toBe(true);
    expect(vaultContents(engine.fs)).toEqual({ "a.md": "restored a.md", "b.md": "typed meanwhile", "c.md": "old c" });
    expect(engine.journal.slice(-2)).toEqual(['reconcile "" external=false quiet=false', "cache stale"]);
  });

  it("refuses an archive with a name the vault cannot hold and writes nothing", async () => {
    const engine = sampleVault();
    const before = vaultContents(engine.fs);
    const archive = await buildZip([
      { path: "fine.md", data: encode("fine") },
      { path: "ab:c.md", data: encode("x") },
    ]);
    for (const mode of ["subfolder", "overwrite", "skip-existing"] as const) {
      const error = await failure(() => restoreBackup(engine, archive, { mode }));
      expect(isVaultError(error, "UNSUPPORTED")).toBe(true);
      expect(error.message).toBe('Archive rejected: entry "ab:c.md" has a name that is not valid in a vault');
    }
    const fine = await buildZip([{ path: "Projects/Plan.md", data: encode("replaced") }]);
    const unknownMode = await failure(() => restoreBackup(engine, fine, { mode: "Overwrite" as never }));
    expect(unknownMode.message).toBe("Unknown restore mode: Overwrite");
    expect(vaultContents(engine.fs)).toEqual(before);
    expect(engine.journal.filter((line) => line.startsWith("write"))).toEqual([]);
  });
});
