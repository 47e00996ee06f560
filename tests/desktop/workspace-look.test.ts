// The stylesheet's class families and the shell's shapes in the real window.
// Each built screen is opened by keys, clicks or its command, and every block
// the class table gives for that screen must be in the page (custom CSS from a
// vault is written against these names); then the shapes that identify the
// shell are measured: the status pill 12px from the centre's corner with
// middle dots and coloured save states, 30px tabs, 46px window buttons and the
// three-column title bar.
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const NARROW = { width: 600, height: 800 };
const WIDE = { width: 1280, height: 820 };

let vault: ScratchVault;
let app: DesktopApp | null = null;

beforeEach(() => {
  vault = makeScratchVault("corvane-look-", "Look vault", {
    "Alpha.md": "# Alpha\n\nSee [[Beta]] and [[Nowhere]].\n",
    "Beta.md": "# Beta\n\nBack to [[Alpha]].\n",
    "Projects/Plan.md": "# Plan\n",
    ".corvane/bookmarks.json": JSON.stringify({ version: 1, items: [{ id: "bm_1", ctime: 0, type: "file", path: "Beta.md" }] }),
  });
});
afterEach(async () => {
  await app?.close();
  app = null;
  vault.remove();
});

/** The blocks of `blocks` that no element of the page carries. */
function missing(ui: PageUi, blocks: readonly string[]): Promise<string[]> {
  return ui.app.execute<string[]>("return arguments[0].filter((block) => document.getElementsByClassName(block).length === 0);", blocks);
}

async function runCommand(ui: PageUi, id: string): Promise<void> {
  await ui.app.execute(`void ${SESSION}.commands.run(arguments[0]);`, id);
}

async function sidebarTab(ui: PageUi, side: "left" | "right", name: string | RegExp): Promise<void> {
  await ui.click(await ui.byRole("tab", name, { within: await ui.find(`.sh-sidebar--${side}`) }));
}

/** One built screen: how to bring it up, and the blocks of the class table it shows. */
interface Screen {
  readonly name: string;
  readonly open: (ui: PageUi) => Promise<void>;
  readonly blocks: readonly string[];
}

const SCREENS: readonly Screen[] = [
  {
    name: "workspace with the file explorer",
    open: async (ui) => {
      await ui.click('[role=treeitem][data-path="Alpha.md"]');
      await ui.byRole("tab", /^Alpha/);
      await runCommand(ui, "workspace:split-right");
      await ui.find(".sh-split");
    },
    blocks: ["sh-app", "sh-body", "sh-center", "sh-main", "sh-titlebar", "sh-winctl", "sh-ribbon", "sh-sidebar", "sh-vault-switch", "sh-resizer",
      "sh-split", "sh-group", "sh-leaf", "sh-tabstrip", "sh-tab", "sh-status", "cr-logomark", "cr-iconbtn", "crp-panel", "crp-toolbar",
      "ex", "ex__toolbar", "ex__scroller", "ex__sizer", "ex__row", "ex__chev"],
  },
  {
    name: "new tab",
    open: async (ui) => {
      await ui.press("Ctrl+T");
      await ui.byRole("heading", "New tab");
    },
    blocks: ["sh-newtab", "cr-kbd"],
  },
  {
    name: "command palette",
    open: async (ui) => {
      await ui.press("Ctrl+P");
      await ui.find('[data-cr-overlay="palette"] input:focus');
    },
    blocks: ["sh-overlay", "cr-listbox", "cr-kbd-group"],
  },
  {
    name: "search panel with its help",
    open: async (ui) => {
      await ui.press("Escape");
      await sidebarTab(ui, "left", "Search");
      await ui.click(await ui.byRole("button", "Search syntax help"));
      await ui.find(".cr-popover .crp-help__list");
    },
    blocks: ["crp-search", "crp-scope", "crp-help", "cr-popover", "cr-textfield", "cr-field"],
  },
  {
    name: "bookmarks",
    open: async (ui) => {
      await ui.press("Escape");
      await sidebarTab(ui, "left", "Bookmarks");
      await ui.byRole("treeitem", /^Beta/);
    },
    blocks: ["crp-bookmark", "crp-vlist"],
  },
  {
    name: "backlinks and outgoing links",
    open: async (ui) => {
      await ui.click(await ui.byRole("tab", /^Alpha/));
      await ui.app.execute(`${SESSION}.workspace.openView({ type: "outgoing-links", state: {} }, { side: "right" });`);
      await ui.byRole("button", "Create Nowhere");
    },
    blocks: ["crp-link", "crp-count"],
  },
  {
    name: "trash",
    open: async (ui) => {
      await runCommand(ui, "app:open-trash");
      await ui.find("[data-testid=trash-panel]");
    },
    blocks: ["crp-trash"],
  },
  {
    name: "emoji picker",
    open: async (ui) => {
      await sidebarTab(ui, "left", "Files");
      await ui.click('[role=treeitem][data-path="Alpha.md"]', { button: "right" });
      await ui.click(await ui.byRole("menuitem", /^Set icon/));
      await ui.byRole("dialog", /^Icon for/);
    },
    blocks: ["crpl-emoji-modal", "crpl-emoji", "cr-modal-backdrop", "cr-modal"],
  },
  {
    name: "vault manager",
    open: async (ui) => {
      await ui.press("Escape");
      await ui.click(await ui.byRole("button", "Vault Look vault. Switch vault"));
      await ui.byRole("dialog", "Vaults");
    },
    blocks: ["sh-vaultmodal", "sh-picker", "sh-action", "sh-recent"],
  },
];

const PHONE_SCREENS: readonly Screen[] = [
  {
    name: "phone shell",
    open: async (ui) => {
      await ui.app.session.setWindowRect(NARROW);
      await ui.find("[data-testid=mobile-shell]");
    },
    blocks: ["mb-app", "mb-topbar", "mb-main", "mb-nav", "mb-pill", "mb-scrim", "mb-drawer"],
  },
  {
    name: "phone tab sheet",
    open: async (ui) => {
      await ui.click(await ui.byRole("button", /open tabs?\. Show tabs$/));
      await ui.find("[data-testid=mobile-tab-sheet]");
    },
    blocks: ["mb-sheet", "mb-tabs"],
  },
  {
    name: "phone menu sheet",
    open: async (ui) => {
      await ui.press("Escape");
      await ui.click(await ui.byRole("button", "Menu"));
      await ui.find("[data-testid=mobile-menu-sheet]");
    },
    blocks: ["mb-sheet", "mb-menu"],
  },
];

async function checkScreens(ui: PageUi, screens: readonly Screen[]): Promise<void> {
  const absent: string[] = [];
  for (const screen of screens) {
    await screen.open(ui);
    const lacking = await missing(ui, screen.blocks);
    if (lacking.length > 0) absent.push(`${screen.name}: ${lacking.join(", ")}`);
  }
  expect(absent).toEqual([]);
}

/** What the page measures of the shell's shapes. */
interface Shapes {
  pill: { right: number; bottom: number; radius: string; numerals: string; dots: string[] };
  tabHeight: number;
  buttonWidths: number[];
  titleBar: { display: string; columns: number };
}

const SHAPES_SCRIPT = `
  const center = document.querySelector(".sh-center").getBoundingClientRect();
  const status = document.querySelector(".sh-status");
  const pill = status.getBoundingClientRect();
  const style = getComputedStyle(status);
  const tab = document.querySelector(".sh-tab").getBoundingClientRect();
  const title = getComputedStyle(document.querySelector(".sh-titlebar"));
  return {
    pill: {
      right: Math.round(center.right - pill.right),
      bottom: Math.round(center.bottom - pill.bottom),
      radius: style.borderTopLeftRadius,
      numerals: style.fontVariantNumeric,
      dots: [...status.children].slice(1).map((item) => getComputedStyle(item, "::before").content),
    },
    tabHeight: Math.round(tab.height),
    buttonWidths: [...document.querySelectorAll(".sh-titlebar .sh-winctl__btn")].map((button) => Math.round(button.getBoundingClientRect().width)),
    titleBar: { display: title.display, columns: title.gridTemplateColumns.split(" ").length },
  };
`;

/** The colour the save state is drawn in, beside the colour of each token it may take. */
const SAVE_COLOUR_SCRIPT = `
  const save = document.querySelector(".sh-status__save");
  const probe = document.createElement("span");
  document.body.append(probe);
  const colours = {};
  for (const token of ["success", "text-muted", "warning", "danger"]) {
    probe.style.color = "var(--cr-" + token + ")";
    colours[token] = getComputedStyle(probe).color;
  }
  probe.remove();
  return { state: save?.dataset.save ?? null, colour: save ? getComputedStyle(save).color : null, colours };
`;

/** Each font face of the page by what tells it apart, with its status. */
const FONT_FACES = `[...document.fonts].map((face) => [[face.family, face.weight, face.style, face.unicodeRange].join(" "), face.status])`;

/**
 * From a click on the vault's row of the vault list, the moment the workspace
 * is first in the page, before its first layout: the font faces not yet loaded
 * then. A face among them that the workspace draws with loads only once the
 * workspace is laid out, and its text is drawn in a fallback font until then.
 */
const FIRST_SHOWN_FONTS_PROBE = `
  document.addEventListener("click", (event) => {
    if (window.__firstShown !== undefined || !(event.target instanceof Element) || !event.target.closest(".sh-recent__open")) return;
    window.__firstShown = null;
    const observer = new MutationObserver(() => {
      if (document.querySelector("[data-testid=app-shell] .sh-leaf") === null) return;
      observer.disconnect();
      window.__firstShown = {
        folderRows: document.querySelectorAll('.ex__row[data-kind="folder"]').length,
        notLoaded: ${FONT_FACES}.filter(([, status]) => status !== "loaded").map(([face]) => face),
      };
    });
    observer.observe(document.body, { childList: true, subtree: true });
  }, true);
`;

describe("the look of the real window", () => {
  it("has the fonts it draws with loaded when the workspace first shows, with no fallback swapped out after it", async () => {
    app = await startApp({ prepare: withRecentVaults([{ id: vaultIdFor(vault.root), name: vault.name, path: vault.root, lastOpenedMs: Date.UTC(2026, 11, 1) }]) });
    const ui = pageUi(app);
    const row = await ui.find(".sh-recent__open", { timeoutMs: 20_000 });
    // A user reads the vault list for a moment before choosing: whatever the page loads meanwhile has arrived.
    await ui.waitUntil("return document.fonts.status === 'loaded';", { message: "the page's font loads to end" });
    await app.execute(FIRST_SHOWN_FONTS_PROBE);
    await ui.click(row);
    await ui.waitUntil("return Boolean(window.__firstShown);", { timeoutMs: 20_000, message: "the workspace in the page" });
    const first = await app.execute<{ folderRows: number; notLoaded: string[] }>("return window.__firstShown;");
    // The folder row's name is drawn in the interface font's medium weight, which the vault list does not use.
    expect(first.folderRows).toBe(1);
    // Laid out and drawn, the workspace has started whatever font loads it needs; they end.
    await new Promise((done) => setTimeout(done, 1_000));
    await ui.waitUntil("return document.fonts.status === 'loaded';", { message: "the workspace's font loads to end" });
    const loadedSince = (await app.execute<[string, string][]>(`return ${FONT_FACES};`))
      .filter(([face, status]) => status === "loaded" && first.notLoaded.includes(face))
      .map(([face]) => face);
    expect(loadedSince).toEqual([]);
  });

  it("every built screen carries the blocks the class table gives it, on the desktop and on the phone", async () => {
    const opened = await openVault(vault);
    app = opened.app;
    await opened.ui.find('[role=treeitem][data-path="Alpha.md"]');
    await checkScreens(opened.ui, SCREENS);
    await opened.ui.press("Escape");
    await checkScreens(opened.ui, PHONE_SCREENS);
    await app.session.setWindowRect(WIDE);
  });

  it("draws the status bar as a pill with middle dots and a coloured save state, 30px tabs, 46px window buttons and a three-column title bar", async () => {
    const opened = await openVault(vault);
    app = opened.app;
    const ui = opened.ui;
    await ui.click(await ui.find('[role=treeitem][data-path="Alpha.md"]'));
    await ui.find(".sh-status__save");

    const shapes = await app.execute<Shapes>(SHAPES_SCRIPT);
    expect(shapes.pill.right).toBe(12);
    expect(shapes.pill.bottom).toBe(12);
    expect(shapes.pill.radius).toBe("999px");
    expect(shapes.pill.numerals).toBe("tabular-nums");
    expect(shapes.pill.dots.length).toBeGreaterThan(1);
    expect(new Set(shapes.pill.dots)).toEqual(new Set(['"·"']));
    expect(shapes.tabHeight).toBe(30);
    expect(shapes.buttonWidths).toEqual([46, 46, 46]);
    expect(shapes.titleBar).toEqual({ display: "grid", columns: 3 });

    type SaveColour = { state: string | null; colour: string | null; colours: Record<string, string> };
    const saved = await app.execute<SaveColour>(SAVE_COLOUR_SCRIPT);
    expect(saved.state).toBe("saved");
    expect(saved.colour).toBe(saved.colours.success);

    // Typing leaves the note unsaved (or saving) for a moment: the state changes colour with it.
    await ui.click(await ui.find(".cm-content"));
    await ui.press("End");
    await ui.type(" more");
    await ui.waitUntil(async () => {
      const now = await app!.execute<SaveColour>(SAVE_COLOUR_SCRIPT);
      return (now.state === "unsaved" && now.colour === now.colours.warning) || (now.state === "saving" && now.colour === now.colours["text-muted"]);
    }, { message: "an unsaved or saving state in its colour" });
    await ui.waitUntil(async () => {
      const now = await app!.execute<SaveColour>(SAVE_COLOUR_SCRIPT);
      return now.state === "saved" && now.colour === now.colours.success;
    }, { message: "the saved state again" });
  });
});
