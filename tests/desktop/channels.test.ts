// An open vault through the shell's channels: media addresses of the asset
// scheme (files inside the vault show, everything else is refused), raw bytes
// through the command bridge, and native events reaching the page.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, type DesktopApp, withRecentVaults } from "./support/app";

const PIXEL_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=",
  "base64",
);

// Loads an image from a local path's media address; answers whether it showed.
const IMAGE_LOADS = `
  const [path, done] = arguments;
  const image = new Image();
  image.onload = () => done(image.naturalWidth === 1);
  image.onerror = () => done(false);
  image.src = window.__CORVANE__.convertFileSrc(path);
`;

describe("media addresses", () => {
  let app: DesktopApp;
  let parent: string;
  let vault: string;

  beforeAll(async () => {
    parent = mkdtempSync(join(tmpdir(), "corvane-media-"));
    vault = join(parent, "Picture Vault");
    mkdirSync(join(vault, ".corvane"), { recursive: true });
    mkdirSync(join(vault, "img"));
    writeFileSync(join(vault, "img", "dot #1.png"), PIXEL_PNG);
    writeFileSync(join(vault, ".corvane", "hidden.png"), PIXEL_PNG);
    writeFileSync(join(parent, "outside.png"), PIXEL_PNG);
    symlinkSync(join(parent, "outside.png"), join(vault, "img", "link.png"));
    app = await startApp({
      prepare: withRecentVaults([{ id: "vignored", name: "Picture Vault", path: vault, lastOpenedMs: 1 }]),
    });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(parent, { recursive: true, force: true });
  });

  it("are refused before any vault is open", async () => {
    expect(await app.executeAsync(IMAGE_LOADS, join(vault, "img", "dot #1.png"))).toBe(false);
  });

  it("show files of an open vault and nothing outside it or in its reserved folder", async () => {
    const opened = await app.invoke("vault_open", { rootIdOrPath: vault });
    expect(opened.ok).toBe(true);
    expect(await app.executeAsync(IMAGE_LOADS, join(vault, "img", "dot #1.png"))).toBe(true);
    expect(await app.executeAsync(IMAGE_LOADS, join(vault, ".corvane", "hidden.png"))).toBe(false);
    expect(await app.executeAsync(IMAGE_LOADS, join(parent, "outside.png"))).toBe(false);
    expect(await app.executeAsync(IMAGE_LOADS, join(vault, "img", "link.png"))).toBe(false);
    expect(await app.executeAsync(IMAGE_LOADS, join(vault, "img", "..", "..", "outside.png"))).toBe(false);
    expect(await app.executeAsync(IMAGE_LOADS, join(vault, "img", "missing.png"))).toBe(false);
  });

  it("carry raw bytes both ways through the command bridge", async () => {
    const opened = await app.invoke<{ rootId: string }>("vault_open", { rootIdOrPath: vault });
    if (!opened.ok) throw new Error(String(opened.error));
    const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 37 + 11) % 256);
    const written = await app.invokeBytes("vault_write_bytes", bytes, {
      "x-corvane-root": opened.value.rootId,
      "x-corvane-path": encodeURIComponent("img/raw data.bin"),
      "x-corvane-expect": "any",
    });
    expect(written.ok).toBe(true);
    expect(readFileSync(join(vault, "img", "raw data.bin")).equals(Buffer.from(bytes))).toBe(true);
    const read = await app.invoke<number[]>("vault_read_bytes", { rootId: opened.value.rootId, path: "img/raw data.bin" });
    expect(read.ok && Buffer.from(read.value).equals(Buffer.from(bytes))).toBe(true);
  });

  it("deliver native events to the page's listeners", async () => {
    const opened = await app.invoke<{ rootId: string }>("vault_open", { rootIdOrPath: vault });
    if (!opened.ok) throw new Error(String(opened.error));
    await app.execute(`
      window.__events = [];
      window.__CORVANE__.listen("vault://fs", (payload) => window.__events.push(payload));
      window.__CORVANE__.listen("other://event", () => window.__events.push("wrong listener"));
    `);
    const started = await app.invoke("vault_watch_start", { rootId: opened.value.rootId });
    expect(started.ok).toBe(true);
    writeFileSync(join(vault, "from outside.md"), "# hello\n");
    await app.waitFor("return window.__events.length > 0;");
    const events = await app.execute<unknown[]>("return window.__events;");
    expect(JSON.stringify(events)).toContain("from outside.md");
    expect(events).not.toContain("wrong listener");
  });
});
