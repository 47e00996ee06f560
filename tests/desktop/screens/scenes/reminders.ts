// Reminder cards at the top of the window: two reminders that came due just
// now and the card of the ones missed while the program was closed, in both
// themes. The notes and the state file are written into the demo vault, which
// the page then reopens.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const HOUR_MS = 3_600_000;

/** A local "YYYY-MM-DDTHH:mm" `minutes` from now. */
function localMinute(minutes: number): string {
  const date = new Date(Date.now() + minutes * 60_000);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

function reminderNotes(): Record<string, string> {
  return {
    // Missed: due 50 and 40 minutes ago.
    "Events/Dentist.md": `---\nduring: ${localMinute(-40)}\nremind: 10m\n---\n`,
    "Events/Call the bank.md": `---\nduring: ${localMinute(-30)}\nremind: 10m\nicon: 🏦\n---\n`,
    // Due now: fired at once.
    "Events/Design review.md": `---\nduring: ${localMinute(4)}\nremind: 10m\nicon: 🎨\n---\n`,
    "Events/Standup.md": `---\nduring: ${localMinute(-3)}\nremind: at start\n---\n`,
  };
}

async function ready({ app, ui, vaultPath }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  for (const [path, text] of Object.entries(reminderNotes())) {
    mkdirSync(dirname(join(vaultPath!, path)), { recursive: true });
    writeFileSync(join(vaultPath!, path), text);
  }
  // The program last looked three hours ago, so the older two count as missed.
  mkdirSync(join(vaultPath!, ".corvane"), { recursive: true });
  writeFileSync(join(vaultPath!, ".corvane", "reminders-fired.json"), JSON.stringify({ version: 1, fired: {}, lastCheckedAt: Date.now() - 3 * HOUR_MS }));
  await app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector("[data-testid=app-shell]") !== null;`, { timeoutMs: 20_000 });
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await ui.waitUntil("return document.querySelectorAll('[data-corvane-reminders] .crpl-reminder').length === 3;", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.workspace.openFile("Events/Design review.md");`);
  // The snooze button of the newest card shows its keyboard focus.
  await app.execute("[...document.querySelectorAll('[data-corvane-reminders] button')].filter((b) => b.textContent === 'Snooze 10 min').pop()?.focus();");
  await ui.settle();
}

export const scenes: Scene[] = [
  { name: "reminder-cards", play: (context) => ready(context, "dark") },
  { name: "reminder-cards-light", play: (context) => ready(context, "light") },
];
