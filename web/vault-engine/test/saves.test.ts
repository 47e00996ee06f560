import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { fileStamp } from "../src/fileStamp";
import { eventsNamed, rejection, closeAfterTest, closeOpenedEngines, fileEvents, openClockedVault } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";

beforeAll(() => {
  process.env.TZ = "UTC";
});

const MINUTE = 60_000;
afterEach(closeOpenedEngines);

/** A vault on a clock the test moves by hand. */
const openVault = (files: Record<string, string | Uint8Array>) => openClockedVault(files, { name: "Saves" });

describe("saveNote", () => {
  it("checks write expectations and indexes the saved text at once", async () => {
    const { fs, engine, log } = await openVault({ "a.md": "old" });
    const before = (await fs.stat("a.md"))!;

    const created = await rejection(engine.saveNote("a.md", "x", { expectedMtimeMs: null }));
    expect([created.code, created.message]).toEqual(["EXISTS", "File already exists: a.md"]);

    const { stat } = await engine.saveNote("a.md", "new [[b]]", { expectedMtimeMs: before.mtimeMs });
    expect(engine.getNote("a.md")!.links.map((link) => link.target)).toEqual(["b"]);
    const stale = await rejection(engine.saveNote("a.md", "lost", { expectedMtimeMs: before.mtimeMs }));
    expect(stale.code).toBe("CONFLICT");
    expect(await fs.readText("a.md")).toBe("new [[b]]");

    await engine.saveNote("b.md", "fresh", { expectedMtimeMs: null });
    expect(fileEvents(log)).toEqual([
      ["file-modified", { path: "a.md", external: false }],
      ["file-created", { path: "b.md", external: false }],
    ]);
    expect(stat.mtimeMs).toBe(engine.getEntry("a.md")!.mtimeMs);
  });

  it("creates a file again whose deletion the index has not heard of yet, but never over one on disk", async () => {
    const { fs, engine } = await openVault({ "gone.md": "old", "kept.md": "kept" });
    await fs.remove("gone.md");
    // Saved at once, before the watcher's report is reconciled: the stale entry gives way to the disk.
    await engine.saveNote("gone.md", "again", { expectedMtimeMs: null });
    expect(await fs.readText("gone.md")).toBe("again");
    expect(engine.getNote("gone.md")).toBeDefined();
    const refused = await rejection(engine.saveNote("kept.md", "over", { expectedMtimeMs: null }));
    expect(refused.code).toBe("EXISTS");
    expect(await fs.readText("kept.md")).toBe("kept");
  });

  it("finds a saved text in searches at once", async () => {
    const { engine } = await openVault({ "a.md": "alpha", "b.md": "beta" });
    await engine.whenSearchReady();
    await engine.saveNote("a.md", "zebracorn appears");
    expect(engine.search("zebracorn").map((hit) => hit.path)).toEqual(["a.md"]);
    expect(engine.search("alpha")).toEqual([]);
  });

  it("takes a snapshot when one is due: ten saves a minute apart take two", async () => {
    const { fs, engine, clock } = await openVault({ "a.md": "v0" });
    const taken: boolean[] = [];
    for (let i = 1; i <= 10; i++) {
      taken.push((await engine.saveNote("a.md", `v${i}`)).snapshotted);
      clock.now += MINUTE;
    }
    expect(taken).toEqual([true, false, false, false, false, true, false, false, false, false]);
    const snapshots = await engine.listSnapshots("a.md");
    expect(await Promise.all(snapshots.map((s) => engine.readSnapshot(s.id)))).toEqual(["v5", "v0"]);
    expect((await engine.saveNote("a.md", "v11", { snapshot: false })).snapshotted).toBe(false);
    expect(await fs.readText("a.md")).toBe("v11");
  });

  it("refuses a due save over a file changed on disk, without writing or snapshotting", async () => {
    const { fs, engine } = await openVault({ "a.md": "old" });
    const read = await engine.readNote("a.md");
    await fs.writeText("a.md", "theirs");
    const error = await rejection(engine.saveNote("a.md", "mine", { expectedMtimeMs: read.stat.mtimeMs }));
    expect([error.code, error.message]).toEqual(["CONFLICT", "File changed on disk since it was read: a.md"]);
    expect(await fs.readText("a.md")).toBe("theirs");
    expect(await engine.listSnapshots("a.md")).toEqual([]);
  });

  it("writes a save inside an excluded folder without indexing it", async () => {
    const { fs, engine, log } = await openVault({ "keep.md": "" });
    await engine.updateConfig({ excludedFolders: ["Archive"] });
    await engine.saveNote("Archive/old.md", "text", { expectedMtimeMs: null });
    expect(await fs.readText("Archive/old.md")).toBe("text");
    expect(engine.getEntry("Archive/old.md")).toBeUndefined();
    expect(fileEvents(log)).toEqual([]);
  });

  it.each([
    ["../out.md", "INVALID_PATH"],
    [".corvane/config.json", "INVALID_PATH"],
    ["a:b.md", "INVALID_PATH"],
    ["", "INVALID_PATH"],
  ])("refuses the path %j", async (path, code) => {
    const { engine } = await openVault({});
    expect((await rejection(engine.saveNote(path, "x"))).code).toMatch(code === "INVALID_PATH" ? /INVALID_PATH|OUTSIDE_VAULT/ : code);
  });
});

describe("new files", () => {
  it("creates notes under cleaned, free names", async () => {
    const { fs, engine, log } = await openVault({ "Inbox/a b.md": "", "Inbox/A B 1.md": "" });
    const note = await engine.createNote({ folder: "Inbox", name: "a|b.MD", content: "hello" });
    expect(note.path).toBe("Inbox/a b 2.md");
    expect(await fs.readText("Inbox/a b 2.md")).toBe("hello");
    expect((await engine.createNote()).path).toBe("Untitled.md");
    expect((await engine.createNote()).path).toBe("Untitled 1.md");
    expect((await engine.createNote({ name: "  [x]  #y " })).path).toBe("x y.md");
    expect(eventsNamed(log, "file-created")).toHaveLength(4);
    expect((await rejection(engine.createNote({ folder: ".hidden" }))).message).toBe("This location is reserved or hidden");

    await engine.updateConfig({ newNoteLocation: "folder", newNoteFolder: "Drafts" });
    expect((await engine.createNote({ name: "Idea" })).path).toBe("Drafts/Idea.md");
  });

  it("skips names taken on disk by another writer", async () => {
    const { fs, engine } = await openVault({});
    await fs.writeText("Note.md", "someone else's");
    expect((await engine.createNote({ name: "Note" })).path).toBe("Note 1.md");
    expect(await fs.readText("Note.md")).toBe("someone else's");
    expect(await engine.freeName("", "Note", "md")).toBe("Note 2.md");
    expect(await engine.freeName("Sub", "Free", "")).toBe("Sub/Free");
  });

  it("keeps a conflict copy beside the note with a local time stamp", async () => {
    const { fs, engine } = await openVault({ "Plans/Trip.md": "disk" });
    const first = await engine.saveConflictCopy("Plans/Trip.md", "mine");
    expect(first).toBe("Plans/Trip (conflict 2024-05-01 100000).md");
    expect(await engine.saveConflictCopy("Plans/Trip.md", "again")).toBe("Plans/Trip (conflict 2024-05-01 100000) 1.md");
    expect(await fs.readText(first)).toBe("mine");
    expect(await engine.saveConflictCopy("Plans/README", "x")).toBe("Plans/README (conflict 2024-05-01 100000).md");
    expect(fileStamp(Date.UTC(2024, 0, 2, 3, 4, 5))).toBe("2024-01-02 030405");
  });

  it("duplicates files but not folders", async () => {
    const { fs, engine } = await openVault({ "A.md": "[[B]]", "B.md": "", "img.PNG": new Uint8Array([1, 2, 3]) });
    expect(await engine.duplicate("A.md")).toBe("A 1.md");
    expect(engine.getBacklinks("B.md").map((b) => b.source)).toEqual(["A.md", "A 1.md"]);
    expect(await engine.duplicate("img.PNG")).toBe("img 1.PNG");
    expect([...(await fs.readBytes("img 1.PNG"))]).toEqual([1, 2, 3]);
    await fs.mkdir("Folder");
    const error = await rejection(engine.duplicate("Folder"));
    expect([error.code, error.message]).toEqual(["UNSUPPORTED", "Folders cannot be duplicated"]);
    expect((await rejection(engine.duplicate("none.md"))).message).toBe("Not found: none.md");
  });

  it.each([
    ["folder", "Attachments/shot.png"],
    ["vault", "shot.png"],
    ["same", "Notes/Day/shot.png"],
    ["subfolder", "Notes/Day/attachments/shot.png"],
  ] as const)("stores an attachment by the location %s", async (location, stored) => {
    const { fs, engine } = await openVault({ "Notes/Day/today.md": "" });
    await engine.updateConfig({ attachmentLocation: location, attachmentFolder: location === "subfolder" ? "" : "Attachments" });
    const path = await engine.saveAttachment("Notes/Day/today.md", "C:\\Users\\me\\shot?.P-NG", new Uint8Array([9]));
    expect(path).toBe(stored);
    expect([...(await fs.readBytes(path))]).toEqual([9]);
    expect(engine.getEntry(path)?.category).toBe("image");
  });

  it("names pasted files safely and never stores them in a hidden folder", async () => {
    const { engine } = await openVault({ "n.md": "", "Attachments/Pasted file.png": "" });
    expect(await engine.saveAttachment("n.md", "[#].png", new Uint8Array())).toBe("Attachments/Pasted file 1.png");
    expect(await engine.saveAttachment("n.md", "notes", new Uint8Array())).toBe("Attachments/notes");
    await engine.updateConfig({ attachmentFolder: ".secret/files" });
    const error = await rejection(engine.saveAttachment("n.md", "a.png", new Uint8Array()));
    expect([error.code, error.message]).toEqual(["INVALID_PATH", "Attachments cannot be stored in a hidden folder"]);
  });

  it("imports files from outside under free names, indexing notes with their text", async () => {
    const { engine, log } = await openVault({ "In/photo.png": "", "In/Note.md": "" });
    const bytes = new TextEncoder().encode("# Brought\n[[photo.png]]");
    expect(await engine.importFile("In", "photo.png", new Uint8Array([1]))).toBe("In/photo 1.png");
    expect(await engine.importFile("In", "note.md", bytes)).toBe("In/note 1.md");
    expect(engine.getNote("In/note 1.md")!.title).toBe("Brought");
    expect(engine.getOutgoingLinks("In/note 1.md")[0].resolved.path).toBe("In/photo.png");
    expect(await engine.importFile("", "a/b.png", new Uint8Array())).toBe("a b.png");
    expect(fileEvents(log).map(([, payload]) => payload)).toEqual([
      { path: "In/photo 1.png", external: false },
      { path: "In/note 1.md", external: false },
      { path: "a b.png", external: false },
    ]);
    expect((await rejection(engine.importFile(".corvane", "x.css", new Uint8Array()))).code).toBe("INVALID_PATH");
  });

  it("never creates a name that differs from an existing one only in letter case", async () => {
    const { fs, engine } = await openVault({ "b.md": "", "Notes/keep.md": "", ".hidden/x.md": "" });
    expect((await engine.createNote({ name: "B" })).path).toBe("B 1.md");
    // A folder given in another letter case is the existing folder.
    expect((await engine.createNote({ folder: "notes", name: "New" })).path).toBe("Notes/New.md");
    expect(await engine.saveConflictCopy("b.md", "x")).toMatch(/^b \(conflict .*\)\.md$/);
    expect(await engine.importFile("NOTES", "KEEP.md", new Uint8Array())).toBe("Notes/KEEP 1.md");
    const refused = [
      engine.createFolder("notes"),
      engine.createFolder("NOTES/deeper"),
      engine.saveNote("B.md", "", { expectedMtimeMs: null }),
      engine.saveNote("notes/c.md", ""),
    ];
    for (const attempt of refused) {
      const error = await rejection(attempt);
      expect(error.code).toBe("EXISTS");
      expect(error.message).toMatch(/^Destination already exists: /);
    }
    const paths = (await fs.list("", { recursive: true })).map((entry) => entry.path);
    expect(new Set(paths.map((path) => path.toLowerCase())).size).toBe(paths.length);
    expect(paths).toContain("Notes/KEEP 1.md");
  });

  it("creates folders and reports them", async () => {
    const { fs, engine, log } = await openVault({});
    await engine.createFolder("Projects/2024");
    expect((await fs.stat("Projects/2024"))?.kind).toBe("dir");
    expect(engine.allFolders()).toEqual(["Projects", "Projects/2024"]);
    expect(fileEvents(log)).toEqual([["file-created", { path: "Projects/2024", external: false }]]);
  });
});

describe("setProperties", () => {
  it("edits the frontmatter as an outside change and writes nothing when nothing changes", async () => {
    const { fs, engine, log } = await openVault({ "n.md": "---\nstatus: open\n---\nBody" });
    await engine.setProperties("n.md", { status: "done", tags: ["x"] });
    expect(await fs.readText("n.md")).toContain("status: done");
    expect(engine.getNote("n.md")!.tags).toEqual(["x"]);
    engine.markDirty("n.md", true);
    const before = (await fs.stat("n.md"))!.mtimeMs;
    await engine.setProperties("n.md", { status: "done" });
    expect((await fs.stat("n.md"))!.mtimeMs).toBe(before);
    await engine.setProperties("n.md", { status: undefined });
    expect(await fs.readText("n.md")).not.toContain("status");
    expect(fileEvents(log)).toEqual([
      ["file-modified", { path: "n.md", external: true }],
      ["external-conflict", { path: "n.md", diskMtimeMs: (await fs.stat("n.md"))!.mtimeMs }],
    ]);
  });

  it("reports a frontmatter it cannot edit once, unprefixed", async () => {
    const { fs, engine } = await openVault({ "bad.md": "---\n- a list\n---\n" });
    const error = await rejection(engine.setProperties("bad.md", { x: 1 }));
    expect(error.code).toBe("UNSUPPORTED");
    expect(error.message).toBe("Cannot edit properties: the frontmatter is not a key/value mapping");
    expect(await fs.readText("bad.md")).toBe("---\n- a list\n---\n");
    expect((await rejection(engine.setProperties("gone.md", { x: 1 }))).message).toBe("Note not found: gone.md");
  });
});

describe("reading files", () => {
  it("reads a note with the entry it was read at and serves resources by URL", async () => {
    const { fs, engine } = await openVault({ "n.md": "text", "pic.svg": "<svg/>", "a.bin": new Uint8Array([0, 255]) });
    const { content, stat } = await engine.readNote("n.md");
    expect([content, stat.mtimeMs]).toEqual(["text", (await fs.stat("n.md"))!.mtimeMs]);
    // SVG is never handed out as an object URL: one would carry the page's origin.
    expect(await engine.getResourceUrl("pic.svg")).toBe("data:image/svg+xml;base64," + btoa("<svg/>"));
    const url = await engine.getResourceUrl("a.bin");
    expect(url.startsWith("blob:") || url === "data:application/octet-stream;base64,AP8=").toBe(true);
    expect(await engine.getResourceUrl("a.bin")).toBe(url);
    expect((await rejection(engine.getResourceUrl("none.png"))).message).toBe("File not found: none.png");
    expect([...(await engine.readFileBytes("a.bin"))]).toEqual([0, 255]);
  });

  it("makes a new resource URL once the file changed", async () => {
    const { engine } = await openVault({ "a.bin": new Uint8Array([1]) });
    const first = await engine.getResourceUrl("a.bin");
    await engine.saveNote("a.bin", "changed");
    const second = await engine.getResourceUrl("a.bin");
    expect(second).not.toBe(first);
    expect(engineInternals(engine).blobUrls.get("a.bin")?.url).toBe(second);
  });

  it("prefers the back end's own media URL", async () => {
    const fs = new MemoryVaultFs({ "p.png": "x" }, { mediaUrl: (path) => "media://" + path });
    const engine = createVaultEngine({ fs });
    closeAfterTest(engine);
    await engine.open();
    expect(await engine.getResourceUrl("p.png")).toBe("media://p.png");
  });
});
