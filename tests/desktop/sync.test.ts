// Sync from the real page. The test executable (build/release/corvane-test-google)
// is the program with a test client id that sends Google's hosts to the
// Google fake named by CORVANE_TEST_GOOGLE and opens sign-in pages with the
// fake browser; here it runs inside its own D-Bus session with an unlocked
// keyring, so the refresh token goes to a real Secret Service. The shipped
// executable carries none of that and reports sync as not set up.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { execFileSync } from "node:child_process";
import { basename, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { startGoogleFake, startKeyringSession, testExecutable, type GoogleFakeProgram, type KeyringSession } from "./support/googleFake";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput, startWindowManager, type WindowManager } from "./support/xdotool";

const testBinary = testExecutable;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface Progress {
  rootId: string;
  phase: string;
  done: number;
  total: number;
}

// Starts recording "sync://progress" events in the page.
const RECORD_PROGRESS = `
  const done = arguments[0];
  window.__syncProgress = [];
  window.__CORVANE__.listen("sync://progress", (payload) => window.__syncProgress.push(payload))
    .then(() => done(true), (error) => done(String(error)));
`;

function makeVault(parent: string, name: string, files: Record<string, string>): string {
  const folder = join(parent, name);
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(join(folder, path, ".."), { recursive: true });
    writeFileSync(join(folder, path), content);
  }
  return folder;
}

/** The files of a folder, relative paths to contents: a synced vault holds no sync state of its own. */
function treeOf(folder: string, prefix = ""): Record<string, string> {
  const tree: Record<string, string> = {};
  for (const entry of readdirSync(join(folder, prefix), { withFileTypes: true })) {
    const path = prefix === "" ? entry.name : `${prefix}/${entry.name}`;
    if (entry.isDirectory()) Object.assign(tree, treeOf(folder, path));
    else tree[path] = readFileSync(join(folder, path), "utf8");
  }
  return tree;
}

describe("sync in the shipped program", () => {
  it("answers not set up even with the fake's variable set", async () => {
    const app = await startApp({ env: { CORVANE_TEST_GOOGLE: "http://127.0.0.1:9" } });
    try {
      const status = await app.invoke("sync_account_status", {});
      expect(status).toMatchObject({ ok: true, value: { configured: false, signedIn: false, email: null } });
    } finally {
      await app.close();
    }
  });
});

describe("sync in the test executable", () => {
  let fake: GoogleFakeProgram;
  let keyring: KeyringSession;
  let scratch: string;
  let app: DesktopApp | undefined;
  let windowManager: WindowManager | undefined;

  beforeAll(async () => {
    fake = await startGoogleFake();
    keyring = await startKeyringSession();
    scratch = mkdtempSync(join(tmpdir(), "corvane-sync-desktop-"));
  });
  afterEach(async () => {
    await app?.close();
    app = undefined;
    await windowManager?.stop();
    windowManager = undefined;
  });
  afterAll(async () => {
    await fake?.stop();
    await keyring?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  async function start(vaults: { name: string; path: string }[], deviceName: string): Promise<DesktopApp> {
    app = await startApp({
      binary: testBinary,
      env: { ...keyring.env, CORVANE_TEST_GOOGLE: fake.address, COMPUTERNAME: deviceName },
      prepare: withRecentVaults(vaults.map((vault) => ({ id: vaultIdFor(vault.path), ...vault, lastOpenedMs: 1700000000000 }))),
    });
    return app;
  }

  async function call<T = unknown>(command: string, args: unknown = {}): Promise<T> {
    const outcome = await app!.invoke<T>(command, args);
    if (!outcome.ok) throw new Error(`${command} refused: ${JSON.stringify(outcome.error)}`);
    return outcome.value;
  }

  it("signs in through the browser, enables a vault and syncs it with progress", async () => {
    const folder = makeVault(scratch, "Desk notes", { "a.md": "# A\n", "sub/b.md": "b\n", ".corvane/config.json": "{}" });
    await start([{ name: "Desk notes", path: folder }], "Desk A");
    expect(await call("sync_account_status")).toEqual({ configured: true, signedIn: false, email: null, deviceName: "Desk A" });

    // A cancel with no sign-in waiting changes nothing: the next sign-in completes.
    expect(await call("sync_sign_in_cancel")).toBeNull();
    expect(await call("sync_sign_in")).toEqual({ configured: true, signedIn: true, email: "person@example.com", deviceName: "Desk A" });

    const rootId = vaultIdFor(folder);
    await call("vault_open", { rootIdOrPath: rootId });
    const enabled = await call<{ enabled: boolean; syncVaultId: string }>("sync_vault_enable", { rootId });
    expect(enabled.enabled).toBe(true);
    expect(enabled.syncVaultId).toMatch(/\S/);

    expect(await app!.executeAsync(RECORD_PROGRESS)).toBe(true);
    const synced = await call<{ enabled: boolean; syncing: boolean; lastError: string | null; lastSyncMs: number | null }>("sync_now", { rootId });
    expect(synced).toMatchObject({ enabled: true, syncing: false, lastError: null });
    expect(synced.lastSyncMs).toBeGreaterThan(0);
    await app!.waitFor("return (window.__syncProgress || []).some((event) => event.phase === 'done');");
    const progress = await app!.execute<Progress[]>("return window.__syncProgress;");
    expect(progress[0]).toEqual({ rootId, phase: "checking", done: 0, total: 0 });
    expect(progress[progress.length - 1]).toMatchObject({ rootId, phase: "done" });
    expect(progress.every((event) => event.rootId === rootId)).toBe(true);

    const remote = await call<{ syncVaultId: string; name: string; files: number }[]>("sync_remote_vaults");
    expect(remote).toEqual([expect.objectContaining({ syncVaultId: enabled.syncVaultId, name: "Desk notes", files: 3 })]);
  });

  it("joins a synced vault into a folder chosen in the GTK dialog and brings the cloud's files", async () => {
    // The account still holds the first test's vault and its refresh token.
    await start([], "Desk B");
    expect(await call("sync_account_status")).toMatchObject({ signedIn: true, deviceName: "Desk B" });
    const [synced] = await call<{ syncVaultId: string; name: string }[]>("sync_remote_vaults");
    expect(synced.name).toBe("Desk notes");

    const parent = join(scratch, "Second device");
    mkdirSync(parent);
    windowManager = await startWindowManager();
    const screen = await screenInput(app!);
    const joining = app!.invoke<{ rootId: string; name: string; displayPath: string }>("sync_join_vault", {
      syncVaultId: synced.syncVaultId,
      name: "Joined notes",
    });
    const dialog = await screen.waitForWindow("Choose where to create the new vault");
    await screen.focusWindow(dialog);
    // The dialog opens on its recent files, where a typed location is not
    // taken: Alt+Home goes to the home folder first; then the location field
    // takes the typed path and Return chooses it.
    await screen.key("alt+Home");
    await sleep(500);
    await screen.key("ctrl+l");
    await screen.typeText(`${parent}/`);
    await sleep(500);
    await screen.key("Return");
    const joined = await joining;
    if (!joined.ok) throw new Error(`sync_join_vault refused: ${JSON.stringify(joined.error)}`);
    const folder = join(parent, "Joined notes");
    expect(joined.value).toMatchObject({ name: "Joined notes", displayPath: folder });
    expect(existsSync(folder)).toBe(true);

    const status = await call<{ enabled: boolean; lastError: string | null }>("sync_now", { rootId: joined.value.rootId });
    expect(status).toMatchObject({ enabled: true, lastError: null });
    expect(treeOf(folder)).toEqual({ "a.md": "# A\n", "sub/b.md": "b\n", ".corvane/config.json": "{}" });
  });
});

/** Starts the test executable on `folder` as the last vault, with the fake and the keyring. */
async function openSyncVault(
  folder: string,
  fake: GoogleFakeProgram,
  keyring: KeyringSession,
  deviceName: string,
): Promise<{ app: DesktopApp; ui: PageUi }> {
  const id = vaultIdFor(folder);
  const app = await startApp({
    binary: testBinary,
    env: { ...keyring.env, CORVANE_TEST_GOOGLE: fake.address, COMPUTERNAME: deviceName },
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: basename(folder), path: folder, lastOpenedMs: 1700000000000 }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  return { app, ui };
}

/** Opens the settings with Ctrl+, and clicks the Sync tab. */
async function openSyncPage(ui: PageUi): Promise<void> {
  if (!(await ui.hasRole("dialog", "Settings"))) {
    await ui.press("Ctrl+,");
    await ui.byRole("dialog", "Settings");
  }
  await ui.click(await ui.byRole("tab", "Sync"));
  await ui.find("#st-panel .st-sync", { timeoutMs: 15_000 });
}

/** Closes the settings with Escape. */
async function closeSettings(ui: PageUi): Promise<void> {
  await ui.press("Escape");
  await ui.waitUntil(`return !document.querySelector(".st-modal");`);
}

/** The description of the settings row labelled `label`. */
function rowText(app: DesktopApp, label: string): Promise<string | null> {
  return app.execute<string | null>(
    `const row = [...document.querySelectorAll("#st-panel .cr-setting-row")].find((r) => r.querySelector(".cr-setting-row__label")?.textContent === arguments[0]);
     return row ? row.querySelector(".cr-setting-row__desc")?.textContent ?? "" : null;`,
    label,
  );
}

const errorNotices = (app: DesktopApp) =>
  app.execute<string[]>(`return [...document.querySelectorAll('.cr-toast-host[aria-label="Notifications"] .cr-toast')].map((t) => t.textContent);`);

describe("the Sync page in the real window", () => {
  let fake: GoogleFakeProgram;
  let keyring: KeyringSession;
  let scratch: string;
  let app: DesktopApp | undefined;

  beforeAll(async () => {
    fake = await startGoogleFake();
    keyring = await startKeyringSession();
    scratch = mkdtempSync(join(tmpdir(), "corvane-sync-page-"));
  });
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });
  afterAll(async () => {
    await fake?.stop();
    await keyring?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("is not listed by the shipped program", async () => {
    const folder = makeVault(scratch, "Shipped", { "a.md": "a\n" });
    const id = vaultIdFor(folder);
    app = await startApp({
      prepare: (dataFolder) => {
        withRecentVaults([{ id, name: "Shipped", path: folder, lastOpenedMs: 1700000000000 }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      },
    });
    const ui = pageUi(app);
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    await ui.press("Ctrl+,");
    await ui.byRole("tab", "Updates");
    expect(await ui.hasRole("tab", "Sync")).toBe(false);
  });

  it("signs in (and cancels), syncs the vault when switched on and syncs an edit once, 5 s after its last save", async () => {
    const folder = makeVault(scratch, "Page notes", { "Welcome.md": "# Welcome\n", "b.md": "bee\n" });
    ({ app } = await openSyncVault(folder, fake, keyring, "Desk <b>A</b>"));
    const ui = pageUi(app);
    await openSyncPage(ui);

    const waiting = `return document.querySelector('#st-panel [role=status]')?.textContent === "Finish signing in in your browser, then come back here.";`;
    // The browser shows Google's error page and never comes back: Cancel ends the sign-in silently.
    await fake.fail("authorize", 400);
    await ui.click(await ui.byRole("button", "Continue with Google"));
    await ui.waitUntil(waiting);
    await ui.click(await ui.byRole("button", "Cancel"));
    await ui.byRole("button", "Continue with Google", { timeoutMs: 15_000 });
    await ui.waitUntil(`return !document.querySelector('#st-panel [role=status]');`);
    expect(await errorNotices(app)).toEqual([]);

    // Held at the authorization page, the sign-in waits for the browser; released, it completes.
    await fake.hold("authorize");
    await ui.click(await ui.byRole("button", "Continue with Google"));
    await ui.waitUntil(waiting);
    await ui.byRole("button", "Cancel");
    await fake.release();
    await ui.waitUntil(async () => (await rowText(app!, "Signed in")) === "person@example.com", { timeoutMs: 20_000 });
    expect(await rowText(app, "This device")).toBe("Desk <b>A</b>");

    await ui.click(await ui.byRole("switch", "Sync this vault"));
    await ui.waitUntil(async () => (await rowText(app!, "Status")) === "Synced just now", { timeoutMs: 20_000 });
    expect((await fake.files()).some((file) => file.text === "bee\n")).toBe(true);
    expect(
      await app.execute<string[]>(`return [...document.querySelectorAll("#st-panel .cr-setting-row__label")].map((l) => l.textContent).filter((t) => t.startsWith("Sync "));`),
    ).toEqual(["Sync this vault", "Sync vault settings", "Sync themes", "Sync css snippets", "Sync bookmarks"]);

    // Typing in a note: one run after the last save, carrying the final text.
    await ui.press("Escape");
    await ui.waitUntil(`return !document.querySelector(".st-modal");`);
    await sleep(3500);
    const before = (await fake.requests()).length;
    await ui.click(".cm-content");
    await ui.press("Ctrl+End");
    await ui.type("one");
    await sleep(1500);
    await ui.type(" two");
    await ui.waitUntil(() => Promise.resolve(readFileSync(join(folder, "Welcome.md"), "utf8").endsWith("one two")));
    const saved = readFileSync(join(folder, "Welcome.md"), "utf8");
    await ui.waitUntil(async () => (await fake.files()).some((file) => file.text === saved), { timeoutMs: 20_000 });
    await sleep(2000);
    const during = (await fake.requests()).slice(before);
    expect(during.filter((request) => request.endpoint === "update")).toHaveLength(1);
    expect((await fake.files()).filter((file) => file.text.includes("one") && file.text !== saved)).toEqual([]);
  });

  it("lists the other synced vaults, names files too large, shows a full Drive, keeps sync on when turning off is declined, downloads a synced vault into a new one, shows a conflict with another copy, and deletes everything", async () => {
    // The account holds "Page notes" from the test before, signed in still.
    const folder = makeVault(scratch, "Second <i>vault</i>", { "c.md": "sea\n" });
    ({ app } = await openSyncVault(folder, fake, keyring, "Desk B"));
    const ui = pageUi(app);
    await openSyncPage(ui);
    await ui.waitUntil(async () => (await rowText(app!, "Page notes")) !== null, { timeoutMs: 20_000 });
    expect(await rowText(app, "Page notes")).toMatch(/^\d+ files, updated (just now|1 min ago)$/);

    await ui.click(await ui.byRole("switch", "Sync this vault"));
    await ui.waitUntil(async () => (await rowText(app!, "Status")) === "Synced just now", { timeoutMs: 20_000 });
    // The open vault is not offered to itself.
    expect(await rowText(app, "Second <i>vault</i>")).toBeNull();

    // A file over 100 MB is skipped and named; a full Drive fails the run with its text.
    const big = join(folder, "big.bin");
    execFileSync("truncate", ["-s", String(101 * 1024 * 1024), big]);
    writeFileSync(join(folder, "d.md"), "new\n");
    await fake.fail("create", 403, "storageQuotaExceeded");
    await ui.click(await ui.byRole("button", "Sync now"));
    await ui.waitUntil(async () => (await rowText(app!, "Status")) === "Your Google Drive storage is full.", { timeoutMs: 30_000 });
    await ui.click(await ui.byRole("button", "Sync now"));
    await ui.waitUntil(async () => (await rowText(app!, "Status")) === "Synced just now", { timeoutMs: 30_000 });
    await ui.waitUntil(`return [...document.querySelectorAll("#st-panel [role=note]")].some((n) => n.textContent === "Not synced (over 100 MB): big.bin");`);

    // Turning sync off: declining the first question calls nothing.
    const requestsBefore = (await fake.requests()).length;
    await ui.click(await ui.byRole("switch", "Sync this vault"));
    await ui.click(await ui.byRole("button", "Cancel", { within: await ui.byRole("dialog", "Turn off sync for this vault?") }));
    await ui.waitUntil(async () => !(await ui.hasRole("dialog", "Turn off sync for this vault?")));
    const syncSwitch = await ui.byRole("switch", "Sync this vault");
    await ui.waitUntil(async () => (await app!.execute(`return arguments[0].getAttribute("aria-checked");`, syncSwitch)) === "true");
    expect((await fake.requests()).length).toBe(requestsBefore);

    const pageNotesId = async () => {
      const list = await app!.invoke<{ syncVaultId: string; name: string }[]>("sync_remote_vaults");
      if (!list.ok) throw new Error("sync_remote_vaults refused");
      return list.value.find((entry) => entry.name === "Page notes")!.syncVaultId;
    };
    // "Download" asks for a parent folder in the GTK dialog and opens the new vault.
    const parent = join(scratch, "Downloads here");
    mkdirSync(parent);
    const windowManager = await startWindowManager();
    try {
      const screen = await screenInput(app);
      await ui.click(await ui.byRole("button", "Download"));
      const dialog = await screen.waitForWindow("Choose where to create the new vault");
      await screen.focusWindow(dialog);
      await screen.key("alt+Home");
      await sleep(500);
      await screen.key("ctrl+l");
      await screen.typeText(`${parent}/`);
      await sleep(500);
      await screen.key("Return");
      await ui.waitUntil(() => Promise.resolve(existsSync(join(parent, "Page notes"))), { timeoutMs: 30_000, message: "the GTK dialog created the vault's folder" });
      const opened = "window.__corvaneAutomation.appStore().getState()";
      try {
        await ui.waitUntil(`return ${opened}.session?.ref.name === "Page notes";`, { timeoutMs: 30_000 });
      } catch (error) {
        throw new Error(`${String(error)}: ${JSON.stringify(await app.execute(`const s = ${opened}; return [s.phase, s.error, s.session?.ref.name ?? null];`))}`);
      }
      expect(await app.execute(`return !!document.querySelector(".st-modal");`)).toBe(false);
      await ui.waitUntil(() => Promise.resolve(existsSync(join(parent, "Page notes", "b.md"))), { timeoutMs: 30_000 });
      expect(readFileSync(join(parent, "Page notes", "b.md"), "utf8")).toBe("bee\n");

      // A second copy of the same synced vault, as another device would hold it, changes b.md first.
      const other = join(scratch, "Other device");
      mkdirSync(other);
      const joining = app.invoke<{ rootId: string }>("sync_join_vault", { syncVaultId: await pageNotesId(), name: "Page notes" });
      const second = await screen.waitForWindow("Choose where to create the new vault");
      await screen.focusWindow(second);
      await screen.key("alt+Home");
      await sleep(500);
      await screen.key("ctrl+l");
      await screen.typeText(`${other}/`);
      await sleep(500);
      await screen.key("Return");
      const joined = await joining;
      if (!joined.ok) throw new Error(`sync_join_vault refused: ${JSON.stringify(joined.error)}`);
      expect((await app.invoke("sync_now", { rootId: joined.value.rootId })).ok).toBe(true);
      writeFileSync(join(other, "Page notes", "b.md"), "from the other device\n");
      expect((await app.invoke("sync_now", { rootId: joined.value.rootId })).ok).toBe(true);
    } finally {
      await windowManager.stop();
    }
    // This copy changes b.md too, and syncs: both versions are kept, and the page says so.
    writeFileSync(join(parent, "Page notes", "b.md"), "from this device\n");
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    await openSyncPage(ui);
    await ui.click(await ui.byRole("button", "Sync now"));
    await ui.waitUntil(
      `return [...document.querySelectorAll("#st-panel [role=note]")].some((n) => n.textContent.startsWith("Edited on two devices at once, so both versions were kept: "));`,
      { timeoutMs: 30_000 },
    );
    // The other synced vaults arrive after the page shows: let the page settle, so the button does not move under the click.
    await ui.byRole("button", "Delete everything");
    await sleep(3000);
    await ui.click(await ui.byRole("button", "Delete everything"));
    await ui.click(await ui.byRole("button", "Delete and sign out"));
    await ui.waitUntil(
      `return [...document.querySelectorAll('.cr-toast-host[aria-label="Notifications"] .cr-toast')].some((t) => /^Deleted \\d+ synced files from Google Drive and signed out\\.$/.test(t.textContent));`,
      { timeoutMs: 20_000 },
    );
    await ui.byRole("button", "Continue with Google");
    expect(await fake.files()).toEqual([]);
  });

  // The notices belong to the session: a turn-off whose Drive deletion fails and
  // a manual run that fails still say so after the dialog closed, and sync stays
  // on after the failed turn-off.
  it("shows a failed turn-off after the settings closed and keeps sync on, then shows a failed manual run", async () => {
    const folder = makeVault(scratch, "Field notes", { "a.md": "# A\n" });
    const rootId = vaultIdFor(folder);
    let ui: PageUi;
    ({ app, ui } = await openSyncVault(folder, fake, keyring, "Desk"));
    const call = async <T = unknown>(command: string, args: unknown = {}): Promise<T> => {
      const outcome = await app!.invoke<T>(command, args);
      if (!outcome.ok) throw new Error(`${command} refused: ${JSON.stringify(outcome.error)}`);
      return outcome.value;
    };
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
    await ui.waitUntil(async () => (await errorNotices(app!)).some((text) => text.startsWith("Google Drive problem: ")), {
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
    await ui.waitUntil(async () => (await errorNotices(app!)).includes("Your Google Drive storage is full."), {
      timeoutMs: 20_000,
      message: "the failed manual run showed no notice",
    });
  });
});
