import { afterEach, describe, expect, it } from "vitest";
import { MemoryVaultFs, VaultError, hashPath } from "@corvane/shared-types";
import { SNAPSHOT_ROOT } from "@corvane/vault-engine";
import { newMarkdownDest, rewriteCanvasFileRefs } from "../src/renameLinks";
import { type EventLog, rejection, closeOpenedEngines, fileEvents, openClockedVault, TEST_START } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";

const START = TEST_START;
afterEach(closeOpenedEngines);

const openVault = (files: Record<string, string>, fs?: MemoryVaultFs) => openClockedVault(files, { fs });

function warnings(log: EventLog): string[] {
  return log.filter(([name]) => name === "warning").map(([, payload]) => (payload as { message: string }).message);
}

describe("checking a rename", () => {
  it.each([
    ["missing.md", "x.md", "NOT_FOUND", "Not found: missing.md"],
    ["F", "F/inner/F", "INVALID_PATH", "Cannot move a folder into itself"],
    ["F", "f/deeper", "INVALID_PATH", "Cannot move a folder into itself"],
    ["a.md", "a#1.md", "INVALID_PATH", "Names cannot contain # ^ | [ ] because they cannot be linked to"],
    ["a.md", "[a].md", "INVALID_PATH", "Names cannot contain # ^ | [ ] because they cannot be linked to"],
    ["a.md", "a^b.md", "INVALID_PATH", "Names cannot contain # ^ | [ ] because they cannot be linked to"],
    ["a.md", "b.md", "EXISTS", "Destination already exists: b.md"],
    ["a.md", "F", "EXISTS", "Destination already exists: F"],
    ["a.md", "B.md", "EXISTS", "Destination already exists: B.md"],
    ["a.md", "f", "EXISTS", "Destination already exists: f"],
    ["a.md", "f/x.md", "EXISTS", "Destination already exists: f/x.md"],
    ["F/n.md", "F/N.MD", "EXISTS", "Destination already exists: F/N.MD"],
    ["a.md", ".corvane/a.md", "INVALID_PATH", "This location is reserved or hidden"],
    ["a.md", "../a.md", "OUTSIDE_VAULT", "Path escapes the vault"],
  ])("%s -> %s fails with %s", async (from, to, code, message) => {
    const files = { "a.md": "[[b]]", "b.md": "[[a]]", "F/n.md": "[[a]]", "F/N.md": "" };
    const { fs, engine } = await openVault(files);
    const before = fs.snapshotAll();
    const error = await rejection(engine.rename(from, to));
    expect([error.code, error.message]).toEqual([code, message]);
    expect(fs.snapshotAll()).toEqual(before);
    expect((await rejection(engine.previewRename(from, to))).code).toBe(code);
  });

  it("allows a change of letter case only, and answers a rename onto itself at once", async () => {
    const { fs, engine, log } = await openVault({ "Note.md": "x", "b.md": "[[Note]]" });
    expect(await engine.rename("Note.md", "Note.md")).toEqual({ from: "Note.md", to: "Note.md", updatedFiles: [] });
    const result = await engine.rename("Note.md", "note.md");
    expect(result.to).toBe("note.md");
    expect(await fs.readText("note.md")).toBe("x");
    expect(engine.getNote("Note.md")).toBeUndefined();
    expect(engine.getBacklinks("note.md").map((b) => b.source)).toEqual(["b.md"]);
    // [[Note]] still reaches the file in any letter case: nothing to rewrite.
    expect(await fs.readText("b.md")).toBe("[[Note]]");
    expect(fileEvents(log)).toEqual([["file-renamed", { path: "note.md", oldPath: "Note.md", external: false }]]);
  });
});

describe("letter-case twins", () => {
  it("refuses a rename that would leave two names differing only in letter case, and nothing changes", async () => {
    const { fs, engine } = await openVault({ "note.md": "", "b.md": "", "n.md": "[[note]]" });
    const before = fs.snapshotAll();
    const error = await rejection(engine.rename("note.md", "B.md"));
    expect([error.code, error.message]).toEqual(["EXISTS", "Destination already exists: B.md"]);
    expect(fs.snapshotAll()).toEqual(before);
    expect(engine.checkIntegrity()).toEqual([]);
    // Backups refuse twins: the vault still has none.
    expect((await engine.createBackup()).fileCount).toBe(3);
    // A change of letter case of the source itself stays allowed, for files and folders.
    await engine.rename("note.md", "Note.md");
    expect(await fs.stat("Note.md")).not.toBeNull();
    expect(engine.resolveLink("n.md", "note").path).toBe("Note.md");
    await engine.createFolder("Sub");
    await engine.rename("Sub", "SUB");
    expect(engine.allFolders()).toEqual(["SUB"]);
  });
});

describe("rewriting links", () => {
  it("rewrites wikilinks and Markdown links to a renamed note, keeping the rest of each link", async () => {
    const { fs, engine, log } = await openVault({
      "Folder/A.md": "# Top",
      "Folder/same.md": "[text](<A.md>) [t2](A.md#Top) [t3](./A.md) [t4](/Folder/A.md)",
      "Other/linker.md": "[[A|shown]] [[Folder/A#Top]] ![[A.md]] [[ A \\| cell]] [[a]] [[Other note]]\nline two [[A#^blk]]",
      "Other/Other note.md": "",
    });
    const result = await engine.rename("Folder/A.md", "Folder/B.md");
    expect(result.updatedFiles.sort()).toEqual(["Folder/same.md", "Other/linker.md"]);
    expect(await fs.readText("Other/linker.md")).toBe(
      "[[B|shown]] [[Folder/B#Top]] ![[B.md]] [[ B \\| cell]] [[B]] [[Other note]]\nline two [[B#^blk]]",
    );
    expect(await fs.readText("Folder/same.md")).toBe("[text](<B.md>) [t2](B.md#Top) [t3](./B.md) [t4](/Folder/B.md)");
    expect(engine.getBacklinks("Folder/B.md").map((b) => [b.source, b.mentions.length])).toEqual([
      ["Other/linker.md", 6],
      ["Folder/same.md", 4],
    ]);
    expect(fileEvents(log)).toEqual([
      ["file-renamed", { path: "Folder/B.md", oldPath: "Folder/A.md", external: false }],
      ["file-modified", { path: result.updatedFiles[0], external: true }],
      ["file-modified", { path: result.updatedFiles[1], external: true }],
    ]);
  });

  it("moves a note into another folder, fixing its own relative links and its linkers but no link that still works", async () => {
    const { fs, engine } = await openVault({
      "Notes/a.md": "[sib](./b.md) [bare](b.md) [up](../Top.md) [[b]] [[Top]] [web](https://x.org/a.md)",
      "Notes/b.md": "[back](./a.md) [[a]]",
      "Top.md": "[down](Notes/a.md)",
      "Deep/Dir/x.md": "",
    });
    await engine.rename("Notes/a.md", "Deep/Dir/a.md");
    // A bare Markdown destination still reaches b.md through the wikilink fallback, so it stays.
    expect(await fs.readText("Deep/Dir/a.md")).toBe(
      "[sib](../../Notes/b.md) [bare](b.md) [up](../../Top.md) [[b]] [[Top]] [web](https://x.org/a.md)",
    );
    expect(await fs.readText("Notes/b.md")).toBe("[back](../Deep/Dir/a.md) [[a]]");
    expect(await fs.readText("Top.md")).toBe("[down](Deep/Dir/a.md)");
  });

  it("encodes new Markdown destinations and only angle brackets in the angle form", async () => {
    const { fs, engine } = await openVault({ "a.md": "", "l.md": "[x](a) [y](<a.md#H 1>) [z](a.md#H%201)" });
    await engine.rename("a.md", "My Notes/a (b).md");
    expect(await fs.readText("l.md")).toBe(
      "[x](My%20Notes/a%20%28b%29) [y](<My Notes/a (b).md#H 1>) [z](My%20Notes/a%20%28b%29.md#H%201)",
    );
    expect(engine.getOutgoingLinks("l.md").map((link) => link.resolved.path)).toEqual([
      "My Notes/a (b).md",
      "My Notes/a (b).md",
      "My Notes/a (b).md",
    ]);
    expect(newMarkdownDest("./a.md#x", "F/<y>.md", "n.md", true)).toBe("./F/%3Cy%3E.md#x");
    expect(newMarkdownDest("/a", "F/y z.md", "G/n.md", false)).toBe("/F/y%20z");
  });

  it("rewrites a link whose target was ambiguous toward the file it reached", async () => {
    const { fs, engine } = await openVault({ "x/n.md": "", "y/n.md": "", "y/l.md": "[[n]]" });
    expect(engine.resolveLink("y/l.md", "n")).toMatchObject({ path: "y/n.md", ambiguous: true });
    await engine.rename("y/n.md", "z/m.md");
    expect(await fs.readText("y/l.md")).toBe("[[m]]");
    expect(engine.resolveLink("y/l.md", "m").path).toBe("z/m.md");
  });

  it("keeps folders in a link that named them, using the shortest form that still reaches the note", async () => {
    const { fs, engine } = await openVault({
      "P/a.md": "",
      "Q/a.md": "",
      "l.md": "[[P/a]] [[p/a.md]]",
    });
    await engine.rename("P/a.md", "R/S/a.md");
    expect(await fs.readText("l.md")).toBe("[[R/S/a]] [[R/S/a.md]]");
    await engine.rename("Q/a.md", "Q/z.md");
    await engine.rename("R/S/a.md", "R/S/b.md");
    expect(await fs.readText("l.md")).toBe("[[R/S/b]] [[R/S/b.md]]");
  });

  it("renames a folder with one event and rewrites linkers and canvases", async () => {
    const canvas = JSON.stringify({ nodes: [{ id: "1", type: "file", file: "Proj/a.md" }, { id: "2", type: "text", text: "Proj/a.md" }] }, null, "\t");
    const { fs, engine, log } = await openVault({
      "Proj/a.md": "[[b]]",
      "Proj/sub/b.md": "[r](../a.md)",
      "out.md": "[[Proj/a]] [l](Proj/sub/b.md)",
      "board.canvas": canvas,
    });
    const result = await engine.rename("Proj", "Archive/Proj 2024");
    expect(await fs.readText("out.md")).toBe("[[Archive/Proj 2024/a]] [l](Archive/Proj%202024/sub/b.md)");
    expect(await fs.readText("Archive/Proj 2024/sub/b.md")).toBe("[r](../a.md)");
    expect(await fs.readText("board.canvas")).toBe(canvas.replace('"file": "Proj/a.md"', '"file": "Archive/Proj 2024/a.md"'));
    expect(result.updatedFiles.sort()).toEqual(["board.canvas", "out.md"]);
    expect(fileEvents(log).filter(([name]) => name === "file-renamed")).toEqual([
      ["file-renamed", { path: "Archive/Proj 2024", oldPath: "Proj", external: false }],
    ]);
    expect(engine.allFolders()).toEqual(["Archive", "Archive/Proj 2024", "Archive/Proj 2024/sub"]);
    expect(engine.getEntry("Proj/a.md")).toBeUndefined();
    expect(engine.getBacklinks("Archive/Proj 2024/sub/b.md").map((b) => b.source)).toEqual(["Archive/Proj 2024/a.md", "out.md"]);
    expect(engineInternals(engine).store.canvasesReferencing("Archive/Proj 2024/a.md")).toEqual(["board.canvas"]);
  });

  it("edits only the file member of canvas JSON, in place", () => {
    const text = '{"nodes":[{"file" : "a\\u002emd","x":1},{"label":"file","file2":"a.md"},{"file":"b.md"}]}';
    const moves = new Map([["a.md", "N/a \"q\".md"]]);
    const edits = rewriteCanvasFileRefs(text, moves);
    expect(edits).toHaveLength(1);
    expect(text.slice(0, edits[0].start) + edits[0].text + text.slice(edits[0].end)).toBe(
      '{"nodes":[{"file" : "N/a \\"q\\".md","x":1},{"label":"file","file2":"a.md"},{"file":"b.md"}]}',
    );
    expect(rewriteCanvasFileRefs("not json {", moves)).toEqual([]);
  });
});

describe("what a rename reports and keeps", () => {
  it("leaves links alone when updating is off, while the preview still lists every edit", async () => {
    const { fs, engine } = await openVault({ "A.md": "", "l.md": "top\r\nsee [[A]] and [[A|a]]\r\n[x](A.md)\r\n" });
    await engine.updateConfig({ alwaysUpdateLinks: false });
    const preview = await engine.previewRename("A.md", "B.md");
    expect(preview).toEqual({
      from: "A.md",
      to: "B.md",
      updates: [
        {
          file: "l.md",
          changes: [
            { line: 1, before: "see [[A]] and [[A|a]]", after: "see [[B]] and [[B|a]]" },
            { line: 2, before: "[x](A.md)", after: "[x](B.md)" },
          ],
        },
      ],
    });
    expect(await fs.stat("B.md")).toBeNull();
    const result = await engine.rename("A.md", "B.md");
    expect(result.updatedFiles).toEqual([]);
    expect(await fs.readText("l.md")).toBe("top\r\nsee [[A]] and [[A|a]]\r\n[x](A.md)\r\n");
    await engine.rename("B.md", "C.md", { updateLinks: true });
    expect(await fs.readText("l.md")).toBe("top\r\nsee [[A]] and [[A|a]]\r\n[x](A.md)\r\n");
  });

  it("tells an editor with unsaved text about the rewrite as a conflict", async () => {
    const { fs, engine, log } = await openVault({ "A.md": "", "l.md": "[[A]]", "m.md": "[[A]]" });
    engine.markDirty("l.md", true);
    await engine.rename("A.md", "B.md");
    const stat = await fs.stat("l.md");
    expect(fileEvents(log).slice(1)).toEqual([
      ["external-conflict", { path: "l.md", diskMtimeMs: stat!.mtimeMs }],
      ["file-modified", { path: "m.md", external: true }],
    ]);
  });

  it("lets the dirty mark and the version history follow a moved note, snapshotting each rewritten file", async () => {
    const { fs, engine } = await openVault({ "A.md": "v1", "l.md": "[[A]]" });
    await engine.saveNote("A.md", "v2");
    engine.markDirty("A.md", true);
    await engine.rename("A.md", "Sub/B.md");
    expect(engine.isDirty("Sub/B.md")).toBe(true);
    expect(engine.isDirty("A.md")).toBe(false);
    expect(await fs.stat(`${SNAPSHOT_ROOT}/${hashPath("A.md")}`)).toBeNull();
    const history = await engine.listSnapshots("Sub/B.md");
    expect(await Promise.all(history.map((s) => engine.readSnapshot(s.id)))).toEqual(["v1"]);
    const linkerHistory = await engine.listSnapshots("l.md");
    expect(await Promise.all(linkerHistory.map((s) => engine.readSnapshot(s.id)))).toEqual(["[[A]]"]);
  });

  it("warns and keeps a file's text when its rewrite cannot be written, and the rename completes", async () => {
    const memory = new MemoryVaultFs({ "A.md": "", "l.md": "[[A]]", "m.md": "[[A]]" }, { now: () => START });
    const fs = Object.create(memory) as MemoryVaultFs;
    fs.writeText = async (path, text, options) => {
      if (path === "l.md") throw new VaultError("PERMISSION", "The file is read-only", path);
      return memory.writeText(path, text, options);
    };
    const { engine, log } = await openVault({}, fs);
    const result = await engine.rename("A.md", "B.md");
    expect(result.updatedFiles).toEqual(["m.md"]);
    expect(await memory.readText("l.md")).toBe("[[A]]");
    expect(await memory.readText("m.md")).toBe("[[B]]");
    expect(warnings(log)).toEqual(["Links in l.md were not updated: The file is read-only"]);
  });

  it("completes a rename whose version history cannot follow, with a warning", async () => {
    const memory = new MemoryVaultFs({ "A.md": "v1" }, { now: () => START });
    const fs = Object.create(memory) as MemoryVaultFs;
    fs.rename = async (from, to) => {
      if (from.startsWith(SNAPSHOT_ROOT)) throw new VaultError("PERMISSION", "Access denied", from);
      return memory.rename(from, to);
    };
    const { engine, log } = await openVault({}, fs);
    await engine.saveNote("A.md", "v2");
    await engine.rename("A.md", "B.md");
    expect(await memory.readText("B.md")).toBe("v2");
    expect(warnings(log)).toEqual(["Version history could not follow the rename: Access denied"]);
    expect((await engine.listSnapshots("A.md")).length).toBe(1);
  });

  it("plans a linker again when its text changed after planning", async () => {
    const memory = new MemoryVaultFs({ "A.md": "", "l.md": "[[A]]" }, { now: () => START });
    const fs = Object.create(memory) as MemoryVaultFs;
    fs.rename = async (from, to) => {
      await memory.rename(from, to);
      // Another program edits the linker between the plan and the rewrite.
      await memory.writeText("l.md", "new first line\n[[A|x]]");
    };
    const { engine } = await openVault({}, fs);
    await engine.rename("A.md", "B.md");
    expect(await memory.readText("l.md")).toBe("new first line\n[[B|x]]");
    expect(engine.getNote("l.md")!.links[0].target).toBe("B");
  });
});
