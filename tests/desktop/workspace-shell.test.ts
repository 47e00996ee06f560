// The drawn workspace in the real window on the seeded demo vault, by clicks,
// keys and real pointer drags: the title bar and the window buttons under a
// window manager, tab menus, pinning, tab drags that split and reorder, the
// sidebar divider and what reaches .corvane/workspace.json, stored tabs the
// program cannot show, a plain text file, and closing the vault.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { generateDemoVault } from "../../web/core/src/vaultHost/demoVault";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput, startWindowManager, type WindowManager } from "./support/xdotool";

const VAULT_NAME = "Demo vault";
const TEXT_FILE = "Attachments/packing list.txt";
const TEXT_CONTENT = "passport\ncamera\nrail pass\n".repeat(80);

interface SavedLeaf {
  id: string;
  pinned?: true;
  view: { type: string; state: { file?: string } };
}
interface SavedNode {
  type: "tabs" | "split";
  leaves?: SavedLeaf[];
  children?: SavedNode[];
  direction?: string;
}
interface SavedLayout {
  main: SavedNode;
  left: { width: number };
  activeLeafId: string;
}

let scratch: string;
let vault: string;
let app: DesktopApp | null = null;
let windowManager: WindowManager | null = null;

function leaf(id: string, type: string, state: Record<string, unknown> = {}) {
  const view = { type, state };
  return { id, view, history: [view], historyIndex: 0 };
}

/** A stored layout: one group with the given tabs (the last one active), the default sidebars. */
function storedLayout(leaves: ReturnType<typeof leaf>[]) {
  const sidebar = (types: string[], width: number, collapsed: boolean, prefix: string) => ({
    collapsed,
    width,
    tabs: types.map((type, index) => leaf(`${prefix}${index}`, type)),
    activeIndex: 0,
  });
  return {
    version: 1,
    main: { type: "tabs", id: "tb_main", leaves, activeIndex: leaves.length - 1 },
    left: sidebar(["file-explorer", "search", "tags", "bookmarks"], 280, false, "lf_left"),
    right: sidebar(["backlinks", "outgoing-links", "outline"], 300, true, "lf_right"),
    activeLeafId: leaves[leaves.length - 1]!.id,
    recentFiles: [],
  };
}

beforeEach(() => {
  scratch = mkdtempSync(join(tmpdir(), "corvane-shell-"));
  vault = join(scratch, VAULT_NAME);
  for (const [path, content] of generateDemoVault({ seed: 7 })) {
    mkdirSync(dirname(join(vault, path)), { recursive: true });
    writeFileSync(join(vault, path), content);
  }
  writeFileSync(join(vault, TEXT_FILE), TEXT_CONTENT);
  writeFileSync(join(vault, "Projects/Tasks.base"), "views: []\n");
});
afterEach(async () => {
  await app?.close();
  app = null;
  await windowManager?.stop();
  windowManager = null;
  await removeWhenQuiet(scratch);
});

/** Removes a folder the closing program may still be writing into (it flushes its layout on the way out). */
async function removeWhenQuiet(folder: string): Promise<void> {
  const deadline = Date.now() + 10_000;
  for (;;) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((done) => setTimeout(done, 250));
    }
  }
}

async function open(layout?: unknown): Promise<PageUi> {
  if (layout) {
    mkdirSync(join(vault, ".corvane"), { recursive: true });
    writeFileSync(join(vault, ".corvane/workspace.json"), JSON.stringify(layout));
  }
  const id = vaultIdFor(vault);
  app = await startApp({
    configHome: join(scratch, "config"),
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: VAULT_NAME, path: vault, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell] .sh-titlebar", { timeoutMs: 20_000 });
  return ui;
}

const layoutFile = () => join(vault, ".corvane", "workspace.json");
const readLayout = (): SavedLayout | null => (existsSync(layoutFile()) ? (JSON.parse(readFileSync(layoutFile(), "utf8")) as SavedLayout) : null);

/** The saved main area as nested lists of tab names: a group is a list of names, a split a list of groups. */
function shape(node: SavedNode): unknown {
  if (node.type === "tabs") return node.leaves!.map((each) => each.view.state.file?.split("/").pop() ?? each.view.type);
  return node.children!.map(shape);
}

async function waitForLayout(check: (layout: SavedLayout) => boolean, what: string): Promise<SavedLayout> {
  const deadline = Date.now() + 8000;
  for (;;) {
    const layout = readLayout();
    if (layout && check(layout)) return layout;
    if (Date.now() > deadline) throw new Error(`workspace.json never showed ${what}: ${JSON.stringify(layout && shape(layout.main))}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** A one-page PDF saying `text`, with a correct cross-reference table. */
function tinyPdf(text: string): string {
  const stream = `BT /F1 24 Tf 72 700 Td (${text}) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  let body = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((object, index) => {
    offsets.push(body.length);
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, "0")} 00000 n \n`;
  return `${body}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
}

const titleText = (ui: PageUi) => ui.app.execute<string>("return document.querySelector('.sh-titlebar__title').textContent;");

describe("the drawn workspace", () => {
  it("titles the window by the view and vault, and maximises and restores under a window manager", async () => {
    windowManager = await startWindowManager();
    const ui = await open(storedLayout([leaf("lf_a", "media", { file: "Attachments/kyoto-map.svg" }), leaf("lf_b", "empty")]));
    expect(await titleText(ui)).toBe(`New tab - ${VAULT_NAME}`);
    await ui.click(await ui.byRole("tab", "kyoto-map.svg"));
    await ui.waitUntil(async () => (await titleText(ui)) === `kyoto-map.svg - ${VAULT_NAME}`);

    const before = await app!.session.windowRect();
    await ui.click(await ui.byRole("button", "Maximize"));
    await ui.byRole("button", "Restore");
    const screen = await app!.execute<{ width: number; height: number }>("return { width: screen.width, height: screen.height };");
    await ui.waitUntil(async () => {
      const rect = await app!.session.windowRect();
      return rect.width === screen.width && rect.height === screen.height;
    }, { message: "the window did not fill the screen" });
    await ui.click(await ui.byRole("button", "Restore"));
    await ui.byRole("button", "Maximize");
    await ui.waitUntil(async () => (await app!.session.windowRect()).width === before.width, { message: "the window was not restored" });
  });

  it("shows stored tabs it cannot draw as text, and a plain text file with its size", async () => {
    const ui = await open(
      storedLayout([leaf("lf_base", "bases", { file: "Projects/Tasks.base" }), leaf("lf_txt", "media", { file: TEXT_FILE })]),
    );
    const media = await ui.find('.sh-leaf[data-view="media"]');
    const size = statSync(join(vault, TEXT_FILE)).size;
    expect(await ui.text(media)).toContain(`TXT - ${(size / 1024).toFixed(1)} KB`);
    expect(await ui.text(media)).toContain("Corvane cannot show this type of file.");
    expect(await titleText(ui)).toBe(`packing list.txt - ${VAULT_NAME}`);

    await ui.click(await ui.byRole("tab", "Tasks.base"));
    const placeholder = await ui.find('.sh-leaf[data-view="bases"]');
    expect(await ui.text(placeholder)).toContain("This view is not available");
    expect(await ui.text(placeholder)).toContain('Nothing is registered for "bases".');
    // The tab stays in the layout, so it comes back when its view does.
    await waitForLayout((layout) => layout.main.leaves?.some((each) => each.view.type === "bases") === true, "the bases tab");
  });

  it("pins by the tab menu, spares pinned tabs when closing others, and splits and reorders by real drags", async () => {
    const ui = await open(
      storedLayout([
        leaf("lf_a", "markdown", { file: "Evergreen notes.md" }),
        leaf("lf_b", "markdown", { file: "Projects/Kyoto.md" }),
        leaf("lf_c", "markdown", { file: "Books.md" }),
        leaf("lf_d", "markdown", { file: "Travel.md" }),
      ]),
    );
    // Found by leaf id: their titles depend on whether the note view is there.
    const tab = (id: string) => ui.find(`[role=tab][data-leaf-id="${id}"]`);

    await ui.click(await tab("lf_a"), { button: "right" });
    await ui.click(await ui.byRole("menuitem", "Pin"));
    await ui.waitUntil(async () => (await ui.findAll('[role=tab][data-leaf-id="lf_a"] [aria-label="Pinned"]')).length === 1);
    expect(await ui.findAll('[role=tab][data-leaf-id="lf_a"] .sh-tab__close')).toHaveLength(0);
    expect(await ui.findAll('[role=tab][data-leaf-id="lf_b"] .sh-tab__close')).toHaveLength(1);

    await ui.click(await tab("lf_c"));
    await ui.click(await ui.find('.sh-tabstrip__actions button[aria-label^="More options for "]'));
    await ui.click(await ui.byRole("menuitem", "Close others"));
    let layout = await waitForLayout((saved) => JSON.stringify(shape(saved.main)) === JSON.stringify(["Evergreen notes.md", "Books.md"]), "the pinned tab and Books");
    expect(layout.main.leaves![0]!.pinned).toBe(true);

    // Books onto the right edge of its own two-tab group: a split with Books on the right.
    const screen = await screenInput(app!);
    await screen.drag(await tab("lf_c"), ".sh-group__body", { to: { x: 0.95, y: 0.5 } });
    layout = await waitForLayout((saved) => saved.main.type === "split", "a split");
    expect(shape(layout.main)).toEqual([["Evergreen notes.md"], ["Books.md"]]);
    expect(layout.main.direction).toBe("horizontal");

    // A new tab beside Books, dragged onto the strip before Books.
    const right = (await ui.findAll(".sh-group"))[1]!;
    await ui.click(await ui.byRole("button", "New tab", { within: right }));
    await ui.byRole("tab", "New tab");
    await screen.drag(await ui.byRole("tab", "New tab"), await tab("lf_c"), { to: { x: 0.15, y: 0.5 } });
    layout = await waitForLayout((saved) => JSON.stringify(shape(saved.main)) === JSON.stringify([["Evergreen notes.md"], ["empty", "Books.md"]]), "the reordered group");
  });

  it("resizes the left sidebar by keys, restores it by a double click and stores a drag", async () => {
    const ui = await open();
    const divider = await ui.byRole("separator", "Resize left sidebar");
    // The file explorer may take focus once while it settles: the divider is focused again before each press.
    const pressOnDivider = async (key: string) => {
      await app!.execute("if (document.activeElement !== arguments[0]) arguments[0].focus();", divider);
      await ui.press(key);
    };
    // 37 steps of 12 px take 280 to 724: the last one stops at 720, and more change nothing.
    for (let press = 0; press < 40; press += 1) await pressOnDivider("ArrowRight");
    const width = () => app!.execute<number>("return document.querySelector('.sh-sidebar--left').getBoundingClientRect().width;");
    expect(await width()).toBe(720);
    expect(await app!.execute("return arguments[0].getAttribute('aria-valuenow');", divider)).toBe("720");
    await waitForLayout((layout) => layout.left.width === 720, "width 720");

    await ui.doubleClick(divider);
    await ui.waitUntil(async () => (await width()) === 280);
    await waitForLayout((layout) => layout.left.width === 280, "width 280");

    const screen = await screenInput(app!);
    const rect = await ui.rect(divider);
    await screen.drag(divider, { x: rect.x + rect.width / 2 + 100, y: rect.y + rect.height / 2 });
    const saved = await waitForLayout((layout) => layout.left.width !== 280, "a dragged width");
    expect(Math.abs(saved.left.width - 380)).toBeLessThanOrEqual(2);
    expect(Math.abs((await width()) - saved.left.width)).toBeLessThanOrEqual(1);
  });

  it("opens the vault list from the sidebar's vault button and closes the vault to the welcome screen", async () => {
    const ui = await open();
    await ui.click(await ui.byRole("button", `Vault ${VAULT_NAME}. Switch vault`));
    const dialog = await ui.byRole("dialog", "Vaults");
    await ui.click(await ui.byRole("button", "Close this vault", { within: dialog }));
    await ui.find(".sh-welcome", { timeoutMs: 10_000 });
    expect(await ui.findAll("[data-testid=app-shell]")).toHaveLength(0);
  });

  it("copies a tab's path inside the click, sets its icon from the picker, and shows media it cannot load as such", async () => {
    writeFileSync(join(vault, "Attachments/itinerary.pdf"), tinyPdf("Kyoto itinerary"));
    execFileSync("mkfifo", [join(vault, "Attachments/pipe.png")]);
    const ui = await open(
      storedLayout([
        leaf("lf_note", "markdown", { file: "Projects/Kyoto.md" }),
        leaf("lf_pdf", "media", { file: "Attachments/itinerary.pdf" }),
        leaf("lf_pipe", "media", { file: "Attachments/pipe.png" }),
      ]),
    );
    const pipe = await ui.find('.sh-leaf[data-view="media"]');
    await ui.waitUntil(async () => (await ui.text(pipe)).includes("Could not load this file"), { message: "the pipe's failure" });

    await ui.click(await ui.find('[role=tab][data-leaf-id="lf_pdf"]'));
    const frame = await ui.find(".sh-media__pdf");
    expect(await app!.execute("return arguments[0].title;", frame)).toBe("itinerary.pdf");
    expect(await app!.execute<string>("return arguments[0].src;", frame)).toMatch(/^asset:\/\/localhost\/.*itinerary\.pdf$/);

    // "Copy path" writes the clipboard during the click; pasted into the switcher's field it reads back.
    await ui.click(await ui.find('[role=tab][data-leaf-id="lf_note"]'), { button: "right" });
    await ui.click(await ui.byRole("menuitem", "Copy path"));
    await ui.waitUntil("return [...document.querySelectorAll('.cr-toast')].some((toast) => toast.textContent.includes('Path copied.'));");
    await ui.press("Ctrl+O");
    await ui.find('[data-cr-overlay="switcher"] input:focus');
    await ui.press("Ctrl+V");
    await ui.waitUntil("return document.querySelector('[data-cr-overlay=\"switcher\"] input').value === 'Projects/Kyoto.md';");
    await ui.press("Escape");

    await ui.click(await ui.find('[role=tab][data-leaf-id="lf_note"]'), { button: "right" });
    await ui.click(await ui.byRole("menuitem", "Set icon..."));
    const picker = await ui.byRole("dialog", /^Icon for /);
    await ui.find('input[aria-label="Search emoji"]:focus', { within: picker });
    await ui.type("herb");
    await ui.press("Enter");
    await ui.waitUntil(() => Promise.resolve(/^icon: 🌿$/m.test(readFileSync(join(vault, "Projects/Kyoto.md"), "utf8"))), { message: "the icon in the frontmatter" });
    await ui.waitUntil("return document.querySelector('[role=tab][data-leaf-id=\"lf_note\"] .sh-tab__emoji')?.textContent === '🌿';");

    // The help menu of the sidebar's foot opens the command palette.
    await ui.click(await ui.byRole("button", "Help"));
    await ui.click(await ui.byRole("menuitem", /^Command palette/));
    await ui.find('[data-cr-overlay="palette"] input:focus');
  });
});
