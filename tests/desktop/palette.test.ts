// The quick switcher and the command palette in the real window, by keys and
// clicks: finding and opening notes, opening one in a new tab, creating a note
// in a folder on disk, names that try to leave the vault, and the palette
// running a workspace command and handing focus back.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import { pageUi, type PageUi } from "./support/ui";

let scratchVault: ScratchVault;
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
  scratchVault = makeScratchVault("corvane-palette-", "Notes", NOTES);
  ({ scratch, root: vault } = scratchVault);
});
afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

async function open(): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  const opened = await openVault(scratchVault);
  app = opened.app;
  return { desktop: opened.app, ui: opened.ui };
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
    const cases: [string, string | null][] = [
      ["../Escaped", "Escaped.md"],
      ["a/../../b", "a/b.md"],
      ["..", null],
      ["/", null],
      ['<>:"|?*', null],
    ];
    for (const [typed, created] of cases) {
      await goToFile(ui, typed);
      await ui.press("Shift+Enter");
      await ui.waitUntil(overlayGone);
      // The new note replaces the new tab; a name that creates nothing leaves it.
      const active = async () => (await tabs(desktop)).find((tab) => tab.endsWith("*"));
      if (created) await ui.waitUntil(async () => (await active()) === `${created}*`, { message: `${created} opened` });
      else expect(await active()).toBe("empty*");
    }
    expect(existsSync(join(vault, "Escaped.md"))).toBe(true);
    expect(existsSync(join(vault, "a", "b.md"))).toBe(true);
    expect(outside()).toEqual(before);
    expect(await desktop.execute("return document.querySelectorAll('.cr-toast').length;")).toBe(0);
  });
});

describe("the quick switcher's rows in the real window", () => {
  it("arrow keys reach the rows below the view and scroll them in; a click on a row opens its note", async () => {
    for (let n = 1; n <= 24; n += 1) {
      mkdirSync(join(vault, "Log"), { recursive: true });
      writeFileSync(join(vault, "Log", `Entry ${String(n).padStart(2, "0")}.md`), `Entry ${n}\n`);
    }
    const { desktop, ui } = await open();
    const start = (await tabs(desktop)).map((tab) => tab.replace("*", ""));
    await goToFile(ui, "entry");
    await ui.waitUntil("return document.querySelectorAll('#sh-switcher-list [role=option]').length === 25;");
    const active = () =>
      desktop.execute<{ label: string; selected: string | null; inView: boolean }>(`
        const list = document.getElementById("sh-switcher-list");
        const option = document.getElementById(list.getAttribute("aria-activedescendant"));
        const [outer, inner] = [list.getBoundingClientRect(), option.getBoundingClientRect()];
        const inView = inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
        return { label: option.querySelector(".cr-listbox__label").textContent, selected: option.getAttribute("aria-selected"), inView };
      `);
    const labels = await rowLabels(desktop);
    expect(labels.at(-1)).toBe('Create "entry"');
    expect(new Set(labels.slice(0, -1)).size).toBe(24);
    expect(await active()).toEqual({ label: labels[0], selected: "true", inView: true });
    await ui.press("ArrowUp");
    expect(await active()).toEqual({ label: labels[24], selected: "true", inView: true });
    await ui.press("ArrowDown");
    expect(await active()).toEqual({ label: labels[0], selected: "true", inView: true });

    // The pointer moved onto the list makes its row active; rows that the keys
    // then scroll under the resting pointer do not.
    const list = await ui.rect("#sh-switcher-list");
    await ui.pointerTo(list.x + list.width / 2, list.y + list.height / 2);
    await ui.pointerTo(list.x + list.width / 2 + 8, list.y + list.height / 2 + 4);
    await ui.waitUntil(async () => (await active()).label !== labels[0], { message: "the row under the pointer active" });
    await ui.press("End");
    await ui.press("ArrowUp");
    await new Promise((done) => setTimeout(done, 500));
    expect(await active()).toEqual({ label: labels[23], selected: "true", inView: true });

    // Typing makes the first row active again and brings it into view.
    await ui.type(" ");
    await ui.waitUntil(`return document.querySelector(".sh-overlay__results")?.getAttribute("data-query") === "entry ";`);
    const narrowed = await rowLabels(desktop);
    expect(narrowed.length).toBeGreaterThan(10);
    await ui.waitUntil(
      async () => {
        const now = await active();
        return now.label === narrowed[0] && now.selected === "true" && now.inView;
      },
      { message: "the first row active and in view" },
    );

    await ui.click("#sh-switcher-list-option-2");
    await ui.waitUntil(overlayGone);
    await waitForTabs(desktop, [...start, `Log/${narrowed[2]}.md*`]);
  });
});

describe("the command palette in the real window", () => {
  it("Help → Command palette: typing split and Enter splits the tab; Escape gives focus back", async () => {
    const { desktop, ui } = await open();
    const mainGroups = () =>
      desktop.execute<number>(`
        const count = (node) => (node.type === "tabs" ? 1 : node.children.reduce((sum, child) => sum + count(child), 0));
        return count(window.__corvaneAutomation.appStore().getState().session.workspace.getState().main);
      `);
    expect(await mainGroups()).toBe(1);
    const fromHelp = async () => {
      await ui.click(await ui.byRole("button", "Help"));
      await ui.click(await ui.byRole("menuitem", /^Command palette/));
      await ui.find('[data-cr-overlay="palette"] input:focus');
    };

    await fromHelp();
    await ui.type("split");
    await ui.waitUntil("return document.querySelectorAll('[data-cr-overlay] .cr-listbox__option').length > 0;");
    expect((await rowLabels(desktop))[0]).toMatch(/^Split/);
    await ui.press("Enter");
    await ui.waitUntil(overlayGone);
    await ui.waitUntil(async () => (await mainGroups()) === 2, { message: "two tab groups" });

    // Closed with Escape: focus goes back to where it was, the Help button.
    await fromHelp();
    await ui.press("Escape");
    await ui.waitUntil(overlayGone);
    await ui.waitUntil(`return document.activeElement?.getAttribute("aria-label") === "Help";`, { message: "focus on Help" });
  });
});
