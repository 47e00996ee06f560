/**
 * The Google fake program (build/release/corvane-google-fake) and a keyring
 * of the test's own, for desktop tests of sync through the test executable
 * (build/release/corvane-test-google).
 *
 *   const fake = await startGoogleFake();
 *   const keyring = await startKeyringSession();
 *   const app = await startApp({ binary: testExecutable, env: { ...keyring.env, CORVANE_TEST_GOOGLE: fake.address } });
 *   await fake.hold("authorize");  ...  await fake.release();
 *   const files = await fake.files();
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface, type Interface } from "node:readline";
import { repositoryRoot } from "./app";
import { firstLine, stopChild } from "./children";

/** The program with the test's Google settings. */
export const testExecutable = join(repositoryRoot, "build/release/corvane-test-google");
const fakeBinary = join(repositoryRoot, "build/release/corvane-google-fake");
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The fake's endpoints, as its line commands name them. */
export type GoogleEndpoint =
  | "authorize"
  | "token"
  | "revoke"
  | "list"
  | "download"
  | "create"
  | "upload_bytes"
  | "update"
  | "remove";

/** One file of the fake's application-data space (its bytes as text). */
export interface FakeDriveFile {
  id: string;
  name: string;
  properties: Record<string, string>;
  size: number;
  text: string;
}

/** One request the fake received. */
export interface FakeRequest {
  method: string;
  target: string;
  endpoint: GoogleEndpoint | "";
  body: string;
}

/** The running fake: its address (CORVANE_TEST_GOOGLE) and its line commands. */
export interface GoogleFakeProgram {
  readonly address: string;
  /** Holds every request of the endpoint until `release`. */
  hold(endpoint: GoogleEndpoint): Promise<void>;
  release(): Promise<void>;
  /** Waits until `count` requests are held. */
  waitHeld(count: number): Promise<void>;
  /** The endpoint's next request answers `status` with Drive's error reason. */
  fail(endpoint: GoogleEndpoint, status: number, reason?: string): Promise<void>;
  files(): Promise<FakeDriveFile[]>;
  requests(): Promise<FakeRequest[]>;
  /** Closes its standard input and waits for it to end. */
  stop(): Promise<void>;
}

/** Sends one line at a time and waits for the one-line answer. */
function lineChannel(child: ChildProcess, lines: Interface) {
  let queue: Promise<unknown> = Promise.resolve();
  const answers: ((line: string) => void)[] = [];
  lines.on("line", (line) => answers.shift()?.(line));
  return (command: string): Promise<string> => {
    const next = queue.then(
      () =>
        new Promise<string>((resolve, reject) => {
          answers.push(resolve);
          child.stdin!.write(`${command}\n`, (error) => (error ? reject(error) : undefined));
        }),
    );
    queue = next.catch(() => undefined);
    return next;
  };
}

/** Starts the Google fake program. */
export async function startGoogleFake(): Promise<GoogleFakeProgram> {
  const child = spawn(fakeBinary, [], { stdio: ["pipe", "pipe", "inherit"] });
  const address = await firstLine(child, "the Google fake");
  const send = lineChannel(child, createInterface({ input: child.stdout! }));
  const ok = async (command: string) => {
    const answer = await send(command);
    if (answer !== "ok") throw new Error(`the Google fake answered ${answer} to ${command}`);
  };
  return {
    address,
    hold: (endpoint) => ok(`hold ${endpoint}`),
    release: () => ok("release"),
    waitHeld: (count) => ok(`wait-held ${count}`),
    fail: (endpoint, status, reason = "") => ok(`fail ${endpoint} ${status} ${reason}`.trim()),
    files: async () => JSON.parse(await send("files")) as FakeDriveFile[],
    requests: async () => JSON.parse(await send("requests")) as FakeRequest[],
    async stop() {
      const ended = new Promise((done) => child.once("exit", done));
      child.stdin!.end();
      await Promise.race([ended, sleep(3000)]);
      await stopChild(child);
    },
  };
}

/** A D-Bus session with an unlocked keyring: the program's environment and its stop. */
export interface KeyringSession {
  readonly env: Record<string, string>;
  stop(): Promise<void>;
}

/**
 * A D-Bus session of the test's own with an unlocked GNOME keyring (Secret
 * Service only) under a throwaway HOME: the environment to start the program
 * with, and a stop that ends the bus (the keyring daemon leaves with it).
 */
export async function startKeyringSession(): Promise<KeyringSession> {
  const home = mkdtempSync(join(tmpdir(), "corvane-sync-keyring-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  const env: Record<string, string> = {
    HOME: home,
    XDG_RUNTIME_DIR: join(home, "run"),
    XDG_DATA_HOME: join(home, "data"),
  };
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "ignore"],
  });
  env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus, "dbus-daemon");
  // The daemon needs a non-empty password on its standard input to unlock.
  const keyring = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "ignore", "inherit"],
  });
  keyring.stdin!.end("corvane-test-keyring");
  await new Promise((done) => keyring.once("exit", done));
  return {
    env,
    async stop() {
      await stopChild(bus);
      rmSync(home, { recursive: true, force: true });
    },
  };
}
