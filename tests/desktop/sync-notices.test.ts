// Sync failures that end after the settings dialog closed, in the real window:
// the notices belong to the session, so a turn-off whose Drive deletion fails
// and a manual run that fails still say so, and sync stays on after the
// failed turn-off. Uses the test executable with the Google fake (see sync.test.ts).
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { startGoogleFake, startKeyringSession, testExecutable, type GoogleFakeProgram, type KeyringSession } from "./support/googleFake";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";

let fake: GoogleFakeProgram;
let keyring: KeyringSession;
let scratch: string;
let app: DesktopApp | undefined;

beforeAll(async () => {
  fake = await startGoogleFake();
  keyring = await startKeyringSession();
  scratch = mkdtempSync(join(tmpdir(), "corvane-sync-notices-"));
});
afterAll(async () => {
  await app?.close();
  await fake?.release();
  await fake?.stop();
  await keyring?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const errorNotices = () =>
  app!.execute<string[]>(`return [...document.querySelectorAll('.cr-toast-host[aria-label="Notifications"] .cr-toast')].map((t) => t.textContent);`);

async function call<T = unknown>(command: string, args: unknown = {}): Promise<T> {
  const outcome = await app!.invoke<T>(command, args);
  if (!outcome.ok) throw new Error(`${command} refused: ${JSON.stringify(outcome.error)}`);
  return outcome.value;
}

async function openSyncPage(ui: PageUi): Promise<void> {
  await ui.press("Ctrl+,");
  await ui.byRole("dialog", "Settings");
  await ui.click(await ui.byRole("tab", "Sync"));
  await ui.find("#st-panel .st-sync", { timeoutMs: 15_000 });
}

async function closeSettings(ui: PageUi): Promise<void> {
  await ui.press("Escape");
  await ui.waitUntil(`return !document.querySelector(".st-modal");`);
}

describe("sync failures after the settings closed", () => {
  it("shows a failed turn-off and keeps sync on, then shows a failed manual run", async () => {
    const folder = join(scratch, "Field notes");
    mkdirSync(folder);
    writeFileSync(join(folder, "a.md"), "# A\n");
    const rootId = vaultIdFor(folder);
    app = await startApp({
      binary: testExecutable,
      env: { ...keyring.env, CORVANE_TEST_GOOGLE: fake.address, COMPUTERNAME: "Desk" },
      prepare: (dataFolder) => {
        withRecentVaults([{ id: rootId, name: "Field notes", path: folder, lastOpenedMs: 1700000000000 }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: rootId } }));
      },
    });
    const ui = pageUi(app);
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    await call("sync_sign_in");
    await call("sync_vault_enable", { rootId });
    await call("sync_now", { rootId });

    // Turning off with "Delete the Drive copy": the deletion waits at Google until the dialog is closed, then fails.
    await openSyncPage(ui);
    await ui.byRole("button", "Sync now");
    await fake.fail("remove", 403, "forbidden");
    await fake.hold("remove");
    await ui.click(await ui.byRole("switch", "Sync this vault"));
    await ui.click(await ui.byRole("button", "Turn off"));
    await ui.click(await ui.byRole("button", "Delete the Drive copy"));
    await fake.waitHeld(1);
    await closeSettings(ui);
    await fake.release();
    await ui.waitUntil(async () => (await errorNotices()).some((text) => text.startsWith("Google Drive problem: ")), {
      timeoutMs: 20_000,
      message: "the failed turn-off showed no notice",
    });
    expect(await call("sync_vault_status", { rootId })).toMatchObject({ enabled: true });

    // "Sync now" runs through the vault's scheduler, which the failed turn-off started again; the run fails once the dialog is closed.
    await openSyncPage(ui);
    await ui.waitUntil(async () => (await app!.execute(`return document.querySelector("#st-panel [role=switch]")?.getAttribute("aria-checked");`)) === "true");
    // The run that restarting the scheduler began has ended: the button is free again.
    await ui.waitUntil(`return [...document.querySelectorAll("#st-panel button")].some((b) => b.textContent === "Sync now" && !b.disabled);`, { timeoutMs: 20_000 });
    await fake.fail("list", 403, "storageQuotaExceeded");
    await fake.hold("list");
    await ui.click(await ui.byRole("button", "Sync now"));
    await fake.waitHeld(1);
    await closeSettings(ui);
    await fake.release();
    await ui.waitUntil(async () => (await errorNotices()).includes("Your Google Drive storage is full."), {
      timeoutMs: 20_000,
      message: "the failed manual run showed no notice",
    });
  });
});
