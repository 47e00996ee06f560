import { describe, expect, it } from "vitest";
import { Emitter, MemoryVaultFs, VaultError, type FileEntry, type WriteOptions } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine, type VaultEngineEvents } from "@corvane/vault-engine";
import {
  BOOKMARKS_FILE,
  bookmarkDropTarget,
  bookmarkDropZone,
  bookmarkRows,
  bookmarksFor,
  createBookmarksStore,
  parseBookmarksFile,
  type BookmarkItem,
  type BookmarksStore,
} from "@corvane/core";

const NOW = Date.UTC(2026, 2, 2, 8);
let counter = 0;
const makeId = () => `new${++counter}`;

/** A memory vault whose reads and writes of chosen paths fail while a flag is set. */
class FaultyFs extends MemoryVaultFs {
  failReads = new Set<string>();
  failWrites = new Set<string>();
  /** Runs once just before the next write of a path, as another device would. */
  beforeWrite = new Map<string, () => Promise<void>>();
  writes: string[] = [];

  override async stat(path: string): Promise<FileEntry | null> {
    if (this.failReads.has(path)) throw new VaultError("PERMISSION", "Permission denied", path);
    return super.stat(path);
  }
  override async readText(path: string): Promise<string> {
    if (this.failReads.has(path)) throw new VaultError("PERMISSION", "Permission denied", path);
    return super.readText(path);
  }
  override async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    if (this.failWrites.has(path) || [...this.failWrites].some((prefix) => prefix.endsWith("*") && path.startsWith(prefix.slice(0, -1)))) {
      throw new VaultError("IO", "Disk full", path);
    }
    const before = this.beforeWrite.get(path);
    if (before) {
      this.beforeWrite.delete(path);
      await before();
    }
    this.writes.push(path);
    return super.writeText(path, text, options);
  }
}

function storeOver(files: Record<string, string>): { fs: FaultyFs; store: BookmarksStore; events: Emitter<VaultEngineEvents> } {
  const fs = new FaultyFs(files, { now: () => NOW });
  const events = new Emitter<VaultEngineEvents>();
  let random = 0;
  const store = createBookmarksStore({ fs, events }, { now: () => NOW, random: () => (random = (random + 0.37) % 1) });
  return { fs, store, events };
}

async function fileItems(fs: MemoryVaultFs): Promise<unknown[]> {
  const data = JSON.parse(await fs.readText(BOOKMARKS_FILE)) as { items: unknown[] } | unknown[];
  return Array.isArray(data) ? data : data.items;
}

async function corruptCopies(fs: MemoryVaultFs): Promise<string[]> {
  return (await fs.list(".corvane")).map((entry) => entry.path).filter((path) => path.includes(".corrupt-"));
}

const file = (id: string, path: string) => ({ id, type: "file", ctime: 1, path });

describe("parseBookmarksFile", () => {
  it("reads a bare list like an object with items", () => {
    const bare = parseBookmarksFile(JSON.stringify([file("a", "x.md")]), makeId);
    expect(bare).toEqual({ items: [{ id: "a", ctime: 1, type: "file", path: "x.md" }], corrupt: false, dropped: false });
    expect(parseBookmarksFile(JSON.stringify({ version: 9, items: [file("a", "x.md")] }), makeId)).toEqual(bare);
  });

  it.each([["not json"], ["{\"items\": 3}"], ["42"], ["null"]])("takes %s as corrupt", (text) => {
    expect(parseBookmarksFile(text, makeId)).toEqual({ items: [], corrupt: true, dropped: false });
  });

  it("gives a second holder of an id a new one and keeps both without calling the file damaged", () => {
    const parsed = parseBookmarksFile(JSON.stringify([file("a", "x.md"), file("a", "y.md"), { ...file("", "z.md") }]), makeId);
    expect(parsed.items.map((item) => item.id)).toEqual(["a", expect.stringMatching(/^new/), expect.stringMatching(/^new/)]);
    expect(parsed.dropped).toBe(false);
  });

  it("cleans every field by its type and drops the rest", () => {
    const parsed = parseBookmarksFile(
      JSON.stringify([
        { id: "h", type: "heading", path: "n.md", heading: "Plan", ctime: "x", title: "" },
        { id: "s", type: "search", query: "tag:#a", title: "Mine" },
        { id: "g", type: "group", title: "", ctime: 5 },
        { id: "bad1", type: "heading", path: "n.md" },
        { id: "bad2", type: "video", path: "v.mp4" },
        { id: "bad3", type: "group" },
        "text",
        { type: 7 },
      ]),
      makeId,
    );
    expect(parsed.items).toEqual([
      { id: "h", ctime: 0, type: "heading", path: "n.md", heading: "Plan" },
      { id: "s", ctime: 0, title: "Mine", type: "search", query: "tag:#a" },
      { id: "g", ctime: 5, type: "group", title: "", items: [] },
    ]);
    expect(parsed.dropped).toBe(true);
  });

  it("keeps 5,000 of 6,000 items, counting invalid ones but not non-objects", () => {
    const entries: unknown[] = ["skip", { type: "file" }];
    for (let index = 0; index < 6_000; index++) entries.push(file(`f${index}`, `n${index}.md`));
    const parsed = parseBookmarksFile(JSON.stringify(entries), makeId);
    expect(parsed.items.length).toBe(4_999);
    expect(parsed.items.at(-1)?.id).toBe("f4998");
    expect(parsed.dropped).toBe(true);
  });

  it("survives groups nested 10,000 deep and keeps eight levels of them", () => {
    const levels = 10_000;
    const text = "[" + '{"type": "group", "title": "G", "items": ['.repeat(levels) + JSON.stringify(file("leaf", "deep.md")) + "]}".repeat(levels) + "]";
    const parsed = parseBookmarksFile(text, makeId);
    let depth = 0;
    let items: readonly BookmarkItem[] = parsed.items;
    while (items.length > 0 && items[0].type === "group") {
      depth += 1;
      items = items[0].items;
    }
    expect(depth).toBe(8);
    expect(parsed.dropped).toBe(true);
  });

  it("reads __proto__ keys as data without touching any prototype", () => {
    const text = '{"__proto__": {"polluted": true}, "items": [{"__proto__": {"type": "folder"}, "id": "a", "type": "file", "path": "a.md", "constructor": 1}]}';
    const parsed = parseBookmarksFile(text, makeId);
    expect(parsed.items).toEqual([{ id: "a", ctime: 0, type: "file", path: "a.md" }]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe("BookmarksStore", () => {
  it("adds once per target, stores .canvas files as canvases, and writes in call order even before the load", async () => {
    const { fs, store } = storeOver({});
    const first = store.add({ type: "file", path: "notes/a.md", title: "  " });
    const second = store.add({ type: "file", path: "notes/a.CANVAS" });
    const again = store.add({ type: "file", path: "notes/a.md", title: "Other" });
    const [a, canvas, repeated] = await Promise.all([first, second, again]);
    expect(repeated).toBe(a);
    expect(a).toMatchObject({ type: "file", path: "notes/a.md", ctime: NOW });
    expect("title" in a).toBe(false);
    expect(canvas.type).toBe("canvas");
    expect(a.id).toMatch(/^bm_[0-9a-z]+$/);
    expect(await fileItems(fs)).toEqual([a, canvas]);
    expect(fs.writes).toEqual([BOOKMARKS_FILE, BOOKMARKS_FILE]);
    expect(JSON.parse(await fs.readText(BOOKMARKS_FILE)).version).toBe(1);
    expect(await fs.readText(BOOKMARKS_FILE)).toContain('\n  "items": [');
  });

  it("finds files, folders, canvases and headings but never groups or searches", async () => {
    const { store } = storeOver({
      [BOOKMARKS_FILE]: JSON.stringify([
        { id: "g", type: "group", title: "a.md", items: [{ id: "h", type: "heading", path: "a.md", heading: "Plan" }] },
        { id: "s", type: "search", query: "a.md" },
        file("f", "a.md"),
      ]),
    });
    await store.whenLoaded();
    expect(store.findFor("a.md")?.id).toBe("f");
    expect(store.findFor("a.md", "Plan")?.id).toBe("h");
    expect(store.findFor("a.md", "Other")).toBeUndefined();
  });

  it("renames, moves and removes, refusing a group into its own sub-group", async () => {
    const { fs, store } = storeOver({});
    const outer = await store.addGroup("  ");
    const inner = await store.addGroup("Inner", { groupId: outer.id });
    const note = await store.add({ type: "file", path: "a.md" }, { groupId: inner.id, index: -4 });
    expect(outer.title).toBe("Group");
    expect(await store.move(outer.id, { groupId: inner.id, index: 0 })).toBe(false);
    expect(await store.move(outer.id, { groupId: outer.id, index: 0 })).toBe(false);
    expect(await store.move(note.id, { groupId: note.id, index: 0 })).toBe(false);
    expect(await store.move(note.id, { groupId: "nope", index: 0 })).toBe(false);
    expect(await store.move(note.id, { index: 99 })).toBe(true);
    expect(store.list().map((item) => item.id)).toEqual([outer.id, note.id]);

    await store.rename(note.id, "  Mine ");
    expect(store.findFor("a.md")?.title).toBe("Mine");
    await store.rename(note.id, "");
    expect("title" in store.findFor("a.md")!).toBe(false);
    await store.rename(outer.id, " ");
    expect(store.list()[0]).toMatchObject({ title: "Group" });
    const writes = fs.writes.length;
    await store.rename(outer.id);
    expect(fs.writes.length).toBe(writes + 1);

    const place = await store.remove(outer.id);
    expect(place).toMatchObject({ groupId: undefined, index: 0 });
    expect(await store.remove("unknown")).toBeUndefined();
    expect(fs.writes.length).toBe(writes + 2);
    expect(await fileItems(fs)).toEqual([store.findFor("a.md")]);
  });

  it("brings a removed heading back at the same place with a new id", async () => {
    const { store } = storeOver({});
    const group = await store.addGroup("G");
    await store.add({ type: "file", path: "a.md" }, { groupId: group.id });
    const heading = await store.add({ type: "heading", path: "a.md", heading: "Plan", title: "P" }, { groupId: group.id });
    await store.add({ type: "file", path: "b.md" }, { groupId: group.id });
    const place = (await store.remove(heading.id))!;
    expect(place).toMatchObject({ groupId: group.id, index: 1 });
    const restored = await store.add({ type: "heading", path: "a.md", heading: "Plan", title: "P" }, { groupId: place.groupId, index: place.index });
    expect(restored.id).not.toBe(heading.id);
    const rows = bookmarkRows(store.list(), new Set());
    expect(rows.map((row) => [row.depth, row.index, row.item.type])).toEqual([[0, 0, "group"], [1, 0, "file"], [1, 1, "heading"], [1, 2, "file"]]);
  });

  it("follows a folder renamed by the engine, headings included", async () => {
    const fs = new MemoryVaultFs({ "Projects/a.md": "# Plan", "Projects/sub/b.md": "", "Projectsx/c.md": "" });
    const engine: VaultEngine = createVaultEngine({ fs, name: "V" });
    await engine.open();
    try {
      const store = bookmarksFor(engine);
      expect(bookmarksFor(engine)).toBe(store);
      await store.add({ type: "folder", path: "Projects" });
      await store.add({ type: "heading", path: "Projects/a.md", heading: "Plan" });
      await store.add({ type: "file", path: "Projects/sub/b.md" });
      await store.add({ type: "file", path: "Projectsx/c.md" });
      await engine.createFolder("Archive");
      await engine.rename("Projects", "Archive/Projects");
      await store.add({ type: "search", query: "flush the queue" });
      expect(store.list().map((item) => ("path" in item ? item.path : item.type))).toEqual([
        "Archive/Projects",
        "Archive/Projects/a.md",
        "Archive/Projects/sub/b.md",
        "Projectsx/c.md",
        "search",
      ]);
      expect(JSON.stringify(await fileItems(fs))).toContain("Archive/Projects/sub/b.md");
    } finally {
      await engine.close();
    }
  });

  it("keeps a damaged file as a corrupt copy before the first change replaces it", async () => {
    const entries = Array.from({ length: 6_000 }, (_, index) => file(`f${index}`, `n${index}.md`));
    const { fs, store } = storeOver({ [BOOKMARKS_FILE]: JSON.stringify({ version: 1, items: entries }) });
    await store.whenLoaded();
    expect(store.list().length).toBe(5_000);
    const copies = await corruptCopies(fs);
    expect(copies).toEqual([`.corvane/bookmarks.corrupt-${NOW}.json`]);
    expect(JSON.parse(await fs.readText(copies[0])).items.length).toBe(6_000);
    expect(fs.writes).toEqual([copies[0]]);
    await store.remove("f0");
    expect((await fileItems(fs)).length).toBe(4_999);
  });

  it("refuses every change while the file cannot be read, and reads it again on the next one", async () => {
    const { fs, store } = storeOver({ [BOOKMARKS_FILE]: JSON.stringify([file("a", "kept.md")]) });
    fs.failReads.add(BOOKMARKS_FILE);
    await store.whenLoaded();
    expect(store.isLoaded()).toBe(false);
    expect(store.loadError()).toBe("Permission denied");
    await expect(store.add({ type: "file", path: "b.md" })).rejects.toThrow("Permission denied");
    await expect(store.addGroup("G")).rejects.toThrow("Permission denied");
    expect(fs.writes).toEqual([]);
    fs.failReads.clear();
    await store.add({ type: "file", path: "b.md" });
    expect((await fileItems(fs)).map((item) => (item as { path: string }).path)).toEqual(["kept.md", "b.md"]);
  });

  it("refuses changes while the copy of a damaged file cannot be written", async () => {
    const { fs, store } = storeOver({ [BOOKMARKS_FILE]: "{ half a file" });
    fs.failWrites.add(".corvane/bookmarks.corrupt-*");
    await store.whenLoaded();
    await expect(store.add({ type: "file", path: "b.md" })).rejects.toThrow(/could not be kept aside/);
    expect(await fs.readText(BOOKMARKS_FILE)).toBe("{ half a file");
    fs.failWrites.clear();
    await store.add({ type: "file", path: "b.md" });
    expect(await fs.readText((await corruptCopies(fs))[0])).toBe("{ half a file");
    expect((await fileItems(fs)).length).toBe(1);
  });

  it("keeps a change in memory when its write fails", async () => {
    const { fs, store } = storeOver({});
    fs.failWrites.add(BOOKMARKS_FILE);
    await expect(store.add({ type: "file", path: "a.md" })).rejects.toThrow("Disk full");
    expect(store.findFor("a.md")).toBeDefined();
    fs.failWrites.clear();
    await store.add({ type: "file", path: "b.md" });
    expect((await fileItems(fs)).length).toBe(2);
  });

  it("applies a change to the file another device wrote meanwhile instead of overwriting it", async () => {
    const { fs, store } = storeOver({ [BOOKMARKS_FILE]: JSON.stringify([file("a", "a.md")]) });
    await store.whenLoaded();
    const seen: number[] = [];
    store.subscribe((items) => seen.push(items.length));
    fs.beforeWrite.set(BOOKMARKS_FILE, async () => {
      await fs.writeText(BOOKMARKS_FILE, JSON.stringify([file("a", "a.md"), file("r", "remote.md")]));
    });
    await store.add({ type: "file", path: "local.md" });
    expect((await fileItems(fs)).map((item) => (item as { path: string }).path)).toEqual(["a.md", "remote.md", "local.md"]);
    expect(store.list().length).toBe(3);
    expect(seen.at(-1)).toBe(3);

    // A file that appears where none was is read too ("absent" expectation).
    const fresh = storeOver({});
    await fresh.store.whenLoaded();
    fresh.fs.beforeWrite.set(BOOKMARKS_FILE, async () => {
      await fresh.fs.writeText(BOOKMARKS_FILE, JSON.stringify([file("r", "remote.md")]));
    });
    await fresh.store.add({ type: "file", path: "remote.md" });
    expect((await fileItems(fresh.fs)).length).toBe(1);
  });
});

describe("bookmark drops", () => {
  const tree: BookmarkItem[] = [
    { id: "a", ctime: 0, type: "file", path: "a.md" },
    {
      id: "g",
      ctime: 0,
      type: "group",
      title: "G",
      items: [
        { id: "b", ctime: 0, type: "file", path: "b.md" },
        { id: "h", ctime: 0, type: "group", title: "H", items: [{ id: "c", ctime: 0, type: "file", path: "c.md" }] },
      ],
    },
    { id: "d", ctime: 0, type: "file", path: "d.md" },
  ];

  it.each([
    ["a", "a", "before", null],
    ["g", "b", "after", null],
    ["g", "h", "into", null],
    ["g", "c", "before", null],
    ["a", "d", "into", null],
    ["b", "g", "into", { groupId: "g", index: 1 }],
    ["a", "g", "into", { groupId: "g", index: 2 }],
    ["a", "d", "before", { groupId: undefined, index: 1 }],
    ["a", "d", "after", { groupId: undefined, index: 2 }],
    ["d", "a", "before", { groupId: undefined, index: 0 }],
    ["d", "a", "after", { groupId: undefined, index: 1 }],
    ["c", "b", "after", { groupId: "g", index: 1 }],
    ["h", "a", "before", { groupId: undefined, index: 0 }],
  ] as const)("drops %s %s %s", (dragged, target, zone, expected) => {
    expect(bookmarkDropTarget(tree, dragged, target, zone)).toEqual(expected);
  });

  it("appends an item dropped into its own group at the end without a gap", async () => {
    const { store } = storeOver({ [BOOKMARKS_FILE]: JSON.stringify(tree) });
    await store.whenLoaded();
    const target = bookmarkDropTarget(store.list(), "b", "g", "into")!;
    expect(await store.move("b", { ...target, index: target.index })).toBe(true);
    const group = store.list()[1];
    expect(group.type === "group" && group.items.map((item) => item.id)).toEqual(["h", "b"]);
  });

  it("reads the pointer's zone by quarters over groups and halves elsewhere", () => {
    expect([0, 4, 5, 15, 16, 19].map((y) => bookmarkDropZone(true, y, 20))).toEqual(["before", "before", "into", "into", "after", "after"]);
    expect([0, 9, 10, 19].map((y) => bookmarkDropZone(false, y, 20))).toEqual(["before", "before", "after", "after"]);
  });
});
