// Note tabs: the demo vault's trip note in live preview, source and reading
// (light and dark), a conflict with its differences shown, and the link
// completion list.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Scene, SceneContext } from "../scene";

const TRIP = "Projects/Japan Trip Planning.md";
const SESSION = "window.__corvaneAutomation.appStore().getState().session";

async function showTrip({ app, ui }: SceneContext, mode: "live" | "source" | "reading", theme: "dark" | "light" = "dark"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: arguments[0] } });`, theme);
  await app.execute(`${SESSION}.workspace.openFile(arguments[0], { mode: arguments[1] });`, TRIP, mode);
  await ui.waitUntil(`return document.querySelector('.cr-md-view[data-mode="${mode}"] .cr-md-crumb-title')?.textContent === "Japan Trip Planning";`, { timeoutMs: 15_000 });
  if (mode === "reading") await ui.waitUntil(`return document.querySelector(".cr-reading h1") !== null;`);
  else await ui.waitUntil(`return document.querySelector(".cr-md-cm .cm-line") !== null;`);
  await app.executeAsync("document.fonts.ready.then(() => arguments[0](true));");
}

export const scenes: Scene[] = [
  { name: "note-live", play: (context) => showTrip(context, "live") },
  { name: "note-live-light", play: (context) => showTrip(context, "live", "light") },
  { name: "note-source", play: (context) => showTrip(context, "source") },
  { name: "note-source-light", play: (context) => showTrip(context, "source", "light") },
  { name: "note-reading", play: (context) => showTrip(context, "reading") },
  { name: "note-reading-light", play: (context) => showTrip(context, "reading", "light") },
  {
    name: "note-conflict",
    async play(context) {
      const { app, ui, vaultPath } = context;
      await showTrip(context, "live");
      await ui.click(".cr-md-cm .cm-content");
      await ui.press("Ctrl+End");
      await ui.type("Ask about the ryokan.");
      writeFileSync(join(vaultPath!, TRIP), "---\ntags: [projects, travel]\nstatus: booked\n---\n# Japan trip planning\n\nFlights are booked.\n");
      await ui.waitUntil(`return document.querySelector(".cr-banner-warning") !== null;`, { timeoutMs: 15_000 });
      await ui.click(await ui.byRole("button", "Show differences"));
      await ui.find(".cr-diff");
      await app.execute("document.activeElement?.blur();");
    },
  },
  {
    name: "note-completions",
    async play(context) {
      const { ui } = context;
      await showTrip(context, "live");
      await ui.click(".cr-md-cm .cm-content");
      await ui.press("Ctrl+End");
      await ui.type("See [[K");
      await ui.find(".cr-complete");
    },
  },
];
