import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EDITOR_DIRTY_EVENT, holdsUnsavedText } from "@corvane/core";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { CanvasFileSync, flushAllCanvases, parseCanvas, serializeCanvas } from "../src/index";

const START = Date.UTC(2024, 4, 1, 10, 0, 0);
const ORIGINAL = '{"nodes": [], "edges": []}';

interface Harness {
  fs: MemoryVaultFs;
  engine: VaultEngine;
  sync: CanvasFileSync;
  /** The canvas text the editor holds. */
  canvas: { text: string };
  received: string[];
  writes: string[];
  edit(text: string): void;
  /** Another program writes the file. */
  outside(path: string, text: string): Promise<void>;
}

async function open(files: Record<string, string> = { "Boards/a.canvas": ORIGINAL }, path = "Boards/a.canvas"): Promise<Harness> {
  const now = () => Date.now();
  const fs = new MemoryVaultFs(files, { now });
  const engine = createVaultEngine({ fs, name: "Canvas", now, monotonic: now });
  await engine.open();
  await vi.advanceTimersByTimeAsync(100);
  const canvas = { text: files[path] ?? "" };
  const received: string[] = [];
  const writes: string[] = [];
  const realSave = engine.saveNote.bind(engine);
  vi.spyOn(engine, "saveNote").mockImplementation((p, text, options) => {
    writes.push(`${p}:${text}`);
    return realSave(p, text, options);
  });
  const sync = new CanvasFileSync({
    vault: engine, path, serialize: () => canvas.text,
    onExternalText: (text) => { canvas.text = text; received.push(text); },
  });
  return {
    fs, engine, sync, canvas, received, writes,
    edit(text) { canvas.text = text; sync.touch(); },
    async outside(p, text) {
      await vi.advanceTimersByTimeAsync(5);
      await fs.writeText(p, text);
      fs.flushWatchEvents();
      await vi.advanceTimersByTimeAsync(engine.watchDebounceMs + 10);
    },
  };
}

const disk = (h: Harness, path = "Boards/a.canvas") => h.fs.snapshotAll().get(path);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("CanvasFileSync", () => {
  it("writes once, 600 ms after the last of two edits", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("one");
    await vi.advanceTimersByTimeAsync(300);
    h.edit("two");
    await vi.advanceTimersByTimeAsync(599);
    expect(h.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.writes).toEqual(["Boards/a.canvas:two"]);
    expect(disk(h)).toBe("two");
    expect(h.sync.getState()).toMatchObject({ dirty: false, saving: false });
  });

  it("writes nothing when the edits are undone back to the disk text", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("changed");
    h.edit(ORIGINAL);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.writes).toEqual([]);
    expect(h.sync.getState().dirty).toBe(false);
  });

  it("writes again under the adopted time when edits arrive during a write", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("first");
    await vi.advanceTimersByTimeAsync(600);
    // Edit while the write is in flight (the engine has not answered yet).
    h.edit("second");
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.writes).toEqual(["Boards/a.canvas:first", "Boards/a.canvas:second"]);
    expect(disk(h)).toBe("second");
    expect(h.sync.getState()).toMatchObject({ dirty: false, conflict: null, error: null });
  });

  it("sees an outside touch with the same text as no conflict", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("mine");
    await h.outside("Boards/a.canvas", ORIGINAL);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.sync.getState()).toMatchObject({ conflict: null, dirty: false });
    expect(disk(h)).toBe("mine");
  });

  it("takes in an outside change while clean", async () => {
    const h = await open();
    await h.sync.load();
    await h.outside("Boards/a.canvas", "theirs");
    expect(h.received).toEqual(["theirs"]);
    expect(h.sync.lastDiskText).toBe("theirs");
    expect(h.sync.getState().conflict).toBeNull();
  });

  it("stops at a conflict, and keeping my version copies the outside text", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("mine");
    await h.outside("Boards/a.canvas", "theirs");
    expect(h.sync.getState().conflict).toMatchObject({ diskText: "theirs" });
    h.edit("mine 2");
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.writes).toEqual([]);
    const copy = await h.sync.resolveWithMine();
    expect(copy).toBe("Boards/a (conflict 2024-05-01 120002).canvas");
    expect(disk(h, copy as string)).toBe("theirs");
    expect(disk(h)).toBe("mine 2");
    expect(h.sync.getState()).toMatchObject({ conflict: null, dirty: false });
  });

  it("using the disk version copies the canvas text and shows the outside text", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("mine");
    await h.outside("Boards/a.canvas", "theirs");
    const copy = await h.sync.resolveWithDisk();
    expect(disk(h, copy as string)).toBe("mine");
    expect(h.received).toEqual(["theirs"]);
    expect(disk(h)).toBe("theirs");
    expect(h.sync.getState()).toMatchObject({ conflict: null, dirty: false });
  });

  it("recreates a deleted file without a snapshot, and clears the deletion when the file comes back", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("mine");
    await h.fs.remove("Boards/a.canvas");
    h.fs.flushWatchEvents();
    await vi.advanceTimersByTimeAsync(h.engine.watchDebounceMs + 1000);
    expect(h.sync.getState().deleted).toBe(true);
    expect(h.writes).toEqual([]);
    await h.sync.recreate();
    expect(vi.mocked(h.engine.saveNote).mock.calls.at(-1)?.[2]).toEqual({ expectedMtimeMs: null, snapshot: false });
    expect(disk(h)).toBe("mine");
    expect(h.sync.getState()).toMatchObject({ deleted: false, dirty: false });

    await h.fs.remove("Boards/a.canvas");
    h.fs.flushWatchEvents();
    await vi.advanceTimersByTimeAsync(h.engine.watchDebounceMs + 10);
    await h.outside("Boards/a.canvas", "back");
    expect(h.sync.getState().deleted).toBe(false);
    expect(h.received).toEqual(["back"]);
  });

  it("follows a folder rename, saving unsaved edits at the new path only", async () => {
    const h = await open({ "Boards/a.canvas": ORIGINAL, "Photos/Café & 'Bar'.png": "png" });
    await h.sync.load();
    h.edit("mine");
    await h.engine.rename("Boards", "Plans");
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.sync.filePath).toBe("Plans/a.canvas");
    expect(disk(h, "Plans/a.canvas")).toBe("mine");
    expect(disk(h, "Boards/a.canvas")).toBeUndefined();
    expect(h.writes).toEqual(["Plans/a.canvas:mine"]);
  });

  it("sends one dirty and one clean signal for an edit and its save, and answers the unsaved-text question", async () => {
    const h = await open();
    const signals: unknown[] = [];
    const target = new EventTarget();
    vi.stubGlobal("window", target);
    target.addEventListener(EDITOR_DIRTY_EVENT, (event) => signals.push((event as CustomEvent).detail));
    try {
      await h.sync.load();
      h.edit("one");
      h.edit("two");
      expect(holdsUnsavedText(h.engine, "Boards")).toBe(true);
      expect(h.engine.isDirty("Boards/a.canvas")).toBe(true);
      await vi.advanceTimersByTimeAsync(600);
      expect(signals).toEqual([{ path: "Boards/a.canvas", dirty: true }, { path: "Boards/a.canvas", dirty: false }]);
      expect(holdsUnsavedText(h.engine, "Boards")).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    { name: "a conflict", setUp: async (h: Harness) => { h.edit("mine"); await h.outside("Boards/a.canvas", "theirs"); } },
    {
      name: "an outside deletion",
      setUp: async (h: Harness) => {
        h.edit("mine");
        await h.fs.remove("Boards/a.canvas");
        h.fs.flushWatchEvents();
        await vi.advanceTimersByTimeAsync(h.engine.watchDebounceMs + 10);
      },
    },
    {
      name: "a save error",
      setUp: async (h: Harness) => {
        vi.mocked(h.engine.saveNote).mockRejectedValue(new Error("disk full"));
        h.edit("mine");
        await vi.advanceTimersByTimeAsync(600);
        expect(h.sync.getState().error).toBe("disk full");
      },
    },
  ])("keeps the canvas text as a copy when closed during $name", async ({ setUp }) => {
    const h = await open();
    await h.sync.load();
    await setUp(h);
    const copy = await h.sync.dispose();
    expect(copy).toMatch(/^Boards\/a \(conflict 2024-05-01 \d{6}\)\.canvas$/);
    expect(disk(h, copy as string)).toBe("mine");
    expect(h.engine.isDirty("Boards/a.canvas")).toBe(false);
  });

  it("keeps no copy after a deletion made in the application, and flushes on close", async () => {
    const h = await open();
    await h.sync.load();
    h.edit("mine");
    await h.engine.trash("Boards/a.canvas");
    await vi.advanceTimersByTimeAsync(10);
    expect(await h.sync.dispose()).toBeNull();

    const other = await open();
    await other.sync.load();
    other.edit("flushed");
    expect(await other.sync.dispose()).toBeNull();
    expect(disk(other)).toBe("flushed");
  });

  it("reports a canvas too deep to write as a failed save and leaves the file", async () => {
    const h = await open();
    await h.sync.load();
    h.canvas.text = "";
    const sync = new CanvasFileSync({
      vault: h.engine, path: "Boards/a.canvas", onExternalText: () => {},
      serialize: () => { throw new RangeError("Maximum call stack size exceeded"); },
    });
    await sync.load();
    sync.touch();
    await vi.advanceTimersByTimeAsync(600);
    expect(sync.getState().error).toMatch(/^Could not save\./);
    expect(disk(h)).toBe(ORIGINAL);
  });

  it("marks a missing file on load", async () => {
    const h = await open();
    const sync = new CanvasFileSync({ vault: h.engine, path: "nope.canvas", serialize: () => "", onExternalText: () => {} });
    await expect(sync.load()).rejects.toThrow();
    expect(sync.getState().phase).toBe("missing");
  });

  it("closing the vault flushes every open canvas and keeps a copy of text that cannot be saved", async () => {
    const h = await open({ "Boards/a.canvas": ORIGINAL, "Boards/b.canvas": ORIGINAL });
    await h.sync.load();
    h.edit("saved on close");
    const b = { text: ORIGINAL };
    const other = new CanvasFileSync({ vault: h.engine, path: "Boards/b.canvas", serialize: () => b.text, onExternalText: () => {} });
    await other.load();
    b.text = "mine";
    other.touch();
    await h.outside("Boards/b.canvas", "theirs");
    expect(other.getState().conflict).not.toBeNull();
    await flushAllCanvases();
    expect(disk(h)).toBe("saved on close");
    const copies = [...h.fs.snapshotAll()].filter(([path]) => path.startsWith("Boards/b (conflict"));
    expect(copies.map(([, text]) => text)).toEqual(["mine"]);
  });

  it("lets the engine follow a renamed file inside the written canvas", async () => {
    const text = serializeCanvas({
      nodes: [{ id: "p", type: "file", file: "Photos/Café & 'Bar'.png", x: 0, y: 0, width: 320, height: 240 }], edges: [],
    });
    const h = await open({ "Boards/a.canvas": text, "Photos/Café & 'Bar'.png": "png" });
    await h.sync.load();
    await h.engine.rename("Photos/Café & 'Bar'.png", "Photos/Bar.png");
    await vi.advanceTimersByTimeAsync(1000);
    expect(parseCanvas(disk(h) as string).data.nodes[0].file).toBe("Photos/Bar.png");
    expect(h.received.map((t) => parseCanvas(t).data.nodes[0].file)).toEqual(["Photos/Bar.png"]);
  });
});
