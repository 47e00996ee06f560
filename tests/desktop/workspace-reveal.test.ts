// Reveal and search focus in the real window, by keys and clicks: a note three
// folders deep revealed from the palette, from its tab's menu and through a
// folder bookmark (its folders open, its row in view and focused); Ctrl+Shift+F
// and a search bookmark put the typed or saved words into the focused search
// box with the note among the results; and the same on the phone layout.
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import type { PageUi } from "./support/ui";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const DEEP = "Zeta/Beta/Gamma/Deep note.md";
const NARROW = { width: 600, height: 800 };

/** Forty folders above the deep note, so that revealing it has to scroll. */
function files(): Record<string, string> {
  const all: Record<string, string> = { [DEEP]: "# Deep note\n\nthe zebra crossing\n" };
  for (let n = 1; n <= 40; n += 1) {
    const name = `Folder ${String(n).padStart(2, "0")}`;
    all[`${name}/Note ${n}.md`] = `note ${n}\n`;
  }
  all[".corvane/bookmarks.json"] = JSON.stringify({
    version: 1,
    items: [
      { id: "bm_folder", ctime: 0, type: "folder", path: "Zeta/Beta" },
      { id: "bm_search", ctime: 0, type: "search", query: "zebra" },
    ],
  });
  return all;
}

let vault: ScratchVault;
let app: DesktopApp | null = null;

beforeEach(() => {
  vault = makeScratchVault("corvane-reveal-", "Reveal vault", files());
});
afterEach(async () => {
  await app?.close();
  app = null;
  vault.remove();
});

const row = (path: string) => `[role=treeitem][data-path=${JSON.stringify(path)}]`;

/** What the page shows of a revealed row: its ancestors' state, whether it is in view and whether it has the focus. */
interface RevealSeen {
  expanded: (string | null)[];
  inView: boolean;
  focused: boolean;
}

async function waitRevealed(ui: PageUi, path: string, ancestors: string[]): Promise<void> {
  const seen = () =>
    ui.app.execute<RevealSeen | null>(
      `
      const [path, ancestors] = arguments;
      const tree = document.querySelector('[role=tree][aria-label="Files"]');
      const item = tree?.querySelector('[role=treeitem][data-path="' + CSS.escape(path) + '"]');
      if (!tree || !item) return null;
      const box = tree.getBoundingClientRect();
      const rect = item.getBoundingClientRect();
      return {
        expanded: ancestors.map((folder) => tree.querySelector('[role=treeitem][data-path="' + CSS.escape(folder) + '"]')?.getAttribute("aria-expanded") ?? null),
        inView: rect.top >= box.top - 1 && rect.bottom <= box.bottom + 1 && rect.height > 0,
        focused: document.activeElement === tree && tree.getAttribute("aria-activedescendant") === item.id,
      };
      `,
      path,
      ancestors,
    );
  let last: RevealSeen | null = null;
  const revealed = (seen: RevealSeen | null) => !!seen && seen.inView && seen.focused && seen.expanded.every((state) => state === "true");
  await ui
    .waitUntil(
      async () => {
        last = await seen();
        return revealed(last);
      },
      { message: `${path} revealed` },
    )
    .catch(async (error: unknown) => {
      throw new Error(`${String(error)}; last seen ${JSON.stringify(last)}`);
    });
}

async function collapseAll(ui: PageUi): Promise<void> {
  await ui.click(await ui.byRole("button", "Collapse all folders"));
  await ui.waitUntil(`return document.querySelector(${JSON.stringify(row("Zeta/Beta"))}) === null;`, { message: "the folders to close" });
}

async function leftTab(ui: PageUi, name: string | RegExp): Promise<void> {
  await ui.click(await ui.byRole("tab", name, { within: await ui.find("[data-testid=app-shell] .sh-sidebar--left") }));
}

/** Waits until the focused search box holds `text` and the results list the deep note. */
async function waitSearched(ui: PageUi, text: string): Promise<void> {
  await ui.waitUntil(
    `
    const box = document.activeElement;
    if (!(box instanceof HTMLInputElement) || box.getAttribute("aria-label") !== "Search the vault" || box.value !== ${JSON.stringify(text)}) return false;
    const list = document.querySelector('[role=listbox][aria-label="Search results"]');
    return !!list && list.textContent.includes("Deep note");
    `,
    { message: `the focused search box to hold "${text}" and list the deep note` },
  );
}

describe("reveal and search focus in the real window", () => {
  it("reveals a deep note from the palette, its tab menu and a folder bookmark; Ctrl+Shift+F and a search bookmark focus the box", async () => {
    const opened = await openVault(vault);
    app = opened.app;
    const ui = opened.ui;
    await app!.execute(`${SESSION}.workspace.openFile(${JSON.stringify(DEEP)});`);
    await ui.byRole("tab", /^Deep note/);

    // From the palette, while the Search tab hides the explorer.
    await leftTab(ui, "Search");
    await ui.press("Ctrl+P");
    await ui.find('[data-cr-overlay="palette"] input:focus');
    await ui.type("Reveal active file");
    await ui.waitUntil("return document.querySelector('[data-cr-overlay] .cr-listbox__option')?.textContent.includes('Reveal active file') === true;");
    await ui.press("Enter");
    await waitRevealed(ui, DEEP, ["Zeta", "Zeta/Beta", "Zeta/Beta/Gamma"]);

    // From the tab's menu.
    await collapseAll(ui);
    await ui.click(await ui.byRole("tab", /^Deep note/), { button: "right" });
    await ui.click(await ui.byRole("menuitem", "Reveal in file explorer"));
    await waitRevealed(ui, DEEP, ["Zeta", "Zeta/Beta", "Zeta/Beta/Gamma"]);

    // Through a folder bookmark.
    await collapseAll(ui);
    await leftTab(ui, "Bookmarks");
    await ui.click(await ui.byRole("treeitem", /^Beta/));
    await waitRevealed(ui, "Zeta/Beta", ["Zeta"]);

    // Ctrl+Shift+F, then typing.
    await ui.press("Ctrl+Shift+F");
    await ui.waitUntil(`return document.activeElement?.getAttribute("aria-label") === "Search the vault";`, { message: "the search box to take focus" });
    await ui.type("zebra");
    await waitSearched(ui, "zebra");

    // A search bookmark replaces what the box held.
    await ui.type("lion");
    await leftTab(ui, "Bookmarks");
    await ui.click(await ui.byRole("treeitem", /^zebra/));
    await waitSearched(ui, "zebra");
  });

  it("on the phone: Ctrl+Shift+F opens the drawer on the focused search box, and a folder bookmark reveals the folder in the drawer", async () => {
    const opened = await openVault(vault);
    app = opened.app;
    const ui = opened.ui;
    await app!.session.setWindowRect(NARROW);
    await ui.find("[data-testid=mobile-shell]");

    await ui.press("Ctrl+Shift+F");
    await ui.byRole("dialog", "Files, search, tags and bookmarks");
    await ui.waitUntil(`return document.activeElement?.getAttribute("aria-label") === "Search the vault";`, { message: "the search box in the drawer to take focus" });
    await ui.type("zebra");
    await waitSearched(ui, "zebra");

    const drawer = await ui.byRole("dialog", "Files, search, tags and bookmarks");
    await ui.click(await ui.byRole("tab", "Bookmarks", { within: drawer }));
    await ui.click(await ui.byRole("treeitem", /^Beta/));
    await waitRevealed(ui, "Zeta/Beta", ["Zeta"]);
    expect(await ui.hasRole("dialog", "Files, search, tags and bookmarks")).toBe(true);
  });
});
