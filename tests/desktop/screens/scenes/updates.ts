// The update screens through a copy of the test executable and our own HTTPS
// update host: the first-run question over the welcome screen, the toast with
// its notes beside a notice, a download under way, a failed installation, and
// the Updates page in both themes.
import { chmodSync, copyFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { testExecutable } from "../../support/googleFake";
import { startUpdateHost, type PublishedRelease } from "../../support/updateHost";
import type { Scene, SceneContext, SceneStart } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const NOTES =
  "Faster opening of large vaults.\nThe graph keeps its zoom between sessions.\nFixed: a <b>bold</b> title no longer breaks the tab strip.";

/** A package that would only print its arguments, padded to `size` bytes. */
function inertPackage(size: number): Buffer {
  const script = Buffer.from("#!/bin/sh\nexit 0\n");
  return Buffer.concat([script, Buffer.alloc(size - script.length, "#")]);
}

/** Starts an update host offering 0.3.0 and runs a copy of the test executable, which an installation may replace. */
function updateStart(release: Partial<PublishedRelease> = {}): (scratch: string) => Promise<SceneStart> {
  return async (scratch) => {
    const hostFolder = join(scratch, "update-host");
    const appFolder = join(scratch, "app");
    mkdirSync(hostFolder);
    mkdirSync(appFolder);
    const binary = join(appFolder, "corvane");
    copyFileSync(testExecutable, binary);
    chmodSync(binary, 0o755);
    const host = await startUpdateHost(hostFolder);
    host.publish({ version: "0.3.0", notes: NOTES, bytes: inertPackage(64 * 1024), ...release });
    return { binary, env: host.env, stop: () => host.stop() };
  };
}

async function inTheme({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: "${theme}" } });`);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

/** Answers the first-run question with Yes, which checks and offers the release. */
async function acceptAutomaticChecks({ ui }: SceneContext): Promise<void> {
  await ui.click(await ui.byRole("button", "Yes", { timeoutMs: 15_000 }));
  await ui.byRole("button", "Update now", { timeoutMs: 15_000 });
}

async function updatesPage(context: SceneContext, theme: "dark" | "light"): Promise<void> {
  const { ui } = context;
  await inTheme(context, theme);
  await acceptAutomaticChecks(context);
  await ui.click(await ui.byRole("button", "Later"));
  await ui.press("Ctrl+,");
  await ui.find(".st-modal", { timeoutMs: 10_000 });
  await ui.click("#st-tab-updates");
  await ui.waitUntil(
    `return [...document.querySelectorAll("#st-panel .cr-setting-row__label")].some((l) => l.textContent === "Corvane 0.3.0 is available");`,
    { timeoutMs: 15_000 },
  );
}

export const scenes: Scene[] = [
  {
    name: "update-prompt",
    vault: "none",
    start: updateStart(),
    async play({ ui }) {
      await ui.find("[data-corvane-updates] [role=dialog]", { timeoutMs: 15_000 });
    },
  },
  {
    name: "update-toast",
    start: updateStart(),
    async play(context) {
      const { app, ui } = context;
      await inTheme(context, "dark");
      await acceptAutomaticChecks(context);
      await ui.click(await ui.byRole("button", "What's new"));
      await app.execute(`${SESSION}.ctx.notices.show("Exported 42 notes to Kyoto.zip", { durationMs: 0 });`);
      await ui.find('.cr-toast-host[aria-label="Notifications"] .cr-toast');
    },
  },
  {
    name: "update-downloading",
    start: updateStart({ bytes: inertPackage(20 * 1024 * 1024), chunkBytes: 64 * 1024, chunkDelayMs: 150 }),
    async play(context) {
      const { ui } = context;
      await inTheme(context, "dark");
      await acceptAutomaticChecks(context);
      await ui.click(await ui.byRole("button", "Update now"));
      await ui.waitUntil(
        `const detail = document.querySelector("[data-corvane-updates] .cr-update-toast__detail")?.textContent ?? "";
         return /^\\d+%$/.test(detail) && parseInt(detail, 10) >= 12;`,
        { timeoutMs: 60_000 },
      );
    },
  },
  {
    name: "update-error",
    start: updateStart({ badSignature: true }),
    async play(context) {
      const { ui } = context;
      await inTheme(context, "light");
      await acceptAutomaticChecks(context);
      await ui.click(await ui.byRole("button", "Update now"));
      await ui.byRole("button", "Try again", { timeoutMs: 30_000 });
    },
  },
  {
    name: "settings-updates",
    start: updateStart(),
    async play(context) {
      await updatesPage(context, "dark");
    },
  },
  {
    name: "settings-updates-light",
    start: updateStart(),
    async play(context) {
      await updatesPage(context, "light");
    },
  },
];
