// Reminders in the real window: a reminder that came due just before the
// vault opened shows its card and one desktop notification, sent to a
// notification server of our own on a private session bus; the server's click
// raises the minimised window and opens the note; a snooze is remembered in
// the vault; a restart shows nothing twice; closing the vault removes the cards.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { repositoryRoot, startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { makeScratchVault, type ScratchVault } from "./support/openVault";
import { vaultIdFor } from "./support/page";
import { pageUi } from "./support/ui";
import { startWindowManager, xdotool, type WindowManager } from "./support/xdotool";

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const SERVER_SCRIPT = join(repositoryRoot, "tests/notify/notification_server.py");
const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const VAULT_NAME = "Reminder vault";
const WINDOW_TITLE = `${VAULT_NAME} - Corvane`;

interface NotifyCall {
  app: string;
  id: number;
  summary: string;
  body: string;
}

/** A session bus that activates nothing, and our notification server on it. */
async function startNotificationBus(folder: string) {
  const config = join(folder, "bus.conf");
  writeFileSync(
    config,
    `<busconfig><type>session</type><listen>unix:path=${join(folder, "bus")}</listen>` +
      `<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>`,
  );
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "inherit"] });
  const address = await new Promise<string>((resolve, reject) => {
    createInterface({ input: bus.stdout! }).once("line", (line) => resolve(line.trim()));
    bus.once("exit", (code) => reject(new Error(`dbus-daemon ended (exit ${code})`)));
  });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const log = join(folder, "notify.jsonl");
  const server: ChildProcess = spawn("/usr/bin/python3", [SERVER_SCRIPT, log], { env, stdio: "inherit" });
  const gdbus = (...args: string[]) => run("gdbus", args, { env });
  for (let tries = 0; ; tries++) {
    const { stdout } = await gdbus("call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications");
    if (stdout.includes("true")) break;
    if (tries > 100) throw new Error("the notification server did not start");
    await sleep(100);
  }
  const stop = async (child: ChildProcess) => {
    if (child.exitCode !== null) return;
    const ended = new Promise((done) => child.once("exit", done));
    child.kill("SIGTERM");
    await Promise.race([ended, sleep(3000)]);
  };
  return {
    address,
    calls: (): NotifyCall[] => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line) as NotifyCall) : []),
    click: (id: number) =>
      gdbus("call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications", "--method", "app.corvane.TestNotifications.Click", String(id)),
    async stop() {
      await stop(server);
      await stop(bus);
    },
  };
}

/** A local "YYYY-MM-DDTHH:mm" `minutes` from now (the program runs in the same zone). */
function localMinute(minutes: number): string {
  const date = new Date(Date.now() + minutes * 60_000);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

describe("reminders in the window", () => {
  let folder: string;
  let vault: ScratchVault;
  let notifications: Awaited<ReturnType<typeof startNotificationBus>>;
  let windowManager: WindowManager | undefined;
  let app: DesktopApp | undefined;
  let configHome: string;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "corvane-reminders-bus-"));
    mkdirSync(join(folder, "bin"));
    writeFileSync(join(folder, "bin", "gnome-control-center"), `#!/bin/sh\nprintf '%s\\n' "$@" > "${join(folder, "settings-opened")}"\n`, { mode: 0o755 });
    notifications = await startNotificationBus(folder);
    windowManager = await startWindowManager();
  });
  afterAll(async () => {
    await app?.close();
    await windowManager?.stop();
    await notifications?.stop();
    vault?.remove();
    rmSync(folder, { recursive: true, force: true });
    if (configHome) rmSync(configHome, { recursive: true, force: true });
  });

  async function open(): Promise<DesktopApp> {
    const id = vaultIdFor(vault.root);
    app = await startApp({
      configHome,
      // The desktop's settings program is a recorder of its arguments.
      env: { DBUS_SESSION_BUS_ADDRESS: notifications.address, XDG_CURRENT_DESKTOP: "GNOME", PATH: `${join(folder, "bin")}:${process.env.PATH}` },
      prepare: (dataFolder) => {
        withRecentVaults([{ id, name: VAULT_NAME, path: vault.root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      },
    });
    await pageUi(app).find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    return app;
  }

  it("fires once, raises the window on a click, snoozes, and stays quiet after a restart", async () => {
    // The reminder came due five minutes before the vault opens.
    vault = makeScratchVault("corvane-reminders-", VAULT_NAME, {
      "Welcome.md": "# Welcome\n",
      "Events/Standup.md": `---\nduring: ${localMinute(5)}\nremind: 10m\nicon: ☕\n---\nDaily standup.\n`,
    });
    configHome = mkdtempSync(join(tmpdir(), "corvane-reminders-config-"));
    const desktop = await open();
    const ui = pageUi(desktop);

    const card = await ui.find("[data-corvane-reminders] .crpl-reminder");
    // The card fades in (it may come just after the workspace): its text is read once it is drawn.
    await ui.settle();
    expect(await ui.text(await ui.find("strong", { within: card }))).toBe("☕ Standup");
    await ui.waitUntil(async () => notifications.calls().length === 1, { message: "one Notify call" });
    const [call] = notifications.calls();
    expect(call).toMatchObject({ app: "Corvane", summary: "☕ Standup" });
    expect(call!.body).toMatch(/^\d\d:\d\d · in \d+ min$/);
    expect(await desktop.execute(`return ${SESSION}.workspace.activeFile();`)).toBe("Welcome.md");

    // Minimised, then the server's click: the window comes back, active, with the note.
    const [windowId] = (await xdotool("search", "--name", `^${WINDOW_TITLE}$`)).trim().split("\n");
    expect(windowId).toMatch(/^\d+$/);
    await xdotool("windowminimize", windowId!);
    await ui.waitUntil(async () => (await xdotool("search", "--onlyvisible", "--name", `^${WINDOW_TITLE}$`).catch(() => "")).trim() === "", {
      message: "the window minimised",
    });
    await notifications.click(call!.id);
    await ui.waitUntil(async () => (await xdotool("search", "--onlyvisible", "--name", `^${WINDOW_TITLE}$`).catch(() => "")).trim() === windowId, {
      message: "the window shown again",
    });
    await ui.waitUntil(async () => (await xdotool("getactivewindow")).trim() === windowId, { message: "the window active" });
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === "Events/Standup.md";`, { message: "the note in the active tab" });

    // Snooze from the card, by keyboard.
    const snooze = await ui.byRole("button", "Snooze 10 min", { within: card });
    await desktop.execute("arguments[0].focus();", snooze);
    await ui.press("Enter");
    await ui.waitUntil("return document.querySelectorAll('[data-corvane-reminders] .crpl-reminder').length === 0;", { message: "the card gone" });
    const stateFile = join(vault.root, ".corvane/reminders-fired.json");
    await ui.waitUntil(async () => existsSync(stateFile) && readFileSync(stateFile, "utf8").includes("~snooze@"), { message: "the snooze saved" });
    const state = JSON.parse(readFileSync(stateFile, "utf8"));
    expect(state.snoozed).toHaveLength(1);
    const [firedId] = Object.keys(state.fired);
    expect(Object.keys(state.fired)).toHaveLength(1);
    expect(firedId).toMatch(/^Events\/Standup\.md#\d{4}-\d\d-\d\dT\d\d:\d\d@\d{4}-\d\d-\d\dT\d\d:\d\d$/);
    expect(state.snoozed[0].id.startsWith(`${firedId}~snooze@`)).toBe(true);

    // A restart shows nothing twice.
    await desktop.close();
    app = undefined;
    const again = await open();
    await sleep(3000);
    expect(notifications.calls()).toHaveLength(1);
    expect(await again.execute("return document.querySelectorAll('[data-corvane-reminders] .crpl-reminder').length;")).toBe(0);
  });

  it("removes the cards when the vault closes", async () => {
    vault?.remove();
    vault = makeScratchVault("corvane-reminders-", VAULT_NAME, {
      "Welcome.md": "# Welcome\n",
      "Events/Review.md": `---\nduring: ${localMinute(3)}\nremind: at start\n---\n`,
      "Events/Call.md": `---\nduring: ${localMinute(8)}\nremind: 10m\n---\n`,
    });
    await app?.close();
    app = undefined;
    configHome = mkdtempSync(join(tmpdir(), "corvane-reminders-config-"));
    const desktop = await open();
    const ui = pageUi(desktop);
    await ui.waitUntil("return document.querySelectorAll('[data-corvane-reminders] .crpl-reminder').length === 1;", { message: "the due card" });

    // The commands through the real router.
    expect(await desktop.invoke("notify_permission")).toEqual({ ok: true, value: "granted" });
    expect(await desktop.invoke("notify_show", { id: 0, title: "t", body: "b" })).toEqual({ ok: false, error: { code: "UNSUPPORTED", message: "Invalid notification id" } });
    const tooLarge = await desktop.invoke("notify_show", { id: 2_147_483_648, title: "t", body: "b" });
    expect(String((tooLarge as { error: unknown }).error)).toMatch(/^invalid args `id` for command `notify_show`/);
    expect(await desktop.invoke("notify_schedule", { items: [] })).toEqual({
      ok: false,
      error: { code: "UNSUPPORTED", message: "Scheduled notifications are only used on Android" },
    });
    expect(await desktop.invoke("notify_open_settings")).toEqual({ ok: true, value: null });
    await ui.waitUntil(async () => existsSync(join(folder, "settings-opened")), { message: "the settings program ran" });
    expect(readFileSync(join(folder, "settings-opened"), "utf8")).toBe("notifications\n");

    await ui.click(await ui.byRole("button", `Vault ${VAULT_NAME}. Switch vault`));
    await ui.click(await ui.byRole("button", "Close this vault"));
    await ui.waitUntil("return document.querySelector('[data-corvane-reminders]') === null;", { message: "the cards gone" });
  });

  it("fires a reminder set for a time of day after its event began, once the event is under way", async () => {
    await app?.close();
    app = undefined;
    vault?.remove();
    // The event began twenty minutes ago (further back than a first check looks), and reminds at this very minute.
    const began = localMinute(-20);
    const startOfToday = `${localMinute(0).slice(0, 10)}T00:00`;
    const start = began < startOfToday ? startOfToday : began;
    vault = makeScratchVault("corvane-reminders-", VAULT_NAME, {
      "Welcome.md": "# Welcome\n",
      "Events/Workshop.md": `---\nduring: ${start}\nremind: at ${localMinute(0).slice(11)}\n---\n`,
    });
    configHome = mkdtempSync(join(tmpdir(), "corvane-reminders-config-"));
    const desktop = await open();
    const ui = pageUi(desktop);
    const card = await ui.find("[data-corvane-reminders] .crpl-reminder");
    await ui.settle();
    expect(await ui.text(await ui.find("strong", { within: card }))).toBe("Workshop");
    expect(await ui.text(card)).toMatch(/started \d+ min ago/);
  });
});
