import type { WebVaultFs } from "@corvane/shared-types";
import { afterEach, describe, expect, it } from "vitest";
import { launchBrowser, waitForReady, type TestBrowser } from "./support/browser";
import { pageUrl } from "./support/urls";

let browser: TestBrowser | null = null;

afterEach(async () => {
  await browser?.close();
  browser = null;
});

/** Every stored file record of a vault, read straight from IndexedDB, not through our code. */
async function storedFiles(b: TestBrowser, vaultId: string) {
  return b.page.evaluate(
    (id) =>
      new Promise<{ path: string; kind: string; text: string | null; mtimeMs: number }[]>((resolve, reject) => {
        const open = indexedDB.open("corvane-browser-vaults");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const request = db.transaction("files").objectStore("files").getAll();
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            db.close();
            resolve(
              request.result
                .filter((record: { vaultId: string }) => record.vaultId === id)
                .map((record: { path: string; kind: string; data?: Uint8Array; mtimeMs: number }) => ({
                  path: record.path,
                  kind: record.kind,
                  text: record.data ? new TextDecoder().decode(record.data) : null,
                  mtimeMs: record.mtimeMs,
                })),
            );
          };
        };
      }),
    vaultId,
  );
}

describe("browser vaults in Chromium", () => {
  it("a vault is created, written, reloaded and read back from IndexedDB", async () => {
    browser = await launchBrowser();
    const { page } = browser;
    await page.goto(pageUrl("platform"));
    await waitForReady(page);

    const created = await page.evaluate(async () => {
      const host = window.corvane.core.getVaultHost();
      const vault = await host.createVault("  Field notes  ");
      if (!vault) throw new Error("no vault");
      const entry = await vault.fs.writeText("Trips/Kyoto.md", "# Kyoto\n\nTemples and [[Gardens]].\n", { expectedMtimeMs: null });
      await vault.fs.writeBytes("Trips/map.png", new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]));
      // The write above is flushed by the vault's own timer, not by closing it.
      const web = vault.fs as WebVaultFs;
      web.flushWatchEvents();
      await Promise.resolve();
      const pendingAfterWrites = web.status().pending;
      const started = Date.now();
      while (web.status().pending > 0 && Date.now() - started < 5_000) await new Promise((r) => setTimeout(r, 50));
      return {
        id: vault.ref.id,
        name: vault.name,
        kind: vault.fs.id,
        browserLocal: host.vaultsAreBrowserLocal,
        mtimeMs: entry.mtimeMs,
        pendingAfterWrites,
        pending: web.status().pending,
      };
    });
    expect(created).toMatchObject({ name: "Field notes", kind: "web", browserLocal: true, pending: 0 });
    expect(created.pendingAfterWrites).toBeGreaterThan(0);

    const stored = await storedFiles(browser, created.id);
    expect(stored.map((r) => [r.path, r.kind])).toEqual([
      ["Trips", "dir"],
      ["Trips/Kyoto.md", "file"],
      ["Trips/map.png", "file"],
      ["Welcome.md", "file"],
    ]);
    expect(stored.find((r) => r.path === "Welcome.md")?.text).toMatch(/^# Welcome to Field notes\n/);

    await page.reload();
    await waitForReady(page);
    const reread = await page.evaluate(async (id) => {
      const host = window.corvane.core.getVaultHost();
      const listed = await host.registry.list();
      const vault = await host.openRecent(id);
      const text = await vault.fs.readText("Trips/Kyoto.md");
      const bytes = Array.from(await vault.fs.readBytes("Trips/map.png"));
      const entry = await vault.fs.stat("Trips/Kyoto.md");
      const mediaUrl = vault.fs.mediaUrl?.("Trips/map.png") ?? null;
      const all = (await vault.fs.list("", { recursive: true })).map((e) => e.path);
      await host.close(vault);
      return { listed: listed.map((r) => [r.id, r.name, r.kind]), text, bytes, entry, mediaUrl, all };
    }, created.id);
    expect(reread.listed).toEqual([[created.id, "Field notes", "memory"]]);
    expect(reread.text).toBe("# Kyoto\n\nTemples and [[Gardens]].\n");
    expect(reread.bytes).toEqual([137, 80, 78, 71, 13, 10, 26, 10]);
    expect(reread.entry).toMatchObject({ kind: "file", mtimeMs: created.mtimeMs, ctimeMs: created.mtimeMs });
    expect(reread.mediaUrl).toMatch(/^blob:http:\/\/127\.0\.0\.1/);
    expect(reread.all).toEqual(["Trips", "Trips/Kyoto.md", "Trips/map.png", "Welcome.md"]);
    expect(browser.errors).toEqual([]);
  });

  it("the page is detected as a plain browser and keeps its configuration in local storage", async () => {
    browser = await launchBrowser();
    const { page } = browser;
    await page.goto(pageUrl("platform"));
    await waitForReady(page);
    const result = await page.evaluate(async () => {
      const { detectPlatform, appConfig } = window.corvane.sharedTypes;
      await appConfig.set("onboarding", { lastVaultId: "b_x" });
      return { platform: detectPlatform(), stored: localStorage.getItem("corvane.config.onboarding") };
    });
    expect(result.platform).toEqual({ kind: "web", isMobile: false, inShell: false, modKey: "Ctrl" });
    expect(result.stored).toBe('{"lastVaultId":"b_x"}');
    await page.reload();
    await waitForReady(page);
    expect(await page.evaluate(() => window.corvane.sharedTypes.appConfig.get("onboarding"))).toEqual({ lastVaultId: "b_x" });
  });
});
