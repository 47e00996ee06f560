// The canvas view over a fixture board in the demo vault: every card kind with
// labelled connections, in dark and light, while a card is edited, with the
// card menu of a selection, the conflict banner, an unreadable file, the file
// picker, the low-detail drawing of a far zoom, and the board after a drag pan brought it into view.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { screenInput, xdotool } from "../../support/xdotool";
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

/** The fixture board: text, note, image and link cards, a group and labelled connections. */
export const FIXTURE_BOARD = {
  nodes: [
    { id: "group1", type: "group", label: "Trip ideas", x: -40, y: -80, width: 640, height: 420, color: "5" },
    { id: "text1", type: "text", text: "# Plan\nHi **there**, this is the plan.\n\n- [ ] book the ryokan\n- [x] buy the rail pass", x: 0, y: 0, width: 260, height: 200 },
    { id: "note1", type: "file", file: "Projects/Kyoto.md", x: 320, y: -20, width: 260, height: 220, color: "4" },
    { id: "image1", type: "file", file: "Attachments/kyoto-map.svg", x: 680, y: -60, width: 300, height: 240 },
    { id: "link1", type: "link", url: "https://www.example.com/kyoto-guide", x: 0, y: 400, width: 300, height: 140, color: "1" },
    { id: "link2", type: "link", url: "mailto:travel@example.com", x: 360, y: 400, width: 260, height: 140 },
    { id: "gone1", type: "file", file: "Ideas/Deleted note.md", x: 680, y: 260, width: 260, height: 120, color: "#8a5cf6" },
  ],
  edges: [
    { id: "edge1", fromNode: "text1", fromSide: "right", toNode: "note1", toSide: "left", label: "read first" },
    { id: "edge2", fromNode: "note1", fromSide: "right", toNode: "image1", toSide: "left", color: "2" },
    { id: "edge3", fromNode: "text1", fromSide: "bottom", toNode: "link1", toSide: "top", fromEnd: "arrow", toEnd: "arrow", label: "guide" },
    { id: "edge4", fromNode: "image1", fromSide: "bottom", toNode: "gone1", toSide: "top", toEnd: "none" },
  ],
};

const tabIndented = (value: unknown) => JSON.stringify(value, null, "\t");

/** Writes the board (or `text`) into the vault, sets the theme, reloads and opens the board's tab. */
async function openBoard({ app, ui, vaultPath }: SceneContext, theme: "dark" | "light", text = tabIndented(FIXTURE_BOARD), state: Record<string, unknown> = {}): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  writeFileSync(join(vaultPath!, "Board.canvas"), text);
  await app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector("[data-testid=app-shell]") !== null;`, { timeoutMs: 20_000 });
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await app.execute(`${SESSION}.workspace.openView({ type: "canvas", state: arguments[0] });`, { file: "Board.canvas", ...state });
  await ui.find(".cv-root, .cv-state .cr-empty, .cr-empty", { timeoutMs: 15_000 });
}

async function boardReady(context: SceneContext): Promise<void> {
  await context.ui.find(".cv-node[data-node-id='image1'] img.cv-media", { timeoutMs: 15_000 });
  await context.ui.waitUntil("return document.querySelector('.cv-node[data-node-id=\"note1\"] .cv-md')?.textContent.includes('Temples') === true;");
  await context.ui.settle();
}

const card = (id: string) => `.cv-node[data-node-id="${id}"]`;

/** Opens the board scrolled off to the lower right and drags it into view with the real middle button. */
async function pannedBoard(context: SceneContext, theme: "dark" | "light"): Promise<void> {
  await openBoard(context, theme, tabIndented(FIXTURE_BOARD), { view: { x: 760, y: 560, zoom: 1 } });
  const { app, ui } = context;
  await ui.find(card("text1"));
  const screen = await screenInput(app);
  const surface = await ui.rect(".cv-surface");
  const start = screen.toScreen(surface.x + surface.width - 120, surface.y + surface.height / 2 + 200);
  const steps: string[] = [];
  for (let i = 0; i < 12; i += 1) steps.push("mousemove_relative", "--", "-55", "-38", "sleep", "0.016");
  await xdotool("mousemove", String(start.x), String(start.y), "mousedown", "2", ...steps, "mouseup", "2");
  await ui.waitUntil("return document.querySelector('.cv-world').style.transform.startsWith('translate(100px, 104px)');");
  await boardReady(context);
}

export const scenes: Scene[] = [
  {
    name: "canvas",
    async play(context) {
      await openBoard(context, "dark");
      await boardReady(context);
      await context.ui.click(card("link1"));
      await context.ui.settle();
    },
  },
  {
    name: "canvas-light",
    async play(context) {
      await openBoard(context, "light");
      await boardReady(context);
      await context.ui.click(card("note1"));
      await context.ui.settle();
    },
  },
  {
    name: "canvas-editing",
    async play(context) {
      await openBoard(context, "dark");
      await boardReady(context);
      await context.ui.doubleClick(card("text1"));
      await context.ui.find(".cv-editor");
      await context.ui.settle();
    },
  },
  {
    name: "canvas-context-menu",
    async play(context) {
      await openBoard(context, "light");
      await boardReady(context);
      const { ui } = context;
      await ui.click(card("text1"));
      await ui.click(card("link1"), { modifiers: ["Shift"] });
      await ui.click(card("link2"), { modifiers: ["Shift"] });
      await ui.click(card("link2"), { button: "right" });
      await ui.byRole("menuitem", "Delete 3 cards");
      await ui.settle();
    },
  },
  {
    name: "canvas-conflict",
    async play(context) {
      await openBoard(context, "dark");
      await boardReady(context);
      const { ui, vaultPath } = context;
      await ui.doubleClick(card("text1"));
      await ui.find(".cv-editor");
      await ui.type(" more");
      writeFileSync(join(vaultPath!, "Board.canvas"), tabIndented({ nodes: [FIXTURE_BOARD.nodes[1]], edges: [] }));
      await ui.find(".cv-banner[data-tone='warning']", { timeoutMs: 15_000 });
      await ui.press("Escape");
      await ui.settle();
    },
  },
  {
    name: "canvas-invalid",
    async play(context) {
      await openBoard(context, "light", "{ this is not a canvas");
      await context.ui.byRole("button", "Start empty (keep a copy)", { timeoutMs: 15_000 });
      await context.ui.settle();
    },
  },
  {
    name: "canvas-file-picker",
    async play(context) {
      await openBoard(context, "dark");
      await boardReady(context);
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Add note or file from the vault"));
      await ui.find('[role="dialog"] input');
      await ui.type("kyo");
      await ui.settle();
    },
  },
  {
    name: "canvas-low-zoom",
    async play(context) {
      await openBoard(context, "dark", tabIndented(FIXTURE_BOARD), { view: { x: 300, y: 250, zoom: 0.25 } });
      await context.ui.find(".cv-root[data-lod='low']", { timeoutMs: 15_000 });
      await context.ui.settle();
    },
  },
  { name: "canvas-panned", play: (context) => pannedBoard(context, "dark") },
  { name: "canvas-panned-light", play: (context) => pannedBoard(context, "light") },
];
