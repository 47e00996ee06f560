// A note in the narrow window's single-pane layout with its formatting
// toolbar under the text (the editor has the focus), in both themes.
import type { Scene, SceneContext } from "../scene";

const TRIP = "Projects/Japan Trip Planning.md";
const SESSION = "window.__corvaneAutomation.appStore().getState().session";
/** A window this narrow uses the mobile layout (the window cannot be made smaller). */
const NARROW = { width: 480, height: 800 };

async function showToolbar({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.session.setWindowRect(NARROW);
  await ui.find('[data-testid="mobile-shell"]');
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: arguments[0] } });`, theme);
  await app.execute(`${SESSION}.workspace.openFile(arguments[0], { mode: "live" });`, TRIP);
  await ui.waitUntil(`return document.querySelector(".cr-md-view .cr-md-crumb-title")?.textContent === "Japan Trip Planning" && document.querySelector(".cr-md-cm .cm-line") !== null;`, {
    timeoutMs: 15_000,
  });
  await ui.click(".cr-md-cm .cm-content");
  await ui.press("Ctrl+End");
  await ui.find(".cr-mobile-toolbar");
  await app.executeAsync("document.fonts.ready.then(() => arguments[0](true));");
}

export const scenes: Scene[] = [
  { name: "note-mobile-toolbar", play: (context) => showToolbar(context, "dark") },
  { name: "note-mobile-toolbar-light", play: (context) => showToolbar(context, "light") },
];
