// The vault engine through the real window: the web half's VaultEngine,
// bundled and run in the desktop page over ShellVaultFs, on a vault folder on
// disk. It indexes and searches the folder, follows changes other programs
// make (through the native watcher), and saves, trashes, restores and renames
// with link rewriting. Every result is checked on disk from here as well as
// through the page.
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  utimesSync,
  writeFileSync,
} from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { bundleForPage } from "../../web/e2e/support/pageBundle";
import { startApp, type DesktopApp, withRecentVaults } from "./support/app";
import { pageRunner, vaultIdFor } from "./support/page";

// A 1 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

const BOARD = JSON.stringify(
  {
    nodes: [
      { id: "a", type: "file", file: "Trips/Kyoto.md", x: 0, y: 0, width: 400, height: 300 },
      { id: "b", type: "text", text: "Trips/Kyoto.md is the plan", x: 500, y: 0, width: 200, height: 100 },
    ],
    edges: [],
  },
  null,
  "\t",
);

/** The vault every test works on, as files relative to its folder. */
const FIXTURE: Record<string, string | Buffer> = {
  "Welcome.md": "---\ntags: [start]\n---\n# Welcome\n\nSee [[Kyoto]] and [the plan](Plans/Spring%20plan.md).\n",
  "Trips/Kyoto.md": "# Kyoto\n\nTemples and gardens. #travel\n",
  "Trips/Osaka.md": "# Osaka\n\nStreet food near the castle.\n\n[[Trips/Kyoto|the old capital]] is close.\n",
  "Plans/Spring plan.md": "# Spring plan\n\n- [ ] Book the train to [Kyoto](../Trips/Kyoto.md#Temples)\n",
  "Journal/2026-12-01.md": "Nothing about the journey here.\n",
  "Board.canvas": BOARD,
  "Media/map.png": PNG,
  ".hidden/secret.md": "# Secret\n\nTemples hidden away.\n",
};

const NOTES = ["Journal/2026-12-01.md", "Plans/Spring plan.md", "Trips/Kyoto.md", "Trips/Osaka.md", "Welcome.md"];

describe("the vault engine in the desktop window", () => {
  let app: DesktopApp;
  let parent: string;
  let vault: string;

  const onDisk = (relative: string) => join(vault, relative);
  const readDisk = (relative: string) => readFileSync(onDisk(relative), "utf8");
  const writeDisk = (relative: string, content: string | Buffer) => {
    mkdirSync(dirname(onDisk(relative)), { recursive: true });
    writeFileSync(onDisk(relative), content);
  };

  // Bodies run with `E` (the engine package), `P` (the platform layer) and
  // `engine` (the open engine) at hand.
  const { inPage, refusal } = pageRunner(
    () => app,
    "const E = window.corvaneEngine; const P = window.corvanePlatform; const engine = window.engine;",
  );

  /** The engine events recorded since the last call, as `{type, ...payload}`. */
  function takeEvents(): Promise<Array<Record<string, unknown>>> {
    return inPage(`return window.engineEvents.splice(0);`);
  }

  /** Waits until `check` (an expression over `engine`) holds in the page. */
  function until(check: string, timeoutMs = 20_000): Promise<void> {
    return app.waitFor(`const engine = window.engine; return Boolean(engine && (${check}));`, timeoutMs);
  }

  /** Search hits' paths for a query, in rank order. */
  function searchPaths(query: string): Promise<string[]> {
    return inPage(`return engine.search(args[0]).map((hit) => hit.path);`, query);
  }

  /** Every file below a folder of the vault, as sorted paths relative to that folder. */
  function filesUnder(relative: string): string[] {
    const root = onDisk(relative);
    if (!existsSync(root)) return [];
    return readdirSync(root, { recursive: true, encoding: "utf8" })
      .filter((file) => statSync(join(root, file)).isFile())
      .sort();
  }

  beforeAll(async () => {
    parent = mkdtempSync(join(tmpdir(), "corvane-engine-"));
    vault = join(parent, "Field Notes");
    mkdirSync(vault);
    for (const [relative, content] of Object.entries(FIXTURE)) writeDisk(relative, content);
    const bundle = await bundleForPage("desktop/engineGlobal.ts");
    app = await startApp({
      prepare: withRecentVaults([{ id: vaultIdFor(vault), name: "Field Notes", path: vault, lastOpenedMs: 1 }]),
    });
    await app.execute(`${bundle}\nreturn true;`);
  });

  afterAll(async () => {
    try {
      if (app) await inPage(`if (window.engine) await window.engine.close();`);
    } finally {
      await app?.close();
      if (parent) rmSync(parent, { recursive: true, force: true });
    }
  });

  it("opens the vault folder: indexes its notes and files, writes its settings, and answers searches and links", async () => {
    const opened = await inPage<{
      indexed: { notes: number; files: number };
      progress: { done: number; total: number };
      notes: string[];
      files: string[];
      warnings: unknown[];
    }>(
      `
      const root = await window.__CORVANE__.invoke("vault_open", { rootIdOrPath: args[0] });
      const fs = new P.ShellVaultFs(root);
      // A short cache delay, so the cache this opening writes lands during the test.
      const engine = E.createVaultEngine({ fs, name: root.name, cacheDelayMs: 500 });
      window.engine = engine;
      window.engineEvents = [];
      const record = (type) => engine.events.on(type, (payload) => window.engineEvents.push({ type, ...payload }));
      for (const type of ["indexed", "index-progress", "file-created", "file-modified", "file-deleted", "file-renamed", "external-conflict", "warning"]) record(type);
      await engine.open();
      const seen = window.engineEvents.splice(0);
      return {
        indexed: seen.find((e) => e.type === "indexed"),
        progress: seen.filter((e) => e.type === "index-progress").pop(),
        notes: engine.allNotes().map((n) => n.path).sort(),
        files: engine.allFiles().map((f) => f.path).sort(),
        warnings: seen.filter((e) => e.type === "warning"),
      };
    `,
      vault,
    );
    expect(opened.warnings).toEqual([]);
    expect(opened.notes).toEqual(NOTES);
    expect(opened.files).toEqual([
      "Board.canvas",
      "Journal/2026-12-01.md",
      "Media/map.png",
      "Plans/Spring plan.md",
      "Trips/Kyoto.md",
      "Trips/Osaka.md",
      "Welcome.md",
    ]);
    expect(opened.indexed).toMatchObject({ notes: 5, files: 7 });
    expect(opened.progress).toMatchObject({ done: 7, total: 7 });

    // The opening wrote the vault's missing settings files into the reserved folder.
    expect(JSON.parse(readDisk(".corvane/config.json"))).toMatchObject({ alwaysUpdateLinks: expect.any(Boolean) });
    expect(JSON.parse(readDisk(".corvane/manifest.json"))).toMatchObject({ name: "Field Notes" });

    const answers = await inPage<Record<string, unknown>>(`
      await engine.whenSearchReady();
      const paths = (query) => engine.search(query).map((hit) => hit.path);
      return {
        gardens: paths("gardens"),
        phrase: paths('"street food"'),
        tag: paths("tag:#travel"),
        pathFilter: paths("path:Trips"),
        none: paths("zeppelin"),
        backlinks: engine.getBacklinks("Trips/Kyoto.md").map((b) => b.source).sort(),
        planLink: engine.resolveLink("Welcome.md", "Plans/Spring plan.md"),
        wikilink: engine.resolveLink("Welcome.md", "Kyoto"),
        switcher: engine.quickSwitch("osa").map((s) => s.path),
      };
    `);
    expect(answers.gardens).toEqual(["Trips/Kyoto.md"]);
    expect(answers.phrase).toEqual(["Trips/Osaka.md"]);
    expect(answers.tag).toEqual(["Trips/Kyoto.md"]);
    expect([...(answers.pathFilter as string[])].sort()).toEqual(["Trips/Kyoto.md", "Trips/Osaka.md"]);
    expect(answers.none).toEqual([]);
    expect(answers.backlinks).toEqual(["Plans/Spring plan.md", "Trips/Osaka.md", "Welcome.md"]);
    expect(answers.planLink).toMatchObject({ path: "Plans/Spring plan.md", exists: true });
    expect(answers.wikilink).toMatchObject({ path: "Trips/Kyoto.md", exists: true });
    expect((answers.switcher as string[])[0]).toBe("Trips/Osaka.md");

    // The index cache reaches the disk and a second engine opens from it with the same index.
    await expect.poll(() => existsSync(onDisk(".corvane/index-cache.json")), { timeout: 10_000 }).toBe(true);
    const cache = JSON.parse(readDisk(".corvane/index-cache.json"));
    expect(JSON.stringify(cache)).toContain("Temples and gardens.");
    const warm = await inPage<{ notes: string[]; gardens: string[]; warnings: unknown[] }>(`
      const second = E.createVaultEngine({ fs: engine.fs, name: engine.name });
      const warnings = [];
      second.events.on("warning", (w) => warnings.push(w));
      await second.open();
      await second.whenSearchReady();
      const result = {
        notes: second.allNotes().map((n) => n.path).sort(),
        gardens: second.search("gardens").map((hit) => hit.path),
        warnings,
      };
      await second.close();
      return result;
    `);
    expect(warm).toEqual({ notes: NOTES, gardens: ["Trips/Kyoto.md"], warnings: [] });
  });

  it("follows changes other programs make on disk: new, edited, renamed and deleted notes", async () => {
    await takeEvents();
    writeDisk("Inbox/idea.md", "# Idea\n\nA zeppelin over the harbour.\n");
    await until(`engine.search("zeppelin").some((hit) => hit.path === "Inbox/idea.md")`);

    writeDisk("Trips/Osaka.md", "# Osaka\n\nStreet food near the aquarium.\n\n[[Trips/Kyoto|the old capital]] is close.\n");
    await until(`engine.search("aquarium").length === 1`);
    expect(await searchPaths("castle")).toEqual([]);

    renameSync(onDisk("Inbox/idea.md"), onDisk("Inbox/airship.md"));
    await until(`engine.getEntry("Inbox/airship.md") && !engine.getEntry("Inbox/idea.md")`);
    expect(await searchPaths("zeppelin")).toEqual(["Inbox/airship.md"]);

    rmSync(onDisk("Inbox/airship.md"));
    await until(`!engine.getEntry("Inbox/airship.md")`);
    expect(await searchPaths("zeppelin")).toEqual([]);

    // A change inside a hidden folder stays out of the index and announces nothing.
    writeDisk(".hidden/another.md", "zeppelin again\n");
    await new Promise((done) => setTimeout(done, 1500));
    expect(await searchPaths("zeppelin")).toEqual([]);

    expect(await takeEvents()).toEqual([
      { type: "file-created", path: "Inbox/idea.md", external: true },
      { type: "file-modified", path: "Trips/Osaka.md", external: true },
      { type: "file-renamed", path: "Inbox/airship.md", oldPath: "Inbox/idea.md", external: true },
      { type: "file-deleted", path: "Inbox/airship.md", external: true },
    ]);

    // A folder deleted by another program: each file it held leaves the index with its own event.
    writeDisk("Old/a.md", "# A\n");
    writeDisk("Old/Deeper/b.md", "# B\n");
    await until(`engine.getEntry("Old/a.md") && engine.getEntry("Old/Deeper/b.md")`);
    rmSync(onDisk("Old"), { recursive: true });
    await until(`!engine.getEntry("Old/a.md") && !engine.getEntry("Old/Deeper/b.md") && !engine.allFolders().includes("Old")`);
    await new Promise((done) => setTimeout(done, 500));
    const deletions = (await takeEvents()).filter((e) => e.type === "file-deleted").map((e) => e.path);
    expect(deletions.sort()).toEqual(["Old/Deeper/b.md", "Old/a.md"]);
  });

  it("announces an outside edit of a note with unsaved text as a conflict, not a modification", async () => {
    await inPage(`engine.markDirty("Journal/2026-12-01.md", true);`);
    await takeEvents();
    writeDisk("Journal/2026-12-01.md", "Edited by another program.\n");
    const diskMtimeMs = statSync(onDisk("Journal/2026-12-01.md")).mtimeMs;
    await app.waitFor(`return window.engineEvents.some((e) => e.type === "external-conflict");`, 20_000);
    await new Promise((done) => setTimeout(done, 300));
    const events = await takeEvents();
    expect(events).toEqual([{ type: "external-conflict", path: "Journal/2026-12-01.md", diskMtimeMs: expect.any(Number) }]);
    expect(events[0].diskMtimeMs as number).toBeCloseTo(diskMtimeMs, 2);
    await inPage(`engine.markDirty("Journal/2026-12-01.md", false);`);
  });

  it("saves a note with a write expectation and refuses a stale one without touching the file", async () => {
    await takeEvents();
    const saved = await inPage<{ after: { mtimeMs: number; size: number }; snapshotted: boolean }>(`
      const { stat } = await engine.readNote("Trips/Kyoto.md");
      const result = await engine.saveNote("Trips/Kyoto.md", "# Kyoto\\n\\nTemples, gardens and a quiet river. #travel\\n", { expectedMtimeMs: stat.mtimeMs });
      return { after: result.stat, snapshotted: result.snapshotted };
    `);
    const text = "# Kyoto\n\nTemples, gardens and a quiet river. #travel\n";
    expect(readDisk("Trips/Kyoto.md")).toBe(text);
    expect(saved.after.size).toBe(Buffer.byteLength(text));
    expect(saved.after.mtimeMs).toBeCloseTo(statSync(onDisk("Trips/Kyoto.md")).mtimeMs, 2);
    expect(await searchPaths("river")).toEqual(["Trips/Kyoto.md"]);
    // The first save of a note keeps its earlier text as a snapshot in the reserved folder.
    expect(saved.snapshotted).toBe(true);
    const snapshots = filesUnder(".corvane/snapshots").filter((file) => file.endsWith(".md"));
    expect(snapshots.map((file) => readDisk(join(".corvane/snapshots", file)))).toContain(FIXTURE["Trips/Kyoto.md"]);

    // Another program writes the note after the page read it: the save with the
    // time the page read is refused (here by the native write, no snapshot being
    // due) and the disk keeps the other program's text.
    const read = await inPage<number>(`return (await engine.readNote("Trips/Kyoto.md")).stat.mtimeMs;`);
    const outside = "# Kyoto\n\nRewritten elsewhere.\n";
    writeDisk("Trips/Kyoto.md", outside);
    const later = new Date(Math.floor(read) + 5_000);
    utimesSync(onDisk("Trips/Kyoto.md"), later, later);
    const stale = await refusal(
      `await engine.saveNote("Trips/Kyoto.md", "# Kyoto\\n\\nMy stale edit.\\n", { expectedMtimeMs: args[0] });`,
      read,
    );
    expect(stale).toMatchObject({ name: "VaultError", code: "CONFLICT", path: "Trips/Kyoto.md" });
    expect(readDisk("Trips/Kyoto.md")).toBe(outside);

    // A new note with the expectation "absent": written once, refused the second time.
    const created = await inPage<{ mtimeMs: number; size: number }>(
      `return (await engine.saveNote("Trips/Nara.md", "# Nara\\n\\nDeer.\\n", { expectedMtimeMs: null })).stat;`,
    );
    expect(created.size).toBe(Buffer.byteLength("# Nara\n\nDeer.\n"));
    const exists = await refusal(`await engine.saveNote("Trips/Nara.md", "# Nara\\n\\nOverwritten.\\n", { expectedMtimeMs: null });`);
    expect(exists).toMatchObject({ code: "EXISTS", path: "Trips/Nara.md" });
    expect(readDisk("Trips/Nara.md")).toBe("# Nara\n\nDeer.\n");

    // The same race on a note whose snapshot is due: the engine refuses before it
    // snapshots or writes anything.
    const snapshotsBefore = filesUnder(".corvane/snapshots");
    writeDisk("Trips/Nara.md", "# Nara\n\nDeer and temples, from elsewhere.\n");
    const laterStill = new Date(Math.floor(created.mtimeMs) + 5_000);
    utimesSync(onDisk("Trips/Nara.md"), laterStill, laterStill);
    const staleDue = await refusal(
      `await engine.saveNote("Trips/Nara.md", "# Nara\\n\\nMy stale edit.\\n", { expectedMtimeMs: args[0] });`,
      created.mtimeMs,
    );
    expect(staleDue).toMatchObject({
      code: "CONFLICT",
      message: "File changed on disk since it was read: Trips/Nara.md",
      path: "Trips/Nara.md",
    });
    expect(readDisk("Trips/Nara.md")).toBe("# Nara\n\nDeer and temples, from elsewhere.\n");
    expect(filesUnder(".corvane/snapshots")).toEqual(snapshotsBefore);

    // A path that leaves the vault, or one into the reserved folder, never reaches the disk.
    const settings = readDisk(".corvane/config.json");
    const escaped = await refusal(`await engine.saveNote("../escaped.md", "x");`);
    expect(escaped).toMatchObject({ name: "VaultError", code: "OUTSIDE_VAULT", message: "Path escapes the vault" });
    expect(existsSync(join(parent, "escaped.md"))).toBe(false);
    const reserved = await refusal(`await engine.saveNote(".corvane/config.json", "{}");`);
    expect(reserved).toMatchObject({ code: "INVALID_PATH", message: "This location is reserved or hidden" });
    expect(readDisk(".corvane/config.json")).toBe(settings);

    // The watcher's echo of the engine's own writes announces nothing: only the
    // saves themselves and the other program's writes show.
    await new Promise((done) => setTimeout(done, 1500));
    const events = new Set((await takeEvents()).map((e) => `${e.type} ${e.path} ${e.external}`));
    expect([...events].sort()).toEqual([
      "file-created Trips/Nara.md false",
      "file-modified Trips/Kyoto.md false",
      "file-modified Trips/Kyoto.md true",
      "file-modified Trips/Nara.md true",
    ]);
  });

  it("moves a note and a folder to the trash in the reserved folder and restores them", async () => {
    await takeEvents();
    const planText = readDisk("Plans/Spring plan.md");
    const entries = await inPage<Array<{ id: string; originalPath: string; kind: string; size: number }>>(`
      return [await engine.trash("Plans/Spring plan.md"), await engine.trash("Media")];
    `);
    expect(entries).toEqual([
      expect.objectContaining({ originalPath: "Plans/Spring plan.md", kind: "file", size: Buffer.byteLength(planText) }),
      expect.objectContaining({ originalPath: "Media", kind: "dir", size: PNG.length }),
    ]);
    const [note, folder] = entries;
    expect(existsSync(onDisk("Plans/Spring plan.md"))).toBe(false);
    expect(existsSync(onDisk("Media"))).toBe(false);
    expect(readDisk(`.corvane/trash/${note.id}/data/Spring plan.md`)).toBe(planText);
    expect(Buffer.compare(readFileSync(onDisk(`.corvane/trash/${folder.id}/data/Media/map.png`)), PNG)).toBe(0);
    expect(JSON.parse(readDisk(`.corvane/trash/${note.id}/entry.json`))).toMatchObject({
      id: note.id,
      originalPath: "Plans/Spring plan.md",
      kind: "file",
    });

    const afterTrash = await inPage<{ listed: string[]; note: boolean; map: boolean; found: string[] }>(`
      return {
        listed: (await engine.listTrash()).map((entry) => entry.originalPath),
        note: Boolean(engine.getEntry("Plans/Spring plan.md")),
        map: Boolean(engine.getEntry("Media/map.png")),
        found: engine.search("train").map((hit) => hit.path),
      };
    `);
    expect({ ...afterTrash, listed: afterTrash.listed.sort() }).toEqual({
      listed: ["Media", "Plans/Spring plan.md"],
      note: false,
      map: false,
      found: [],
    });
    const trashEvents = await takeEvents();
    expect(trashEvents).toEqual(
      expect.arrayContaining([
        { type: "file-deleted", path: "Plans/Spring plan.md", external: false },
        { type: "file-deleted", path: "Media/map.png", external: false },
      ]),
    );

    // Something took the note's place meanwhile: it comes back beside it under a free name.
    writeDisk("Plans/Spring plan.md", "# A newer plan\n");
    await until(`engine.getEntry("Plans/Spring plan.md")`);
    const restored = await inPage<string[]>(
      `return [await engine.restoreFromTrash(args[0]), await engine.restoreFromTrash(args[1])];`,
      note.id,
      folder.id,
    );
    expect(restored).toEqual(["Plans/Spring plan 1.md", "Media"]);
    expect(readDisk("Plans/Spring plan 1.md")).toBe(planText);
    expect(readDisk("Plans/Spring plan.md")).toBe("# A newer plan\n");
    expect(Buffer.compare(readFileSync(onDisk("Media/map.png")), PNG)).toBe(0);
    expect(existsSync(onDisk(`.corvane/trash/${note.id}`))).toBe(false);
    expect(existsSync(onDisk(`.corvane/trash/${folder.id}`))).toBe(false);
    const afterRestore = await inPage<{ listed: number; found: string[]; map: boolean }>(`
      return {
        listed: (await engine.listTrash()).length,
        found: engine.search("train").map((hit) => hit.path),
        map: Boolean(engine.getEntry("Media/map.png")),
      };
    `);
    expect(afterRestore).toEqual({ listed: 0, found: ["Plans/Spring plan 1.md"], map: true });

    // A trash id that is not one is refused before the disk is touched.
    const invalid = await refusal(`await engine.restoreFromTrash("../../Welcome");`);
    expect(invalid).toMatchObject({ code: "INVALID_PATH" });
    expect(existsSync(onDisk("Welcome.md"))).toBe(true);
  });

  it("renames a note and rewrites the links of the notes and canvases that link to it on disk", async () => {
    const untouched = ["Journal/2026-12-01.md", "Trips/Nara.md"].map((file) => ({
      file,
      text: readDisk(file),
      mtimeMs: statSync(onDisk(file)).mtimeMs,
    }));
    await takeEvents();
    const result = await inPage<{ from: string; to: string; updatedFiles: string[] }>(
      `return await engine.rename("Trips/Kyoto.md", "Places/Kansai/Kyoto Old Town.md", { updateLinks: true });`,
    );
    expect(result.from).toBe("Trips/Kyoto.md");
    expect(result.to).toBe("Places/Kansai/Kyoto Old Town.md");
    expect([...result.updatedFiles].sort()).toEqual(["Board.canvas", "Plans/Spring plan 1.md", "Trips/Osaka.md", "Welcome.md"]);

    expect(existsSync(onDisk("Trips/Kyoto.md"))).toBe(false);
    expect(readDisk("Places/Kansai/Kyoto Old Town.md")).toBe("# Kyoto\n\nRewritten elsewhere.\n");
    expect(readDisk("Welcome.md")).toBe(
      "---\ntags: [start]\n---\n# Welcome\n\nSee [[Kyoto Old Town]] and [the plan](Plans/Spring%20plan.md).\n",
    );
    expect(readDisk("Trips/Osaka.md")).toBe(
      "# Osaka\n\nStreet food near the aquarium.\n\n[[Places/Kansai/Kyoto Old Town|the old capital]] is close.\n",
    );
    expect(readDisk("Plans/Spring plan 1.md")).toBe(
      "# Spring plan\n\n- [ ] Book the train to [Kyoto](../Places/Kansai/Kyoto%20Old%20Town.md#Temples)\n",
    );
    // Only the file card's reference moves; the card's text keeps what it says.
    const board = readDisk("Board.canvas");
    expect(board).toBe(BOARD.replace('"file": "Trips/Kyoto.md"', '"file": "Places/Kansai/Kyoto Old Town.md"'));
    for (const { file, text, mtimeMs } of untouched) {
      expect(readDisk(file)).toBe(text);
      expect(statSync(onDisk(file)).mtimeMs).toBe(mtimeMs);
    }

    const after = await inPage<{ backlinks: string[]; resolved: unknown; old: boolean }>(`
      return {
        backlinks: engine.getBacklinks("Places/Kansai/Kyoto Old Town.md").map((b) => b.source).sort(),
        resolved: engine.resolveLink("Welcome.md", "Kyoto Old Town"),
        old: Boolean(engine.getEntry("Trips/Kyoto.md")),
      };
    `);
    expect(after.backlinks).toEqual(["Plans/Spring plan 1.md", "Trips/Osaka.md", "Welcome.md"]);
    expect(after.resolved).toMatchObject({ path: "Places/Kansai/Kyoto Old Town.md", exists: true });
    expect(after.old).toBe(false);

    const events = await takeEvents();
    expect(events.filter((e) => e.type === "file-renamed")).toEqual([
      { type: "file-renamed", path: "Places/Kansai/Kyoto Old Town.md", oldPath: "Trips/Kyoto.md", external: false },
    ]);
    expect(events.filter((e) => e.type === "file-modified").map((e) => e.path).sort()).toEqual([
      "Board.canvas",
      "Plans/Spring plan 1.md",
      "Trips/Osaka.md",
      "Welcome.md",
    ]);
  });

  it("refuses a rename onto an existing file or to an unlinkable name and leaves every file as it was", async () => {
    const before = { osaka: readDisk("Trips/Osaka.md"), nara: readDisk("Trips/Nara.md"), welcome: readDisk("Welcome.md") };
    const clash = await refusal(`await engine.rename("Trips/Osaka.md", "Trips/Nara.md", { updateLinks: true });`);
    expect(clash).toMatchObject({ code: "EXISTS", message: "Destination already exists: Trips/Nara.md" });
    const unlinkable = await refusal(`await engine.rename("Trips/Osaka.md", "Trips/Osaka #2.md", { updateLinks: true });`);
    expect(unlinkable).toMatchObject({
      code: "INVALID_PATH",
      message: "Names cannot contain # ^ | [ ] because they cannot be linked to",
    });
    expect({ osaka: readDisk("Trips/Osaka.md"), nara: readDisk("Trips/Nara.md"), welcome: readDisk("Welcome.md") }).toEqual(before);
    expect(existsSync(onDisk("Trips/Osaka #2.md"))).toBe(false);
  });

  it("never makes two names that differ only in letter case on the disk: renames and restores keep clear of them", async () => {
    const before = { osaka: readDisk("Trips/Osaka.md"), nara: readDisk("Trips/Nara.md"), welcome: readDisk("Welcome.md") };
    const twin = await refusal(`await engine.rename("Trips/Osaka.md", "Trips/NARA.md", { updateLinks: true });`);
    expect(twin).toMatchObject({ code: "EXISTS", message: "Destination already exists: Trips/NARA.md" });
    const folderTwin = await refusal(`await engine.rename("Trips/Osaka.md", "trips/Osaka.md", { updateLinks: true });`);
    expect(folderTwin).toMatchObject({ code: "EXISTS", message: "Destination already exists: trips/Osaka.md" });
    expect({ osaka: readDisk("Trips/Osaka.md"), nara: readDisk("Trips/Nara.md"), welcome: readDisk("Welcome.md") }).toEqual(before);
    expect(readdirSync(vault).filter((name) => name.toLowerCase() === "trips")).toEqual(["Trips"]);
    expect(readdirSync(onDisk("Trips")).filter((name) => name.toLowerCase() === "nara.md")).toEqual(["Nara.md"]);

    // A trashed note whose name came back in another letter case is restored beside it.
    const restored = await inPage<string>(`
      const entry = await engine.trash("Trips/Nara.md");
      await engine.saveNote("Trips/NARA.md", "# Nara again\\n", { expectedMtimeMs: null });
      return await engine.restoreFromTrash(entry.id);
    `);
    expect(restored).toBe("Trips/Nara 1.md");
    expect(readDisk("Trips/Nara 1.md")).toBe(before.nara);
    await inPage(`await engine.trash("Trips/NARA.md"); await engine.rename("Trips/Nara 1.md", "Trips/Nara.md");`);
    expect(readDisk("Trips/Nara.md")).toBe(before.nara);
    // A change of letter case of the note itself is a rename like any other.
    await inPage(`await engine.rename("Trips/Osaka.md", "Trips/OSAKA.md"); await engine.rename("Trips/OSAKA.md", "Trips/Osaka.md");`);
    expect(readDisk("Trips/Osaka.md")).toBe(before.osaka);
    await takeEvents();
  });

  it("moves a folder: one rename on disk, its notes' own relative links and the links into it rewritten", async () => {
    await inPage(`
      await engine.saveNote("Trips/Nara.md", "# Nara\\n\\nNear [Osaka](Osaka.md) and [Kyoto](../Places/Kansai/Kyoto%20Old%20Town.md).\\n");
      await engine.saveNote("Welcome.md", (await engine.readNote("Welcome.md")).content + "\\nNext: [[Trips/Osaka]] and [[Nara#Deer]].\\n");
      // An editor holds unsaved text for Welcome.md.
      engine.markDirty("Welcome.md", true);
    `);
    const welcomeBefore = readDisk("Welcome.md");
    await takeEvents();
    const result = await inPage<{ updatedFiles: string[] }>(`return await engine.rename("Trips", "Journeys/Japan", { updateLinks: true });`);
    expect([...result.updatedFiles].sort()).toEqual(["Journeys/Japan/Nara.md", "Welcome.md"]);

    expect(existsSync(onDisk("Trips"))).toBe(false);
    expect(readdirSync(onDisk("Journeys/Japan")).sort()).toEqual(["Nara.md", "Osaka.md"]);
    // Osaka's link names the full path of a note that did not move: it stays.
    expect(readDisk("Journeys/Japan/Osaka.md")).toBe(
      "# Osaka\n\nStreet food near the aquarium.\n\n[[Places/Kansai/Kyoto Old Town|the old capital]] is close.\n",
    );
    expect(readDisk("Journeys/Japan/Nara.md")).toBe(
      "# Nara\n\nNear [Osaka](Osaka.md) and [Kyoto](../../Places/Kansai/Kyoto%20Old%20Town.md).\n",
    );
    expect(readDisk("Welcome.md")).toBe(welcomeBefore.replace("[[Trips/Osaka]]", "[[Journeys/Japan/Osaka]]"));

    const events = await takeEvents();
    expect(events).toEqual([
      { type: "file-renamed", path: "Journeys/Japan", oldPath: "Trips", external: false },
      { type: "file-modified", path: "Journeys/Japan/Nara.md", external: true },
      { type: "external-conflict", path: "Welcome.md", diskMtimeMs: expect.any(Number) },
    ]);
    expect(events[2].diskMtimeMs as number).toBeCloseTo(statSync(onDisk("Welcome.md")).mtimeMs, 2);
    const index = await inPage<{ files: string[]; nara: unknown }>(`
      engine.markDirty("Welcome.md", false);
      return {
        files: engine.allFiles().map((f) => f.path).filter((p) => p.startsWith("Trips/") || p.startsWith("Journeys/")).sort(),
        nara: engine.resolveLink("Welcome.md", "Nara"),
      };
    `);
    expect(index).toEqual({
      files: ["Journeys/Japan/Nara.md", "Journeys/Japan/Osaka.md"],
      nara: expect.objectContaining({ path: "Journeys/Japan/Nara.md", exists: true }),
    });

    // A folder cannot move into itself; nothing moves.
    const inside = await refusal(`await engine.rename("Journeys", "Journeys/Japan/Deeper");`);
    expect(inside).toMatchObject({ code: "INVALID_PATH", message: "Cannot move a folder into itself" });
    expect(readdirSync(onDisk("Journeys"))).toEqual(["Japan"]);
  });

  it("closes only after a save queued as it closes has reached the disk, and writes the cache with it", async () => {
    const text = "# Osaka\n\nThe last edit before closing.\n";
    await inPage(
      `
      const saving = engine.saveNote("Journeys/Japan/Osaka.md", args[0]);
      await engine.close();
      window.closedEngine = engine;
      window.engine = null;
      await saving;
    `,
      text,
    );
    expect(readDisk("Journeys/Japan/Osaka.md")).toBe(text);
    expect(readDisk(".corvane/index-cache.json")).toContain("The last edit before closing.");
  });

  it("opens past a damaged cache and a note that cannot be read, with a warning for each", async () => {
    writeDisk(".corvane/index-cache.json", '{"version": 1, "entries": {"Welcome.md": ');
    // A named pipe looks like a note by its name but is no regular file: reading it must fail, not hang.
    execFileSync("mkfifo", [onDisk("Blocked.md")]);
    const opened = await inPage<{ warnings: Array<{ message: string; path?: string }>; notes: string[]; found: string[] }>(`
      const reopened = E.createVaultEngine({ fs: window.closedEngine.fs, name: "Field Notes" });
      const warnings = [];
      reopened.events.on("warning", (w) => warnings.push(w));
      await reopened.open();
      await reopened.whenSearchReady();
      const result = {
        warnings,
        notes: reopened.allNotes().map((n) => n.path).sort(),
        found: reopened.search("closing").map((hit) => hit.path),
      };
      await reopened.close();
      return result;
    `);
    expect(opened.notes).toEqual([
      "Journal/2026-12-01.md",
      "Journeys/Japan/Nara.md",
      "Journeys/Japan/Osaka.md",
      "Places/Kansai/Kyoto Old Town.md",
      "Plans/Spring plan 1.md",
      "Plans/Spring plan.md",
      "Welcome.md",
    ]);
    expect(opened.found).toEqual(["Journeys/Japan/Osaka.md"]);
    expect(opened.warnings).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ message: "The index cache was corrupt and has been rebuilt." }),
        expect.objectContaining({ message: expect.stringMatching(/^Could not read Blocked\.md: /), path: "Blocked.md" }),
      ]),
    );
    expect(opened.warnings).toHaveLength(2);
    // Closing wrote a sound cache over the damaged one.
    expect(JSON.stringify(JSON.parse(readDisk(".corvane/index-cache.json")))).toContain("The last edit before closing.");
  });
});
