// The settings dialog in the real window, by clicks and keys: values reaching
// config.json, the hotkey recorder, custom CSS from the vault (with a loopback
// server that must never be asked for anything), the system theme followed both
// ways, and a backup written into the vault and offered as a download.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { dirname, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { makeScratchVault, type ScratchVault } from "./support/openVault";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput, startWindowManager, type WindowManager } from "./support/xdotool";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

let vault: ScratchVault;
let app: DesktopApp | null = null;

beforeEach(() => {
  vault = makeScratchVault("corvane-settings-", "Notes", {
    "Welcome.md": "# Welcome\n",
    ".corvane/snippets/tint.css": "body { --st-test-mark: tinted; }\n.cr-modal__title { letter-spacing: 7px; }\n",
  });
});
afterEach(async () => {
  await app?.close();
  app = null;
  vault.remove();
});

/** Starts the program on the vault; `downloads` is where the shell saves downloads (a path it cannot create makes them fail). */
async function open(options: { downloads?: string; env?: Record<string, string> } = {}): Promise<PageUi> {
  const id = vaultIdFor(vault.root);
  const downloads = options.downloads ?? join(vault.scratch, "downloads");
  app = await startApp({
    env: options.env,
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: vault.name, path: vault.root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      writeFileSync(join(dirname(dataFolder), "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  return ui;
}

/** Opens the dialog with Mod+, and clicks the page's tab. */
async function openPage(ui: PageUi, label: string): Promise<void> {
  if (!(await ui.hasRole("dialog", "Settings"))) {
    await ui.press("Ctrl+,");
    await ui.byRole("dialog", "Settings");
  }
  await ui.click(await ui.byRole("tab", label));
  await ui.find(`#st-panel[aria-labelledby]`);
}

const storedSettings = (desktop: DesktopApp) => JSON.parse(desktop.readDataFile("config.json")).settings ?? {};

async function waitForStored(desktop: DesktopApp, ui: PageUi, read: (settings: Record<string, unknown>) => unknown, expected: unknown): Promise<void> {
  await ui.waitUntil(async () => JSON.stringify(read(storedSettings(desktop))) === JSON.stringify(expected), {
    message: `config.json holds ${JSON.stringify(expected)}`,
  });
}

describe("the settings dialog in the real window", () => {
  it("stores a typed accent in config.json, refuses five digits, and moves between pages with the arrow keys", async () => {
    const ui = await open();
    await openPage(ui, "Appearance");
    // This build cannot sign in, so sync is not configured: its page is not listed; Updates is.
    await ui.byRole("tab", "Updates");
    const labels = await app!.execute<string[]>(`return [...document.querySelectorAll("[role=tab]")].map((tab) => tab.textContent);`);
    expect(labels).not.toContain("Sync");
    expect(labels.slice(-4)).toEqual(["Updates", "Backup and restore", "Import and export", "About"]);
    const hex = await ui.find('[aria-label="Accent colour hex value"]');
    await ui.click(hex);
    await ui.press("Ctrl+a");
    await ui.type("5FB6F0");
    await ui.press("Enter");
    await waitForStored(app!, ui, (settings) => (settings.appearance as { accent?: string } | undefined)?.accent, "#5fb6f0");

    await ui.press("Ctrl+a");
    await ui.type("12345");
    await ui.press("Enter");
    expect(await app!.execute("return document.activeElement.getAttribute('aria-invalid');")).toBe("true");
    await new Promise((resolve) => setTimeout(resolve, 800));
    expect((storedSettings(app!).appearance as { accent: string }).accent).toBe("#5fb6f0");

    await ui.click(await ui.byRole("tab", "General"));
    await ui.press("ArrowUp");
    await ui.waitUntil(`return document.activeElement?.id === "st-tab-about";`);
    await ui.find('#st-panel[data-section="about"]');
    await ui.press("ArrowDown");
    await ui.waitUntil(`return document.activeElement?.id === "st-tab-general";`);
    await ui.press("Escape");
    await ui.waitUntil(`return document.querySelector(".st-modal") === null;`);
  });

  it("records hotkeys from real key presses, warns about shared keys, and unbinds and resets a default", async () => {
    const ui = await open();
    await openPage(ui, "Hotkeys");
    await ui.typeInto(await ui.find('[aria-label="Search hotkeys"]'), "command palette");
    const hotkeys = () => storedSettings(app!).hotkeys ?? {};
    const newTabId = await app!.execute<string>(`return ${SESSION}.commands.list({ includeUnavailable: true }).find((c) => c.name === "New tab").id;`);
    const newTabKeys = (settings: Record<string, unknown>) => ((settings.hotkeys as Record<string, unknown[]> | undefined)?.[newTabId] ?? null);

    // The palette's own chord again adds nothing.
    await ui.click(await ui.byRole("button", "Add hotkey for Open command palette"));
    await ui.find(".st-hotkey__recording");
    await ui.press("Shift");
    await ui.find(".st-hotkey__recording");
    await ui.press("Ctrl+P");
    await ui.waitUntil(`return document.querySelector(".st-hotkey__recording") === null;`);
    await new Promise((resolve) => setTimeout(resolve, 800));
    expect(hotkeys()).toEqual({});

    // Ctrl+W while recording is recorded, and no tab closes; Escape only stops recording.
    const tabCount = () => app!.execute<number>(`return ${SESSION}.workspace.getState().main.leaves?.length ?? -1;`);
    const tabsBefore = await tabCount();
    await ui.click(await ui.find('[aria-label="Search hotkeys"]'));
    await ui.press("Ctrl+a");
    await ui.type("new tab");
    await ui.click(await ui.byRole("button", "Add hotkey for New tab"));
    await ui.press("Ctrl+W");
    await ui.find('[data-command][data-conflict="true"] .st-hotkey__warning');
    expect(await ui.text(await ui.find(".st-hotkey__warning"))).toBe("Also used by: Close current tab. Both commands will respond to this key.");
    expect(await tabCount()).toBe(tabsBefore);
    await ui.click(await ui.byRole("button", "Add hotkey for New tab"));
    await ui.press("Escape");
    await ui.waitUntil(`return document.querySelector(".st-hotkey__recording") === null;`);
    expect(await ui.hasRole("dialog", "Settings")).toBe(true);
    await ui.waitUntil(async () => newTabKeys(storedSettings(app!))?.length === 2, { message: "New tab stored with Mod+T and Mod+W" });

    // Ctrl+P recorded for a second command is stored with the warning.
    await ui.click(await ui.byRole("button", "Add hotkey for New tab"));
    await ui.press("Ctrl+P");
    await ui.find(".st-hotkey__warning");
    expect(await ui.text(await ui.find(".st-hotkey__warning"))).toBe("Also used by: Open command palette. Both commands will respond to this key.");

    // Removing every key stores an empty list ("Not set"); Reset brings the defaults back.
    for (const chord of ["Mod+T", "Mod+W", "Mod+P"]) {
      const remove = await ui.findAll(`[aria-label="Remove ${chord} from New tab"]`);
      if (remove.length > 0) await ui.click(remove[0]!);
    }
    await ui.find('[data-command] .st-hotkey__keys .st-muted');
    await waitForStored(app!, ui, newTabKeys, []);
    await ui.click(await ui.byRole("button", "Reset New tab to default"));
    await waitForStored(app!, ui, (settings) => Object.prototype.hasOwnProperty.call(settings.hotkeys ?? {}, newTabId), false);

    // Key text finds commands.
    await ui.click(await ui.find('[aria-label="Search hotkeys"]'));
    await ui.press("Ctrl+a");
    await ui.type("mod+shift");
    const names = await app!.execute<string[]>(`return [...document.querySelectorAll(".st-hotkey__name")].map((n) => n.textContent);`);
    expect(names.length).toBeGreaterThan(0);
    const keys = await app!.execute<string[]>(`return [...document.querySelectorAll(".st-hotkey")].map((row) => row.textContent);`);
    expect(keys.every((text) => /Mod\+Shift/.test(text) || /mod\+shift/i.test(text))).toBe(true);
  });
});

/** A loopback server that records every request it is asked. */
async function recordingServer(): Promise<{ server: Server; port: number; requests: string[] }> {
  const requests: string[] = [];
  const server = createServer((request, response) => {
    requests.push(request.url ?? "");
    response.writeHead(200, { "content-type": "text/css" });
    response.end("body { outline: 9px solid red; }");
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  return { server, port: typeof address === "object" && address ? address.port : 0, requests };
}

describe("the reminders page in the real window", () => {
  it("drives the vault's reminder service: a status, the default reminder stored in the vault, and a test", async () => {
    const ui = await open();
    await openPage(ui, "Reminders");
    const statuses = [
      "On. Reminders arrive while Corvane is running.",
      "On. Reminders show inside Corvane.",
      "Notifications are blocked by the system.",
      "Reminders are off.",
    ];
    const statusText = () => app!.execute<string>(`
      const row = [...document.querySelectorAll("#st-panel [role=group]")].find((node) => node.querySelector(".cr-setting-row__label").textContent === "Status");
      return row.querySelector(".cr-setting-row__desc").textContent;
    `);
    await ui.waitUntil(async () => statuses.includes(await statusText()), { message: "a reminder status" });
    expect(await app!.execute("return document.querySelector('#st-panel [role=switch]').disabled;")).toBe(false);

    await app!.execute(`
      const select = document.querySelector("#st-panel select");
      select.focus();
    `);
    await ui.press("ArrowDown");
    await ui.waitUntil(async () => existsSync(join(vault.root, ".corvane/reminders.json")) && readFileSync(join(vault.root, ".corvane/reminders.json"), "utf8").includes("5m"), {
      message: "reminders.json holds 5m",
    });

    await ui.click(await ui.byRole("button", "Send test"));
    await ui.waitUntil(`return [...document.querySelectorAll("#st-panel .cr-setting-row__desc")].some((node) => node.textContent.startsWith("Sent.") || node.textContent.startsWith("Shown inside Corvane only"));`);
  });
});

describe("custom CSS from the vault in the real window", () => {
  it("asks first, restyles the window with an enabled snippet, and never fetches remote addresses, even escaped ones", async () => {
    const { server, port, requests } = await recordingServer();
    try {
      writeFileSync(
        join(vault.root, ".corvane/snippets/remote.css"),
        `@import url(http://127.0.0.1:${port}/a.css);\nbody { background-image: u\\72 l(http://127.0.0.1:${port}/b.png); }\n` +
          `.cr-modal { border-image: url("http://127.0.0.1:${port}/c.png") 1; }\n`,
      );
      const ui = await open();
      await openPage(ui, "Appearance");
      // The switch is named by its row; an id makes it easy to find again.
      await app!.execute(`
        const row = [...document.querySelectorAll("[role=group]")].find((node) => node.textContent.startsWith("Allow custom CSS"));
        row.querySelector("[role=switch]").id = "allow-custom-css";
      `);

      await ui.click("#allow-custom-css");
      await ui.byRole("dialog", "Allow custom CSS?");
      await ui.click(await ui.byRole("button", "Cancel"));
      await ui.waitUntil(`return document.getElementById("allow-custom-css").getAttribute("aria-checked") === "false";`);
      expect(await ui.hasRole("switch", "Enable snippet tint.css")).toBe(true);
      expect(await app!.execute("return document.querySelector('[aria-label=\"Enable snippet tint.css\"]').disabled;")).toBe(true);

      await ui.click("#allow-custom-css");
      await ui.click(await ui.byRole("button", "Allow custom CSS"));
      await ui.waitUntil(`return document.getElementById("allow-custom-css").getAttribute("aria-checked") === "true";`);
      const title = "return getComputedStyle(document.querySelector('.st-modal .cr-modal__title')).letterSpacing;";
      expect(await app!.execute(title)).not.toBe("7px");
      await ui.click(await ui.byRole("switch", "Enable snippet tint.css"));
      await ui.waitUntil(`return getComputedStyle(document.querySelector('.st-modal .cr-modal__title')).letterSpacing === "7px";`);
      await ui.click(await ui.byRole("switch", "Enable snippet remote.css"));
      await ui.waitUntil(`return document.querySelectorAll("style[data-corvane-css]").length === 2;`);
      const texts = await app!.execute<string[]>(`return [...document.querySelectorAll("style[data-corvane-css]")].map((node) => node.getAttribute("data-corvane-css") + "|" + node.textContent);`);
      expect(texts[0]).toMatch(/^\.corvane\/snippets\/tint\.css\|/);
      expect(texts[1]).toContain("/* @import removed: remote styles are not loaded */");
      expect(texts[1]).toContain("none /* remote url removed */");
      // Time for any request the page might still send.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      expect(requests).toEqual([]);
      await waitForStored(app!, ui, (settings) => (settings.appearance as { enabledCssSnippets?: string[] })?.enabledCssSnippets, ["tint.css", "remote.css"]);
    } finally {
      server.close();
    }
  });
});

describe("the system theme in the real window", () => {
  it.each([
    ["Adwaita:dark", "dark"],
    ["Adwaita", "light"],
  ])("with GTK_THEME %s, \"Follow system\" draws %s", async (gtkTheme, expected) => {
    const ui = await open({ env: { GTK_THEME: gtkTheme } });
    await app!.execute(`${SESSION}.settings.update({ appearance: { theme: "system" } });`);
    await ui.waitUntil(`return document.documentElement.dataset.themePref === "system";`);
    expect(await app!.execute("return document.documentElement.dataset.theme;")).toBe(expected);
  });
});

describe("backups in the real window", () => {
  it("writes the backup into .corvane/backups as a valid .zip and saves the same bytes as a download", async () => {
    const downloads = join(vault.scratch, "downloads");
    const ui = await open({ downloads });
    await openPage(ui, "Backup and restore");
    await ui.click(await ui.byRole("button", "Create backup"));
    await ui.waitUntil(`return [...document.querySelectorAll(".cr-toast")].some((n) => /^Backup of \\d+ files \\(.*\\) created\\.$/.test(n.textContent.trim()));`, {
      timeoutMs: 15_000,
    });
    const backups = readdirSync(join(vault.root, ".corvane/backups"));
    expect(backups).toHaveLength(1);
    expect(backups[0]).toMatch(/^Notes backup \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.zip$/);
    execFileSync("unzip", ["-t", join(vault.root, ".corvane/backups", backups[0]!)]);
    await ui.waitUntil(async () => existsSync(downloads) && readdirSync(downloads).length === 1);
    expect(readFileSync(join(downloads, readdirSync(downloads)[0]!)).equals(readFileSync(join(vault.root, ".corvane/backups", backups[0]!)))).toBe(true);
  });

  it("keeps the copy in .corvane/backups and says so when the download cannot be written", async () => {
    const blocker = join(vault.scratch, "not-a-folder");
    writeFileSync(blocker, "");
    const ui = await open({ downloads: join(blocker, "downloads") });
    await openPage(ui, "Backup and restore");
    await ui.click(await ui.byRole("button", "Create backup"));
    await ui.waitUntil(`return [...document.querySelectorAll(".cr-toast")].some((n) => n.textContent.includes("kept in .corvane/backups."));`, { timeoutMs: 15_000 });
    expect(readdirSync(join(vault.root, ".corvane/backups"))).toHaveLength(1);
  });
});

describe("importing a folder in the real window", () => {
  let windowManager: WindowManager | null = null;
  afterEach(async () => {
    await windowManager?.stop();
    windowManager = null;
  });

  /** Clicks "Choose folder..." and answers the folder dialog with `folder` by keys. */
  async function chooseFolder(ui: PageUi, folder: string): Promise<void> {
    // Measured first: while the dialog is up the page sees no pointer.
    const screen = await screenInput(app!);
    await ui.click(await ui.byRole("button", "Choose folder..."));
    const dialog = await screen.waitForWindow("Open a folder as a vault");
    await screen.focusWindow(dialog);
    // The dialog opens on its recent files, where a typed location is not taken: home first.
    await screen.key("alt+Home");
    await new Promise((resolve) => setTimeout(resolve, 500));
    await screen.key("ctrl+l");
    await screen.typeText(`${folder}/`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    // The location field completes a lone subfolder inline, selected: Delete takes it back out.
    await screen.key("Delete");
    await screen.key("Return");
  }

  it("refuses the open vault's own folder and keeps the vault open, then imports another folder", async () => {
    const source = join(vault.scratch, "Field notes");
    mkdirSync(join(source, "Birds"), { recursive: true });
    writeFileSync(join(source, "Birds/Heron.md"), "# Heron\n");
    writeFileSync(join(source, "Welcome.md"), "# Other welcome\n");
    const ui = await open();
    windowManager = await startWindowManager();
    await openPage(ui, "Import and export");

    await chooseFolder(ui, vault.root);
    await ui.waitUntil(`return [...document.querySelectorAll(".cr-toast")].some((n) => n.textContent.includes("Import failed: This folder is the open vault."));`, {
      timeoutMs: 15_000,
    });
    // The vault is still open: a note written now reaches the disk.
    await app!.execute(`return ${SESSION}.vault.createNote({ folder: "", name: "After", content: "still open" });`);
    await ui.waitUntil(async () => existsSync(join(vault.root, "After.md")), { message: "After.md written" });

    await chooseFolder(ui, source);
    const report = await ui.find('[aria-label="Import report"]', { timeoutMs: 15_000 });
    expect(await ui.text(report)).toContain('Imported 2 notes, 0 attachments and 0 canvases into "Imported Field notes".');
    expect(readFileSync(join(vault.root, "Imported Field notes/Birds/Heron.md"), "utf8")).toBe("# Heron\n");
    expect(readFileSync(join(source, "Welcome.md"), "utf8")).toBe("# Other welcome\n");
    await app!.execute(`return ${SESSION}.vault.createNote({ folder: "", name: "Later", content: "still open" });`);
    await ui.waitUntil(async () => existsSync(join(vault.root, "Later.md")), { message: "Later.md written" });
  });
});
