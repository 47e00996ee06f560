// Vaults through the real window: a vault listed in recent-vaults.json is
// approved at start, opened by id, worked on with the nine file commands,
// watched for outside changes, and served to media URLs; the application
// configuration is read and patched. Every check looks at the files on disk.
import { createHash } from "node:crypto";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, type DesktopApp } from "./support/app";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface FsChange {
  kind: string;
  path: string;
  oldPath?: string;
}

// Starts recording "vault://fs" events in the page.
const RECORD_EVENTS = `
  const done = arguments[0];
  window.__fsEvents = [];
  window.__CORVANE__.listen("vault://fs", (payload) => window.__fsEvents.push(payload))
    .then(() => done(true), (error) => done(String(error)));
`;

// Loads a media URL as an image and reports whether it was served.
const LOAD_IMAGE = `
  const [path, done] = arguments;
  const image = new Image();
  image.onload = () => done("served");
  image.onerror = () => done("refused");
  image.src = "asset://localhost/" + encodeURIComponent(path);
`;

// A 1 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

describe("vaults in the desktop program", () => {
  let app: DesktopApp;
  let home: string;
  let vault: string;
  let rootId: string;

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), "corvane-vaults-"));
    vault = join(home, "Notes");
    mkdirSync(join(vault, "sub"), { recursive: true });
    writeFileSync(join(vault, "a.md"), "# A\n");
    writeFileSync(join(vault, "image.png"), PNG);
    mkdirSync(join(vault, ".corvane"), { recursive: true });
    writeFileSync(join(vault, ".corvane", "hidden.png"), PNG);
    writeFileSync(join(home, "outside.png"), PNG);
    symlinkSync(join(home, "outside.png"), join(vault, "link-out.png"));
    mkdirSync(join(home, "Unlisted"));
    app = await startApp({
      prepare: (dataFolder) => {
        const entry = { id: "stale", name: "Notes", path: vault, lastOpenedMs: 1700000000000 };
        writeFileSync(join(dataFolder, "recent-vaults.json"), JSON.stringify([entry], null, 2));
      },
    });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(home, { recursive: true, force: true });
  });

  const call = async <T = unknown>(command: string, args: unknown = {}) => {
    const outcome = await app.invoke<T>(command, args);
    if (!outcome.ok) throw new Error(`${command} refused: ${JSON.stringify(outcome.error)}`);
    return outcome.value;
  };

  const settledEvents = async (quietMs = 1200): Promise<{ rootId: string; events: FsChange[] }[]> => {
    let seen = -1;
    for (;;) {
      const count = await app.execute<number>("return window.__fsEvents.length;");
      if (count === seen) break;
      seen = count;
      await sleep(quietMs);
    }
    return app.execute("const all = window.__fsEvents; window.__fsEvents = []; return all;");
  };

  it("approves the listed folder, opens it by id and refuses an unlisted one", async () => {
    const listed = await call<{ rootId: string; name: string; displayPath: string; exists: boolean }[]>(
      "recent_vaults_list",
    );
    expect(listed).toHaveLength(1);
    expect(listed[0]).toMatchObject({ name: "Notes", displayPath: vault, lastOpenedMs: 1700000000000, exists: true });
    rootId = listed[0].rootId;
    expect(rootId).toMatch(/^v[0-9a-f]{16}$/);

    expect(await call("vault_open", { rootIdOrPath: rootId })).toEqual({ rootId, name: "Notes", displayPath: vault });
    // The list reaches the disk just after the answer: the opening does not wait for it.
    await vi.waitFor(() =>
      expect(JSON.parse(app.readDataFile("recent-vaults.json"))[0].lastOpenedMs).toBeGreaterThan(1700000000000),
    );
    expect(JSON.parse(app.readDataFile("recent-vaults.json"))[0].id).toBe(rootId);

    expect(await app.invoke("vault_open", { rootIdOrPath: join(home, "Unlisted") })).toEqual({
      ok: false,
      error: {
        code: "PERMISSION",
        message: "This folder has not been approved. Choose it with the folder picker first.",
      },
    });
  });

  it("works on the vault's files through the nine commands", async () => {
    const written = await call<{ path: string; kind: string; size: number; mtimeMs: number }>("vault_write_text", {
      rootId,
      path: "sub/new.md",
      content: "hello ü",
      expect: { kind: "absent" },
    });
    expect(written).toMatchObject({ path: "sub/new.md", kind: "file", size: 8 });
    expect(readFileSync(join(vault, "sub/new.md"), "utf8")).toBe("hello ü");
    expect(await call("vault_read_text", { rootId, path: "sub/new.md" })).toBe("hello ü");
    expect(await call("vault_stat", { rootId, path: "sub/new.md" })).toEqual(written);
    expect(await call("vault_stat", { rootId, path: "nothing.md" })).toBeNull();
    const listing = await call<{ path: string }[]>("vault_list", { rootId, dir: "", recursive: true });
    expect(listing.map((entry) => entry.path)).toEqual([
      ".corvane", ".corvane/hidden.png", "a.md", "image.png", "sub", "sub/new.md",
    ]);
    expect(await call("vault_mkdir", { rootId, path: "deep/er" })).toBeNull();
    expect(await call("vault_rename", { rootId, from: "sub/new.md", to: "deep/er/moved.md" })).toBeNull();
    expect(existsSync(join(vault, "deep/er/moved.md"))).toBe(true);
    writeFileSync(join(vault, ".corvane", "scratch.txt"), "x");
    expect(await call("vault_remove", { rootId, path: ".corvane/scratch.txt" })).toBeNull();
    expect(existsSync(join(vault, ".corvane", "scratch.txt"))).toBe(false);

    expect(
      await app.invoke("vault_write_text", { rootId, path: "a.md", content: "x", expect: { kind: "mtime", ms: 1 } }),
    ).toEqual({ ok: false, error: { code: "CONFLICT", message: "The file changed on disk since it was read", path: "a.md" } });
    expect(await app.invoke("vault_read_text", { rootId, path: "../outside.png" })).toEqual({
      ok: false,
      error: { code: "OUTSIDE_VAULT", message: "Path escapes the vault", path: "../outside.png" },
    });
  });

  it("writes and reads a few MiB of binary data exactly", async () => {
    // The bytes are made and compared inside the page: only their digest crosses the driver.
    const size = 3 * 1024 * 1024 + 5;
    const outcome = await app.executeAsync<{ entry: { size: number }; same: boolean; type: string }>(
      `
      const [rootId, size, done] = arguments;
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 131 + (i >> 7)) & 255;
      const bridge = window.__CORVANE__;
      (async () => {
        const entry = await bridge.invoke("vault_write_bytes", bytes, {
          "x-corvane-root": rootId,
          "x-corvane-path": encodeURIComponent("media/big file.bin"),
          "x-corvane-expect": "absent",
        });
        const back = new Uint8Array(await bridge.invoke("vault_read_bytes", { rootId, path: "media/big file.bin" }));
        let same = back.length === bytes.length;
        for (let i = 0; same && i < size; i++) same = back[i] === bytes[i];
        return { entry, same, type: Object.prototype.toString.call(back) };
      })().then(done, (error) => done({ error }));
    `,
      rootId,
      size,
    );
    expect(outcome.entry.size).toBe(size);
    expect(outcome.same).toBe(true);
    const onDisk = readFileSync(join(vault, "media/big file.bin"));
    const expected = Buffer.alloc(size);
    for (let i = 0; i < size; i++) expected[i] = (i * 131 + (i >> 7)) & 255;
    expect(createHash("sha256").update(onDisk).digest("hex")).toBe(createHash("sha256").update(expected).digest("hex"));
  });

  it("answers error records for bad headers, bad bodies and closed vaults", async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    expect(await app.invokeBytes("vault_write_bytes", bytes, { "x-corvane-path": "a.bin" })).toEqual({
      ok: false,
      error: { code: "INVALID_PATH", message: "Missing vault id" },
    });
    expect(await app.invokeBytes("vault_write_bytes", bytes, { "x-corvane-root": rootId, "x-corvane-path": "%zz" })).toEqual({
      ok: false,
      error: { code: "INVALID_PATH", message: "Missing or malformed path header" },
    });
    expect(
      await app.invokeBytes("vault_write_bytes", bytes, {
        "x-corvane-root": rootId,
        "x-corvane-path": "a.bin",
        "x-corvane-expect": "later",
      }),
    ).toEqual({ ok: false, error: { code: "INVALID_PATH", message: "Invalid write expectation" } });
    // A JSON body must hold byte values.
    expect(
      await app.invoke("vault_write_bytes", [1, 256], { "x-corvane-root": rootId, "x-corvane-path": "a.bin" }),
    ).toEqual({ ok: false, error: { code: "INVALID_PATH", message: "Expected a binary body" } });
    expect(await app.invoke("vault_write_bytes", [65, 66], { "x-corvane-root": rootId, "x-corvane-path": "ab.bin" })).toMatchObject({
      ok: true,
    });
    expect(readFileSync(join(vault, "ab.bin"), "latin1")).toBe("AB");
    expect(existsSync(join(vault, "a.bin"))).toBe(false);

    const notOpen = { ok: false, error: { code: "PERMISSION", message: "This vault is not open" } };
    expect(await app.invoke("vault_read_text", { rootId: "v0000000000000000", path: "a.md" })).toEqual(notOpen);
    expect(
      await app.invokeBytes("vault_write_bytes", bytes, { "x-corvane-root": "v0000000000000000", "x-corvane-path": "a.bin" }),
    ).toEqual(notOpen);
  });

  it("serves the vault's media and refuses what lies outside it or in its reserved folder", async () => {
    expect(await app.executeAsync(LOAD_IMAGE, join(vault, "image.png"))).toBe("served");
    expect(await app.executeAsync(LOAD_IMAGE, join(vault, ".corvane/hidden.png"))).toBe("refused");
    expect(await app.executeAsync(LOAD_IMAGE, join(vault, "sub/../../outside.png"))).toBe("refused");
    expect(await app.executeAsync(LOAD_IMAGE, join(vault, "link-out.png"))).toBe("refused");
    expect(await app.executeAsync(LOAD_IMAGE, join(home, "outside.png"))).toBe("refused");
  });

  it("reports outside changes once and never the program's own writes", async () => {
    expect(await app.executeAsync(RECORD_EVENTS)).toBe(true);
    expect(await call("vault_watch_start", { rootId })).toBeNull();
    expect(await call("vault_watch_start", { rootId })).toBeNull();
    await settledEvents();

    renameSync(join(vault, "a.md"), join(vault, "b.md"));
    expect(await settledEvents()).toEqual([{ rootId, events: [{ kind: "rename", path: "b.md", oldPath: "a.md" }] }]);

    await call("vault_write_text", { rootId, path: "own.md", content: "written by the program" });
    await call("vault_write_text", { rootId, path: "b.md", content: "rewritten by the program" });
    mkdirSync(join(vault, "node_modules/pkg"), { recursive: true });
    writeFileSync(join(vault, "node_modules/pkg/index.js"), "x");
    writeFileSync(join(vault, ".corvane/cache.json"), "{}");
    writeFileSync(join(vault, "sub/.corvane-tmp-1-2-3"), "partial");
    rmSync(join(vault, "sub/.corvane-tmp-1-2-3"));
    expect(await settledEvents()).toEqual([]);
  });

  it("sends a burst of 2,500 new files as events of 1,000, 1,000 and 500", async () => {
    mkdirSync(join(vault, "burst"));
    await settledEvents();
    for (let i = 0; i < 2500; i++) writeFileSync(join(vault, "burst", `n${i}.md`), String(i));
    const batches = await settledEvents(2000);
    expect(batches.map((batch) => batch.events.length)).toEqual([1000, 1000, 500]);
    expect(batches.every((batch) => batch.rootId === rootId)).toBe(true);
    expect(batches[0].events[0]).toEqual({ kind: "create", path: "burst/n0.md" });
    expect(batches[2].events[499]).toEqual({ kind: "create", path: "burst/n2499.md" });
  });

  it("forgets and closes the vault", async () => {
    expect(await call("recent_vaults_remove", { rootId })).toBeNull();
    expect(await call("recent_vaults_list")).toEqual([]);
    expect(JSON.parse(app.readDataFile("recent-vaults.json"))).toEqual([]);
    // Still open: forgetting is not closing.
    expect(await call("vault_stat", { rootId, path: "b.md" })).not.toBeNull();
    expect(await call("vault_close", { rootId })).toBeNull();
    expect(await call("vault_close", { rootId })).toBeNull();
    expect(await app.invoke("vault_stat", { rootId, path: "b.md" })).toEqual({
      ok: false,
      error: { code: "PERMISSION", message: "This vault is not open" },
    });
    expect(await app.invoke("vault_open", { rootIdOrPath: rootId })).toMatchObject({ ok: false, error: { code: "PERMISSION" } });
    // Its watcher went with it.
    writeFileSync(join(vault, "after-close.md"), "x");
    expect(await settledEvents()).toEqual([]);
  });
});

describe("the application configuration in the desktop program", () => {
  let app: DesktopApp;

  beforeAll(async () => {
    app = await startApp({ prepare: (dataFolder) => writeFileSync(join(dataFolder, "config.json"), "{ broken") });
  });
  afterAll(async () => {
    await app?.close();
  });

  const config = () => JSON.parse(app.readDataFile("config.json"));

  it("sets a damaged file aside and reads an empty configuration", async () => {
    const read = await app.invoke<Record<string, unknown>>("config_read");
    expect(read.ok).toBe(true);
    const aside = readdirSync(app.dataFolder).filter((name) => /^config\.corrupt-\d+\.json$/.test(name));
    expect(aside).toHaveLength(1);
    expect(readFileSync(join(app.dataFolder, aside[0]), "utf8")).toBe("{ broken");
  });

  it("patches allowed sections, removes them with null and refuses the rest", async () => {
    const merged = await app.invoke("config_write", { patch: { workspace: { b: 1, a: { d: 2, c: 3 } } } });
    expect(merged).toMatchObject({ ok: true, value: { workspace: { a: { c: 3, d: 2 }, b: 1 } } });
    expect(app.readDataFile("config.json")).toContain('"workspace": {\n    "a": {\n      "c": 3,\n      "d": 2\n    },\n    "b": 1\n  }');
    expect(app.readDataFile("config.json").endsWith("}")).toBe(true);

    expect(await app.invoke("config_write", { patch: { theme: {} } })).toEqual({
      ok: false,
      error: { code: "UNSUPPORTED", message: 'Config key "theme" is not allowed', path: "theme" },
    });
    expect(await app.invoke("config_write", { patch: { plugins: "x".repeat(524_287) } })).toEqual({
      ok: false,
      error: { code: "UNSUPPORTED", message: 'Config value for "plugins" exceeds 512 KB', path: "plugins" },
    });
    expect(await app.invoke("config_write", { patch: { plugins: "x".repeat(524_286) } })).toMatchObject({ ok: true });
    expect(await app.invoke("config_write", { patch: { plugins: null } })).toMatchObject({ ok: true });
    expect(config().plugins).toBeUndefined();
    expect(config().workspace).toEqual({ a: { c: 3, d: 2 }, b: 1 });
  });

  it("keeps every one of 50 concurrent writes", async () => {
    const sections = ["settings", "ui", "window", "workspace", "plugins", "onboarding"];
    const outcome = await app.executeAsync<boolean[]>(
      `
      const [sections, done] = arguments;
      const bridge = window.__CORVANE__;
      const writes = [];
      for (let i = 0; i < 50; i++) {
        const key = sections[i % sections.length];
        writes.push(bridge.invoke("config_write", { patch: { [key]: { writer: i } } }).then(() => true, () => false));
      }
      Promise.all(writes).then(done);
    `,
      sections,
    );
    expect(outcome).toEqual(new Array(50).fill(true));
    const stored = config();
    for (const [index, key] of sections.entries()) {
      // The section holds the value of one of the writers that wrote it.
      expect(stored[key].writer % sections.length).toBe(index);
    }
  });
});
