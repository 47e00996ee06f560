/**
 * Driving the real window as a user does: finding elements by CSS or by role
 * and accessible name, clicking, typing, key chords and hovering through
 * WebDriver input actions, waiting for a condition, and screenshots.
 *
 *   const ui = pageUi(app);
 *   await ui.click(await ui.byRole("button", "Open folder"));
 *   await ui.press("Ctrl+Shift+P");
 *   await ui.type("split");
 *   await ui.waitUntil("return document.querySelector('.cr-modal') === null;");
 *
 * Targets are CSS selectors or element references; look-ups wait (up to the
 * time-out) for the element to appear.
 */
import { writeFileSync, mkdirSync } from "node:fs";
import { dirname } from "node:path";
import type { DesktopApp } from "./app";
import { ELEMENT_KEY, isElementRef, type ActionSource, type ElementRef, type Rect } from "./webdriver";

/** A CSS selector or an element reference. */
export type Target = string | ElementRef;

/** How long look-ups and waits try before they fail. */
export const DEFAULT_WAIT_MS = 10_000;
const POLL_MS = 50;

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// WebDriver's code points for the named keys a chord may hold.
const KEY_CODES: Readonly<Record<string, string>> = {
  ctrl: "\uE009",
  control: "\uE009",
  shift: "\uE008",
  alt: "\uE00A",
  meta: "\uE03D",
  enter: "\uE007",
  return: "\uE006",
  escape: "\uE00C",
  esc: "\uE00C",
  tab: "\uE004",
  backspace: "\uE003",
  delete: "\uE017",
  space: "\uE00D",
  arrowup: "\uE013",
  arrowdown: "\uE015",
  arrowleft: "\uE012",
  arrowright: "\uE014",
  home: "\uE011",
  end: "\uE010",
  pageup: "\uE00E",
  pagedown: "\uE00F",
  f1: "\uE031",
  f2: "\uE032",
  f3: "\uE033",
  f4: "\uE034",
  f5: "\uE035",
  f6: "\uE036",
  f7: "\uE037",
  f8: "\uE038",
  f9: "\uE039",
  f10: "\uE03A",
  f11: "\uE03B",
  f12: "\uE03C",
};

const MODIFIERS = new Set(["ctrl", "control", "shift", "alt", "meta"]);

/**
 * The WebDriver key values of a chord such as "Ctrl+Shift+P", "Shift+Tab",
 * "Escape" or "+" (a "+" right after a separator, or alone, is the plus key).
 */
export function chordKeys(chord: string): { modifiers: string[]; key: string } {
  const parts: string[] = [];
  let current = "";
  for (let i = 0; i < chord.length; i += 1) {
    const char = chord[i]!;
    if (char === "+" && current !== "") {
      parts.push(current);
      current = "";
    } else {
      current += char;
    }
  }
  if (current !== "") parts.push(current);
  if (parts.length === 0) throw new Error(`empty key chord "${chord}"`);
  const names = parts.map((part) => {
    const code = KEY_CODES[part.toLowerCase()];
    if (code) return { modifier: MODIFIERS.has(part.toLowerCase()), value: code };
    if ([...part].length === 1) return { modifier: false, value: part };
    throw new Error(`unknown key "${part}" in chord "${chord}"`);
  });
  const key = names.pop()!;
  if (names.some((name) => !name.modifier)) throw new Error(`only modifiers may precede the key in "${chord}"`);
  return { modifiers: names.map((name) => name.value), key: key.value };
}

/** What the page reports about its focused element. */
export interface FocusInfo {
  tag: string;
  id: string;
  role: string | null;
  name: string;
  className: string;
}

// Finds visible elements by role and accessible name with the rules that
// matter for the kit: explicit roles first, then the implicit roles of the
// common elements; names from aria-labelledby, aria-label, a label, alt,
// the content (for roles named by their content) or the title.
const ROLE_SCRIPT = `
  const [role, nameSource, nameFlags, exactName, scopeElement, all] = arguments;
  const scope = scopeElement || document;
  const implicit = (el) => {
    const tag = el.tagName.toLowerCase();
    const type = (el.getAttribute("type") || "").toLowerCase();
    if (tag === "button") return "button";
    if (tag === "a" && el.hasAttribute("href")) return "link";
    if (tag === "input") {
      if (["button", "submit", "reset", "image"].includes(type)) return "button";
      if (type === "checkbox") return "checkbox";
      if (type === "radio") return "radio";
      if (type === "range") return "slider";
      if (type === "search") return "searchbox";
      if (type === "hidden") return null;
      return "textbox";
    }
    if (tag === "textarea") return "textbox";
    if (tag === "select") return "combobox";
    if (/^h[1-6]$/.test(tag)) return "heading";
    if (tag === "li") return "listitem";
    if (tag === "ul" || tag === "ol") return "list";
    if (tag === "dialog") return "dialog";
    if (tag === "img") return "img";
    if (tag === "option") return "option";
    if (tag === "nav") return "navigation";
    if (tag === "main") return "main";
    if (tag === "mark") return "mark";
    return null;
  };
  const roleOf = (el) => (el.getAttribute("role") || "").trim().split(/\\s+/)[0] || implicit(el);
  const FROM_CONTENT = new Set(["button", "link", "menuitem", "menuitemradio", "menuitemcheckbox", "option",
    "tab", "heading", "checkbox", "radio", "switch", "treeitem", "cell", "tooltip", "listitem", "mark"]);
  const clean = (text) => (text || "").replace(/\\s+/g, " ").trim();
  const nameOf = (el) => {
    const labelledBy = el.getAttribute("aria-labelledby");
    if (labelledBy) {
      const text = labelledBy.split(/\\s+/).map((id) => document.getElementById(id)).filter(Boolean)
        .map((node) => node.textContent).join(" ");
      if (clean(text)) return clean(text);
    }
    const label = el.getAttribute("aria-label");
    if (clean(label)) return clean(label);
    if (el.labels && el.labels.length) return clean(Array.from(el.labels).map((l) => l.textContent).join(" "));
    if (el.tagName === "IMG" && el.getAttribute("alt")) return clean(el.getAttribute("alt"));
    if (FROM_CONTENT.has(roleOf(el))) {
      const text = clean(el.textContent);
      if (text) return text;
    }
    return clean(el.getAttribute("title") || el.getAttribute("placeholder"));
  };
  const visible = (el) => {
    if (el.closest("[hidden], [inert], [aria-hidden='true']")) return false;
    const style = getComputedStyle(el);
    return el.getClientRects().length > 0 && style.visibility !== "hidden";
  };
  const matcher = nameSource === null ? null : exactName ? (n) => n === nameSource : ((re) => (n) => re.test(n))(new RegExp(nameSource, nameFlags));
  const found = [];
  for (const el of scope.querySelectorAll("*")) {
    if (roleOf(el) !== role || !visible(el)) continue;
    if (matcher && !matcher(nameOf(el))) continue;
    if (!all) return el;
    found.push(el);
  }
  return all ? found : null;
`;

const FOCUS_SCRIPT = `
  const el = document.activeElement;
  if (!el) return null;
  return {
    tag: el.tagName.toLowerCase(),
    id: el.id || "",
    role: el.getAttribute("role"),
    name: (el.getAttribute("aria-label") || el.textContent || "").replace(/\\s+/g, " ").trim(),
    className: typeof el.className === "string" ? el.className : "",
  };
`;

/** The user-level driver of one window; see the module comment. */
export interface PageUi {
  readonly app: DesktopApp;
  /** The first element matching `css`, waiting for it to appear. */
  find(css: string, options?: { within?: ElementRef; timeoutMs?: number }): Promise<ElementRef>;
  /** Every element matching `css` now (perhaps none). */
  findAll(css: string, within?: ElementRef): Promise<ElementRef[]>;
  /** The first visible element with this role and accessible name (a string matches exactly), waiting for it. */
  byRole(role: string, name?: string | RegExp, options?: { within?: ElementRef; timeoutMs?: number }): Promise<ElementRef>;
  /** Every visible element with this role (and name) now. */
  allByRole(role: string, name?: string | RegExp, within?: ElementRef): Promise<ElementRef[]>;
  /** Whether a visible element with this role and name exists now. */
  hasRole(role: string, name?: string | RegExp): Promise<boolean>;
  /** Clicks the target's centre; with modifiers ("Ctrl", "Shift", …) held when given. */
  click(target: Target, options?: { modifiers?: string[]; button?: "left" | "middle" | "right" }): Promise<void>;
  /** Double-clicks the target's centre. */
  doubleClick(target: Target): Promise<void>;
  /** Types text key by key into the focused element. */
  type(text: string): Promise<void>;
  /** Focuses the target (by clicking it) and types text into it. */
  typeInto(target: Target, text: string): Promise<void>;
  /** Presses one chord ("Ctrl+Shift+P", "Shift+Tab", "Escape", "a"). */
  press(chord: string): Promise<void>;
  /** Presses several chords one after the other. */
  pressEach(...chords: string[]): Promise<void>;
  /** Moves the mouse over the target's centre (offset from it when given), in one jump or over `durationMs`. */
  hover(target: Target, offset?: { x: number; y: number }, durationMs?: number): Promise<void>;
  /** Moves the mouse to a point of the page. */
  pointerTo(x: number, y: number): Promise<void>;
  /** The target's rectangle in page coordinates. */
  rect(target: Target): Promise<Rect>;
  /** The target's rendered text. */
  text(target: Target): Promise<string>;
  /** What has focus now. */
  focused(): Promise<FocusInfo | null>;
  /** Waits until a page check (a function body answering a truthy value) or a test-side check holds. */
  waitUntil(check: string | (() => Promise<boolean>), options?: { timeoutMs?: number; message?: string }): Promise<void>;
  /** Waits until every entrance animation (any with an end) has finished and two frames were drawn. */
  settle(timeoutMs?: number): Promise<void>;
  /** A PNG of the window's page, written to `path` when given. */
  screenshot(path?: string): Promise<Buffer>;
}

// Animations with an end (entrances, fades) that are still running.
const RUNNING_ANIMATIONS_SCRIPT = `
  return document.getAnimations().filter((a) => {
    const timing = a.effect && a.effect.getComputedTiming ? a.effect.getComputedTiming() : null;
    return a.playState === "running" && timing && Number.isFinite(timing.endTime);
  }).length;
`;

const TWO_FRAMES_SCRIPT = `
  const done = arguments[0];
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
`;

/** The driver for `app`'s window. */
export function pageUi(app: DesktopApp): PageUi {
  const session = app.session;

  async function resolve(target: Target): Promise<ElementRef> {
    return typeof target === "string" ? ui.find(target) : target;
  }

  async function waitFor<T>(what: string, probe: () => Promise<T | null>, timeoutMs = DEFAULT_WAIT_MS): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      let value: T | null = null;
      try {
        value = await probe();
      } catch {
        // between documents, or the element is not there yet
      }
      if (value !== null && value !== undefined) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(POLL_MS);
    }
  }

  function roleArgs(role: string, name: string | RegExp | undefined, within: ElementRef | undefined, all: boolean) {
    const source = name === undefined ? null : typeof name === "string" ? name : name.source;
    const flags = name instanceof RegExp ? name.flags : "";
    return [role, source, flags, typeof name === "string", within ?? null, all];
  }

  function pointerMoveTo(element: ElementRef, offset = { x: 0, y: 0 }, duration = 0): Record<string, unknown> {
    return { type: "pointerMove", duration, origin: { [ELEMENT_KEY]: element[ELEMENT_KEY] }, x: Math.round(offset.x), y: Math.round(offset.y) };
  }

  async function keyActions(actions: Record<string, unknown>[]): Promise<void> {
    await session.performActions([{ type: "key", id: "keyboard", actions }]);
    await session.releaseActions();
  }

  const BUTTONS = { left: 0, middle: 1, right: 2 } as const;

  const ui: PageUi = {
    app,
    find(css, options = {}) {
      return waitFor(`an element matching ${css}`, () => session.findElement(css, options.within), options.timeoutMs);
    },
    findAll(css, within) {
      return session.findElements(css, within);
    },
    byRole(role, name, options = {}) {
      const described = `role ${role}${name === undefined ? "" : ` named ${String(name)}`}`;
      return waitFor(described, async () => {
        const found = await session.execute<unknown>(ROLE_SCRIPT, roleArgs(role, name, options.within, false));
        return isElementRef(found) ? found : null;
      }, options.timeoutMs);
    },
    async allByRole(role, name, within) {
      const found = await session.execute<unknown[]>(ROLE_SCRIPT, roleArgs(role, name, within, true));
      return found.filter(isElementRef);
    },
    async hasRole(role, name) {
      return isElementRef(await session.execute<unknown>(ROLE_SCRIPT, roleArgs(role, name, undefined, false)));
    },
    async click(target, options = {}) {
      const element = await resolve(target);
      const modifiers = (options.modifiers ?? []).map((name) => chordKeys(name).key);
      const button = BUTTONS[options.button ?? "left"];
      if (modifiers.length === 0 && button === 0) {
        await session.clickElement(element);
        return;
      }
      await session.performActions([
        {
          type: "key",
          id: "keyboard",
          actions: [
            ...modifiers.map((value) => ({ type: "keyDown", value })),
            { type: "pause", duration: 0 },
            { type: "pause", duration: 0 },
            { type: "pause", duration: 0 },
            ...modifiers.map((value) => ({ type: "keyUp", value })),
          ],
        },
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            ...modifiers.map(() => ({ type: "pause", duration: 0 })),
            pointerMoveTo(element),
            { type: "pointerDown", button },
            { type: "pointerUp", button },
          ],
        },
      ] satisfies ActionSource[]);
      await session.releaseActions();
    },
    async doubleClick(target) {
      const element = await resolve(target);
      await session.performActions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            pointerMoveTo(element),
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await session.releaseActions();
    },
    async type(text) {
      const actions: Record<string, unknown>[] = [];
      for (const char of text) actions.push({ type: "keyDown", value: char }, { type: "keyUp", value: char });
      await keyActions(actions);
    },
    async typeInto(target, text) {
      await ui.click(target);
      await ui.type(text);
    },
    async press(chord) {
      const { modifiers, key } = chordKeys(chord);
      await keyActions([
        ...modifiers.map((value) => ({ type: "keyDown", value })),
        { type: "keyDown", value: key },
        { type: "keyUp", value: key },
        ...modifiers.reverse().map((value) => ({ type: "keyUp", value })),
      ]);
    },
    async pressEach(...chords) {
      for (const chord of chords) await ui.press(chord);
    },
    async hover(target, offset, durationMs = 0) {
      const element = await resolve(target);
      await session.performActions([
        { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [pointerMoveTo(element, offset, durationMs)] },
      ]);
    },
    async pointerTo(x, y) {
      await session.performActions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(x), y: Math.round(y) }],
        },
      ]);
    },
    async rect(target) {
      return session.elementRect(await resolve(target));
    },
    async text(target) {
      return session.elementText(await resolve(target));
    },
    focused() {
      return session.execute<FocusInfo | null>(FOCUS_SCRIPT);
    },
    async waitUntil(check, options = {}) {
      const probe =
        typeof check === "string"
          ? async () => ((await session.execute<unknown>(check)) ? true : null)
          : async () => ((await check()) ? true : null);
      await waitFor(options.message ?? (typeof check === "string" ? check.trim() : "a condition"), probe, options.timeoutMs);
    },
    async settle(timeoutMs) {
      await waitFor(
        "animations to finish",
        async () => ((await session.execute<number>(RUNNING_ANIMATIONS_SCRIPT)) === 0 ? true : null),
        timeoutMs,
      );
      await session.executeAsync(TWO_FRAMES_SCRIPT);
    },
    async screenshot(path) {
      const png = await session.screenshot();
      if (path) {
        mkdirSync(dirname(path), { recursive: true });
        writeFileSync(path, png);
      }
      return png;
    },
  };
  return ui;
}

/** Runs the command named `name` from the command palette: Ctrl+P, its name, Enter once it is the first row. */
export async function runFromPalette(ui: PageUi, name: string): Promise<void> {
  await ui.press("Ctrl+P");
  await ui.find('[data-cr-overlay="palette"] input:focus');
  await ui.type(name);
  await ui.waitUntil(`return [...document.querySelectorAll('[data-cr-overlay] .cr-listbox__label')][0]?.textContent === ${JSON.stringify(name)};`);
  await ui.press("Enter");
}
