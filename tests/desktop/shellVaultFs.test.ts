// The desktop vault back end through the real window: ShellVaultFs, bundled
// from the web half and run in the page, against a vault folder on disk.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bundleForPage } from "../../web/e2e/support/pageBundle";
import { startApp, type DesktopApp, withRecentVaults } from "./support/app";
import { pageRunner, vaultIdFor } from "./support/page";

/** A few MiB of bytes that are not text, made the same way in the page and here. */
const BINARY_SIZE = 3 * 1024 * 1024 + 17;

function pattern(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  let x = 7;
  for (let i = 0; i < size; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

describe("ShellVaultFs in the desktop window", () => {
  let app: DesktopApp;
  let parent: string;
  let vault: string;

  // Bodies run with `P` (the platform layer) at hand.
  const { inPage, refusal } = pageRunner(() => app, "const P = window.corvanePlatform;");

  beforeAll(async () => {
    parent = mkdtempSync(join(tmpdir(), "corvane-shellfs-"));
    vault = join(parent, "Field Notes");
    mkdirSync(vault);
    writeFileSync(join(vault, "existing.md"), "# Existing\n");
    const bundle = await bundleForPage("desktop/platformGlobal.ts");
    app = await startApp({
      prepare: withRecentVaults([{ id: vaultIdFor(vault), name: "Field Notes", path: vault, lastOpenedMs: 1 }]),
    });
    await app.execute(`${bundle}\nreturn true;`);
    const root = await inPage<{ rootId: string; name: string; displayPath: string }>(
      `const root = await window.__CORVANE__.invoke("vault_open", { rootIdOrPath: args[0] });
       window.vaultFs = new P.ShellVaultFs(root);
       return root;`,
      vault,
    );
    expect(root).toEqual({ rootId: vaultIdFor(vault), name: "Field Notes", displayPath: vault });
  });

  afterAll(async () => {
    await app?.close();
    if (parent) rmSync(parent, { recursive: true, force: true });
  });

  it("writes a note with an expectation, reads it back, renames and lists it", async () => {
    const result = await inPage<{ first: { mtimeMs: number }; second: { mtimeMs: number }; text: string; listing: string[]; stat: unknown }>(`
      const fs = window.vaultFs;
      const first = await fs.writeText("Trips/Kyoto.md", "# Kyoto\\n", { expectedMtimeMs: null });
      const second = await fs.writeText("Trips/Kyoto.md", "# Kyoto\\n\\nTemples.\\n", { expectedMtimeMs: first.mtimeMs });
      await fs.rename("Trips/Kyoto.md", "Trips/Kyōto 京都.md");
      const text = await fs.readText("Trips/Kyōto 京都.md");
      const listing = (await fs.list("", { recursive: true })).map((e) => e.path + ":" + e.kind);
      const stat = await fs.stat("Trips/Kyoto.md");
      return { first, second, text, listing, stat };
    `);
    expect(result.second.mtimeMs).toBeGreaterThanOrEqual(result.first.mtimeMs);
    expect(result.text).toBe("# Kyoto\n\nTemples.\n");
    expect(result.stat).toBeNull();
    expect(result.listing).toEqual(
      expect.arrayContaining(["existing.md:file", "Trips:dir", "Trips/Kyōto 京都.md:file"]),
    );
    expect(readFileSync(join(vault, "Trips", "Kyōto 京都.md"), "utf8")).toBe("# Kyoto\n\nTemples.\n");
    expect(existsSync(join(vault, "Trips", "Kyoto.md"))).toBe(false);
  });

  it("refuses stale and absent expectations without touching the file", async () => {
    const conflict = await refusal(`
      const fs = window.vaultFs;
      const entry = await fs.stat("existing.md");
      await fs.writeText("existing.md", "overwritten", { expectedMtimeMs: entry.mtimeMs - 1000 });
    `);
    expect(conflict).toMatchObject({ name: "VaultError", code: "CONFLICT", path: "existing.md" });
    const exists = await refusal(`await window.vaultFs.writeText("existing.md", "overwritten", { expectedMtimeMs: null });`);
    expect(exists).toMatchObject({ name: "VaultError", code: "EXISTS" });
    expect(readFileSync(join(vault, "existing.md"), "utf8")).toBe("# Existing\n");
  });

  it("round-trips a binary file of a few MiB byte for byte", async () => {
    const result = await inPage<{ size: number; same: boolean; entrySize: number }>(
      `
      // The page's policy forbids eval, so the generator is repeated here.
      const bytes = new Uint8Array(args[0]);
      let x = 7;
      for (let i = 0; i < bytes.length; i++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        bytes[i] = x >>> 24;
      }
      const entry = await window.vaultFs.writeBytes("Media/blob #1 ä.bin", bytes);
      const back = await window.vaultFs.readBytes("Media/blob #1 ä.bin");
      let same = back.length === bytes.length;
      for (let i = 0; same && i < bytes.length; i++) same = back[i] === bytes[i];
      return { size: back.length, same, entrySize: entry.size };
    `,
      BINARY_SIZE,
    );
    expect(result).toEqual({ size: BINARY_SIZE, same: true, entrySize: BINARY_SIZE });
    expect(Buffer.compare(readFileSync(join(vault, "Media", "blob #1 ä.bin")), Buffer.from(pattern(BINARY_SIZE)))).toBe(0);
  });

  it("refuses a path that leaves the vault before it reaches the disk", async () => {
    const escaped = await refusal(`await window.vaultFs.writeText("../outside.md", "x");`);
    expect(escaped).toMatchObject({ code: "OUTSIDE_VAULT", message: "Path escapes the vault", path: "../outside.md" });
    expect(existsSync(join(parent, "outside.md"))).toBe(false);
  });

  it("knows it runs in the desktop shell: platform, configuration and vault host", async () => {
    const result = await inPage<{ platform: unknown; saved: unknown; listed: unknown[]; backend: string }>(`
      const platform = P.detectPlatform();
      await P.appConfig.set("onboarding", { lastVaultId: "v-test" });
      const saved = await P.appConfig.get("onboarding");
      const host = window.corvaneCore.getVaultHost();
      const listed = await host.registry.list();
      const opened = await host.openRecent(listed[0].id);
      return { platform, saved, listed, backend: opened.fs.id };
    `);
    expect(result.platform).toEqual({ kind: "windows", isMobile: false, inShell: true, modKey: "Ctrl" });
    expect(result.saved).toEqual({ lastVaultId: "v-test" });
    expect(JSON.parse(app.readDataFile("config.json"))).toMatchObject({ onboarding: { lastVaultId: "v-test" } });
    expect(result.listed).toEqual([
      expect.objectContaining({ name: "Field Notes", location: vault, kind: "folder", available: true }),
    ]);
    expect(result.backend).toBe("shell");
  });

  it("reports an outside change through watch", async () => {
    await inPage(`
      window.vaultChanges = [];
      window.stopWatching = await window.vaultFs.watch((changes) => window.vaultChanges.push(...changes));
    `);
    writeFileSync(join(vault, "from-outside.md"), "written by another program\n");
    await app.waitFor(
      "return (window.vaultChanges || []).some((c) => c.path === 'from-outside.md' && (c.kind === 'create' || c.kind === 'modify'));",
      15_000,
    );
    const own = await inPage<string[]>(`
      await window.vaultFs.writeText("own-write.md", "mine");
      await new Promise((r) => setTimeout(r, 1200));
      window.stopWatching();
      return window.vaultChanges.map((c) => c.path);
    `);
    expect(own).not.toContain("own-write.md");
  });
});
