// Loads the kit specimen (web/e2e/desktop/kitSpecimen.tsx) into a window.
import { bundleForPage } from "../../../web/e2e/support/pageBundle";
import type { DesktopApp } from "../support/app";

let bundle: Promise<string> | null = null;

/** How long the page may take to apply its stored appearance at start. */
const BOOT_THEME_WAIT_MS = 10_000;

/**
 * Waits until the page applied its stored appearance at start (its boot
 * phase has ended), so a test's own theme is not overwritten by a late boot.
 */
export async function waitForBootTheme(app: DesktopApp): Promise<void> {
  // The page's own markup already names a theme; the stored appearance is applied once the boot phase ends.
  await app
    .waitFor("const automation = window.__corvaneAutomation; return automation !== undefined && automation.appStore().getState().phase !== 'booting';", BOOT_THEME_WAIT_MS)
    .catch(() => undefined);
}

/** Injects the kit specimen into the page and mounts it in a theme. */
export async function mountKitSpecimen(app: DesktopApp, theme: "dark" | "light" = "dark"): Promise<void> {
  await waitForBootTheme(app);
  bundle ??= bundleForPage("desktop/kitSpecimen.tsx");
  await app.execute(await bundle);
  await app.execute("window.corvaneKit.mount(arguments[0]);", theme);
  await app.waitFor("return document.querySelector('.kit-specimen') !== null && document.fonts.status === 'loaded';");
}
