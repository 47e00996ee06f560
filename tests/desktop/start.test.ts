// Starting the program as a user does: the welcome card of a fresh data folder,
// opening a listed vault by a click and reopening it at the next start, the
// error for a vault whose folder is gone, a setting saved as the window closes,
// and downloads that never replace each other. Every check looks at the window
// or the files on disk.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitForExit, withRecentVaults, type DesktopApp } from "./support/app";
import { vaultIdFor } from "./support/page";
import { pageUi } from "./support/ui";

let scratch: string;
let app: DesktopApp | null = null;

beforeEach(() => {
  scratch = mkdtempSync(join(tmpdir(), "corvane-start-"));
});
afterEach(async () => {
  await app?.close();
  app = null;
  rmSync(scratch, { recursive: true, force: true });
});

function makeVault(name: string): string {
  const folder = join(scratch, name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "Welcome.md"), "# Welcome\n");
  return folder;
}

const LISTED_AT = Date.UTC(2026, 11, 1, 9, 0);

describe("starting Corvane", () => {
  it("a fresh data folder shows the welcome card without the demo", async () => {
    app = await startApp();
    const ui = pageUi(app);
    await ui.find(".sh-welcome");
    expect(await ui.text(".sh-picker__empty")).toBe("Vaults you open will appear here.");
    expect(await ui.hasRole("button", /Try the demo vault/)).toBe(false);
    expect(await ui.hasRole("button", /Create new vault/)).toBe(true);
    expect(await app.execute("return document.title;")).toBe("Corvane");
  });

  it("a listed vault opens by a click, reopens at the next start, and shows why when its folder is gone", async () => {
    const name = `Field <b>"notes" & 'more'`;
    const folder = makeVault(name);
    const configHome = join(scratch, "config");
    const prepare = withRecentVaults([{ id: vaultIdFor(folder), name, path: folder, lastOpenedMs: LISTED_AT }]);
    app = await startApp({ configHome, prepare });
    let ui = pageUi(app);
    const row = await ui.byRole("button", new RegExp("^Field"));
    expect(await app.execute("return document.querySelector('.sh-recent__name').textContent;")).toBe(name);
    // Record every phase the page passes through after the click.
    await app.execute(`
      window.__phases = [];
      new MutationObserver(() => {
        const phase = document.querySelector(".sh-start")?.getAttribute("data-phase") ?? (document.querySelector("[data-testid=app-shell]") ? "ready" : null);
        if (phase && window.__phases.at(-1) !== phase) window.__phases.push(phase);
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
    `);
    await ui.click(row);
    await ui.find("[data-testid=app-shell]");
    expect(await app.execute("return window.__phases;")).toEqual(["opening", "ready"]);
    expect(await app.execute("return document.title;")).toBe(`${name} - Corvane`);
    await app.close();

    app = await startApp({ configHome });
    ui = pageUi(app);
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    expect(await app.execute("return document.title;")).toBe(`${name} - Corvane`);
    await app.close();

    renameSync(folder, `${folder} moved`);
    app = await startApp({ configHome });
    ui = pageUi(app);
    await ui.find('.sh-phase[data-phase="error"]', { timeoutMs: 20_000 });
    expect(await ui.text(".sh-phase__title")).toBe(`Could not open "${name}"`);
    await ui.click(await ui.byRole("button", "Choose another vault"));
    await ui.find(".sh-recent__open");
    expect(await app.execute("return document.querySelector('.sh-recent__detail').textContent;")).toMatch(/^Folder not found - /);
    expect(await app.execute("return document.querySelector('.sh-recent__open').disabled;")).toBe(true);
    // Markup in the name is shown as text, never as elements.
    expect(await app.execute("return document.querySelector('.sh-recent b');")).toBeNull();
  });

  it("a setting changed just before the window closes is in config.json", async () => {
    const folder = makeVault("Saved");
    app = await startApp({
      prepare: (dataFolder) => {
        withRecentVaults([{ id: vaultIdFor(folder), name: "Saved", path: folder, lastOpenedMs: LISTED_AT }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: vaultIdFor(folder) } }));
      },
    });
    const ui = pageUi(app);
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    await app.execute(`
      const session = window.__corvaneAutomation.appStore().getState().session;
      session.settings.update({ appearance: { accent: "#5fb6f0" }, editor: { tabSize: 2 } });
      window.__CORVANE__.close();
    `);
    await waitForExit(app);
    const config = JSON.parse(app.readDataFile("config.json"));
    expect(config.settings.appearance.accent).toBe("#5fb6f0");
    expect(config.settings.editor.tabSize).toBe(2);
  });

  it("two downloads of one name leave two files", async () => {
    const downloads = join(scratch, "Downloads");
    const configHome = join(scratch, "config");
    mkdirSync(configHome, { recursive: true });
    writeFileSync(join(configHome, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    app = await startApp({ configHome });
    await pageUi(app).find(".sh-welcome");
    const answers = await app.executeAsync<boolean[]>(`
      const done = arguments[0];
      const platform = window.__corvaneAutomation.platform();
      const bytes = (text) => new TextEncoder().encode(text);
      Promise.all([
        platform.saveFile("backup.zip", bytes("first"), "application/zip"),
        platform.saveFile("backup.zip", bytes("second"), "application/zip"),
      ]).then(done, (error) => done(String(error)));
    `);
    expect(answers).toEqual([true, true]);
    expect(readdirSync(downloads).sort()).toEqual(["backup (1).zip", "backup.zip"]);
    const contents = readdirSync(downloads).map((file) => readFileSync(join(downloads, file), "utf8")).sort();
    expect(contents).toEqual(["first", "second"]);
    expect(existsSync(join(downloads, "backup (2).zip"))).toBe(false);
  });
});
