// The mobile shell in the real window: narrowed to 600 x 800 it shows one
// pane with drawers, the tab sheet and the menu sheet, used by clicks and
// keys; widened to 1280 x 820 again it shows the desktop workspace with the
// same tabs and the same note in front.
import { closeNoteApp, makeNoteVault, openNote, SESSION, type NoteVault } from "./support/noteVault";
import type { DesktopApp } from "./support/app";
import type { PageUi } from "./support/ui";
import { screenInput } from "./support/xdotool";

const NARROW = { width: 600, height: 800 };
const WIDE = { width: 1280, height: 820 };

let vault: NoteVault;
let app: DesktopApp | null = null;

beforeEach(() => {
  vault = makeNoteVault({
    "Alpha.md": "# Alpha\n\nThe first note, about [[Beta]].\n",
    "Beta.md": "# Beta\n\n- [ ] Call [[Plumber|the plumber]]\n",
    "Gamma.md": "Gamma holds **bold** words.\n",
  });
});
afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault.remove();
});

const openDrawer = `document.querySelector('.mb-drawer[role="dialog"]:not([hidden])')`;
const title = (app: DesktopApp) => app.execute<string>(`return document.querySelector('[data-testid="mobile-title"]')?.textContent ?? "";`);
const focusWithin = (app: DesktopApp, css: string) => app.execute<boolean>(`return !!document.querySelector(arguments[0])?.contains(document.activeElement);`, css);

async function waitForTitle(ui: PageUi, expected: string): Promise<void> {
  await ui.waitUntil(`return document.querySelector('[data-testid="mobile-title"]')?.textContent === ${JSON.stringify(expected)};`, {
    message: `the mobile title to become ${expected}`,
  });
}

async function waitClosed(ui: PageUi, css: string): Promise<void> {
  await ui.waitUntil(`return document.querySelector(${JSON.stringify(css)}) === null;`, { message: `${css} to close` });
}

/** The main area's tabs as the workspace holds them: titles' files, in order, and the active one. */
function mainTabs(app: DesktopApp): Promise<{ files: string[]; active: string | null }> {
  return app.execute(`
    const state = ${SESSION}.workspace.getState();
    const leaves = [];
    const walk = (node) => node.type === "tabs" ? leaves.push(...node.leaves) : node.children.forEach(walk);
    walk(state.main);
    const active = leaves.find((leaf) => leaf.id === state.activeLeafId);
    return { files: leaves.map((leaf) => leaf.view.state.file ?? leaf.view.type), active: active ? active.view.state.file ?? null : null };
  `);
}

describe("the narrow real window", () => {
  it("shows the mobile shell at 600 x 800, works by clicks and keys, and the desktop workspace again at 1280 x 820", async () => {
    const opened = await openNote(vault, "Alpha.md");
    app = opened.app;
    const { ui } = opened;
    await app.execute(`${SESSION}.workspace.openFile("Beta.md", { newTab: true });`);
    await ui.byRole("tab", /^Beta/);

    const narrowed = await app.session.setWindowRect(NARROW);
    expect([narrowed.width, narrowed.height]).toEqual([NARROW.width, NARROW.height]);
    await ui.find("[data-testid=mobile-shell]");
    expect(await app.execute("return [document.documentElement.dataset.mobile, document.documentElement.dataset.platform, document.querySelector('.sh-desktop') === null];")).toEqual(["true", "windows", true]);
    await waitForTitle(ui, "Beta");
    await ui.byRole("button", "2 open tabs. Show tabs");
    // Both drawers are closed: nothing of them is drawn or reachable.
    expect(await app.execute("return [...document.querySelectorAll('.mb-drawer')].map((d) => [d.hidden, d.inert, d.childElementCount]);")).toEqual([
      [true, true, 0],
      [true, true, 0],
    ]);

    // Left drawer by click: the explorer is there and takes the focus; Escape closes it.
    await ui.click(await ui.byRole("button", "Open files and search"));
    const drawer = await ui.byRole("dialog", "Files, search, tags and bookmarks");
    await ui.find('.ex__row[data-path="Gamma.md"]', { within: drawer });
    await ui.waitUntil(() => focusWithin(app!, ".mb-drawer--left"), { message: "the focus to move into the drawer" });
    await ui.press("Escape");
    await waitClosed(ui, '.mb-drawer--left:not([hidden])');

    // By keys: the focused top-bar button opens it again; opening a note there closes it.
    await app.execute(`document.querySelector('[aria-label="Open files and search"]').focus();`);
    await ui.press("Enter");
    await ui.byRole("dialog", "Files, search, tags and bookmarks");
    // Clicked once it has slid in, as a user would: a moving row is missed.
    await ui.settle();
    await ui.click('.ex__row[data-path="Gamma.md"]');
    await waitClosed(ui, '.mb-drawer--left:not([hidden])');
    await waitForTitle(ui, "Gamma");
    await ui.byRole("button", "2 open tabs. Show tabs");

    // Right drawer: its scrim closes it.
    await ui.click(await ui.byRole("button", "Open backlinks and outline"));
    await ui.byRole("dialog", "Backlinks, outline and local graph");
    await ui.settle();
    const scrim = await ui.rect("[data-testid=mobile-scrim-right]");
    await ui.pointerTo(scrim.x + 40, scrim.y + scrim.height / 2);
    await app.session.performActions([
      { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] },
    ]);
    await app.session.releaseActions();
    await ui.waitUntil(`return ${openDrawer} === null;`, { message: "the right drawer to close" });

    // The bottom bar's Back steps the tab back to Beta; Forward returns to Gamma.
    await ui.click(await ui.byRole("button", "Back"));
    await waitForTitle(ui, "Beta");
    await ui.click(await ui.byRole("button", "Forward"));
    await waitForTitle(ui, "Gamma");

    // "+" held with the mouse offers "Create"; a short click opens the quick switcher.
    await ui.hover(await ui.byRole("button", "Find or create a note"));
    await app.session.performActions([
      { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerDown", button: 0 }, { type: "pause", duration: 700 }, { type: "pointerUp", button: 0 }] },
    ]);
    await app.session.releaseActions();
    const create = await ui.byRole("menu", "Create");
    expect(await app.execute("return [...arguments[0].querySelectorAll('[role=menuitem]')].map((item) => item.textContent);", create)).toEqual(["New note", "Find a note", "New tab"]);
    await ui.press("Escape");
    await waitClosed(ui, '[role="menu"][aria-label="Create"]');
    await ui.click(await ui.byRole("button", "Find or create a note"));
    await ui.byRole("dialog", "Quick switcher");
    await ui.press("Escape");
    await waitClosed(ui, '[role="dialog"][aria-label="Quick switcher"]');
    await waitForTitle(ui, "Gamma");

    // Tab sheet: both tabs listed, the active one marked; Escape closes it, a click on a row activates it.
    await ui.click(await ui.byRole("button", "2 open tabs. Show tabs"));
    const sheet = await ui.find("[data-testid=mobile-tab-sheet]");
    await ui.byRole("heading", "2 open tabs", { within: sheet });
    expect(await app.execute("return [...document.querySelectorAll('.mb-tabs__row')].map((row) => [row.querySelector('.mb-tabs__name').textContent, row.classList.contains('is-active')]);")).toEqual([
      ["Alpha", false],
      ["Gamma", true],
    ]);
    await ui.waitUntil(`return document.querySelector('.mb-tabs__row .mb-tabs__snippet')?.textContent === "The first note, about Beta.";`, {
      message: "the first row's snippet",
    });
    // From the keyboard, Shift+F10 on a row stands in for the long press.
    await app.execute("document.querySelector('.mb-tabs__row .mb-tabs__main').focus();");
    await ui.press("Shift+F10");
    const rowMenu = await ui.byRole("menu", "Options for Alpha");
    expect(await app.execute("return [...arguments[0].querySelectorAll('[role=menuitem]')].map((item) => item.textContent);", rowMenu)).toEqual(["Pin", "Move up", "Move down", "Close others", "Close tab"]);
    await ui.press("Escape");
    await waitClosed(ui, '[role="menu"][aria-label="Options for Alpha"]');
    await ui.find("[data-testid=mobile-tab-sheet]");
    await ui.press("Escape");
    await waitClosed(ui, "[data-testid=mobile-tab-sheet]");
    await ui.click(await ui.byRole("button", "2 open tabs. Show tabs"));
    await ui.find("[data-testid=mobile-tab-sheet]");
    await ui.settle();
    await ui.click(await ui.find(".mb-tabs__row .mb-tabs__main"));
    await waitClosed(ui, "[data-testid=mobile-tab-sheet]");
    await waitForTitle(ui, "Alpha");

    // Menu sheet: opened and closed by keys; an entry closes it and then runs.
    await app.execute(`document.querySelector('[aria-label="Menu"]').focus();`);
    await ui.press("Enter");
    const menu = await ui.byRole("dialog", "Menu");
    await ui.byRole("list", "Actions", { within: menu });
    await ui.press("Escape");
    await waitClosed(ui, "[data-testid=mobile-menu-sheet]");
    // Opened by a click, then moved through by the real Tab key: the focus is drawn.
    await ui.click(await ui.byRole("button", "Menu"));
    await ui.find("[data-testid=mobile-menu-sheet]");
    await ui.settle();
    const screen = await screenInput(app);
    await screen.key("Tab");
    await ui.waitUntil("return document.activeElement?.textContent === 'Open quick switcher';", { message: "Tab to reach the second entry" });
    expect(await app.execute("const item = document.activeElement; return [item.closest('[data-testid=mobile-menu-sheet]') !== null, item.matches(':focus-visible'), getComputedStyle(item).outlineStyle];")).toEqual([true, true, "solid"]);
    await ui.settle();
    await ui.click(await ui.byRole("button", "Backlinks and outline", { within: await ui.byRole("list", "More") }));
    await waitClosed(ui, "[data-testid=mobile-menu-sheet]");
    await ui.byRole("dialog", "Backlinks, outline and local graph");
    await ui.press("Escape");
    await ui.waitUntil(`return ${openDrawer} === null;`, { message: "the right drawer to close" });

    const narrowTabs = await mainTabs(app);
    expect(narrowTabs).toEqual({ files: ["Alpha.md", "Gamma.md"], active: "Alpha.md" });

    // Wide again: the desktop workspace with the same tabs and Alpha in front.
    const widened = await app.session.setWindowRect(WIDE);
    expect([widened.width, widened.height]).toEqual([WIDE.width, WIDE.height]);
    await ui.find(".sh-desktop");
    await waitClosed(ui, "[data-testid=mobile-shell]");
    expect(await app.execute("return document.documentElement.dataset.mobile;")).toBe("false");
    expect(await mainTabs(app)).toEqual(narrowTabs);
    // A tab says "Alpha.md" until its note view has its title.
    const strip = () => app!.execute<string>(`return JSON.stringify([...document.querySelectorAll('.sh-tabstrip [role="tab"]')].map((tab) => [tab.textContent.trim(), tab.getAttribute("aria-selected")]));`);
    const expectedStrip = JSON.stringify([
      ["Alpha", "true"],
      ["Gamma", "false"],
    ]);
    await ui.waitUntil(async () => (await strip()) === expectedStrip).catch(() => undefined);
    expect(await strip()).toBe(expectedStrip);
    await ui.find('.cr-md-view[data-active="true"] .cr-md-crumb-title');
    expect(await ui.text('.cr-md-view[data-active="true"] .cr-md-crumb-title')).toBe("Alpha");
    expect(await title(app)).toBe("");
  });
});
