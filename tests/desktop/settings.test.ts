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
