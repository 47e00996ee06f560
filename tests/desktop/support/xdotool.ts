/**
 * Real input on the X display with xdotool, for what WebDriver's synthetic
 * input cannot do in WebKitGTK: HTML drag and drop (WebDriver's pointer
 * actions fire `dragstart` but never `dragover` or `drop`) and native GTK
 * dialogs, which live outside the page.
 *
 *   const screen = await screenInput(app);
 *   await screen.drag(".sh-tab:nth-child(2)", ".sh-group__body", { to: { x: 0.9, y: 0.5 } });
 *   await screen.waitForWindow("Choose a folder");
 *   await screen.typeText("/tmp/vault");
 *   await screen.key("Return");
 *
 * The program and xdotool must share the DISPLAY (xvfb-run gives both the
 * same one). Bare Xvfb has no window manager; `startWindowManager` runs
 * openbox for tests that need one (maximising, focus of native dialogs).
 */
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";
import type { DesktopApp } from "./app";
import { pageUi, type Target } from "./ui";
import { isElementRef } from "./webdriver";

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Steps a drag moves in, so the page sees enter, over and leave on its way. */
const DRAG_STEPS = 12;
/** Pause between drag steps: WebKitGTK coalesces motion that comes faster. */
const DRAG_STEP_MS = 25;
/** How long a search for a native window waits. */
const WINDOW_WAIT_MS = 10_000;

/** Runs xdotool with these arguments and answers its output. */
export async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run("xdotool", args, { env: process.env });
  return stdout;
}

/** A point in the target's rectangle, as fractions of its width and height (0.5, 0.5 is the centre). */
export interface RelativePoint {
  x: number;
  y: number;
}

/** How long the first probe motion may take to reach the page. */
const PROBE_SETTLE_MS = 150;

/** Input on the screen for one window; see the module comment. */
export interface ScreenInput {
  /** Where the page's (0, 0) is on the screen. */
  readonly origin: { x: number; y: number };
  /** The screen point of a point of the page. */
  toScreen(x: number, y: number): { x: number; y: number };
  /** Presses the button over `from`, moves in steps to `to` and releases it there. */
  drag(from: Target, to: Target | { x: number; y: number }, options?: { from?: RelativePoint; to?: RelativePoint }): Promise<void>;
  /** Moves the real pointer to a point of the page. */
  moveTo(x: number, y: number): Promise<void>;
  /** Presses keys by their X names ("Return", "Escape", "ctrl+a", "Menu"), one after the other. */
  key(...keys: string[]): Promise<void>;
  /** Types text into whatever window has the keyboard focus. */
  typeText(text: string): Promise<void>;
  /** Waits for a window whose title matches `title` (a regular expression) and answers its X id. */
  waitForWindow(title: string, timeoutMs?: number): Promise<string>;
  /** Whether a window whose title matches `title` exists now. */
  hasWindow(title: string): Promise<boolean>;
  /** Gives a window the keyboard focus. */
  focusWindow(windowId: string): Promise<void>;
}

/**
 * Measures where the page sits on the screen (by moving the real pointer and
 * reading where the page saw it) and answers the screen input for it.
 */
export async function screenInput(app: DesktopApp): Promise<ScreenInput> {
  const ui = pageUi(app);
  const windowRect = await app.session.windowRect();
  const probe = { x: windowRect.x + 40, y: windowRect.y + 40 };
  // Two moves, so a pointer already resting on the probe point still makes
  // motion; the page listens only for the second, which ends on the probe.
  await xdotool("mousemove", String(probe.x + 5), String(probe.y + 5));
  await sleep(PROBE_SETTLE_MS);
  await app.execute(`
    window.__corvaneProbe = null;
    window.addEventListener("mousemove", (e) => { window.__corvaneProbe = { x: e.clientX, y: e.clientY, sx: e.screenX, sy: e.screenY }; }, { once: true });
  `);
  await xdotool("mousemove", String(probe.x), String(probe.y));
  let seen: { x: number; y: number } | null = null;
  const deadline = Date.now() + 3000;
  while (!seen && Date.now() < deadline) {
    seen = await app.execute<{ x: number; y: number } | null>("return window.__corvaneProbe;");
    if (!seen) await sleep(30);
  }
  if (!seen) throw new Error("the page saw no pointer motion: is the program on this DISPLAY?");
  const origin = { x: probe.x - seen.x, y: probe.y - seen.y };

  const toScreen = (x: number, y: number) => ({ x: Math.round(origin.x + x), y: Math.round(origin.y + y) });

  async function pointOf(target: Target | { x: number; y: number }, at: RelativePoint = { x: 0.5, y: 0.5 }) {
    if (typeof target === "object" && !isElementRef(target)) return toScreen(target.x, target.y);
    const rect = await ui.rect(target);
    return toScreen(rect.x + rect.width * at.x, rect.y + rect.height * at.y);
  }

  async function waitForWindow(title: string, timeoutMs = WINDOW_WAIT_MS): Promise<string> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const ids = (await xdotool("search", "--onlyvisible", "--name", title)).trim().split("\n").filter(Boolean);
        if (ids.length > 0) return ids[ids.length - 1]!;
      } catch {
        // xdotool search exits 1 when nothing matches
      }
      if (Date.now() > deadline) throw new Error(`no window titled ${title} appeared`);
      await sleep(100);
    }
  }

  return {
    origin,
    toScreen,
    async drag(from, to, options = {}) {
      const start = await pointOf(from, options.from);
      const end = await pointOf(to, options.to);
      await xdotool("mousemove", String(start.x), String(start.y));
      await sleep(DRAG_STEP_MS);
      await xdotool("mousedown", "1");
      await sleep(DRAG_STEP_MS);
      for (let step = 1; step <= DRAG_STEPS; step += 1) {
        const x = Math.round(start.x + ((end.x - start.x) * step) / DRAG_STEPS);
        const y = Math.round(start.y + ((end.y - start.y) * step) / DRAG_STEPS);
        await xdotool("mousemove", String(x), String(y));
        await sleep(DRAG_STEP_MS);
      }
      // One more motion on the target: the drop lands on the last "dragover".
      await xdotool("mousemove", String(end.x + 1), String(end.y));
      await sleep(DRAG_STEP_MS);
      await xdotool("mousemove", String(end.x), String(end.y));
      await sleep(DRAG_STEP_MS);
      await xdotool("mouseup", "1");
      await sleep(DRAG_STEP_MS);
    },
    async moveTo(x, y) {
      const point = toScreen(x, y);
      await xdotool("mousemove", String(point.x), String(point.y));
    },
    async key(...keys) {
      for (const key of keys) await xdotool("key", "--clearmodifiers", key);
    },
    async typeText(text) {
      await xdotool("type", "--delay", "20", text);
    },
    waitForWindow,
    async hasWindow(title) {
      try {
        return (await xdotool("search", "--onlyvisible", "--name", title)).trim() !== "";
      } catch {
        return false;
      }
    },
    async focusWindow(windowId) {
      await xdotool("windowactivate", "--sync", windowId).catch(() => xdotool("windowfocus", "--sync", windowId));
    },
  };
}

/** A running window manager on the tests' display. */
export interface WindowManager {
  stop(): Promise<void>;
}

/** Starts openbox on the current DISPLAY (maximising and window focus need a window manager). */
export async function startWindowManager(): Promise<WindowManager> {
  const child: ChildProcess = spawn("openbox", ["--sm-disable"], { env: process.env, stdio: "ignore" });
  // openbox takes the display within a moment; there is nothing to poll for.
  await sleep(500);
  if (child.exitCode !== null) throw new Error(`openbox ended at once (exit ${child.exitCode})`);
  return {
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((done) => child.once("exit", done));
      child.kill("SIGTERM");
      await Promise.race([ended, sleep(2000)]);
    },
  };
}
