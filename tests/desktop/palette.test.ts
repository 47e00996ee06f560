// The quick switcher and the command palette in the real window, by keys and
// clicks: finding and opening notes, opening one in a new tab, creating a note
// in a folder on disk, names that try to leave the vault, and the palette
// running a workspace command and handing focus back.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";

let scratch: string;
let vault: string;
let app: DesktopApp | null = null;

const NOTES: Record<string, string> = {
  "Welcome.md": "# Welcome\n",
  "Projects/Roadmap.md": "# Roadmap\n",
  "Projects/Budget.md": "# Budget\n",
  "Journal/Monday.md": "Monday\n",
};

beforeEach(() => {
  scratch = mkdtempSync(join(tmpdir(), "corvane-palette-"));
  vault = join(scratch, "Notes");
  for (const [path, text] of Object.entries(NOTES)) {
    mkdirSync(join(vault, path, ".."), { recursive: true });
    writeFileSync(join(vault, path), text);
  }
});
afterEach(async () => {
  await app?.close();
  app = null;
  rmSync(scratch, { recursive: true, force: true });
});

async function open(): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  const id = vaultIdFor(vault);
  app = await startApp({
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: "Notes", path: vault, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  return { desktop: app, ui };
}

/** The main tabs as their file or view type, the active one marked with "*". */
async function tabs(desktop: DesktopApp): Promise<string[]> {
  return desktop.execute<string[]>(`
    const state = window.__corvaneAutomation.appStore().getState().session.workspace.getState();
    const leaves = state.main.type === "tabs" ? state.main.leaves : [];
    return leaves.map((leaf) => (leaf.view.state.file ?? leaf.view.type) + (leaf.id === state.activeLeafId ? "*" : ""));
  `);
}

async function waitForTabs(desktop: DesktopApp, expected: string[]): Promise<void> {
  const ui = pageUi(desktop);
  let seen: string[] = [];
  await ui.waitUntil(
    async () => {
      seen = await tabs(desktop);
      return JSON.stringify(seen) === JSON.stringify(expected);
    },
    { message: `tabs ${JSON.stringify(expected)}` },
  ).catch((error: Error) => {
    throw new Error(`${error.message}; the tabs are ${JSON.stringify(seen)}`);
  });
}

/** Types `text` into the open switcher and waits for its rows. */
async function typeQuery(ui: PageUi, text: string): Promise<void> {
  await ui.find('[data-cr-overlay="switcher"] input:focus');
  await ui.type(text);
  await ui.waitUntil(`return document.querySelector(".sh-overlay__results")?.getAttribute("data-query") === ${JSON.stringify(text)};`);
}

/** Opens the switcher from a new tab's "Go to file" and types `text`. */
async function goToFile(ui: PageUi, text: string): Promise<void> {
  await ui.press("Ctrl+T");
  await ui.click(await ui.byRole("button", /^Go to file/));
  await typeQuery(ui, text);
}

const overlayGone = `return document.querySelector("[data-cr-overlay]") === null;`;

const rowLabels = (desktop: DesktopApp) =>
  desktop.execute<string[]>(`return [...document.querySelectorAll('[data-cr-overlay] .cr-listbox__label')].map((node) => node.textContent);`);

describe("the quick switcher in the real window", () => {
  it("opens a typed title, opens one in a new tab, creates Projects/Plan.md on disk, and offers no create row for another letter case", async () => {
    const { desktop, ui } = await open();
    const start = (await tabs(desktop)).map((tab) => tab.replace("*", ""));

    await goToFile(ui, "roadm");
    expect(await rowLabels(desktop)).toEqual(["Roadmap", 'Create "roadm"']);
    await ui.press("Enter");
    await ui.waitUntil(overlayGone);
    await waitForTabs(desktop, [...start, "Projects/Roadmap.md*"]);

    // From the note's tab: its hotkey opens the switcher; another letter case offers no create row.
    await ui.press("Ctrl+O");
    await typeQuery(ui, "BUDGET");
    expect(await rowLabels(desktop)).toEqual(["Budget"]);
    await ui.press("Ctrl+Enter");
    await waitForTabs(desktop, [...start, "Projects/Roadmap.md", "Projects/Budget.md*"]);

    await ui.press("Ctrl+O");
    await typeQuery(ui, "Projects/Plan");
    expect((await rowLabels(desktop)).at(-1)).toBe('Create "Projects/Plan"');
    await ui.press("Shift+Enter");
    await ui.waitUntil(() => Promise.resolve(existsSync(join(vault, "Projects", "Plan.md"))), { message: "Projects/Plan.md on disk" });
    await waitForTabs(desktop, [...start, "Projects/Roadmap.md", "Projects/Plan.md*"]);
  });

  it("names that try to leave the vault create safe names inside it, or nothing", async () => {
    const { desktop, ui } = await open();
    const outside = () => readdirSync(scratch).sort();
    const before = outside();
    for (const typed of ["../Escaped", "a/../../b", "..", "/", '<>:"|?*']) {
      await goToFile(ui, typed);
      await ui.press("Shift+Enter");
      await ui.waitUntil(overlayGone);
    }
    await ui.waitUntil(() => Promise.resolve(existsSync(join(vault, "a", "b.md"))), { message: "a/b.md on disk" });
    expect(existsSync(join(vault, "Escaped.md"))).toBe(true);
    expect(outside()).toEqual(before);
    expect(existsSync(join(scratch, "Escaped.md"))).toBe(false);
    expect(await desktop.execute("return document.querySelectorAll('.cr-toast').length;")).toBe(0);
  });
});

describe("the command palette in the real window", () => {
  it("typing split and Enter splits the tab; Escape gives focus back", async () => {
    const { desktop, ui } = await open();
    const mainGroups = () =>
      desktop.execute<number>(`
        const count = (node) => (node.type === "tabs" ? 1 : node.children.reduce((sum, child) => sum + count(child), 0));
        return count(window.__corvaneAutomation.appStore().getState().session.workspace.getState().main);
      `);
    expect(await mainGroups()).toBe(1);

    await ui.press("Ctrl+P");
    await ui.find('[data-cr-overlay="palette"] input:focus');
    await ui.type("split");
    await ui.waitUntil("return document.querySelectorAll('[data-cr-overlay] .cr-listbox__option').length > 0;");
    expect((await rowLabels(desktop))[0]).toMatch(/^Split/);
    await ui.press("Enter");
    await ui.waitUntil(overlayGone);
    await ui.waitUntil(async () => (await mainGroups()) === 2, { message: "two tab groups" });

    // Opened from a focused button and closed with Escape: focus goes back to the button.
    await ui.press("Ctrl+T");
    const recent = await ui.byRole("button", /^See recent files/);
    await ui.click(recent);
    await ui.press("Ctrl+P");
    await ui.find('[data-cr-overlay="palette"] input:focus');
    await ui.press("Escape");
    await ui.waitUntil(overlayGone);
    await ui.waitUntil(`return document.activeElement?.textContent?.startsWith("See recent files") === true;`, { message: "focus on the button" });
  });
});
