// The graph view in the real window, by keys and clicks: the vault graph from
// Ctrl+G with its counts, the local graph to the right from Ctrl+Shift+G, the
// tags switch, a click on a node opening its note once, and the canvas keys.
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import { pageUi, type PageUi } from "./support/ui";

let scratchVault: ScratchVault | null = null;
let app: DesktopApp | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault?.remove();
  scratchVault = null;
});

async function open(files: Record<string, string>): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  scratchVault = makeScratchVault("corvane-graph-", "Graph vault", files);
  const opened = await openVault(scratchVault);
  app = opened.app;
  return { desktop: opened.app, ui: opened.ui };
}

const canvasOf = (leaf = "") => `${leaf} .cr-graph__canvas`.trim();

async function counts(desktop: DesktopApp, css: string): Promise<{ nodes: number; links: number; label: string }> {
  return desktop.execute(`
    const canvas = document.querySelector(${JSON.stringify(css)});
    return { nodes: Number(canvas.dataset.nodes), links: Number(canvas.dataset.links), label: canvas.getAttribute("aria-label") };
  `);
}

async function tabTitles(desktop: DesktopApp): Promise<string[]> {
  return desktop.execute(`return [...document.querySelectorAll(".sh-tab__title")].map((node) => node.textContent);`);
}

const NOTES = {
  "Welcome.md": "# Welcome\nSee [[Plan]] and [[Ideas]]. #meta\n",
  "Plan.md": "# Plan\n[[Ideas]] [[Budget]] #project\n",
  "Ideas.md": "# Ideas\n[[Plan]]\n",
  "Budget.md": "# Budget\n#project/money\n",
  "Loose.md": "# Loose\nno links here\n",
};

describe("graph view", () => {
  it("opens the vault graph with its counts, grows with tags and answers the keys", async () => {
    const { desktop, ui } = await open(NOTES);
    await ui.press("Ctrl+G");
    await ui.find(canvasOf());
    await ui.waitUntil(() => tabTitles(desktop).then((titles) => titles.includes("Graph view")));
    const before = await counts(desktop, canvasOf());
    expect(before.nodes).toBe(5);
    expect(before.links).toBe(5);
    expect(before.label).toBe("Graph of the vault: 5 nodes and 5 links. Arrow keys pan, plus and minus zoom, 0 fits.");

    await ui.click(await ui.byRole("button", "Graph settings"));
    const footer = await ui.text(".cr-graph__counts");
    expect(footer).toBe("5 nodes · 5 links");
    await ui.click(await ui.byRole("switch", /Tags/));
    await ui.waitUntil(async () => (await counts(desktop, canvasOf())).nodes === 8);
    expect(await ui.text(".cr-graph__counts")).toBe("8 nodes · 8 links");

    // The keys work on the focused canvas.
    await ui.click(await ui.byRole("button", "Graph settings"));
    await ui.click(canvasOf());
    const zoom = () => desktop.execute<number>(`return Number(document.querySelector(".cr-graph__canvas").dataset.zoom);`);
    await ui.waitUntil(async () => !Number.isNaN(await zoom()));
    await ui.settle();
    const fitted = await zoom();
    await ui.press("+");
    await ui.waitUntil(async () => Math.abs((await zoom()) - fitted * 1.3) < 0.01, { message: "zoomed in by 1.3" });
    await ui.press("0");
    await ui.waitUntil(async () => Math.abs((await zoom()) - fitted) < 0.05, { message: "fitted again" });
  });

  it("opens the local graph of the active note to the right", async () => {
    const { desktop, ui } = await open(NOTES);
    await desktop.execute(`window.__corvaneAutomation.appStore().getState().session.workspace.openFile("Budget.md");`);
    await ui.find(".cm-content");
    await ui.press("Ctrl+Shift+G");
    await ui.waitUntil(() => tabTitles(desktop).then((titles) => titles.includes("Local graph: Budget")));
    // The view loads on first use: its canvas comes after its tab.
    const localCanvas = '.cr-graph[data-local="true"] .cr-graph__canvas';
    await ui.find(localCanvas);
    await ui.waitUntil(async () => (await counts(desktop, localCanvas)).nodes === 2);
    const local = await counts(desktop, localCanvas);
    expect(local.nodes).toBe(2);
    expect(local.label).toMatch(/^Local graph of Budget: 2 nodes and 1 link\./);
    const groups = await desktop.execute<number>(`return document.querySelectorAll(".sh-group").length;`);
    expect(groups).toBeGreaterThanOrEqual(2);
  });

  it("opens a clicked note exactly once", async () => {
    const { desktop, ui } = await open({ "Only.md": "# Only\n" });
    await ui.press("Ctrl+G");
    const canvas = await ui.find(canvasOf());
    await ui.waitUntil(async () => (await counts(desktop, canvasOf())).nodes === 1);
    await ui.settle();
    await ui.doubleClick(canvas);
    await ui.waitUntil(() => tabTitles(desktop).then((titles) => titles.includes("Only")));
    await new Promise((resolve) => setTimeout(resolve, 800));
    const opened = await desktop.execute<number>(`
      const state = window.__corvaneAutomation.appStore().getState().session.workspace.getState();
      const leaves = state.main.type === "tabs" ? state.main.leaves : [];
      return leaves.filter((leaf) => leaf.view.state.file === "Only.md").length;
    `);
    expect(opened).toBe(1);
  });

  it("opens the selected node in a new tab with Ctrl+Enter", async () => {
    const { desktop, ui } = await open({ "Only.md": "# Only\n" });
    await ui.press("Ctrl+G");
    const canvas = await ui.find(canvasOf());
    await ui.waitUntil(async () => (await counts(desktop, canvasOf())).nodes === 1);
    await ui.settle();
    // A click opens the node in this tab, so the node is only hovered and the canvas focused from the page.
    await ui.hover(canvas);
    await desktop.execute(`document.querySelector(${JSON.stringify(canvasOf())}).focus();`);
    await ui.press("Ctrl+Enter");
    // A new tab: the graph stays open beside the note.
    await ui.waitUntil(() => tabTitles(desktop).then((titles) => titles.includes("Only") && titles.includes("Graph view")), { message: "the note in a new tab" });
  });
});
