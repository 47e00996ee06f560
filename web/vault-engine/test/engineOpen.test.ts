import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VaultError, type TextRead } from "@corvane/shared-types";
import { createVaultEngine, defaultVaultConfig, type NoteParsePool } from "@corvane/vault-engine";
import { TestVaultFs, deferred, eventsNamed, makeEngine, recordEvents, resolutionsOf, useEngineTimers } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";

/** Two notes of 20 MB take a while to parse and index on a busy machine. */
const HUGE_VAULT_TIMEOUT_MS = 180_000;

beforeEach(useEngineTimers);
afterEach(() => {
  vi.useRealTimers();
});

describe("configuration files", () => {
  it("writes the defaults and the manifest into a plain folder", async () => {
    const fs = new TestVaultFs({ "a.md": "# A" });
    const engine = makeEngine(fs, "My vault");
    await engine.open();
    const config = await fs.text(".corvane/config.json");
    expect(config).toBe(JSON.stringify(defaultVaultConfig(), null, 2) + "\n");
    expect(JSON.parse(await fs.text(".corvane/manifest.json"))).toEqual({
      app: "corvane",
      schema: 1,
      name: "My vault",
      createdAt: Date.parse("2024-05-01T10:00:00Z"),
    });
    await engine.close();
  });

  it.each([["[]"], ['"text"']])("reads %s as the defaults without a warning and leaves it", async (text) => {
    const fs = new TestVaultFs({ ".corvane/config.json": text });
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(engine.config).toEqual(defaultVaultConfig());
    expect(eventsNamed(log, "warning")).toEqual([]);
    expect(await fs.text(".corvane/config.json")).toBe(text);
    await engine.close();
  });

  it("warns about a damaged file, uses the defaults and leaves the file", async () => {
    const fs = new TestVaultFs({ ".corvane/config.json": "{ nope", "a.md": "x" });
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual([
      {
        message: "The vault settings file was unreadable; defaults are used (the file is left untouched).",
        path: ".corvane/config.json",
      },
    ]);
    expect(await fs.text(".corvane/config.json")).toBe("{ nope");
    expect(engine.allNotes().map((note) => note.path)).toEqual(["a.md"]);
    await engine.close();
  });

  it("applies loaded values: exclusions keep notes out of the index", async () => {
    const fs = new TestVaultFs({
      ".corvane/config.json": JSON.stringify({ excludedFolders: ["Private"], snapshotsPerNote: 2000 }),
      "Private/secret.md": "x",
      "Public/open.md": "x",
      "node_modules/pkg.md": "x",
      "a/node_modules/deep.md": "x",
      "a/.hidden/h.md": "x",
    });
    const engine = makeEngine(fs);
    await engine.open();
    expect(engine.config.snapshotsPerNote).toBe(1000);
    expect(engine.allNotes().map((note) => note.path)).toEqual(["Public/open.md", "a/node_modules/deep.md"]);
    expect(engine.allFolders()).toEqual(["a", "a/node_modules", "Public"]);
    await engine.close();
  });

  it("lets a second engine that loses the race for the new files go on silently", async () => {
    const fs = new TestVaultFs({ "a.md": "x" });
    const first = makeEngine(fs);
    const second = makeEngine(fs);
    const log = recordEvents(second);
    await Promise.all([first.open(), second.open()]);
    expect(eventsNamed(log, "warning")).toEqual([]);
    expect(fs.writes.filter((path) => path === ".corvane/config.json")).toHaveLength(2);
    await Promise.all([first.close(), second.close()]);
  });

  it("warns when a missing file cannot be written and still opens", async () => {
    const fs = new TestVaultFs({ "a.md": "x" });
    fs.failWrites.set(".corvane/manifest.json", new VaultError("PERMISSION", "Access denied"));
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toEqual([
      { message: "Could not write .corvane/manifest.json: Access denied", path: ".corvane/manifest.json" },
    ]);
    expect(engine.isOpen).toBe(true);
    await engine.close();
  });

  it("updateConfig keeps invalid values, rewrites the file and re-indexes on new exclusions", async () => {
    const fs = new TestVaultFs({ "Archive/old.md": "x", "new.md": "y" });
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    await engine.updateConfig({ linkFormat: "html" as never, alwaysUpdateLinks: false });
    expect(engine.config.linkFormat).toBe("wikilink");
    expect(JSON.parse(await fs.text(".corvane/config.json")).alwaysUpdateLinks).toBe(false);
    log.length = 0;
    await engine.updateConfig({ excludedFolders: ["Archive"] });
    expect(engine.allNotes().map((note) => note.path)).toEqual(["new.md"]);
    await vi.advanceTimersByTimeAsync(10);
    const [batch] = eventsNamed(log, "index-updated") as { changed: string[] }[];
    expect(batch.changed).toEqual(expect.arrayContaining(["Archive/old.md", "new.md"]));
    await engine.close();
  });

  it("rejects updateConfig when the write fails and keeps the configuration", async () => {
    const fs = new TestVaultFs({});
    const engine = makeEngine(fs);
    await engine.open();
    fs.failWrites.set(".corvane/config.json", new VaultError("IO", "The disk is full"));
    await expect(engine.updateConfig({ linkFormat: "markdown" })).rejects.toMatchObject({ code: "IO" });
    expect(engine.config.linkFormat).toBe("wikilink");
    await engine.close();
  });
});

describe("opening", () => {
  it("opens an empty vault with 0 of 0 and no notes", async () => {
    const engine = makeEngine(new TestVaultFs());
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "index-progress")).toEqual([{ done: 0, total: 0 }]);
    expect(eventsNamed(log, "indexed")).toEqual([{ notes: 0, files: 0, durationMs: 0 }]);
    await engine.close();
  });

  it("leaves an unreadable note out with a warning naming it", async () => {
    const fs = new TestVaultFs({ "bad.md": "x", "pic.png": "p" });
    fs.failReads.set("bad.md", new VaultError("IO", "The file is in use by another program", "bad.md"));
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(eventsNamed(log, "warning")).toContainEqual({
      message: "Could not read bad.md: The file is in use by another program",
      path: "bad.md",
    });
    expect(eventsNamed(log, "indexed")).toEqual([{ notes: 0, files: 1, durationMs: 0 }]);
    await engine.close();
  });

  it("finishes over unreadable notes, 20 MB notes and notes changed, deleted or added while read: each ends as the disk holds it, or left out with its warning", async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 300; i++) files[`n/${i}.md`] = `# N${i}\nword${i}\n`;
    const filler = "Many words fill this very large note, line after line.\n";
    const huge = filler.repeat(Math.ceil((20 * 1024 * 1024) / filler.length));
    files["big/a.md"] = `${huge}tailworda\n`;
    files["big/b.md"] = `${huge}tailwordb\n`;
    /** What happens to a note as it is read: nothing, a failure, or a change on disk just before or just after. */
    const fate = (i: number) => (i % 10 === 3 ? "fails" : i % 7 === 0 ? "changed" : i % 11 === 0 ? "deleted" : i % 13 === 0 ? "gone" : "kept");
    const fs = new (class extends TestVaultFs {
      override async readText(path: string): Promise<string> {
        const i = Number(/^n\/(\d+)\.md$/.exec(path)?.[1] ?? NaN);
        if (fate(i) === "gone") {
          // Deleted between the listing and the read.
          await this.memory.remove(path);
          this.emit({ kind: "delete", path });
        }
        const text = await super.readText(path);
        if (fate(i) === "changed") await this.outsideWrite(path, `# Changed ${i}\nfresh${i}\n`);
        if (fate(i) === "deleted") {
          await this.memory.remove(path);
          this.emit({ kind: "delete", path });
        }
        if (i === 5) await this.outsideWrite("n/added.md", "# Added\nnewcomer\n");
        return text;
      }
    })(files);
    for (let i = 0; i < 300; i++) {
      if (fate(i) === "fails") fs.failReads.set(`n/${i}.md`, new VaultError("IO", "Input/output error", `n/${i}.md`));
    }
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    // The watcher's reports queued during the build are processed after it.
    await vi.advanceTimersByTimeAsync(1000);

    const store = engineInternals(engine).store;
    const onDisk = (await fs.memory.list("", { recursive: true })).filter((entry) => entry.kind === "file" && entry.path.endsWith(".md"));
    const failing = Object.keys(files).filter((path) => fs.failReads.has(path));
    for (const entry of onDisk) {
      if (failing.includes(entry.path)) continue;
      expect(store.notes.get(entry.path)?.content, entry.path).toBe(await fs.text(entry.path));
    }
    expect([...store.notes.keys()].sort()).toEqual(onDisk.map((entry) => entry.path).filter((path) => !failing.includes(path)).sort());
    expect(engine.getNote("n/added.md")?.title).toBe("Added");
    const warnings = eventsNamed(log, "warning") as { message: string; path: string }[];
    for (const path of failing) expect(warnings).toContainEqual({ message: `Could not read ${path}: Input/output error`, path });
    // A note deleted before its read is left out with its warning too.
    expect(warnings).toContainEqual({ message: expect.stringMatching(/^Could not read n\/13\.md: /), path: "n/13.md" });
    expect(engine.search("tailwordb").map((hit) => hit.path)).toEqual(["big/b.md"]);
    expect(engine.search("fresh14").map((hit) => hit.path)).toContain("n/14.md");
    await engine.close();
  }, HUGE_VAULT_TIMEOUT_MS);

  it("reads the notes in batches where the back end offers them, each note read alone when its batch leaves it out or fails", async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 600; i++) files[`n/${i}.md`] = `# N${i}\n[[n/${(i + 1) % 600}]]\n`;
    const batches: number[] = [];
    let failed = 0;
    const fs = new (class extends TestVaultFs {
      async readTexts(paths: readonly string[]): Promise<TextRead[]> {
        batches.push(paths.length);
        // One batch without n/7 fails whole; the others leave their last note out and answer n/7 with an error.
        if (failed === 0 && !paths.includes("n/7.md")) {
          failed = paths.length;
          throw new VaultError("IO", "The batch was lost");
        }
        return Promise.all(
          paths.slice(0, -1).map(async (path) =>
            path === "n/7.md" ? { path, error: new VaultError("IO", "Input/output error", path) } : { path, text: await this.memory.readText(path) },
          ),
        );
      }
    })(files);
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    await engine.open();
    expect(batches.length).toBeGreaterThan(1);
    expect(Math.max(...batches)).toBeLessThan(600);
    // Alone: the notes of the failed batch and the last of each other batch, never the others.
    expect(failed).toBeGreaterThan(0);
    expect(fs.reads.filter((path) => path.startsWith("n/")).length).toBe(failed + batches.length - 1);
    expect(engine.allNotes().map((note) => note.path).sort()).toEqual(Object.keys(files).filter((path) => path !== "n/7.md").sort());
    expect(eventsNamed(log, "warning")).toEqual([{ message: "Could not read n/7.md: Input/output error", path: "n/7.md" }]);
    expect(engine.getBacklinks("n/8.md")).toEqual([]);
    expect(engine.getBacklinks("n/9.md").map((backlink) => backlink.source)).toEqual(["n/8.md"]);
    await engine.close();
  });

  it("parses on the page a batch the parse pool never answers, and finishes the opening", async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 300; i++) files[`n/${i}.md`] = `# N${i}\n[[n/${(i + 1) % 300}]]\n`;
    let asked = 0;
    // A pool whose workers take every batch and never answer, nor give any back.
    const silent: NoteParsePool = {
      parse: () => {
        asked++;
        return new Promise(() => undefined);
      },
      withdraw: () => false,
      release: () => undefined,
      close: () => undefined,
      parsedCount: 0,
      size: 2,
    };
    const engine = createVaultEngine({ fs: new TestVaultFs(files), monotonic: () => Date.now(), parsePool: silent });
    let opened = false;
    const opening = engine.open().then(() => (opened = true));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(opened).toBe(false);
    await vi.advanceTimersByTimeAsync(20_000);
    await opening;
    expect(asked).toBeGreaterThan(0);
    expect(engine.allNotes()).toHaveLength(300);
    expect(engine.getBacklinks("n/1.md").map((backlink) => backlink.source)).toEqual(["n/0.md"]);
    await engine.close();
  });

  it("lists once for two concurrent openings and retries after a failure", async () => {
    const fs = new TestVaultFs({ "a.md": "x" });
    fs.failList = new VaultError("IO", "Listing failed");
    const engine = makeEngine(fs);
    await expect(Promise.all([engine.open(), engine.open()])).rejects.toThrow("Listing failed");
    expect(fs.listCalls).toBe(1);
    fs.failList = null;
    const first = engine.open();
    const second = engine.open();
    expect(second).toBe(first);
    await first;
    expect(fs.listCalls).toBe(2);
    expect(engine.allNotes()).toHaveLength(1);
    await engine.close();
  });

  it("reads the settings, lists and writes nothing before the vault is watched", async () => {
    const fs = new TestVaultFs({ ".corvane/config.json": JSON.stringify({ excludedFolders: ["Private"] }), "a.md": "x", "Private/b.md": "y" });
    const watchStarted = deferred();
    fs.watch = async (listener) => {
      await watchStarted.promise;
      fs.listener = listener;
      return () => (fs.listener = null);
    };
    const engine = makeEngine(fs);
    const opening = engine.open();
    await vi.advanceTimersByTimeAsync(0);
    // A change to the settings between a read and the watch would go unseen.
    expect(fs.reads).not.toContain(".corvane/config.json");
    expect([fs.listCalls, fs.writes]).toEqual([0, []]);
    watchStarted.resolve();
    await opening;
    expect(engine.allNotes().map((note) => note.path)).toEqual(["a.md"]);
    expect(fs.writes).toEqual([".corvane/manifest.json"]);
    await engine.close();
  });

  it("fails the opening when the watch is refused, writing and listing nothing", async () => {
    const fs = new TestVaultFs({ "a.md": "x" });
    fs.watch = async () => {
      throw new VaultError("IO", "Could not start the file watcher: no watches left");
    };
    const engine = makeEngine(fs);
    await expect(engine.open()).rejects.toThrow("Could not start the file watcher: no watches left");
    expect([fs.listCalls, fs.writes]).toEqual([0, []]);
  });

  it("reports progress at most every 80 ms and once at the end", async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 40; i++) files[`n${String(i).padStart(2, "0")}.md`] = `note ${i}`;
    const fs = new TestVaultFs(files);
    let clock = 0;
    // Every look at the clock costs 7 ms of simulated work.
    const engine = createVaultEngine({ fs, monotonic: () => (clock += 7) });
    const times: number[] = [];
    const progress: { done: number; total: number }[] = [];
    engine.events.on("index-progress", (payload) => {
      times.push(clock);
      progress.push(payload);
    });
    vi.useRealTimers();
    await engine.open();
    expect(progress.at(-1)).toEqual({ done: 40, total: 40 });
    expect(progress.length).toBeGreaterThan(2);
    for (let i = 1; i < times.length - 1; i++) expect(times[i] - times[i - 1]).toBeGreaterThan(80);
    for (let i = 1; i < progress.length; i++) expect(progress[i].done).toBeGreaterThanOrEqual(progress[i - 1].done);
    await engine.close();
  });

  it("processes a change that arrives during the build after indexed", async () => {
    const fs = new TestVaultFs({ "a.md": "first", "b.md": "x" });
    const gate = deferred();
    fs.gates.set("a.md", gate.promise);
    const engine = makeEngine(fs);
    const log = recordEvents(engine);
    const opening = engine.open();
    await vi.advanceTimersByTimeAsync(0);
    await fs.outsideWrite("c.md", "new note");
    await vi.advanceTimersByTimeAsync(500);
    expect(eventsNamed(log, "file-created")).toEqual([]);
    gate.resolve();
    await opening;
    expect(engine.getNote("c.md")).toBeUndefined();
    await vi.advanceTimersByTimeAsync(60);
    const names = log.map(([name]) => name);
    expect(names.indexOf("file-created")).toBeGreaterThan(names.indexOf("indexed"));
    expect(eventsNamed(log, "file-created")).toEqual([{ path: "c.md", external: true }]);
    expect(engine.getNote("c.md")?.title).toBe("c");
    await engine.close();
  });

  it("files notes under every lookup without mixing paths that differ only in case", async () => {
    const fs = new TestVaultFs({
      "Note.md": "---\naliases: [Upper]\ntags: [x]\n---\nupper",
      "note.md": "lower [[Note]] [[note]] [[NOTE]]",
      "other.md": "[[Upper]]",
    });
    const engine = makeEngine(fs);
    await engine.open();
    expect(engine.allNotes().map((note) => note.path)).toEqual(["Note.md", "note.md", "other.md"]);
    expect(engineInternals(engine).store.pathCI("Note.md")).toBe("Note.md");
    expect(engineInternals(engine).store.pathCI("note.md")).toBe("note.md");
    expect(engineInternals(engine).store.pathCI("NOTE.md")).toBe("Note.md");
    expect(resolutionsOf(engine, "note.md").map((entry) => entry.path)).toEqual(["Note.md", "note.md", "Note.md"]);
    expect([...engineInternals(engine).store.linkersOf("Note.md").keys()]).toEqual(["note.md", "other.md"]);
    // Removing one of the pair keeps the other reachable.
    engineInternals(engine).dropIndexed("Note.md");
    expect(engineInternals(engine).store.pathCI("NOTE.md")).toBe("note.md");
    expect(resolutionsOf(engine, "other.md")[0].path).toBeNull();
    expect(engine.allTags()).toEqual([]);
    await engine.close();
  });

  it("files the notes' paths, names, aliases and tags after opening, and before any lookup or change needs them", async () => {
    const files = {
      "A/Tagged.md": "---\ntags: [keep, gone]\naliases: [First]\n---\n",
      "b.md": "---\ntags: [keep]\n---\n[[first]] [[tagged]]",
    };
    const cases: [string, (engine: ReturnType<typeof makeEngine>) => Promise<unknown> | unknown, (engine: ReturnType<typeof makeEngine>) => void][] = [
      ["tags", () => undefined, (engine) => expect(engine.allTags().map(({ tag, count }) => [tag, count])).toEqual([["keep", 2], ["gone", 1]])],
      ["a path in any case", () => undefined, (engine) => expect(engineInternals(engine).store.pathCI("a/tagged.MD")).toBe("A/Tagged.md")],
      ["an alias", () => undefined, (engine) => expect(engine.resolveLink("b.md", "FIRST").path).toBe("A/Tagged.md")],
      [
        "a note trashed",
        (engine) => engine.trash("A/Tagged.md"),
        (engine) => {
          expect(engine.allTags().map(({ tag }) => tag)).toEqual(["keep"]);
          expect(engineInternals(engine).store.pathCI("a/tagged.md")).toBeUndefined();
          expect(engine.resolveLink("b.md", "first").path).toBeNull();
        },
      ],
      [
        "aliases changed",
        (engine) => engine.saveNote("A/Tagged.md", "---\naliases: [Second]\n---\n"),
        (engine) => {
          expect(engine.resolveLink("b.md", "second").path).toBe("A/Tagged.md");
          expect(engine.resolveLink("b.md", "first").path).toBeNull();
          expect(engine.allTags().map(({ tag }) => tag)).toEqual(["keep"]);
        },
      ],
    ];
    for (const [name, change, check] of cases) {
      const engine = makeEngine(new TestVaultFs(files));
      await engine.open();
      const store = engineInternals(engine).store;
      expect(store.unfiledLookupCount, name).toBe(2);
      await change(engine);
      check(engine);
      expect(store.unfiledLookupCount, name).toBe(0);
      expect(store.checkIntegrity(), name).toEqual([]);
      await engine.close();
    }
    const filled = makeEngine(new TestVaultFs(files));
    await filled.open();
    await filled.whenSearchReady();
    expect(engineInternals(filled).store.unfiledLookupCount).toBe(0);
    await filled.close();
  });

  it("opens without a cache before resolving the links, which the background work or the first reader resolves", async () => {
    const files = { "a.md": "[[b]] [[c]]", "b.md": "[[a]]", "c.md": "[[b]] [[missing]]" };
    const early = makeEngine(new TestVaultFs(files));
    await early.open();
    const store = engineInternals(early).store;
    expect(store.unresolvedCount).toBe(3);
    // Asking for backlinks resolves what still waits, at once.
    expect(early.getBacklinks("b.md").map((backlink) => backlink.source)).toEqual(["a.md", "c.md"]);
    expect(store.unresolvedCount).toBe(0);
    expect(store.checkIntegrity()).toEqual([]);
    await early.close();

    const later = makeEngine(new TestVaultFs(files));
    await later.open();
    await later.whenSearchReady();
    expect(engineInternals(later).store.unresolvedCount).toBe(0);
    expect(engineInternals(later).store.notes.get("c.md")!.resolved.map((entry) => entry.path)).toEqual(["b.md", null]);
    expect(later.getBacklinks("a.md").map((backlink) => backlink.source)).toEqual(["b.md"]);
    // A note changed while others wait is resolved with them, against the index as it is then.
    const racing = makeEngine(new TestVaultFs(files));
    await racing.open();
    await racing.saveNote("missing.md", "now here", { expectedMtimeMs: null });
    expect(resolutionsOf(racing, "c.md").map((entry) => entry.path)).toEqual(["b.md", "missing.md"]);
    expect(engineInternals(racing).store.checkIntegrity()).toEqual([]);
    await later.close();
    await racing.close();
  });

  it("answers one note's backlinks while the opening's links still wait, resolving only the notes that can reach it", async () => {
    const files: Record<string, string> = {
      "hub.md": "---\naliases: [Centre]\n---\n# Hub",
      "x/Hub.md": "# another hub, a tie for [[hub]]",
      "by-alias.md": "[[Centre]] and [[else]]",
      "by-path.md": "[md](hub.md) [[x/Hub]]",
      "self.md": "[[self]] [[#top]]",
    };
    for (let i = 0; i < 40; i++) files[`n/${i}.md`] = i % 4 === 0 ? `[[hub#Hub|to the hub]] [[n/${i + 1}]]` : `[[n/${(i + 1) % 40}]]`;
    const expected = async (target: string) => {
      const full = makeEngine(new TestVaultFs(files));
      await full.open();
      await full.whenSearchReady();
      const answer = full.getBacklinks(target).map((backlink) => [backlink.source, backlink.mentions.map((mention) => mention.link.raw)]);
      await full.close();
      return answer;
    };
    for (const target of ["hub.md", "x/Hub.md", "n/7.md", "self.md", "by-alias.md"]) {
      const engine = makeEngine(new TestVaultFs(files));
      await engine.open();
      const store = engineInternals(engine).store;
      // The background fill has filed the link keys, not yet the resolutions.
      store.fileLinkKeys();
      const waiting = store.unresolvedCount;
      const answer = engine.getBacklinks(target).map((backlink) => [backlink.source, backlink.mentions.map((mention) => mention.link.raw)]);
      expect(store.unresolvedCount, target).toBeGreaterThan(waiting / 2);
      expect(store.checkIntegrity(), target).toEqual([]);
      expect(answer, target).toEqual(await expected(target));
      await engine.whenSearchReady();
      expect(engine.getBacklinks(target).map((backlink) => [backlink.source, backlink.mentions.map((mention) => mention.link.raw)]), target).toEqual(answer);
      expect(store.checkIntegrity(), target).toEqual([]);
      await engine.close();
    }
  });

  it("summarises tags, property keys and the file tree", async () => {
    const fs = new TestVaultFs({
      "b/two.md": "---\nStatus: done\ndue: 2024-01-02\n---\n#beta #alpha",
      "a.md": "---\nstatus: open\n---\n#alpha",
      "b/pic.png": "p",
    });
    const engine = makeEngine(fs, "Root");
    await engine.open();
    expect(engine.allTags()).toEqual([
      { tag: "alpha", count: 2, files: ["a.md", "b/two.md"] },
      { tag: "beta", count: 1, files: ["b/two.md"] },
    ]);
    expect(engine.allPropertyKeys()).toEqual([
      { key: "status", type: "text", count: 2 },
      { key: "due", type: "date", count: 1 },
    ]);
    const tree = engine.getTree();
    expect(tree.name).toBe("Root");
    expect(tree.children.map((child) => child.path)).toEqual(["b", "a.md"]);
    expect(engine.getTree()).toBe(tree);
    await engine.close();
  });
});

describe("the lock", () => {
  it("runs operations in order and never lets a failure block the next", async () => {
    const engine = makeEngine(new TestVaultFs());
    const order: string[] = [];
    const first = engine.lock(async () => {
      order.push("first");
      throw new Error("boom");
    });
    const second = engine.lock(() => {
      order.push("second");
      return 2;
    });
    await expect(first).rejects.toThrow("boom");
    await expect(second).resolves.toBe(2);
    expect(order).toEqual(["first", "second"]);
  });

  it("close finishes queued work, also work queued while closing, then writes a stale cache", async () => {
    const fs = new TestVaultFs({ "a.md": "x" });
    const engine = makeEngine(fs);
    await engine.open();
    const gate = deferred();
    const done: string[] = [];
    void engine.lock(async () => {
      await gate.promise;
      done.push("queued before");
    });
    const closing = engine.close();
    void engine.lock(async () => {
      await fs.outsideWrite("b.md", "late save");
      engineInternals(engine).applyContent("b.md", "late save", (await fs.stat("b.md"))!);
      done.push("queued while closing");
    });
    gate.resolve();
    await closing;
    expect(done).toEqual(["queued before", "queued while closing"]);
    const cache = JSON.parse(await fs.text(".corvane/index-cache.json"));
    expect(cache.notes.map((entry: { r: { path: string } }) => entry.r.path)).toEqual(["a.md", "b.md"]);
  });
});
