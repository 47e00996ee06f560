// The layout of an open vault driven by keys in the real window and checked in
// .corvane/workspace.json on disk: the welcome note of a first opening, the tab
// commands' hotkeys, a note deleted while the program was closed, and a change
// made just before the window closes.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitForExit, withRecentVaults, type DesktopApp } from "./support/app";
import { vaultIdFor } from "./support/page";
import { pageUi } from "./support/ui";

interface SavedLeaf {
  id: string;
  view: { type: string; state: { file?: string } };
}
interface SavedLayout {
  main: { type: string; leaves: SavedLeaf[]; activeIndex: number };
  activeLeafId: string;
}

let scratch: string;
let vault: string;
let configHome: string;
let app: DesktopApp | null = null;

beforeEach(() => {
  scratch = mkdtempSync(join(tmpdir(), "corvane-workspace-"));
  vault = join(scratch, "Notes");
  configHome = join(scratch, "config");
  mkdirSync(vault);
  writeFileSync(join(vault, "Welcome.md"), "# Welcome\n");
  writeFileSync(join(vault, "Other.md"), "# Other\n");
});
afterEach(async () => {
  await app?.close();
  app = null;
  rmSync(scratch, { recursive: true, force: true });
});

const layoutFile = () => join(vault, ".corvane", "workspace.json");
const readLayout = (): SavedLayout | null => (existsSync(layoutFile()) ? (JSON.parse(readFileSync(layoutFile(), "utf8")) as SavedLayout) : null);
/** The saved main tabs as "file" or the view type, the active one marked with "*". */
const tabs = (layout: SavedLayout | null) =>
  layout?.main.leaves.map((leaf) => `${leaf.view.state.file ?? leaf.view.type}${leaf.id === layout.activeLeafId ? "*" : ""}`) ?? null;

async function waitForTabs(expected: string[], timeoutMs = 8000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const seen = tabs(readLayout());
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) throw new Error(`workspace.json holds ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

async function open(): Promise<DesktopApp> {
  const id = vaultIdFor(vault);
  const first = !existsSync(join(configHome, "app.corvane.desktop"));
  app = await startApp({
    configHome,
    prepare: first
      ? (dataFolder) => {
          withRecentVaults([{ id, name: "Notes", path: vault, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
          writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
        }
      : undefined,
  });
  await pageUi(app).find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  return app;
}

describe("the workspace in the real window", () => {
  it("keys change the saved layout; deleted notes lose their tabs; the last change reaches the disk", async () => {
    let desktop = await open();
    const ui = pageUi(desktop);
    await waitForTabs(["Welcome.md*"]);

    await ui.press("Ctrl+T");
    await waitForTabs(["Welcome.md", "empty*"]);
    await ui.press("Ctrl+Tab");
    await waitForTabs(["Welcome.md*", "empty"]);
    await ui.press("Ctrl+Shift+Tab");
    await waitForTabs(["Welcome.md", "empty*"]);
    await ui.press("Ctrl+W");
    await waitForTabs(["Welcome.md*"]);

    // A second note opened, then deleted while the program is closed.
    await desktop.execute(`window.__corvaneAutomation.appStore().getState().session.workspace.openFile("Other.md", { newTab: true });`);
    await waitForTabs(["Welcome.md", "Other.md*"]);
    await desktop.close();
    app = null;
    rmSync(join(vault, "Other.md"));

    desktop = await open();
    const reopened = await desktop.execute<string[]>(`
      const state = window.__corvaneAutomation.appStore().getState().session.workspace.getState();
      return state.main.leaves.map((leaf) => leaf.view.state.file ?? leaf.view.type);
    `);
    expect(reopened).toEqual(["Welcome.md"]);

    // Ctrl+T and the window closed at once: the pending save is written on the way out.
    await pageUi(desktop).press("Ctrl+T");
    await desktop.execute("window.__CORVANE__.close();");
    await waitForExit(desktop);
    expect(tabs(readLayout())).toEqual(["Welcome.md", "empty*"]);
    const history = JSON.parse(readFileSync(join(vault, ".corvane", "workspaces.json"), "utf8")) as { history: { name: string }[] };
    expect(history.history[0].name).toBe("Last session");
  });
});
