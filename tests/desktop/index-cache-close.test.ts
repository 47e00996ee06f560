// A vault of a few thousand notes opened in the real window and closed by the
// title bar's close button well before the index cache's timer: closing writes
// the stale cache, and the next opening takes every note from it.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitForExit, type DesktopApp } from "./support/app";
import { SESSION } from "./support/noteVault";
import { LARGE_OPEN_WAIT_MS, openLargeVault } from "./support/largeVault";
import { makeScratchVault, type ScratchVault } from "./support/openVault";
import { pageUi } from "./support/ui";

const FOLDERS = 12;
const NOTES_PER_FOLDER = 250;
const NOTE_COUNT = FOLDERS * NOTES_PER_FOLDER;
const CACHE = ".corvane/index-cache.json";
const TEST_TIMEOUT_MS = 300_000;

let vault: ScratchVault | null = null;
let app: DesktopApp | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
  vault?.remove();
  vault = null;
});

function notes(): Record<string, string> {
  const files: Record<string, string> = {};
  for (let i = 0; i < NOTE_COUNT; i++) {
    const folder = `Shelf ${String(i % FOLDERS).padStart(2, "0")}`;
    files[`${folder}/Note ${i}.md`] = `---\ntags: [shelf${i % FOLDERS}]\n---\n# Note ${i}\n\nWord${i} sits next to [[Note ${(i + 1) % NOTE_COUNT}]].\n`;
  }
  return files;
}

/** Waits until the window's engine has indexed `count` notes. */
async function indexed(opened: DesktopApp, count: number): Promise<void> {
  await opened.waitFor(`return ${SESSION}?.vault?.allNotes().length === ${count};`, LARGE_OPEN_WAIT_MS);
}

describe("closing the window by its close button", () => {
  it("writes the stale index cache, which the next opening reads instead of the notes", async () => {
    vault = makeScratchVault("corvane-close-cache-", "Shelves", notes());
    const cacheFile = join(vault.root, CACHE);
    let opened = await openLargeVault(vault);
    app = opened.app;
    await indexed(app, NOTE_COUNT);
    // A cold opening: the notes were parsed, and the cache waits for its timer.
    expect(await app.execute<number>(`return window.__corvaneAutomation.parsePool()?.parsedCount ?? -1;`)).toBeGreaterThan(0);
    // A note saved just before closing: only a cache written on the way out holds it.
    await app.execute(`return ${SESSION}.vault.saveNote("Last words.md", "# Last words\\n\\nWritten as the window closed, qzxlast.\\n", { expectedMtimeMs: null });`);
    expect(existsSync(cacheFile)).toBe(false);

    await opened.ui.click(await opened.ui.find(".sh-titlebar .sh-winctl__btn--close"));
    await waitForExit(app);
    await app.close();
    app = null;
    const cache = JSON.parse(readFileSync(cacheFile, "utf8")) as { version: number; notes: { r: { path: string } }[] };
    expect(cache.version).toBe(1);
    expect(cache.notes).toHaveLength(NOTE_COUNT + 1);
    expect(cache.notes.some((entry) => entry.r.path === "Last words.md")).toBe(true);

    opened = await openLargeVault(vault);
    app = opened.app;
    await indexed(app, NOTE_COUNT + 1);
    // No note was parsed again, none was read: the opening took them all from the cache.
    expect(await app.execute<number>(`return window.__corvaneAutomation.parsePool()?.parsedCount ?? -1;`)).toBe(0);
    const marks = await app.execute<string[]>(`return performance.getEntriesByType("mark").map((mark) => mark.name);`);
    expect(marks).toContain("corvane:cache-loaded");
    expect(marks).not.toContain("corvane:notes-read");
    const found = await app.execute<string[][]>(`
      const vault = ${SESSION}.vault;
      return [vault.search("qzxlast").map((hit) => hit.path), vault.search("Word2999").map((hit) => hit.path), vault.getBacklinkSources("Shelf 00/Note 0.md")];
    `);
    expect(found[0]).toEqual(["Last words.md"]);
    expect(found[1]).toEqual(["Shelf 11/Note 2999.md"]);
    expect(found[2]).toEqual(["Shelf 11/Note 2999.md"]);
    await pageUi(app).find('[data-testid=file-explorer] .ex__row[data-path="Last words.md"]', { timeoutMs: 20_000 });
  }, TEST_TIMEOUT_MS);
});
