/**
 * Starting the real Corvane executable for a desktop end-to-end test.
 *
 * `startApp()` makes a fresh temporary XDG_CONFIG_HOME (so the data folder
 * `$XDG_CONFIG_HOME/app.corvane.desktop` is the test's own), starts
 * WebKitWebDriver with that environment, opens a session whose browser is
 * the executable started with `--automation`, and waits until the page from
 * corvane://localhost/ has loaded with its bridge. The returned `DesktopApp`
 * calls commands through the page's own `window.__CORVANE__.invoke`, runs
 * scripts in the page, and reads and writes files in the data folder.
 * Always `await app.close()` (e.g. in afterEach).
 *
 *   const app = await startApp();
 *   const answer = await app.invoke("recent_vaults_list", {});
 *   expect(answer.ok).toBe(true);
 *
 * The executable is build/release/corvane unless CORVANE_BINARY names another.
 */
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { WebDriverServer, WebDriverSession } from "./webdriver";

/** The repository's root folder. */
export const repositoryRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");

/** The executable the tests drive. */
export const binaryPath = process.env.CORVANE_BINARY ?? join(repositoryRoot, "build/release/corvane");

/** The outcome of one command call made by the page. */
export type InvokeOutcome<T = unknown> = { ok: true; value: T } | { ok: false; error: unknown };

export interface StartOptions {
  /** Use this configuration folder instead of a fresh temporary one (it is not removed). */
  configHome?: string;
  /** Called with the data folder before the program starts, e.g. to place recent-vaults.json. */
  prepare?: (dataFolder: string) => void;
  /** Extra environment of the program. */
  env?: Record<string, string>;
  /** Another executable than `binaryPath` (e.g. the test executable). */
  binary?: string;
}

/** One entry of recent-vaults.json as the program stores it. */
export interface RecentVaultEntry {
  id: string;
  name: string;
  path: string;
  lastOpenedMs: number;
}

/** A `prepare` that lists these vaults in recent-vaults.json, which approves their folders at start. */
export function withRecentVaults(entries: RecentVaultEntry[]): (dataFolder: string) => void {
  return (dataFolder) => writeFileSync(join(dataFolder, "recent-vaults.json"), JSON.stringify(entries));
}

export interface DesktopApp {
  /** The XDG_CONFIG_HOME of this run. */
  readonly configHome: string;
  /** The program's data folder inside it. */
  readonly dataFolder: string;
  readonly session: WebDriverSession;
  /** Calls a command through the page's bridge and reports its answer or refusal. */
  invoke<T = unknown>(command: string, args?: unknown, headers?: Record<string, string>): Promise<InvokeOutcome<T>>;
  /** Calls a command with a raw byte body; a binary answer arrives as an array of byte values. */
  invokeBytes<T = unknown>(
    command: string,
    bytes: Uint8Array,
    headers?: Record<string, string>,
  ): Promise<InvokeOutcome<T | number[]>>;
  /** Runs a function body in the page and answers its value. */
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T>;
  /** Runs a function body whose last argument is the callback that ends it. */
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T>;
  /** Waits until `check` (a function body answering a boolean) holds in the page. */
  waitFor(check: string, timeoutMs?: number): Promise<void>;
  /** Reads a file of the data folder (path relative to it). */
  readDataFile(relative: string): string;
  /** Writes a file of the data folder, making its folders. */
  writeDataFile(relative: string, content: string): void;
  /** Ends the session, the program and the driver, and removes the temporary folder. */
  close(): Promise<void>;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// Turns binary answers into plain arrays so they survive the JSON of the wire protocol.
const INVOKE_SCRIPT = `
  const [command, args, headers, asBytes, done] = arguments;
  const bridge = window.__CORVANE__;
  const payload = asBytes ? new Uint8Array(args) : args;
  const call = headers ? bridge.invoke(command, payload, headers) : bridge.invoke(command, payload);
  call.then(
    (value) => done({ ok: true, value: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : value }),
    (error) => done({ ok: false, error }),
  );
`;

/** How long a program asked to close may take to end. */
const EXIT_WAIT_MS = 8000;

/** Waits until the program has ended after its window was asked to close: its page stops answering. */
export async function waitForExit(desktop: DesktopApp): Promise<void> {
  const deadline = Date.now() + EXIT_WAIT_MS;
  while (Date.now() < deadline) {
    try {
      await desktop.execute("return 1;");
      await new Promise((done) => setTimeout(done, 200));
    } catch {
      return;
    }
  }
  throw new Error("the program did not end");
}

/** How long the driver may take to end its session. */
const SESSION_DELETE_WAIT_MS = 10_000;

/** How long a closed program may take to flush and end before the test ends it. */
const PROGRAM_END_WAIT_MS = 15_000;

/** The id of the program process started with this data folder (found by its environment), or null when it has ended. */
export function programPid(configHome: string): number | null {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // An ended process waiting to be reaped has an empty command line.
      if (!readFileSync(`/proc/${entry}/cmdline`, "latin1").includes("corvane")) continue;
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(`XDG_CONFIG_HOME=${configHome}`)) return Number(entry);
    } catch {
      // a process that ended meanwhile
    }
  }
  return null;
}

/** Waits until the program of this data folder has ended; one that outlives the wait is killed. */
async function waitForProgramEnd(configHome: string): Promise<void> {
  const deadline = Date.now() + PROGRAM_END_WAIT_MS;
  for (;;) {
    const pid = programPid(configHome);
    if (pid === null) return;
    if (Date.now() > deadline) {
      console.warn(`the program (pid ${pid}) did not end ${PROGRAM_END_WAIT_MS} ms after its window closed; killing it`);
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // it ended just now
      }
      await sleep(200);
      return;
    }
    await sleep(100);
  }
}

/** Starts the program for one test; see the module comment. */
export async function startApp(options: StartOptions = {}): Promise<DesktopApp> {
  const binary = options.binary ?? binaryPath;
  if (!existsSync(binary)) throw new Error(`${binary} is missing: run scripts/build first`);
  const ownFolder = options.configHome === undefined;
  const configHome = options.configHome ?? mkdtempSync(join(tmpdir(), "corvane-desktop-"));
  const dataFolder = join(configHome, "app.corvane.desktop");
  if (options.prepare) {
    mkdirSync(dataFolder, { recursive: true, mode: 0o700 });
    options.prepare(dataFolder);
  }
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    ...options.env,
    XDG_CONFIG_HOME: configHome,
    TZ: "Europe/Berlin",
    LANG: "en_US.UTF-8",
  };
  const server = await WebDriverServer.start(env);
  let session: WebDriverSession;
  try {
    session = await WebDriverSession.create(server, {
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
  } catch (error) {
    await server.stop();
    if (ownFolder) rmSync(configHome, { recursive: true, force: true });
    throw new Error(`could not start ${binary}: ${String(error)}\n${server.log.join("")}`);
  }
  await session.setScriptTimeout(30_000);

  const app: DesktopApp = {
    configHome,
    dataFolder,
    session,
    invoke(command, args = {}, headers) {
      return session.executeAsync(INVOKE_SCRIPT, [command, args, headers ?? null, false]);
    },
    invokeBytes(command, bytes, headers) {
      return session.executeAsync(INVOKE_SCRIPT, [command, Array.from(bytes), headers ?? null, true]);
    },
    execute(script, ...args) {
      return session.execute(script, args);
    },
    executeAsync(script, ...args) {
      return session.executeAsync(script, args);
    },
    async waitFor(check, timeoutMs = 15_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        try {
          if (await session.execute<boolean>(check)) return;
        } catch {
          // the page may be between documents
        }
        if (Date.now() > deadline) throw new Error(`timed out waiting for: ${check}`);
        await sleep(100);
      }
    },
    readDataFile(relative) {
      return readFileSync(join(dataFolder, relative), "utf8");
    },
    writeDataFile(relative, content) {
      const target = join(dataFolder, relative);
      mkdirSync(dirname(target), { recursive: true });
      writeFileSync(target, content);
    },
    async close() {
      // The driver may wait on a program that does not end; that program is killed below.
      await Promise.race([session.delete().catch(() => undefined), sleep(SESSION_DELETE_WAIT_MS)]);
      // The driver answers before the program has flushed its last state:
      // wait for the process itself, so nothing writes into a folder a test removes next.
      await waitForProgramEnd(configHome);
      await server.stop();
      if (ownFolder) rmSync(configHome, { recursive: true, force: true });
    },
  };
  try {
    await app.waitFor("return document.readyState === 'complete' && typeof window.__CORVANE__ === 'object';");
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}
