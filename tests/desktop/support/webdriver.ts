/**
 * A small W3C WebDriver client for WebKitWebDriver: just the endpoints the
 * desktop tests use (sessions, scripts, the current address, elements,
 * input actions and screenshots).
 */
import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";

/** A W3C WebDriver error answer, with its error code and message. */
export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
  }
}

/** A free TCP port on the loopback interface. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The key under which W3C WebDriver hands out element references. */
export const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

/** A reference to one element of the page, as scripts and element commands exchange it. */
export interface ElementRef {
  readonly [ELEMENT_KEY]: string;
}

/** Whether a script's answer is an element reference. */
export function isElementRef(value: unknown): value is ElementRef {
  return typeof value === "object" && value !== null && typeof (value as Record<string, unknown>)[ELEMENT_KEY] === "string";
}

/** An element's rectangle in CSS pixels of the page. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** One input source of a W3C "perform actions" request. */
export interface ActionSource {
  type: "key" | "pointer" | "none";
  id: string;
  parameters?: { pointerType: "mouse" | "pen" | "touch" };
  actions: Record<string, unknown>[];
}

/** A running WebKitWebDriver process. */
export class WebDriverServer {
  private constructor(
    readonly process: ChildProcess,
    readonly base: string,
    readonly log: string[],
  ) {}

  /** Starts WebKitWebDriver on a free port with `env` and waits until it answers. */
  static async start(env: NodeJS.ProcessEnv): Promise<WebDriverServer> {
    const port = await freePort();
    const log: string[] = [];
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    child.stdout?.on("data", (chunk) => log.push(String(chunk)));
    child.stderr?.on("data", (chunk) => log.push(String(chunk)));
    const server = new WebDriverServer(child, `http://127.0.0.1:${port}`, log);
    const deadline = Date.now() + 15_000;
    while (Date.now() < deadline) {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${log.join("")}`);
      try {
        const response = await fetch(`${server.base}/status`);
        if (response.ok) return server;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    child.kill("SIGKILL");
    throw new Error("WebKitWebDriver did not start");
  }

  /** Sends one command; answers its `value` or throws a WebDriverError. */
  async command<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? undefined : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json()) as { value: T };
    // W3C errors come with a non-2xx status; a 2xx value is the answer, even
    // when it happens to carry a key named "error".
    if (!response.ok) {
      const error = answer.value as { error?: string; message?: string } | null;
      throw new WebDriverError(String(error?.error ?? response.status), String(error?.message ?? ""));
    }
    return answer.value;
  }

  /** Ends the driver process. */
  async stop(): Promise<void> {
    if (this.process.exitCode !== null) return;
    const ended = new Promise((resolve) => this.process.once("exit", resolve));
    this.process.kill("SIGTERM");
    await Promise.race([ended, sleep(3000)]);
    if (this.process.exitCode === null) this.process.kill("SIGKILL");
  }
}

/** One WebDriver session: the browser the driver started. */
export class WebDriverSession {
  constructor(
    readonly server: WebDriverServer,
    readonly id: string,
  ) {}

  static async create(server: WebDriverServer, capabilities: Record<string, unknown>): Promise<WebDriverSession> {
    const value = await server.command<{ sessionId: string }>("POST", "/session", {
      capabilities: { alwaysMatch: capabilities },
    });
    return new WebDriverSession(server, value.sessionId);
  }

  private path(suffix: string): string {
    return `/session/${this.id}${suffix}`;
  }

  /** Runs `script` (a function body) in the page and answers its return value. */
  execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.server.command<T>("POST", this.path("/execute/sync"), { script, args });
  }

  /** Runs `script` with a callback as its last argument and answers what it is called with. */
  executeAsync<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.server.command<T>("POST", this.path("/execute/async"), { script, args });
  }

  /** The address of the top-level page. */
  url(): Promise<string> {
    return this.server.command<string>("GET", this.path("/url"));
  }

  /** The handles of the open windows. */
  windowHandles(): Promise<string[]> {
    return this.server.command<string[]>("GET", this.path("/window/handles"));
  }

  /** The window's size and position. */
  windowRect(): Promise<{ x: number; y: number; width: number; height: number }> {
    return this.server.command("GET", this.path("/window/rect"));
  }

  /** Asks for a new window size; answers the size the window took. */
  setWindowRect(rect: { width: number; height: number }): Promise<{ x: number; y: number; width: number; height: number }> {
    return this.server.command("POST", this.path("/window/rect"), rect);
  }

  /** Sets the script time-out in milliseconds. */
  setScriptTimeout(ms: number): Promise<unknown> {
    return this.server.command("POST", this.path("/timeouts"), { script: ms });
  }

  /** The first element matching a CSS selector (throws "no such element" when none does). */
  findElement(css: string, from?: ElementRef): Promise<ElementRef> {
    const base = from ? `/element/${from[ELEMENT_KEY]}` : "";
    return this.server.command("POST", this.path(`${base}/element`), { using: "css selector", value: css });
  }

  /** Every element matching a CSS selector, in document order. */
  findElements(css: string, from?: ElementRef): Promise<ElementRef[]> {
    const base = from ? `/element/${from[ELEMENT_KEY]}` : "";
    return this.server.command("POST", this.path(`${base}/elements`), { using: "css selector", value: css });
  }

  /** Clicks the element's centre after scrolling it into view, as a user would. */
  async clickElement(element: ElementRef): Promise<void> {
    await this.server.command("POST", this.path(`/element/${element[ELEMENT_KEY]}/click`), {});
  }

  /** Focuses the element and types `text` into it key by key. */
  async sendKeysToElement(element: ElementRef, text: string): Promise<void> {
    await this.server.command("POST", this.path(`/element/${element[ELEMENT_KEY]}/value`), { text });
  }

  /** The element's rectangle in page coordinates. */
  elementRect(element: ElementRef): Promise<Rect> {
    return this.server.command("GET", this.path(`/element/${element[ELEMENT_KEY]}/rect`));
  }

  /** The element's text as rendered. */
  elementText(element: ElementRef): Promise<string> {
    return this.server.command("GET", this.path(`/element/${element[ELEMENT_KEY]}/text`));
  }

  /** Performs a sequence of input actions (keys, pointer moves, presses, pauses). */
  async performActions(actions: ActionSource[]): Promise<void> {
    await this.server.command("POST", this.path("/actions"), { actions });
  }

  /** Releases every key and button the actions still hold. */
  async releaseActions(): Promise<void> {
    await this.server.command("DELETE", this.path("/actions"));
  }

  /** A PNG of the page's viewport. */
  async screenshot(): Promise<Buffer> {
    const base64 = await this.server.command<string>("GET", this.path("/screenshot"));
    return Buffer.from(base64, "base64");
  }

  /** Ends the session; the driver closes the browser. */
  async delete(): Promise<void> {
    await this.server.command("DELETE", this.path(""));
  }
}
