// Updating the program from its page: a copy of the test executable
// (build/release/corvane-test-google, whose update address, key and CA come from the
// environment) checks our own update host over TLS, installs a package signed
// with minisign over itself while the page hears the progress, and restarts
// as the new program with the same arguments.
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repositoryRoot, startApp, type DesktopApp } from "./support/app";

const testExecutable = join(repositoryRoot, "build/release/corvane-test-google");

// A CA of the test's own and a certificate for 127.0.0.1 signed by it.
function makeCertificates(folder: string): { ca: string; cert: string; key: string } {
  const run = (...args: string[]) => execFileSync("openssl", args, { stdio: "ignore" });
  const curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  const file = (name: string) => join(folder, name);
  run("req", "-x509", ...curve, "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj", "/CN=Test CA");
  run("req", ...curve, "-keyout", file("server.key"), "-out", file("server.csr"), "-subj", "/CN=update host");
  execFileSync("sh", ["-c", `printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > '${file("ext")}'`]);
  run("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial",
      "-days", "2", "-out", file("server.pem"), "-extfile", file("ext"));
  return { ca: file("ca.pem"), cert: file("server.pem"), key: file("server.key") };
}

describe("in-app update", () => {
  let folder: string;
  let server: Server;
  let app: DesktopApp | undefined;
  const requests: string[] = [];

  beforeAll(() => {
    if (!existsSync(testExecutable)) throw new Error(`${testExecutable} is missing: run scripts/build first`);
    folder = mkdtempSync(join(tmpdir(), "corvane-update-"));
  });
  afterAll(async () => {
    await app?.close();
    server?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it("checks, installs with progress and restarts as the new program", async () => {
    const tls = makeCertificates(folder);
    execFileSync("minisign", ["-G", "-W", "-p", join(folder, "key.pub"), "-s", join(folder, "key.sec")], { stdio: "ignore" });
    const keySetting = readFileSync(join(folder, "key.pub")).toString("base64");

    // The new program records its arguments; the padding after `exit` makes a
    // package large enough for several progress events.
    const record = join(folder, "restarted-with");
    const pkg = join(folder, "package");
    execFileSync("sh", ["-c", `printf '#!/bin/sh\\nprintf "%%s\\\\n" "$@" > "${record}"\\nexit 0\\n' > '${pkg}'; head -c 3000000 /dev/zero | tr '\\0' '#' >> '${pkg}'`]);
    execFileSync("minisign", ["-S", "-s", join(folder, "key.sec"), "-m", pkg], { stdio: "ignore" });
    const packageBytes = readFileSync(pkg);
    const signature = readFileSync(`${pkg}.minisig`).toString("base64");

    server = createServer({ key: readFileSync(tls.key), cert: readFileSync(tls.cert) }, (request, response) => {
      requests.push(request.url ?? "");
      const port = (server.address() as AddressInfo).port;
      if (request.url === "/updates/latest.json") {
        const manifest = {
          version: "0.3.0",
          notes: "Faster",
          platforms: {
            "linux-x86_64": { signature, url: `https://127.0.0.1:${port}/packages/corvane-0.3.0` },
          },
        };
        response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(manifest));
      } else if (request.url === "/packages/corvane-0.3.0") {
        response.writeHead(200, { "Content-Length": String(packageBytes.length) }).end(packageBytes);
      } else {
        response.writeHead(404).end();
      }
    });
    await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
    const address = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;

    const installed = join(folder, "app", "corvane");
    mkdirSync(join(folder, "app"));
    copyFileSync(testExecutable, installed);
    chmodSync(installed, 0o755);
    const originalSize = statSync(installed).size;

    app = await startApp({
      binary: installed,
      env: { CORVANE_TEST_UPDATE_ADDRESS: address, CORVANE_TEST_UPDATE_KEY: keySetting, CORVANE_TEST_UPDATE_CA: tls.ca },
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
