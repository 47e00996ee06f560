// Updating the program from its page: a copy of the test executable
// (build/release/corvane-test-google, whose update address, key and CA come from the
// environment) checks our own update host over TLS, installs a package signed
// with minisign over itself while the page hears the progress, and restarts
// as the new program with the same arguments.
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { testExecutable } from "./support/googleFake";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";
import { startUpdateHost, type UpdateHost } from "./support/updateHost";

describe("in-app update", () => {
  let folder: string;
  let host: UpdateHost | undefined;
  let app: DesktopApp | undefined;

  beforeAll(() => {
    if (!existsSync(testExecutable)) throw new Error(`${testExecutable} is missing: run scripts/build first`);
    folder = mkdtempSync(join(tmpdir(), "corvane-update-"));
  });
  afterAll(async () => {
    await app?.close();
    await host?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  it("checks, installs with progress and restarts as the new program", async () => {
    // The new program records its arguments; the padding after `exit` makes a
    // package large enough for several progress events.
    const record = join(folder, "restarted-with");
    const pkg = join(folder, "package");
    execFileSync("sh", ["-c", `printf '#!/bin/sh\\nprintf "%%s\\\\n" "$@" > "${record}"\\nexit 0\\n' > '${pkg}'; head -c 3000000 /dev/zero | tr '\\0' '#' >> '${pkg}'`]);
    const packageBytes = readFileSync(pkg);
    host = await startUpdateHost(folder);
    host.publish({ version: "0.3.0", notes: "Faster", bytes: packageBytes });
    const requests = host.requests;

    const installed = join(folder, "app", "corvane");
    mkdirSync(join(folder, "app"));
    copyFileSync(testExecutable, installed);
    chmodSync(installed, 0o755);
    const originalSize = statSync(installed).size;

    app = await startApp({
      binary: installed,
      env: host.env,
    });
    const status = await app.invoke<{ supported: boolean; host: string; currentVersion: string }>("update_status");
    expect(status).toMatchObject({ ok: true, value: { supported: true, host: "127.0.0.1", currentVersion: "0.2.0" } });
    const check = await app.invoke<{ result: string; update: { version: string } }>("update_check", { manual: true });
    expect(check).toMatchObject({ ok: true, value: { result: "available", update: { version: "0.3.0" } } });

    // The page listens for progress and, at the last event, saves what it heard:
    // the restart waits for that save like a window closing does.
    await app.executeAsync(`
      const done = arguments[0];
      const heard = [];
      window.__CORVANE__.listen("update://progress", (progress) => {
        heard.push(progress);
        if (progress.downloaded === progress.total) {
          window.__CORVANE__.invoke("config_write", { patch: { plugins: { updateProgress: heard } } });
        }
      }).then(() => {
        window.__CORVANE__.invoke("update_install", {});
        done(true);
      });
    `);

    const deadline = Date.now() + 60_000;
    while (!existsSync(record) && Date.now() < deadline) await new Promise((wait) => setTimeout(wait, 100));
    expect(existsSync(record)).toBe(true);
    expect(readFileSync(record, "utf8").split("\n")).toContain("--automation");
    expect(readFileSync(installed).equals(packageBytes)).toBe(true);
    expect(statSync(installed).mode & 0o777).toBe(0o755);
    expect(statSync(`${installed}.previous`).size).toBe(originalSize);
    expect(requests.filter((url) => url === "/packages/corvane-0.3.0")).toHaveLength(1);

    const config = JSON.parse(readFileSync(join(app.dataFolder, "config.json"), "utf8"));
    const heard: { downloaded: number; total: number }[] = config.plugins.updateProgress;
    expect(heard.length).toBeGreaterThan(2);
    expect(heard.at(-1)).toEqual({ downloaded: packageBytes.length, total: packageBytes.length });
    for (let i = 1; i < heard.length; i += 1) expect(heard[i].downloaded).toBeGreaterThan(heard[i - 1].downloaded);
  });
});

/** A package that records its arguments in `record` when run, padded to `size` bytes. */
function restartPackage(record: string, size: number): Buffer {
  const script = Buffer.from(`#!/bin/sh\nprintf "%s\\n" "$@" > "${record}"\nexit 0\n`);
  return Buffer.concat([script, Buffer.alloc(size - script.length, "#")]);
}

/** A copy of the test executable in its own folder, which an installation replaces. */
function installedCopy(folder: string): string {
  mkdirSync(folder, { recursive: true });
  const installed = join(folder, "corvane");
  copyFileSync(testExecutable, installed);
  chmodSync(installed, 0o755);
  return installed;
}

const updatesHost = `document.querySelector("[data-corvane-updates] .cr-toast-host")`;
const toastTexts = (app: DesktopApp) =>
  app.execute<string[]>(`return [...document.querySelectorAll("[data-corvane-updates] .cr-update-toast__title, [data-corvane-updates] .cr-update-toast__detail")].map((n) => n.textContent);`);
const toastButtons = (app: DesktopApp) =>
  app.execute<string[]>(`return [...document.querySelectorAll("[data-corvane-updates] [role=alert] button")].map((n) => n.textContent);`);
const storedAuto = (app: DesktopApp) => {
  try {
    return (JSON.parse(app.readDataFile("updates.json")) as { auto?: unknown }).auto;
  } catch {
    return undefined;
  }
};

/** The description of the settings row labelled `label`, or null without such a row. */
function rowText(app: DesktopApp, label: string): Promise<string | null> {
  return app.execute<string | null>(
    `const row = [...document.querySelectorAll("#st-panel .cr-setting-row")].find((r) => r.querySelector(".cr-setting-row__label")?.textContent === arguments[0]);
     return row ? row.querySelector(".cr-setting-row__desc")?.textContent ?? "" : null;`,
    label,
  );
}

describe("updates on screen", () => {
  let folder: string;
  let host: UpdateHost;
  let app: DesktopApp | undefined;
  const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "corvane-update-screens-"));
    host = await startUpdateHost(folder);
  });
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });
  afterAll(async () => {
    await host?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  /** Starts a copy of the test executable with a fresh data folder; with `vault`, that vault is open. */
  async function start(name: string, vault: boolean): Promise<{ ui: PageUi; installed: string }> {
    const installed = installedCopy(join(folder, name));
    let prepare: ((dataFolder: string) => void) | undefined;
    if (vault) {
      const notes = join(folder, `${name}-vault`);
      mkdirSync(notes);
      writeFileSync(join(notes, "Welcome.md"), "# Welcome\n");
      const id = vaultIdFor(notes);
      prepare = (dataFolder) => {
        withRecentVaults([{ id, name: `${name}-vault`, path: notes, lastOpenedMs: 1700000000000 }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      };
    }
    app = await startApp({ binary: installed, env: host.env, prepare });
    const ui = pageUi(app);
    if (vault) await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    return { ui, installed };
  }

  it("asks once over the welcome screen, and No stores the choice and hides everything", async () => {
    host.publish({ version: "0.3.0", notes: "Faster", bytes: restartPackage(join(folder, "unused"), 4096) });
    const { ui } = await start("no", false);
    await ui.find("[data-corvane-updates] [role=dialog]", { timeoutMs: 15_000 });
    expect(await app!.execute(`return !!document.querySelector(".sh-welcome");`)).toBe(true);
    expect(await app!.execute(`return document.querySelectorAll("[data-corvane-updates] [role=alert]").length;`)).toBe(0);
    await ui.click(await ui.byRole("button", "No"));
    await ui.waitUntil(`return ${updatesHost} === null;`);
    await ui.waitUntil(async () => storedAuto(app!) === false);
  });

  it("checks from the page, offers the release with its notes, and Yes then Update now installs with progress and restarts", async () => {
    const record = join(folder, "yes-restarted");
    host.publish({
      version: "0.3.0",
      notes: "Line one\nLine <b>two</b>",
      bytes: restartPackage(record, 10 * 1024 * 1024),
      chunkBytes: 256 * 1024,
      chunkDelayMs: 120,
    });
    const { ui, installed } = await start("yes", true);
    await ui.find("[data-corvane-updates] [role=dialog]", { timeoutMs: 15_000 });
    const checkRow = () => rowText(app!, "Check for updates now");

    await ui.press("Ctrl+,");
    await ui.click(await ui.byRole("tab", "Updates"));
    await ui.waitUntil(async () => (await checkRow()) === "Never checked.");
    await ui.press("Escape");
    await ui.waitUntil(`return !document.querySelector(".st-modal");`);

    await ui.click(await ui.byRole("button", "Yes"));
    await ui.waitUntil(async () => storedAuto(app!) === true);
    await ui.byRole("button", "Update now", { timeoutMs: 15_000 });
    expect(await toastTexts(app!)).toEqual(["Corvane 0.3.0 is ready"]);
    const whatsNew = await ui.byRole("button", "What's new");
    await ui.click(whatsNew);
    expect(await app!.execute(`return arguments[0].getAttribute("aria-expanded");`, whatsNew)).toBe("true");
    const notes = await ui.find("[data-corvane-updates] .cr-update-toast__notes");
    expect(await app!.execute(`return [arguments[0].textContent, getComputedStyle(arguments[0]).whiteSpace];`, notes)).toEqual([
      "Line one\nLine <b>two</b>",
      "pre-wrap",
    ]);
    await ui.click(await ui.byRole("button", "Later"));
    await ui.waitUntil(`return ${updatesHost} === null;`);

    await ui.press("Ctrl+,");
    await ui.click(await ui.byRole("tab", "Updates"));
    await ui.waitUntil(async () => (await rowText(app!, "Corvane 0.3.0 is available")) !== null);
    expect(await rowText(app!, "Corvane 0.3.0 is available")).toBe(
      "Downloads, checks the signature and installs over this version. Your notes and settings are kept.",
    );
    await ui.click(await ui.byRole("button", "Check now"));
    await ui.waitUntil(async () => (await checkRow()) === "Corvane 0.3.0 is available.");
    await ui.press("Escape");
    await ui.waitUntil(`return !document.querySelector(".st-modal");`);
    await ui.press("Ctrl+,");
    await ui.click(await ui.byRole("tab", "Updates"));
    await ui.waitUntil(async () => /^Last checked .+\.$/.test((await checkRow()) ?? ""));
    await ui.press("Escape");
    await ui.waitUntil(`return !document.querySelector(".st-modal");`);

    // The page records every change of the toast itself, so a fast first progress event cannot slip between two polls.
    await app!.execute(`
      const states = (window.__corvaneUpdateStates = []);
      const record = () => {
        const detail = document.querySelector("[data-corvane-updates] .cr-update-toast__detail");
        const bar = document.querySelector("[data-corvane-updates] progress");
        if (!detail || !bar) return;
        const state = { detail: detail.textContent, value: bar.getAttribute("value") };
        if (states.at(-1)?.detail !== state.detail) states.push(state);
      };
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`);
    await ui.click(await ui.byRole("button", "Update now"));
    let seen: { detail: string; value: string | null }[] = [];
    for (let at = Date.now(); Date.now() - at < 60_000 && !existsSync(record); ) {
      try {
        const states = await app!.execute<{ detail: string; value: string | null }[] | null>(`return window.__corvaneUpdateStates ?? null;`);
        if (states && states.length >= seen.length) seen = states;
      } catch {
        // The program is restarting.
      }
      await sleep(50);
    }
    await ui.waitUntil(() => Promise.resolve(existsSync(record)), { timeoutMs: 30_000 });
    expect(seen[0]).toEqual({ detail: "Starting…", value: null });
    const percents = seen.filter((sample) => /^\d+%$/.test(sample.detail));
    expect(percents.length).toBeGreaterThan(3);
    for (const sample of percents) expect(sample.value).toBe(sample.detail.slice(0, -1));
    expect(seen.map((sample) => sample.detail)).toContain("Installing. Corvane restarts when it is done.");
    expect(readFileSync(installed).length).toBe(10 * 1024 * 1024);
    expect(readFileSync(record, "utf8").split("\n")).toContain("--automation");
  });

  it("keeps Starting… and an indeterminate bar without a Content-Length", async () => {
    const record = join(folder, "unsized-restarted");
    host.publish({ version: "0.3.0", bytes: restartPackage(record, 3 * 1024 * 1024), chunkBytes: 256 * 1024, chunkDelayMs: 100, omitContentLength: true });
    const { ui } = await start("unsized", false);
    await ui.click(await ui.byRole("button", "Yes", { timeoutMs: 15_000 }));
    await ui.click(await ui.byRole("button", "Update now", { timeoutMs: 15_000 }));
    const seen = new Set<string>();
    for (let at = Date.now(); Date.now() - at < 60_000 && !existsSync(record); ) {
      try {
        const sample = await app!.execute<string | null>(`
          const detail = document.querySelector("[data-corvane-updates] .cr-update-toast__detail");
          const bar = document.querySelector("[data-corvane-updates] progress");
          return detail && bar ? detail.textContent + "|" + bar.getAttribute("value") : null;`);
        if (sample) seen.add(sample);
      } catch {
        // The program is restarting.
      }
      await sleep(50);
    }
    expect(existsSync(record)).toBe(true);
    expect([...seen]).toEqual(["Starting…|null"]);
  });

  it("shows a bad signature as an update that didn't finish, with Try again and Later", async () => {
    host.publish({ version: "0.3.0", notes: "n", bytes: restartPackage(join(folder, "never"), 8192), badSignature: true });
    const { ui, installed } = await start("bad", false);
    const size = readFileSync(installed).length;
    await ui.click(await ui.byRole("button", "Yes", { timeoutMs: 15_000 }));
    await ui.click(await ui.byRole("button", "Update now", { timeoutMs: 15_000 }));
    await ui.waitUntil(async () => (await toastTexts(app!))[0] === "The update didn't finish", { timeoutMs: 30_000 });
    expect(await toastButtons(app!)).toEqual(["What's new", "Try again", "Later"]);
    expect(readFileSync(installed).length).toBe(size);
  });

  it("says in-app updates are not available in the shipped program", async () => {
    const notes = join(folder, "shipped-vault");
    mkdirSync(notes);
    writeFileSync(join(notes, "a.md"), "a\n");
    const id = vaultIdFor(notes);
    app = await startApp({
      prepare: (dataFolder) => {
        withRecentVaults([{ id, name: "shipped-vault", path: notes, lastOpenedMs: 1700000000000 }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      },
    });
    const ui = pageUi(app);
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    await ui.press("Ctrl+,");
    await ui.click(await ui.byRole("tab", "Updates"));
    await ui.waitUntil(
      `return document.querySelector("#st-panel .cr-settings-section__desc")?.textContent === "Corvane 0.2.0. In-app updates are not available in this build.";`,
    );
    expect(await app.execute(`return ${updatesHost};`)).toBeNull();
  });
});
