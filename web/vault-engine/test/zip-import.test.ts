import { describe, expect, it } from "vitest";
import { MemoryVaultFs, VaultError, isVaultError } from "@corvane/shared-types";
import { buildZip, exportZip, importFromFs, importZip, planZipImport } from "../src/zip/index";
import { craftZip } from "./fixtures/zip/craftZip";
import { FakeArchiveEngine, vaultContents } from "./fixtures/zip/fakeArchiveEngine";

const encode = (value: string) => new TextEncoder().encode(value);

async function failure(action: () => Promise<unknown>): Promise<Error> {
  try {
    await action();
  } catch (error) {
    return error as Error;
  }
  throw new Error("the operation succeeded");
}

function visible(contents: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(contents).filter(([path]) => !path.split("/").some((s) => s.startsWith("."))));
}

describe("exportZip and importZip", () => {
  it("carry a whole vault into another one keeping every byte", async () => {
    const binary = new Uint8Array(4096).map((_, index) => (index * 7919) & 0xff);
    const source = new FakeArchiveEngine({
      "Home.md": "# Home\n[[Projects/Plan]] and [[Missing note]]\n",
      "Projects/Plan.md": "plan",
      "Projects/Ünïcode 日本.md": "テキスト",
      "Projects/board.canvas": '{"nodes":[]}',
      "Media/photo.jpg": binary,
      "Media/clip.bin": new Uint8Array([0, 1, 2, 255]),
      "Empty.md": "",
      ".corvane/config.json": "{}",
      "notes/.hidden/secret.md": "hidden",
    });
    await source.fs.mkdir("Archive/Old");
    const archive = await exportZip(source);
    expect(source.journal).not.toContain("lock");

    const target = new FakeArchiveEngine();
    const report = await importZip(target, archive, "Source vault", { destination: "" });
    expect(vaultContents(target.fs)).toEqual(visible(vaultContents(source.fs)));
    expect((await target.fs.stat("Archive/Old"))?.kind).toBe("dir");
    expect(report).toMatchObject({
      source: "Source vault",
      destination: "",
      copied: 7,
      skippedExisting: 0,
      skippedIgnored: 0,
      renamed: [],
      warnings: [],
      errors: [],
      notes: 4,
      canvases: 1,
      attachments: 2,
      unresolvedLinks: 1,
      startedAt: target.clock,
      finishedAt: target.clock,
    });
    expect(target.journal[0]).toBe("lock");
    expect(target.journal.at(-1)).toBe('reconcile "" external=false quiet=true');
    expect(target.changed).toEqual([""]);
  });

  it("exports chosen paths or one folder, leaving hidden paths out and refusing missing ones", async () => {
    const engine = new FakeArchiveEngine({
      "a.md": "a",
      "b.md": "b",
      "Folder/c.md": "c",
      "Folder/.obsidian/x.json": "{}",
      "Folder/Sub/d.md": "d",
      ".trash/old.md": "old",
    });
    await engine.fs.mkdir("Folder/Empty");
    const paths = async (archive: Uint8Array) => {
      const plan = await planZipImport(archive);
      return [...plan.files.map((file) => file.path), ...plan.dirs.map((dir) => dir + "/")];
    };
    expect(await paths(await exportZip(engine, { paths: ["a.md", "Folder/Sub", ".trash/old.md"] }))).toEqual([
      "a.md",
      "Folder/Sub/d.md",
    ]);
    expect(await paths(await exportZip(engine, { folder: "Folder" }))).toEqual([
      "Folder/Sub/d.md",
      "Folder/c.md",
      "Folder/Empty/",
    ]);
    const missing = await failure(() => exportZip(engine, { paths: ["a.md", "gone.md"] }));
    expect(isVaultError(missing, "NOT_FOUND")).toBe(true);
    expect(missing.message).toBe("Not found: gone.md");
    const unsafe = await failure(() => exportZip(engine, { paths: ["../outside.md"] }));
    expect(unsafe).toBeInstanceOf(VaultError);
  });
});

describe("importZip", () => {
  it("imports into \"Imported <label>\" by default and refuses hidden destinations", async () => {
    const engine = new FakeArchiveEngine();
    const archive = await buildZip([{ path: "n.md", data: encode("n") }]);
    const report = await importZip(engine, archive, "My: Notes?");
    expect(report.destination).toBe("Imported My Notes");
    expect(vaultContents(engine.fs)).toEqual({ "Imported My Notes/n.md": "n" });
    expect((await importZip(engine, archive, "")).destination).toBe("Imported vault");

    for (const destination of [".corvane", "Notes/.secret"]) {
      const error = await failure(() => importZip(engine, archive, "x", { destination }));
      expect(isVaultError(error, "INVALID_PATH")).toBe(true);
      expect(error.message).toBe("Cannot import into a hidden folder");
    }
  });

  it("skips or renames files whose names are taken in any letter case", async () => {
    const archive = await buildZip([
      { path: "note.md", data: encode("incoming note") },
      { path: "image.PNG", data: encode("incoming image") },
      { path: "fresh.md", data: encode("fresh") },
    ]);
    const existing = { "Dest/Note.md": "mine", "Dest/image.png": "my image", "Dest/note (imported).md": "earlier import" };

    const skipping = new FakeArchiveEngine(existing);
    const skipped = await importZip(skipping, archive, "x", { destination: "Dest" });
    expect(skipped).toMatchObject({ copied: 1, skippedExisting: 2, renamed: [] });
    expect(vaultContents(skipping.fs)).toEqual({ ...existing, "Dest/fresh.md": "fresh" });

    const renaming = new FakeArchiveEngine(existing);
    const renamed = await importZip(renaming, archive, "x", { destination: "Dest", onConflict: "rename" });
    expect(renamed).toMatchObject({ copied: 3, skippedExisting: 0 });
    expect(renamed.renamed).toEqual([
      { from: "Dest/note.md", to: "Dest/note (imported 2).md", reason: "A file with this name already exists" },
      { from: "Dest/image.PNG", to: "Dest/image (imported).PNG", reason: "A file with this name already exists" },
    ]);
    expect(vaultContents(renaming.fs)).toMatchObject({
      "Dest/Note.md": "mine",
      "Dest/note (imported 2).md": "incoming note",
      "Dest/image (imported).PNG": "incoming image",
    });
  });

  it("adjusts names Windows or Android cannot hold and says so", async () => {
    const engine = new FakeArchiveEngine();
    const archive = craftZip([
      { name: "ab:c.md", data: "colon" },
      { name: "what?/x.md", data: "question" },
      { name: "plain.md", data: "plain" },
    ]);
    const report = await importZip(engine, archive, "x", { destination: "In" });
    expect(report.renamed).toEqual([
      { from: "ab:c.md", to: "In/ab_c.md", reason: "Name not valid on Windows/Android; adjusted" },
      { from: "what?/x.md", to: "In/what_/x.md", reason: "Name not valid on Windows/Android; adjusted" },
    ]);
    expect(report.warnings).toEqual([
      "2 file name(s) contained characters that are not valid on Windows or Android and were adjusted.",
    ]);
    expect(vaultContents(engine.fs)).toEqual({ "In/ab_c.md": "colon", "In/what_/x.md": "question", "In/plain.md": "plain" });
  });

  it("leaves out tools' folders in any letter case", async () => {
    const archive = craftZip([
      { name: ".GIT/HEAD", data: "ref" },
      { name: "sub/.Git/config", data: "cfg" },
      { name: "Node_Modules/x/index.js", data: "x" },
      { name: ".Corvane/index-cache.json", data: "{}" },
      { name: "notes/a.md", data: "a" },
    ]);
    const engine = new FakeArchiveEngine();
    await importZip(engine, archive, "x", { destination: "Other", includeHiddenFolders: true });
    expect(vaultContents(engine.fs)).toEqual({ "Other/notes/a.md": "a" });
  });

  it("leaves out tools' folders and dot-folders, and keeps root dot-folders out of the root", async () => {
    const archive = craftZip([
      { name: ".obsidian/app.json", data: "{}" },
      { name: "notes/.attachments/pic.png", data: "png" },
      { name: ".git/HEAD", data: "ref" },
      { name: "sub/.git/config", data: "cfg" },
      { name: ".corvane/config.json", data: "{}" },
      { name: "__MACOSX/._a.md", data: "junk" },
      { name: "notes/a.md", data: "a" },
    ]);
    const plain = new FakeArchiveEngine();
    const report = await importZip(plain, archive, "x", { destination: "" });
    expect(report).toMatchObject({ copied: 1, skippedIgnored: 6, skippedExisting: 0 });
    expect(report.warnings).toEqual([
      // Every file under a dot-folder counts as hidden, tools' folders included.
      "Skipped 5 file(s) in hidden folders (names starting with a dot, such as other tools' settings; not needed, the source is never modified).",
    ]);
    expect(vaultContents(plain.fs)).toEqual({ "notes/a.md": "a" });

    const withHidden = new FakeArchiveEngine();
    const full = await importZip(withHidden, archive, "x", { destination: "", includeHiddenFolders: true });
    expect(full).toMatchObject({ copied: 2, skippedIgnored: 5, attachments: 0, notes: 1 });
    expect(full.warnings).toEqual([
      "Skipped 1 file(s) that would have landed in a hidden top-level folder of the vault root; import into a subfolder to keep them.",
    ]);
    expect(vaultContents(withHidden.fs)).toEqual({ "notes/.attachments/pic.png": "png", "notes/a.md": "a" });

    const intoFolder = new FakeArchiveEngine();
    await importZip(intoFolder, archive, "x", { destination: "Other", includeHiddenFolders: true });
    expect(Object.keys(vaultContents(intoFolder.fs))).toContain("Other/.obsidian/app.json");
  });

  it("reports progress every 25 files and at the last", async () => {
    const engine = new FakeArchiveEngine();
    const files = Array.from({ length: 60 }, (_, index) => ({ path: `n${index}.md`, data: encode(String(index)) }));
    await importZip(engine, await buildZip(files), "x");
    expect(engine.progress).toEqual([
      { done: 25, total: 60 },
      { done: 50, total: 60 },
      { done: 60, total: 60 },
    ]);
  });

  it("reports files it could not write and goes on", async () => {
    const engine = new FakeArchiveEngine();
    const write = engine.fs.writeBytes;
    engine.fs.writeBytes = async (path, bytes, options) => {
      if (path.endsWith("b.md")) throw new VaultError("PERMISSION", "Permission denied", path);
      return write(path, bytes, options);
    };
    const archive = await buildZip(["a.md", "b.md", "c.md"].map((path) => ({ path, data: encode(path) })));
    const report = await importZip(engine, archive, "x", { destination: "" });
    expect(report).toMatchObject({ copied: 2, errors: [{ path: "b.md", message: "Permission denied" }] });
    expect(report.warnings).toEqual(["1 file(s) could not be copied; see errors."]);
  });

  it("refuses a dangerous archive as a whole and leaves the vault as it was", async () => {
    const engine = new FakeArchiveEngine({ "keep.md": "keep" });
    const archive = craftZip([
      { name: "fine.md", data: "fine" },
      { name: "../../escape.md", data: "x" },
    ]);
    const error = await failure(() => importZip(engine, archive, "x"));
    expect(isVaultError(error, "UNSUPPORTED")).toBe(true);
    expect(error.message).toBe('Archive rejected: entry "../../escape.md" would escape the destination folder (zip-slip)');
    expect(vaultContents(engine.fs)).toEqual({ "keep.md": "keep" });
    expect(await engine.fs.list("", { recursive: true })).toHaveLength(1);
  });
});

describe("importFromFs", () => {
  it("copies another file system lazily, counting what it brought and the links left unresolved", async () => {
    const other = new MemoryVaultFs({
      "Notes/a.md": "[[b]] [[nowhere]]",
      "Notes/b.md": "back to [[a]]",
      "Boards/plan.canvas": "{}",
      "Files/report.pdf": "pdf",
      ".obsidian/workspace.json": "{}",
    });
    const reads: string[] = [];
    const read = other.readBytes.bind(other);
    other.readBytes = (path) => {
      reads.push(path);
      return read(path);
    };
    const engine = new FakeArchiveEngine({ "Old/Notes/b.md": "already here", "elsewhere.md": "[[ghost]]" });
    const report = await importFromFs(engine, other, "Old");
    expect(report).toMatchObject({
      source: "Old",
      destination: "Imported Old",
      copied: 4,
      skippedIgnored: 1,
      notes: 2,
      canvases: 1,
      attachments: 1,
      unresolvedLinks: 1,
    });
    expect(reads.sort()).toEqual(["Boards/plan.canvas", "Files/report.pdf", "Notes/a.md", "Notes/b.md"]);
    expect(vaultContents(engine.fs)["Imported Old/Notes/a.md"]).toBe("[[b]] [[nowhere]]");
  });
});
