// Daily notes, bookmarks, deletion with Undo and backups in the real window:
// the core commands by their hotkeys and from the palette, and the bookmarks
// panel by keys, each checked against the files on disk.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import { pageUi, type PageUi, runFromPalette } from "./support/ui";

let scratchVault: ScratchVault;
let vault: string;
let app: DesktopApp | null = null;

const NOTES: Record<string, string> = {
  "Welcome.md": "# Welcome\n",
  "Notes/Plan.md": "# Plan\n\n## Goals\n",
  "Templates/Standup.md": "Standup for {{title}}: {{cursor}}",
  "Log.md": "",
};

beforeEach(() => {
  scratchVault = makeScratchVault("corvane-core-", "Notes vault", NOTES);
  vault = scratchVault.root;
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

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

const activeFile = (desktop: DesktopApp) => desktop.execute<string | null>(`return ${SESSION}.workspace.activeFile();`);

async function waitForActive(desktop: DesktopApp, path: string | null): Promise<void> {
  await pageUi(desktop).waitUntil(async () => (await activeFile(desktop)) === path, { message: `active file ${path}` });
}

function today(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
}

const storedBookmarks = () => JSON.parse(readFileSync(join(vault, ".corvane", "bookmarks.json"), "utf8")).items as Array<{ type: string; path?: string; title?: string }>;

/** Runs a command from the palette by typing its name. */
describe("core commands in the real window", () => {
  it("Ctrl+Alt+D makes today's note on disk and opens it; Ctrl+Shift+D bookmarks the active note", async () => {
    const { desktop, ui } = await open();
    await waitForActive(desktop, "Welcome.md");
    await ui.press("Ctrl+Alt+D");
    const daily = `Daily/${today()}.md`;
    await ui.waitUntil(() => Promise.resolve(existsSync(join(vault, daily))), { message: `${daily} on disk` });
    await waitForActive(desktop, daily);
    await ui.press("Ctrl+Shift+D");
    await ui.waitUntil(() => Promise.resolve(existsSync(join(vault, ".corvane", "bookmarks.json"))), { message: "bookmarks.json" });
    expect(storedBookmarks()).toMatchObject([{ type: "file", path: daily }]);
    await ui.find(".cr-toast", { timeoutMs: 5_000 });
    expect(await desktop.execute<string>(`return [...document.querySelectorAll(".cr-toast")].map((t) => t.textContent).join("|");`)).toContain("Bookmarked.");
  });

  it("renames a bookmark with F2, removes it and brings it back with Undo in the bookmarks panel", async () => {
    mkdirSync(join(vault, ".corvane"), { recursive: true });
    writeFileSync(
      join(vault, ".corvane", "bookmarks.json"),
      JSON.stringify({ version: 1, items: [{ id: "p", type: "file", ctime: 1, path: "Notes/Plan.md" }, { id: "w", type: "file", ctime: 1, path: "Welcome.md" }] }),
    );
    const { ui } = await open();
    await ui.click(await ui.byRole("tab", "Bookmarks"));
    const tree = await ui.find('[data-testid="bookmarks"] [role="tree"]');
    await ui.click(tree);
    await ui.press("Home");
    await ui.press("F2");
    await ui.find(".crp-bookmark__rename:focus");
    await ui.type("The plan");
    await ui.press("Enter");
    await ui.waitUntil(() => Promise.resolve(storedBookmarks()[0]?.title === "The plan"), { message: "the title on disk" });

    await ui.press("Delete");
    await ui.waitUntil(() => Promise.resolve(storedBookmarks().length === 1), { message: "the bookmark removed on disk" });
    await ui.click(await ui.byRole("button", "Undo"));
    await ui.waitUntil(() => Promise.resolve(storedBookmarks().length === 2), { message: "the bookmark back on disk" });
    expect(storedBookmarks()[0]).toMatchObject({ type: "file", path: "Notes/Plan.md", title: "The plan" });
  });

  it("inserts a picked template into the note at the cursor and saves it", async () => {
    const { desktop, ui } = await open();
    await desktop.execute(`${SESSION}.workspace.openFile("Log.md");`);
    await ui.click(await ui.find(".cm-content", { timeoutMs: 15_000 }));
    await runFromPalette(ui, "Insert template");
    await ui.find('[role="dialog"] input:focus');
    await ui.type("stand");
    await ui.press("Enter");
    // The template is read and expanded before it goes in; type only once it is there.
    await ui.waitUntil(`return document.querySelector(".cm-content")?.textContent.includes("Standup for Log: ") === true;`);
    await ui.type("done");
    const path = join(vault, "Log.md");
    await ui
      .waitUntil(() => Promise.resolve(readFileSync(path, "utf8") === "Standup for Log: done"), { timeoutMs: 15_000, message: "the note on disk" })
      .catch((error: Error) => {
        throw new Error(`${error.message}; it holds ${JSON.stringify(readFileSync(path, "utf8"))}`);
      });
  });

  it("deletes the current file from the palette, restores it with Undo, and writes a backup that unzip accepts", async () => {
    const { desktop, ui } = await open();
    await desktop.execute(`${SESSION}.workspace.openFile("Notes/Plan.md");`);
    await waitForActive(desktop, "Notes/Plan.md");
    await runFromPalette(ui, "Delete current file");
    await ui.click(await ui.byRole("button", "Move to trash"));
    await ui.waitUntil(() => Promise.resolve(!existsSync(join(vault, "Notes", "Plan.md"))), { message: "Plan.md gone" });
    await ui.click(await ui.byRole("button", "Undo"));
    await ui.waitUntil(() => Promise.resolve(existsSync(join(vault, "Notes", "Plan.md"))), { message: "Plan.md restored" });
    expect(readFileSync(join(vault, "Notes", "Plan.md"), "utf8")).toBe(NOTES["Notes/Plan.md"]);
    await waitForActive(desktop, "Notes/Plan.md");

    await runFromPalette(ui, "Create a backup copy of the vault");
    const backups = join(vault, ".corvane", "backups");
    // The archive is written through a temporary file beside it; only the finished one counts.
    const archives = () => (existsSync(backups) ? readdirSync(backups).filter((name) => !name.startsWith(".")) : []);
    await ui.waitUntil(() => Promise.resolve(archives().length === 1), { message: "a backup" });
    const [archive] = archives();
    expect(archive).toMatch(/^Notes vault backup \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.zip$/);
    const listing = execFileSync("unzip", ["-t", join(backups, archive)], { encoding: "utf8" });
    expect(listing).toContain("No errors detected");
    expect(listing).toContain("Notes/Plan.md");
  });
});
