import { describe, expect, it } from "vitest";
import { validateEntryName } from "../src/panels/explorer/entryName";
import { commitRename } from "../src/panels/explorer/renameEntry";
import { linkUpdateSummary } from "../src/panels/explorer/renameWithLinks";
import { importDroppedFiles, MAX_IMPORT_BYTES, type DroppedFile } from "../src/panels/explorer/importDroppedFiles";
import { deleteEntry } from "../src/panels/explorer/deleteEntry";
import { moveEntry, moveTargets, moveWithPicker } from "../src/panels/explorer/moveEntry";
import { createCanvasIn, createFolderIn, createNoteIn, EMPTY_CANVAS_TEXT } from "../src/panels/explorer/explorerCreate";
import { addExplorerBookmark } from "../src/panels/explorer/addBookmark";
import { bookmarksFor } from "@corvane/core";
import { explorerContext, openMemoryVault } from "./explorer-fixtures";

describe("validateEntryName", () => {
  it.each([
    ["  ", "", "Enter a name."],
    ["a/b", "", "Names cannot contain \\ / : * ? \" < > | # ^ [ ]"],
    ["a#b", ".md", "Names cannot contain \\ / : * ? \" < > | # ^ [ ]"],
    ["name.", ".md", "Names cannot end with a dot or a space."],
    ["name ", ".md", "Names cannot end with a dot or a space."],
    [".name", "", "Names cannot start with a dot."],
    ["CON", ".md", "That name is not allowed on Windows."],
    ["tab\there", ".md", "That name is not allowed on Windows."],
    ["other", ".md", "A file or folder with this name already exists."],
    ["OTHER", ".md", "A file or folder with this name already exists."],
    ["Folder", "", "A file or folder with this name already exists."],
    ["other", ".png", null],
    ["<img onerror=x> ‏", ".md", "Names cannot contain \\ / : * ? \" < > | # ^ [ ]"],
    ["x".repeat(180), ".md", null],
  ])("%j with %j gives %j", (name, extension, message) => {
    expect(validateEntryName(name, extension, ["other.md", "folder"])).toBe(message);
  });
});

describe("explorer rename", () => {
  it("keeps the extension as written in the file and adds no dot to a file without one", async () => {
    const { vault } = await openMemoryVault({ "Plans/Plan.MD": "plan", "Plans/README": "text" });
    const { ctx, shown } = explorerContext(vault);
    expect(await commitRename(ctx, "Plans/Plan.MD", "file", "Draft")).toBe("Plans/Draft.MD");
    expect(await vault.fs.readText("Plans/Draft.MD")).toBe("plan");
    expect(await commitRename(ctx, "Plans/README", "file", "LICENSE")).toBe("Plans/LICENSE");
    expect(vault.entryExists("Plans/LICENSE")).toBe(true);
    expect(await commitRename(ctx, "Plans/LICENSE", "file", "  ")).toBeNull();
    expect(shown).toEqual([]);
    expect(ctx.store.getState().revealTarget?.path).toBe("Plans/LICENSE");
  });

  it("a rename refused at \"Update links?\" changes nothing and shows no notice", async () => {
    const { vault, fs } = await openMemoryVault({ "a.md": "see [[b]]", "b.md": "b" });
    const { ctx, shown, confirms } = explorerContext(vault, { confirm: false });
    expect(await commitRename(ctx, "b.md", "file", "c")).toBeNull();
    expect(confirms.map((c) => [c.title, c.confirmLabel])).toEqual([["Update links?", "Rename and update links"]]);
    expect(await fs.readText("a.md")).toBe("see [[b]]");
    expect(vault.entryExists("b.md")).toBe(true);
    expect(shown).toEqual([]);
  });

  it("an agreed rename rewrites the links and says so; an error keeps its words", async () => {
    const { vault, fs } = await openMemoryVault({ "a.md": "see [[b]]", "b.md": "b", "c.md": "" });
    const { ctx, shown } = explorerContext(vault);
    expect(await commitRename(ctx, "b.md", "file", "d")).toBe("d.md");
    expect(await fs.readText("a.md")).toBe("see [[d]]");
    expect(await commitRename(ctx, "d.md", "file", "c")).toBeNull();
    expect(shown.map((notice) => [notice.kind, notice.message])).toEqual([
      ["success", "Updated links in 1 note."],
      ["error", "Could not rename: A file or folder with that name already exists."],
    ]);
  });

  it("summarises the link updates of ten files: eight listed, the rest counted, one example", () => {
    const updates = Array.from({ length: 10 }, (_, index) => ({
      file: `notes/n${index}.md`,
      changes: Array.from({ length: index === 0 ? 2 : 1 }, () => ({ line: 0, before: "  see [[Old]] ", after: " see [[New]]" })),
    }));
    expect(linkUpdateSummary({ from: "Old.md", to: "New.md", updates })).toBe(
      [
        "Renaming will update 11 links in 10 notes:",
        ...Array.from({ length: 8 }, (_, index) => `- notes/n${index}.md (${index === 0 ? 2 : 1})`),
        "- and 2 more",
        "",
        "Example: see [[Old]]  ->  see [[New]]",
      ].join("\n"),
    );
    expect(linkUpdateSummary({ from: "a", to: "b", updates: [{ file: "x.md", changes: [{ line: 1, before: "a", after: "b" }] }] })).toBe(
      "Renaming will update 1 link in 1 note:\n- x.md (1)\n\nExample: a  ->  b",
    );
  });
});

function dropped(name: string, text = "bytes", size?: number): DroppedFile & { reads: number } {
  const file = {
    name,
    size: size ?? text.length,
    reads: 0,
    async arrayBuffer() {
      file.reads += 1;
      return new TextEncoder().encode(text).buffer as ArrayBuffer;
    },
  };
  return file;
}

describe("files dropped from the desktop", () => {
  it("writes photo.png and then photo 1.png into the folder; names are made safe first", async () => {
    const { vault, fs } = await openMemoryVault({ "Pics/keep.md": "" });
    const { ctx, shown } = explorerContext(vault);
    expect(await importDroppedFiles(ctx, [dropped("photo.png")], "Pics")).toEqual(["Pics/photo.png"]);
    expect(await importDroppedFiles(ctx, [dropped("photo.png")], "Pics")).toEqual(["Pics/photo 1.png"]);
    expect(await importDroppedFiles(ctx, [dropped("a\\b.png"), dropped(".corvane\\snippets\\x.css"), dropped(".x.png")], "")).toEqual([
      "a b.png",
      "corvane snippets x.css",
      "x.png",
    ]);
    expect(vault.entryExists("Pics/photo 1.png")).toBe(true);
    expect(await fs.stat(".corvane/snippets/x.css")).toBeNull();
    expect(shown.map((notice) => notice.message)).toEqual(["Imported 1 file.", "Imported 1 file.", "Imported 3 files."]);
  });

  it("refuses a file over the write limit before reading it and goes on with the next", async () => {
    const { vault } = await openMemoryVault({});
    const { ctx, shown } = explorerContext(vault);
    const huge = dropped("huge.bin", "", MAX_IMPORT_BYTES + 1);
    expect(await importDroppedFiles(ctx, [huge, dropped("small.txt")], "")).toEqual(["small.txt"]);
    expect(huge.reads).toBe(0);
    expect(shown.map((notice) => notice.kind)).toEqual(["error", "success"]);
    expect(shown[0]!.message).toMatch(/^Could not import "huge.bin": /);
  });

  it("without a folder saves attachments of the active note", async () => {
    const { vault } = await openMemoryVault({ "Notes/n.md": "" });
    await vault.updateConfig({ attachmentLocation: "same" });
    const { ctx, setActive } = explorerContext(vault);
    setActive("Notes/n.md");
    expect(await importDroppedFiles(ctx, [dropped("p.png")], null)).toEqual(["Notes/p.png"]);
  });
});

describe("explorer creation, moves and deletion", () => {
  it("creates notes, folders and canvases under free names", async () => {
    const { vault, fs } = await openMemoryVault({ "F/untitled folder/x.md": "", "F/Untitled.canvas": "{}" });
    const { ctx, opened } = explorerContext(vault);
    const note = await createNoteIn(ctx, "F");
    expect(note).toBe("F/Untitled.md");
    expect(ctx.store.getState().renaming).toBe("F/Untitled.md");
    expect(await createFolderIn(ctx, "F")).toBe("F/Untitled folder 1");
    expect(await createCanvasIn(ctx, "F")).toBe("F/Untitled 1.canvas");
    expect(await fs.readText("F/Untitled 1.canvas")).toBe(EMPTY_CANVAS_TEXT);
    expect(opened.map((entry) => entry.path)).toEqual(["F/Untitled.md", "F/Untitled 1.canvas"]);
    expect([...ctx.store.getState().expanded]).toEqual(["F"]);
  });

  it("moves with link rewriting, refuses a taken name and ignores moves into itself", async () => {
    const { vault, fs } = await openMemoryVault({ "A/n.md": "[[B/C/x]]", "B/C/x.md": "", "B/n.md": "", "D/x.md": "" });
    const { ctx, shown } = explorerContext(vault);
    expect(await moveEntry(ctx, "B", "B/C")).toBeNull();
    expect(await moveEntry(ctx, "B/C/x.md", "D")).toBeNull();
    expect(await moveEntry(ctx, "A/n.md", "B")).toBeNull();
    expect(await moveEntry(ctx, "B/C/x.md", "")).toBe("x.md");
    expect(await fs.readText("A/n.md")).toBe("[[x]]");
    expect(shown.map((notice) => notice.message)).toEqual([
      '"x.md" already exists in "D".',
      '"n.md" already exists in "B".',
      "Moved and updated links in 1 note.",
    ]);
    expect(moveTargets(["A", "B", "B/C", ".git"], "B").map((item) => item.label)).toEqual(["A"]);
    expect(moveTargets(["A", "B", "B/C"], "A/n.md").map((item) => item.label)).toEqual(["Vault root", "B", "B/C"]);
  });

  it("Move to... asks for a folder", async () => {
    const { vault } = await openMemoryVault({ "n.md": "", "Z/y.md": "" });
    const { ctx } = explorerContext(vault, { pick: "Z" });
    expect(await moveWithPicker(ctx, "n.md")).toBe("Z/n.md");
    expect(ctx.dialogs.pick).toHaveBeenCalledWith(expect.objectContaining({ title: 'Move "n.md" to', placeholder: "Choose a folder" }));
  });

  it("deletes a file without asking and a folder after counting its files; Undo restores", async () => {
    const { vault } = await openMemoryVault({ "keep.md": "", "Box/a.md": "", "Box/Sub/b.png": "x", "Box/Sub/c.md": "" });
    const { ctx, shown, confirms } = explorerContext(vault);
    expect(await deleteEntry(ctx, "keep.md", false)).toBe(true);
    expect(confirms).toEqual([]);
    expect(vault.entryExists("keep.md")).toBe(false);
    expect(shown[0]).toMatchObject({ message: 'Moved "keep.md" to trash', kind: "info", durationMs: 7000 });
    shown[0]!.action!.run();
    await new Promise((done) => setTimeout(done, 20));
    expect(vault.entryExists("keep.md")).toBe(true);

    expect(await deleteEntry(ctx, "Box", true)).toBe(true);
    expect(confirms[0]).toEqual({
      title: "Delete folder",
      message: 'Move the folder "Box" and its 3 files to the trash? You can restore it from the trash.',
      confirmLabel: "Move to trash",
      destructive: true,
    });
    expect(vault.entryExists("Box/a.md")).toBe(false);
  });
});

describe("bookmarks from the explorer", () => {
  it("bookmarks folders, canvases and files once, saying so each time", async () => {
    const { vault } = await openMemoryVault({ "F/n.md": "", "b.canvas": "{}" });
    const { ctx, shown } = explorerContext(vault);
    await addExplorerBookmark(ctx, "F", "folder");
    await addExplorerBookmark(ctx, "F", "folder");
    await addExplorerBookmark(ctx, "b.canvas", "file");
    await addExplorerBookmark(ctx, "F/n.md", "file");
    expect(bookmarksFor(vault).list().map((item) => [item.type, "path" in item ? item.path : ""])).toEqual([
      ["folder", "F"],
      ["canvas", "b.canvas"],
      ["file", "F/n.md"],
    ]);
    expect(shown.map((notice) => [notice.message, notice.durationMs])).toEqual(Array(4).fill(["Bookmarked.", 2000]));
  });
});
