// The Sync page through the test executable, the Google fake and a keyring
// of the scene's own: signed out, and signed in with the demo vault synced
// (in both themes).
import { startGoogleFake, startKeyringSession, testExecutable } from "../../support/googleFake";
import type { Scene, SceneContext, SceneStart } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

async function startSync(): Promise<SceneStart> {
  const fake = await startGoogleFake();
  const keyring = await startKeyringSession();
  return {
    binary: testExecutable,
    env: { ...keyring.env, CORVANE_TEST_GOOGLE: fake.address, COMPUTERNAME: "Studio desk" },
    async stop() {
      await fake.stop();
      await keyring.stop();
    },
  };
}

async function openSyncPage({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: "${theme}" } });`);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await ui.press("Ctrl+,");
  await ui.find(".st-modal", { timeoutMs: 10_000 });
  await ui.click("#st-tab-sync");
  await ui.find("#st-panel .st-sync", { timeoutMs: 15_000 });
}

/** Signs in on the page and switches sync on for the demo vault, waiting for the first run's end. */
async function syncOn(context: SceneContext, theme: "dark" | "light"): Promise<void> {
  const { ui } = context;
  await openSyncPage(context, theme);
  await ui.click(await ui.byRole("button", "Continue with Google"));
  await ui.click(await ui.byRole("switch", "Sync this vault", { timeoutMs: 20_000 }));
  await ui.waitUntil(
    `return [...document.querySelectorAll("#st-panel .cr-setting-row__desc")].some((d) => d.textContent === "Synced just now");`,
    { timeoutMs: 60_000 },
  );
}

export const scenes: Scene[] = [
  {
    name: "sync-signed-out",
    start: startSync,
    async play(context) {
      await openSyncPage(context, "dark");
      await context.ui.byRole("button", "Continue with Google");
    },
  },
  {
    name: "sync-on",
    start: startSync,
    async play(context) {
      await syncOn(context, "dark");
    },
  },
  {
    name: "sync-on-light",
    start: startSync,
    async play(context) {
      await syncOn(context, "light");
    },
  },
];
