/** The calendar import's dialog in the real window, for the planner's desktop tests. */
import type { DesktopApp } from "./app";
import type { ElementRef } from "./webdriver";
import { runFromPalette, type PageUi } from "./ui";

/**
 * Runs "Import calendar file (.ics)", chooses `file` and waits until the dialog
 * shows `summary` (once the file has been read); answers the dialog.
 */
export async function chooseCalendarFile(app: DesktopApp, ui: PageUi, file: string, summary: string): Promise<ElementRef> {
  await runFromPalette(ui, "Import calendar file (.ics)");
  // Under automation WebKit answers the file chooser from WebDriver's file upload, not the GTK dialog.
  const input = await ui.find('input[type="file"][accept=".ics,text/calendar"]', { timeoutMs: 5_000 });
  await app.session.sendKeysToElement(input, file);
  const dialog = await ui.find(".crpl-import");
  await ui.waitUntil(async () => (await ui.text(".crpl-import__summary")) === summary, { message: `the summary ${summary}` });
  return dialog;
}
