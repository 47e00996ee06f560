import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, waitForReady, type TestBrowser } from "./support/browser";
import { pageUrl } from "./support/urls";

// The origin's private file system hands out the same directory and file
// handles as the folder picker, so the folder back end runs on the browser's
// real implementation without a user gesture.
describe("FsAccessVaultFs on Chromium's file handles", () => {
  let browser: TestBrowser;

  beforeAll(async () => {
    browser = await launchBrowser();
    await browser.page.goto(pageUrl("platform"));
    await waitForReady(browser.page);
  });

  afterAll(async () => {
    await browser?.close();
  });

  it("writes, reads, lists, renames and removes through real handles", async () => {
    const result = await browser.page.evaluate(async () => {
      const { FsAccessVaultFs } = window.corvane.sharedTypes;
      const root = await navigator.storage.getDirectory();
      const vaultFolder = await root.getDirectoryHandle("vault", { create: true });
      const fs = new FsAccessVaultFs(vaultFolder);
      const created = await fs.writeText("Notes/first.md", "# First\n", { expectedMtimeMs: null });
      await fs.writeBytes("Notes/pic.png", new Uint8Array([137, 80, 78, 71]));
      let exists = "";
      try {
        await fs.writeText("Notes/first.md", "again", { expectedMtimeMs: null });
      } catch (error) {
        exists = (error as { code: string }).code;
      }
      const updated = await fs.writeText("Notes/first.md", "# First, edited\n", { expectedMtimeMs: created.mtimeMs });
      await fs.rename("Notes", "Renamed");
      const listing = (await fs.list("", { recursive: true })).map((e) => `${e.path}:${e.kind}:${e.size}`);
      const text = await fs.readText("Renamed/first.md");
      const bytes = Array.from(await fs.readBytes("Renamed/pic.png"));
      await fs.remove("Renamed", { recursive: true });
      const after = (await fs.list()).map((e) => e.path);
      return { exists, updatedSize: updated.size, listing, text, bytes, after };
    });
    expect(result).toEqual({
      exists: "EXISTS",
      updatedSize: 16,
      listing: ["Renamed:dir:0", "Renamed/first.md:file:16", "Renamed/pic.png:file:4"],
      text: "# First, edited\n",
      bytes: [137, 80, 78, 71],
      after: [],
    });
    expect(browser.errors).toEqual([]);
  });

  it("refuses text that is not UTF-8 and leaves its bytes alone", async () => {
    const result = await browser.page.evaluate(async () => {
      const { FsAccessVaultFs } = window.corvane.sharedTypes;
      const root = await navigator.storage.getDirectory();
      const fs = new FsAccessVaultFs(await root.getDirectoryHandle("latin1", { create: true }));
      await fs.writeBytes("old.md", new Uint8Array([0x63, 0x61, 0x66, 0xe9]));
      let refusal = "";
      try {
        await fs.readText("old.md");
      } catch (error) {
        refusal = `${(error as { code: string }).code} ${(error as Error).message}`;
      }
      return { refusal, bytes: Array.from(await fs.readBytes("old.md")) };
    });
    expect(result).toEqual({ refusal: "UNSUPPORTED The file is not valid UTF-8 text", bytes: [0x63, 0x61, 0x66, 0xe9] });
  });
});
