// The side panels in the real window over a small vault on disk: a note made
// from the explorer's toolbar, renamed with F2, moved with "Move to..." from
// the keyboard menu (links rewritten on disk), deleted and brought back with
// Undo; a search whose Enter opens the note at its line; a tag opening its
// search; and recent searches that survive a restart.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";

const VAULT_NAME = "Panels vault";
const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const FILES: Record<string, string> = {
  "Index.md": "# Index\n\nStart at [[Inbox/Idea]].\n",
  "Inbox/Idea.md": "# Idea\n\nfirst line\nthe lighthouse keeper\n#project/alpha\n",
  "Archive/Old.md": "old\n",
};

let scratch: string;
let vault: string;
let app: DesktopApp | null = null;

beforeEach(() => {
  scratch = mkdtempSync(join(tmpdir(), "corvane-panels-"));
  vault = join(scratch, VAULT_NAME);
  for (const [path, content] of Object.entries(FILES)) {
    mkdirSync(dirname(join(vault, path)), { recursive: true });
    writeFileSync(join(vault, path), content);
  }
});
afterEach(async () => {
  await app?.close();
  app = null;
  // The closing program may still be writing its layout into the vault.
  const deadline = Date.now() + 10_000;
  for (;;) {
    try {
      rmSync(scratch, { recursive: true, force: true });
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((done) => setTimeout(done, 250));
    }
  }
});

async function open(): Promise<PageUi> {
  const id = vaultIdFor(vault);
  app = await startApp({
    configHome: join(scratch, "config"),
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: VAULT_NAME, path: vault, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell] .sh-sidebar--left .sh-leaf", { timeoutMs: 20_000 });
  return ui;
}

const onDisk = (path: string) => existsSync(join(vault, path));
const read = (path: string) => readFileSync(join(vault, path), "utf8");
const focusedRow = (ui: PageUi) => ui.app.execute<string | null>("return document.querySelector('.ex__row.is-focused')?.dataset.path ?? null;");

async function waitForDisk(ui: PageUi, check: () => boolean, message: string): Promise<void> {
  await ui.waitUntil(async () => check(), { message });
}

/** Opens a sidebar tab of the left sidebar by its name. */
async function leftTab(ui: PageUi, name: string | RegExp): Promise<void> {
  await ui.click(await ui.byRole("tab", name, { within: await ui.find(".sh-sidebar--left") }));
}

describe("side panels in the window", () => {
  it("makes a note from the toolbar, renames it with F2, moves it from the keyboard menu, deletes it and restores it", async () => {
    const ui = await open();
    await ui.click(await ui.byRole("button", "New note", { within: await ui.find("[data-testid=file-explorer]") }));
    const box = await ui.find(".ex__rename-input");
    await ui.waitUntil(async () => (await ui.focused())?.className?.includes("ex__rename-input") === true);
    await ui.type("Plan");
    await ui.press("Enter");
    await waitForDisk(ui, () => onDisk("Plan.md"), "Plan.md was not created");
    void box;

    await ui.click('.ex__row[data-path="Plan.md"]');
    await ui.press("F2");
    await ui.find(".ex__rename-input");
    await ui.press("Ctrl+a");
    await ui.type("Lighthouse");
    await ui.press("Enter");
    await waitForDisk(ui, () => onDisk("Lighthouse.md") && !onDisk("Plan.md"), "Plan.md was not renamed");

    // Moving a linked note rewrites the link in Index.md.
    await ui.click('.ex__row[data-path="Inbox"]');
    await ui.press("ArrowRight");
    expect(await focusedRow(ui)).toBe("Inbox/Idea.md");
    await ui.press("Shift+F10");
    await ui.click(await ui.byRole("menuitem", /^Move to/));
    await ui.byRole("dialog", /Move "Idea.md" to/);
    await ui.type("Archive");
    await ui.press("Enter");
    await ui.click(await ui.byRole("button", "Rename and update links"));
    await waitForDisk(ui, () => onDisk("Archive/Idea.md") && !onDisk("Inbox/Idea.md"), "Idea.md was not moved");
    await ui.waitUntil(async () => read("Index.md").includes("[[Archive/Idea]]"), { message: `the link was not rewritten: ${read("Index.md")}` });

    await ui.click('.ex__row[data-path="Lighthouse.md"]');
    await ui.press("Delete");
    await waitForDisk(ui, () => !onDisk("Lighthouse.md"), "Lighthouse.md was not deleted");
    await ui.click(await ui.byRole("button", "Undo"));
    await waitForDisk(ui, () => onDisk("Lighthouse.md"), "Undo did not restore Lighthouse.md");
  });

  it("searches, opens the note at its line with Enter, and keeps recent searches over a restart", async () => {
    let ui = await open();
    await leftTab(ui, "Search");
    const box = await ui.byRole("combobox", "Search the vault");
    await ui.click(box);
    await ui.type("lighthouse");
    await ui.press("Enter");
    await ui.waitUntil("return document.querySelector('.crp-search__status')?.textContent === '1 match in 1 file';");
    await ui.press("ArrowDown");
    await ui.press("ArrowDown");
    await ui.press("Enter");
    const opened = () =>
      ui.app.execute<{ file: string | null; line: unknown }>(`
        const { workspace } = ${SESSION};
        const state = workspace.getState();
        const find = (node) => node.type === "tabs" ? node.leaves.find((leaf) => leaf.id === state.activeLeafId) : node.children.map(find).find(Boolean);
        const leaf = find(state.main);
        return { file: workspace.activeFile(), line: leaf?.view.state.line ?? null };
      `);
    await ui.waitUntil(async () => (await opened()).file === "Inbox/Idea.md", { message: "the note did not open" });
    expect((await opened()).line).toBe(3);

    // The web view writes its local storage to disk a moment later; close once it holds the query.
    const storage = join(scratch, "config", "app.corvane.desktop", "webview", "localstorage");
    const stored = () =>
      existsSync(storage) &&
      readdirSync(storage).some((name) => readFileSync(join(storage, name)).includes(Buffer.from("lighthouse", "utf16le")) || readFileSync(join(storage, name)).includes("lighthouse"));
    await ui.waitUntil(async () => stored(), { message: "the recent searches never reached the disk" });
    await app!.close();
    app = null;
    // An empty search box shows the recent searches.
    ui = await open();
    await leftTab(ui, /^Search/);
    const restored = await ui.byRole("combobox", "Search the vault");
    await ui.click(restored);
    await ui.press("Ctrl+a");
    await ui.press("Backspace");
    await ui.find(".crp-recent__item");
    expect(await ui.app.execute<string[]>("return [...document.querySelectorAll('.crp-recent__item')].map((item) => item.textContent);")).toEqual(["lighthouse"]);
  });

  it("opens the search for a tag from the tags panel", async () => {
    const ui = await open();
    await leftTab(ui, "Tags");
    await ui.click(await ui.find(".tg-row .tg-row__toggle"));
    await ui.click(await ui.find('.tg-row[title="#project/alpha"]'));
    await ui.waitUntil(async () => (await ui.app.execute<string>("return document.querySelector('input[aria-label=\"Search the vault\"]')?.value ?? '';")) === "tag:#project/alpha");
    await ui.waitUntil("return document.querySelector('.crp-search__status')?.textContent === '1 match in 1 file';");
  });
});
