/**
 * Our own update host for desktop tests of updating: HTTPS on 127.0.0.1 with
 * a certificate from a CA of the test's own, a minisign key pair, the
 * manifest "/updates/latest.json" and one package, signed (or not) as the
 * test asks, sent whole or slowly, with or without a Content-Length.
 *
 *   const host = await startUpdateHost(folder);
 *   host.publish({ version: "0.3.0", notes: "Faster", bytes: packageBytes });
 *   const app = await startApp({ binary: installedCopy, env: host.env });
 */
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { join } from "node:path";

/** The release the host offers. */
export interface PublishedRelease {
  version: string;
  notes?: string;
  /** The package's bytes. */
  bytes: Buffer;
  /** Sign other bytes than these, so the signature does not match. */
  badSignature?: boolean;
  /** Send the package in pieces of this many bytes, one every `chunkDelayMs`. */
  chunkBytes?: number;
  chunkDelayMs?: number;
  /** Leave out the Content-Length, so the size is unknown until the end. */
  omitContentLength?: boolean;
}

export interface UpdateHost {
  /** "https://127.0.0.1:<port>". */
  readonly address: string;
  /** The environment that points the test executable at this host. */
  readonly env: Record<string, string>;
  /** The paths asked for, in order. */
  readonly requests: string[];
  publish(release: PublishedRelease): void;
  stop(): Promise<void>;
}

/** A CA of the test's own and a certificate for 127.0.0.1 signed by it. */
function makeCertificates(folder: string): { ca: string; cert: string; key: string } {
  const run = (...args: string[]) => execFileSync("openssl", args, { stdio: "ignore" });
  const curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  const file = (name: string) => join(folder, name);
  run("req", "-x509", ...curve, "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj", "/CN=Test CA");
  run("req", ...curve, "-keyout", file("server.key"), "-out", file("server.csr"), "-subj", "/CN=update host");
  writeFileSync(file("ext"), "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  run("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial",
      "-days", "2", "-out", file("server.pem"), "-extfile", file("ext"));
  return { ca: file("ca.pem"), cert: file("server.pem"), key: file("server.key") };
}

/** The base64 minisign signature of `bytes` under the folder's secret key. */
function sign(folder: string, bytes: Buffer): string {
  const message = join(folder, "to-sign");
  writeFileSync(message, bytes);
  execFileSync("minisign", ["-S", "-s", join(folder, "key.sec"), "-m", message], { stdio: "ignore" });
  return readFileSync(`${message}.minisig`).toString("base64");
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Starts the host with its keys and certificates in `folder` (which the test removes). */
export async function startUpdateHost(folder: string): Promise<UpdateHost> {
  const tls = makeCertificates(folder);
  execFileSync("minisign", ["-G", "-W", "-p", join(folder, "key.pub"), "-s", join(folder, "key.sec")], { stdio: "ignore" });
  const keySetting = readFileSync(join(folder, "key.pub")).toString("base64");
  const requests: string[] = [];
  let release: (PublishedRelease & { signature: string }) | null = null;

  const server: Server = createServer({ key: readFileSync(tls.key), cert: readFileSync(tls.cert) }, (request, response) => {
    requests.push(request.url ?? "");
    const port = (server.address() as AddressInfo).port;
    if (request.url === "/updates/latest.json" && release) {
      const manifest = {
        version: release.version,
        notes: release.notes ?? "",
        platforms: { "linux-x86_64": { signature: release.signature, url: `https://127.0.0.1:${port}/packages/corvane-${release.version}` } },
      };
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(manifest));
      return;
    }
    if (release && request.url === `/packages/corvane-${release.version}`) {
      const { bytes, chunkBytes, chunkDelayMs = 0, omitContentLength } = release;
      response.writeHead(200, omitContentLength ? {} : { "Content-Length": String(bytes.length) });
      if (!chunkBytes) {
        response.end(bytes);
        return;
      }
      void (async () => {
        for (let at = 0; at < bytes.length && !response.destroyed; at += chunkBytes) {
          response.write(bytes.subarray(at, at + chunkBytes));
          await sleep(chunkDelayMs);
        }
        response.end();
      })();
      return;
    }
    response.writeHead(404).end();
  });
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  const address = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    address,
    env: { CORVANE_TEST_UPDATE_ADDRESS: address, CORVANE_TEST_UPDATE_KEY: keySetting, CORVANE_TEST_UPDATE_CA: tls.ca },
    requests,
    publish(next) {
      const signed = next.badSignature ? Buffer.concat([next.bytes, Buffer.from("tampered")]) : next.bytes;
      release = { ...next, signature: sign(folder, signed) };
    },
    async stop() {
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
    },
  };
}
