// Updating the program from its page: a copy of the test executable
// (build/release/corvane-test-google, whose update address, key and CA come from the
// environment) checks our own update host over TLS, installs a package signed
// with minisign over itself while the page hears the progress, and restarts
// as the new program with the same arguments.
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, type DesktopApp } from "./support/app";
import { testExecutable } from "./support/googleFake";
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
