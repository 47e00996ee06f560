// Loads the kit specimen (web/e2e/desktop/kitSpecimen.tsx) into a window.
import { bundleForPage } from "../../../web/e2e/support/pageBundle";
import type { DesktopApp } from "../support/app";

let bundle: Promise<string> | null = null;

/** Injects the kit specimen into the page and mounts it in a theme. */
export async function mountKitSpecimen(app: DesktopApp, theme: "dark" | "light" = "dark"): Promise<void> {
  bundle ??= bundleForPage("desktop/kitSpecimen.tsx");
  await app.execute(await bundle);
  await app.execute("window.corvaneKit.mount(arguments[0]);", theme);
  await app.waitFor("return document.querySelector('.kit-specimen') !== null && document.fonts.status === 'loaded';");
}
