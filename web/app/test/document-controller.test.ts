import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ChangeSet, Text } from "@codemirror/state";
import { VaultError } from "@corvane/shared-types";
import { holdsUnsavedText } from "@corvane/core";
import { draftPath, flushAllNoteDocuments, readDraft, resolutionNotice, saveStatusLabel } from "../src/document";
import { elapse, openDocument, openDocumentVault, TestPane, useDocumentTimers } from "./document-fixtures";

beforeAll(() => {
  process.env.TZ = "UTC";
});
beforeEach(useDocumentTimers);
afterEach(() => {
  vi.useRealTimers();
});

/** Times (ms on the test clock) at which the engine was asked to save `path`. */
function recordSaves(engine: Awaited<ReturnType<typeof openDocumentVault>>["engine"]) {
  const saves: { at: number; path: string; text: string; expected: number | null | undefined }[] = [];
  const original = engine.saveNote.bind(engine);
  vi.spyOn(engine, "saveNote").mockImplementation((path, text, options = {}) => {
    saves.push({ at: Date.now(), path, text, expected: options.expectedMtimeMs });
    return original(path, text, options);
  });
  return saves;
}

describe("autosave", () => {
  it.each([
    { delay: 800, firstSaveAt: 4_000 },
    { delay: 2_000, firstSaveAt: 10_000 },
    { delay: -50, firstSaveAt: 0 },
  ])("with a delay of $delay ms and a keystroke every 100 ms, the first save starts at $firstSaveAt ms", async ({ delay, firstSaveAt }) => {
    const { engine } = await openDocumentVault({ "Plan.md": "" });
    const { pane } = await openDocument(engine, "Plan.md", delay);
    const saves = recordSaves(engine);
    const start = Date.now();
    for (let t = 0; saves.length === 0 && t <= 12_000; t += 100) {
      pane.type("x");
      await elapse(100);
    }
    expect(saves[0].at - start).toBe(firstSaveAt);
  });

  it("saves edits made during a save in a second pass that expects the adopted time; two panes share one model and loop", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "a" });
    const first = await openDocument(engine, "Plan.md");
    const second = await openDocument(engine, "Plan.md");
    expect(second.model).toBe(first.model);
    const other = second.pane;
    const loadedMtime = (await fs.memory.stat("Plan.md"))!.mtimeMs;
    const saves = recordSaves(engine);
    const results: number[] = [];
    const original = vi.mocked(engine.saveNote).getMockImplementation()!;
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    vi.mocked(engine.saveNote).mockImplementation(async (path, text, options) => {
      if (saves.length === 0) await gate;
      const result = await original(path, text, options);
      results.push(result.stat.mtimeMs);
      return result;
    });

    first.pane.type("b");
    expect(other.doc.toString()).toBe("ab");
    const flushed = first.model.controller.flush();
    other.type("c");
    expect(first.model.controller.getState().saveState).toBe("saving");
    release();
    await flushed;
    expect(saves.map((save) => [save.text, save.expected])).toEqual([
      ["ab", loadedMtime],
      ["abc", results[0]],
    ]);
    expect(await fs.text("Plan.md")).toBe("abc");
    expect(first.model.controller.getState().saveState).toBe("saved");
    await first.release();
    expect(first.model.controller.isDirty).toBe(false);
    await second.release();
  });
});

describe("outside changes", () => {
  it.each([
    { name: "different text while dirty", disk: "theirs", state: "conflict", onDisk: "theirs" },
    { name: "the editor's own text", disk: "mine", state: "saved", onDisk: "mine" },
    { name: "a touch with the same text", disk: "base", state: "saved", onDisk: "mine" },
  ])("$name", async ({ disk, state, onDisk }) => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "base" });
    const { model, pane } = await openDocument(engine, "Plan.md");
    pane.setText("mine");
    await elapse(10);
    await fs.outsideWrite("Plan.md", disk);
    await elapse(1_000);
    const after = model.controller.getState();
    expect(after.saveState).toBe(state);
    expect(after.conflict === null).toBe(state !== "conflict");
    expect(await fs.text("Plan.md")).toBe(onDisk);
    expect(pane.doc.toString()).toBe("mine");
  });

  it("reloads a clean note changed outside, with the smallest change to the panes", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "one\ntwo\nthree" });
    const { model, pane } = await openDocument(engine, "Plan.md");
    await fs.outsideWrite("Plan.md", "one\nTWO\nthree");
    await elapse(200);
    expect(pane.doc.toString()).toBe("one\nTWO\nthree");
    expect(pane.received).toEqual(["reload"]);
    expect(model.controller.getState()).toMatchObject({ status: "ready", saveState: "saved" });
  });
});

describe("resolutions", () => {
  async function inConflict(files: Record<string, string> = { "Plan.md": "base" }) {
    const opened = await openDocumentVault(files);
    const doc = await openDocument(opened.engine, "Plan.md");
    doc.pane.setText("mine");
    await elapse(10);
    vi.setSystemTime(Date.UTC(2024, 4, 1, 10, 15, 0));
    await opened.fs.outsideWrite("Plan.md", "theirs");
    await elapse(100);
    expect(doc.model.controller.getState().saveState).toBe("conflict");
    return { ...opened, ...doc };
  }

  it("keep both: the local text goes to a copy, the note keeps the disk text", async () => {
    const { fs, model, pane } = await inConflict();
    const copy = await model.controller.resolveConflict("keep-both");
    expect(copy).toBe("Plan (conflict 2024-05-01 101500).md");
    expect(await fs.text(copy!)).toBe("mine");
    expect(await fs.text("Plan.md")).toBe("theirs");
    expect(pane.doc.toString()).toBe("theirs");
    expect(model.controller.getState()).toMatchObject({ saveState: "saved", conflict: null, lastCopy: copy });
    expect(resolutionNotice("keep-both", copy!)).toBe('Your version was saved as "Plan (conflict 2024-05-01 101500).md"');
    expect(model.controller.isDirty).toBe(false);
  });

  it("keep mine: the disk text goes to a copy unless the newest snapshot holds it", async () => {
    const copied = await inConflict();
    expect(await copied.model.controller.resolveConflict("keep-mine")).toBe("Plan (conflict 2024-05-01 101500).md");
    expect(await copied.fs.text("Plan (conflict 2024-05-01 101500).md")).toBe("theirs");
    expect(await copied.fs.text("Plan.md")).toBe("mine");

    // The first save snapshots "v0"; putting "v0" back outside then needs no copy.
    const { engine, fs } = await openDocumentVault({ "Plan.md": "v0" });
    const { model, pane } = await openDocument(engine, "Plan.md");
    pane.setText("v1");
    await model.controller.flush();
    pane.setText("v1 more");
    await fs.outsideWrite("Plan.md", "v0");
    await elapse(100);
    const diskMtime = model.controller.getState().conflict!.diskMtimeMs;
    const saves = recordSaves(engine);
    expect(await model.controller.resolveConflict("keep-mine")).toBeNull();
    expect(saves.map((save) => save.expected)).toEqual([diskMtime]);
    expect(await fs.text("Plan.md")).toBe("v1 more");
    expect(engine.allFiles().map((file) => file.path)).toEqual(["Plan.md"]);
  });

  it.each(["keep-mine", "load-disk", "keep-both"] as const)("%s with a copy that fails changes nothing", async (choice) => {
    const { engine, fs, model, pane } = await inConflict();
    vi.spyOn(engine, "saveConflictCopy").mockRejectedValue(new VaultError("IO", "Disk full"));
    const before = model.controller.getState();
    await expect(model.controller.resolveConflict(choice)).rejects.toThrow("Disk full");
    expect(model.controller.getState()).toBe(before);
    expect(pane.doc.toString()).toBe("mine");
    expect(await fs.text("Plan.md")).toBe("theirs");
  });
});

describe("deletions and renames", () => {
  it("keeps the unsaved text of a note deleted outside, with a draft at once, and recreates it without overwriting", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "base" });
    const { model, pane } = await openDocument(engine, "Plan.md");
    pane.setText("mine");
    await elapse(10);
    await fs.memory.remove("Plan.md");
    fs.emit({ kind: "delete", path: "Plan.md" });
    await elapse(100);
    await model.controller.draftsSettled();
    expect(model.controller.getState()).toMatchObject({ status: "missing", saveState: "unsaved" });
    expect(pane.doc.toString()).toBe("mine");
    expect((await readDraft(fs, "Plan.md"))?.text).toBe("mine");
    expect(holdsUnsavedText(engine, "Plan.md")).toBe(true);
    expect(holdsUnsavedText(engine, "")).toBe(true);
    expect(holdsUnsavedText(engine, "Other.md")).toBe(false);

    // The file came back, and the watcher has not told yet.
    await fs.memory.writeText("Plan.md", "theirs");
    await model.controller.recreate();
    expect(model.controller.getState()).toMatchObject({ status: "ready", saveState: "conflict" });
    expect(await fs.text("Plan.md")).toBe("theirs");
  });

  it("recreates a deleted note from the text", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "base" });
    const { model } = await openDocument(engine, "Plan.md");
    await engine.trash("Plan.md");
    expect(model.controller.getState().status).toBe("missing");
    await model.controller.recreate();
    expect(await fs.text("Plan.md")).toBe("base");
    expect(model.controller.getState()).toMatchObject({ status: "ready", saveState: "saved" });
  });

  it("follows a rename of the note's folder, moving the dirty mark", async () => {
    const { engine, fs } = await openDocumentVault({ "Notes/Plan.md": "base" });
    const { model, pane, release } = await openDocument(engine, "Notes/Plan.md");
    const target = new EventTarget();
    vi.stubGlobal("window", target);
    const signals: unknown[] = [];
    target.addEventListener("corvane:editor-dirty", (event) => signals.push((event as CustomEvent).detail));
    pane.type("!");
    await engine.rename("Notes", "Archive");
    expect(model.path).toBe("Archive/Plan.md");
    expect(model.controller.getState().path).toBe("Archive/Plan.md");
    expect([engine.isDirty("Notes/Plan.md"), engine.isDirty("Archive/Plan.md")]).toEqual([false, true]);
    expect(signals).toEqual([
      { path: "Notes/Plan.md", dirty: true },
      { path: "Notes/Plan.md", dirty: false },
      { path: "Archive/Plan.md", dirty: true },
    ]);
    await elapse(1_000);
    expect(await fs.text("Archive/Plan.md")).toBe("base!");
    const again = await openDocument(engine, "Archive/Plan.md");
    expect(again.model).toBe(model);
    await again.release();
    await release();
    vi.unstubAllGlobals();
  });
});

describe("signals", () => {
  it("sends one dirty and one clean signal for typing and a clean save, and clean on a dirty close", async () => {
    const target = new EventTarget();
    vi.stubGlobal("window", target);
    const signals: unknown[] = [];
    target.addEventListener("corvane:editor-dirty", (event) => signals.push((event as CustomEvent).detail));
    const { engine, fs } = await openDocumentVault({ "Plan.md": "" });
    const { model, pane, release } = await openDocument(engine, "Plan.md");
    for (const key of "hello") {
      pane.type(key);
      await elapse(100);
    }
    await elapse(1_000);
    expect(signals).toEqual([
      { path: "Plan.md", dirty: true },
      { path: "Plan.md", dirty: false },
    ]);
    fs.failWrites.set("Plan.md", new VaultError("IO", "Disk full"));
    pane.type("!");
    await release();
    expect(signals.slice(2)).toEqual([
      { path: "Plan.md", dirty: true },
      { path: "Plan.md", dirty: false },
    ]);
    expect((await readDraft(fs, "Plan.md"))?.text).toBe("hello!");
    expect(model.controller.getState().saveState).toBe("error");
    vi.unstubAllGlobals();
  });
});

describe("failures", () => {
  it("keeps the text after a failed save and saves again on the next edit or Retry", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "a" });
    const { model, pane } = await openDocument(engine, "Plan.md");
    fs.failWrites.set("Plan.md", new VaultError("IO", "Disk full"));
    pane.type("b");
    await elapse(1_000);
    const failed = model.controller.getState();
    expect([failed.saveState, failed.error, saveStatusLabel(failed)]).toEqual(["error", "Disk full", "Not saved"]);
    pane.type("c");
    expect(model.controller.getState()).toMatchObject({ saveState: "unsaved", error: "Disk full" });
    fs.failWrites.clear();
    await elapse(1_000);
    expect(await fs.text("Plan.md")).toBe("abc");
    expect(model.controller.getState()).toMatchObject({ saveState: "saved", error: null });

    fs.failWrites.set("Plan.md", new VaultError("IO", "Disk full"));
    pane.type("d");
    await elapse(1_000);
    fs.failWrites.clear();
    await model.controller.retry();
    expect(await fs.text("Plan.md")).toBe("abcd");
  });

  it("fails a load on a read error other than a missing file, and tries again", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "text" });
    fs.failReads.set("Plan.md", new VaultError("IO", "Device not ready"));
    const { model, pane } = await openDocument(engine, "Plan.md");
    expect(model.controller.getState()).toMatchObject({ status: "failed", error: "Device not ready" });
    fs.failReads.clear();
    await model.controller.retry();
    expect(model.controller.getState()).toMatchObject({ status: "ready", error: null });
    expect(pane.doc.toString()).toBe("text");
  });

  it("gives a pane that drifted from the model the model's text back", async () => {
    const { engine } = await openDocumentVault({ "Plan.md": "abc" });
    const { model } = await openDocument(engine, "Plan.md");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const pane = new TestPane(model);
    // A change set made for a five-character text, already applied by the pane.
    const stale = ChangeSet.of({ from: 0, insert: "zz" }, 5);
    pane.doc = Text.of(["zzabcde"]);
    model.applyLocal(pane, stale);
    expect(warn).toHaveBeenCalledWith("[corvane] editor document drifted from its model; resynchronising");
    expect(pane.doc.toString()).toBe("abc");
    expect(model.controller.isDirty).toBe(false);
  });
});

describe("line endings", () => {
  it.each([
    { disk: "a\r\nb\r\n", typed: "a\r\nb\r\n!" },
    { disk: "a\nb\nc\r\nd", typed: "a\nb\nc\nd!" },
    { disk: "a\rb", typed: "a\nb!" },
    // The file layer reads past a byte-order mark; the model never holds one, and saving writes it back.
    { disk: "\ufeffa😀\r\nb", typed: "\ufeffa😀\r\nb!" },
    { disk: "\ufeff---\ntitle: x\n---\nbody", typed: "\ufeff---\ntitle: x\n---\nbody!" },
  ])("$disk is saved as the model serialises it", async ({ disk, typed }) => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": disk });
    const { model, pane } = await openDocument(engine, "Plan.md");
    pane.type("!");
    await model.controller.flush();
    expect(new TextDecoder("utf-8", { ignoreBOM: true }).decode(await fs.readBytes("Plan.md"))).toBe(typed);
  });

  it("reloads text around a character outside the Basic Multilingual Plane without splitting it", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "a😀b" });
    const { pane } = await openDocument(engine, "Plan.md");
    await fs.outsideWrite("Plan.md", "a😁b");
    await elapse(200);
    expect(pane.doc.toString()).toBe("a😁b");
  });
});

describe("drafts in the controller", () => {
  it("writes a draft every 2,500 ms while unsaved and deletes it when clean", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "a" });
    const { model, pane } = await openDocument(engine, "Plan.md");
    fs.failWrites.set("Plan.md", new VaultError("IO", "Disk full"));
    pane.type("b");
    await elapse(2_400);
    expect(await fs.memory.stat(draftPath("Plan.md"))).toBeNull();
    await elapse(200);
    expect((await readDraft(fs, "Plan.md"))?.text).toBe("ab");
    pane.type("c");
    await elapse(2_500);
    expect((await readDraft(fs, "Plan.md"))?.text).toBe("abc");
    fs.failWrites.clear();
    await model.controller.retry();
    await model.controller.draftsSettled();
    expect(await fs.memory.stat(draftPath("Plan.md"))).toBeNull();
  });

  it("deletes at load a draft equal to the file and offers one that differs", async () => {
    const { engine, fs } = await openDocumentVault({ "Same.md": "x", "Other.md": "disk" });
    for (const [path, text] of [["Same.md", "x"], ["Other.md", "draft"]]) {
      await fs.writeText(draftPath(path), JSON.stringify({ v: 1, path, text, baseMtimeMs: null, savedAt: 5 }));
    }
    const same = await openDocument(engine, "Same.md");
    const other = await openDocument(engine, "Other.md");
    await same.model.controller.draftsSettled();
    expect(same.model.controller.getState().draft).toBeNull();
    expect(await fs.memory.stat(draftPath("Same.md"))).toBeNull();
    expect(other.model.controller.getState().draft?.text).toBe("draft");
    expect(other.pane.doc.toString()).toBe("disk");
  });

  it("keeps an offered draft through focus-loss flushes, saves of other typing and closing, until recovered text is saved", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "disk" });
    const draft = JSON.stringify({ v: 1, path: "Plan.md", text: "typed before the crash", baseMtimeMs: null, savedAt: 5 });
    await fs.writeText(draftPath("Plan.md"), draft);
    const first = await openDocument(engine, "Plan.md");
    expect(first.model.controller.getState().draft?.text).toBe("typed before the crash");

    await flushAllNoteDocuments();
    first.pane.type(" and more");
    await elapse(5_000);
    await first.model.controller.draftsSettled();
    expect(await fs.text("Plan.md")).toBe("disk and more");
    expect(await fs.text(draftPath("Plan.md"))).toBe(draft);
    await first.release();
    first.pane.close();
    expect(await fs.text(draftPath("Plan.md"))).toBe(draft);

    const again = await openDocument(engine, "Plan.md");
    expect(again.model.controller.getState().draft?.text).toBe("typed before the crash");
    await again.model.controller.recoverDraft();
    expect(await fs.text(draftPath("Plan.md"))).toBe(draft);
    await elapse(1_000);
    await again.model.controller.draftsSettled();
    expect(await fs.text("Plan.md")).toBe("typed before the crash");
    expect(await fs.memory.stat(draftPath("Plan.md"))).toBeNull();
  });

  it.each([
    ["empty", ""],
    ["cut short", '{"v":1,"path":"Plan.md","text":"half'],
    ["of another note", JSON.stringify({ v: 1, path: "Other.md", text: "other", baseMtimeMs: null, savedAt: 5 })],
    ["of a later format", JSON.stringify({ v: 2, path: "Plan.md", text: "newer", baseMtimeMs: null, savedAt: 5 })],
    ["without a time", JSON.stringify({ v: 1, path: "Plan.md", text: "no time", baseMtimeMs: null })],
    ["a list", "[1,2]"],
  ])("does not offer a draft file that is %s, and never writes it into the note", async (_kind, content) => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "disk" });
    await fs.writeText(draftPath("Plan.md"), content);
    const { model, release } = await openDocument(engine, "Plan.md");
    expect(model.controller.getState()).toMatchObject({ status: "ready", draft: null });
    await model.controller.recoverDraft();
    await flushAllNoteDocuments();
    await release();
    expect(await fs.text("Plan.md")).toBe("disk");
  });

  it("discarding deletes the offered draft", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "disk" });
    await fs.writeText(draftPath("Plan.md"), JSON.stringify({ v: 1, path: "Plan.md", text: "draft", baseMtimeMs: null, savedAt: 5 }));
    const { model } = await openDocument(engine, "Plan.md");
    model.controller.discardDraft();
    await model.controller.draftsSettled();
    expect(model.controller.getState().draft).toBeNull();
    expect(await fs.memory.stat(draftPath("Plan.md"))).toBeNull();
    expect(await fs.text("Plan.md")).toBe("disk");
  });

  it("recovers a draft taken against an older file after copying the disk version", async () => {
    const { engine, fs } = await openDocumentVault({ "Plan.md": "newer disk" });
    await fs.writeText(draftPath("Plan.md"), JSON.stringify({ v: 1, path: "Plan.md", text: "my draft", baseMtimeMs: 1, savedAt: 5 }));
    const { model, pane } = await openDocument(engine, "Plan.md");

    const failing = vi.spyOn(engine, "saveConflictCopy").mockRejectedValueOnce(new VaultError("IO", "Disk full"));
    await model.controller.recoverDraft();
    // The failure belongs to the recovery (whose button retries it), not to saving.
    expect(model.controller.getState()).toMatchObject({ draftError: "Disk full", error: null, saveState: "saved" });
    expect(model.controller.getState().draft).not.toBeNull();
    expect(pane.doc.toString()).toBe("newer disk");
    await elapse(5_000);
    expect(await fs.text("Plan.md")).toBe("newer disk");
    failing.mockRestore();

    await model.controller.recoverDraft();
    const copy = model.controller.getState().lastCopy!;
    expect(await fs.text(copy)).toBe("newer disk");
    expect(pane.doc.toString()).toBe("my draft");
    expect(model.controller.getState().draftError).toBeNull();
    await elapse(1_000);
    expect(await fs.text("Plan.md")).toBe("my draft");
  });
});
