// The stylesheet and the UI kit in the real window: design tokens by theme,
// density, mobile and reduced motion as computed by WebKitGTK, the bundled
// fonts, and the kit specimen driven by clicks and keys (modals, focus,
// menus with type-ahead and submenus, the context-menu key, dialogs).
import { startApp, type DesktopApp } from "./support/app";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput } from "./support/xdotool";
import { mountKitSpecimen, waitForBootTheme } from "./screens/kitSpecimen";

// Every colour token of the themed table (the code border is transparent in both).
const COLOUR_TOKENS = [
  "bg", "bg-raised", "bg-sunken", "bg-hover", "bg-active", "bg-overlay", "border", "border-strong", "control-border",
  "focus-ring", "text", "text-muted", "text-faint", "text-on-accent", "text-on-danger", "accent", "accent-text",
  "accent-hover", "accent-active", "accent-soft", "link", "link-unresolved", "tag-bg", "tag-text", "selection",
  "highlight", "success", "success-soft", "warning", "warning-soft", "danger", "danger-hover", "danger-soft", "info",
  "info-soft", "graph-node", "graph-node-hot", "graph-edge", "canvas-grid", "canvas-1", "canvas-2", "canvas-3",
  "canvas-4", "canvas-5", "canvas-6", "shadow-sm", "shadow-md", "shadow-lg", "code-bg", "code-fg", "syntax-keyword",
  "syntax-string", "syntax-number", "syntax-comment", "syntax-function", "syntax-type", "syntax-variable",
  "syntax-punctuation", "sidebar-bg",
].map((name) => `--cr-${name}`);
const SIZE_TOKENS = ["--cr-space-4", "--cr-radius-xl", "--cr-font-size-ui", "--cr-row-height", "--cr-dur-med", "--cr-z-modal"];

const TOKENS_SCRIPT = `
  const style = getComputedStyle(document.documentElement);
  return Object.fromEntries(arguments[0].map((name) => [name, style.getPropertyValue(name).trim()]));
`;

describe("the stylesheet in the window", () => {
  let app: DesktopApp;

  beforeAll(async () => {
    app = await startApp();
    await waitForBootTheme(app);
  });
  afterAll(async () => {
    await app?.close();
  });
  const tokens = (names: string[]) => app.execute<Record<string, string>>(TOKENS_SCRIPT, names);
  const setRoot = (attributes: Record<string, string | null>) =>
    app.execute(
      `for (const [name, value] of Object.entries(arguments[0])) {
         if (value === null) document.documentElement.removeAttribute(name); else document.documentElement.setAttribute(name, value);
       }`,
      attributes,
    );

  it("switches every colour token with the theme and no size token", async () => {
    await setRoot({ "data-theme": "dark" });
    const dark = await tokens([...COLOUR_TOKENS, ...SIZE_TOKENS]);
    await setRoot({ "data-theme": "light" });
    const light = await tokens([...COLOUR_TOKENS, ...SIZE_TOKENS]);
    expect([dark["--cr-bg"], light["--cr-bg"]]).toEqual(["#121214", "#fbfaf8"]);
    expect(COLOUR_TOKENS.filter((name) => dark[name] === light[name] || dark[name] === "")).toEqual([]);
    for (const name of SIZE_TOKENS) expect(light[name]).toBe(dark[name]);
    expect(light["--cr-space-4"]).toBe("16px");
    expect(await app.execute("return getComputedStyle(document.documentElement).colorScheme;")).toBe("light");
    await setRoot({ "data-theme": null });
    expect((await tokens(["--cr-bg"]))["--cr-bg"]).toBe("#121214");
  });

  it("lets the mobile values win over the density, and the spacious row on phones", async () => {
    await setRoot({ "data-density": "compact" });
    expect(await tokens(["--cr-row-height", "--cr-font-size-ui"])).toEqual({ "--cr-row-height": "26px", "--cr-font-size-ui": "13px" });
    await setRoot({ "data-mobile": "true" });
    expect(await tokens(["--cr-row-height", "--cr-control-h", "--cr-pad-x", "--cr-font-size-ui"])).toEqual({
      "--cr-row-height": "48px",
      "--cr-control-h": "44px",
      "--cr-pad-x": "14px",
      "--cr-font-size-ui": "15px",
    });
    await setRoot({ "data-density": "spacious" });
    expect((await tokens(["--cr-row-height"]))["--cr-row-height"]).toBe("52px");
    await setRoot({ "data-density": null, "data-mobile": null });
  });

  it("makes the spinner pulse every 2.4 s with reduced motion", async () => {
    const spinner = `
      const host = document.body.appendChild(document.createElement("span"));
      host.className = "cr-spinner";
      const style = getComputedStyle(host);
      const answer = [style.animationName, style.animationDuration];
      host.remove();
      return answer;
    `;
    expect(await app.execute(spinner)).toEqual(["cr-spin", "0.8s"]);
    await setRoot({ "data-reduced-motion": "on" });
    expect(await app.execute(spinner)).toEqual(["cr-pulse", "2.4s"]);
    expect((await tokens(["--cr-dur-med"]))["--cr-dur-med"]).toMatch(/^0?\.01ms$/);
    await setRoot({ "data-reduced-motion": null });
  });

  it("fills the window with the root and loads the bundled fonts from the app only", async () => {
    const root = await app.execute<{ width: number; height: number; padding: string }>(`
      const rect = document.getElementById("root").getBoundingClientRect();
      return { width: rect.width, height: rect.height, padding: getComputedStyle(document.body).paddingTop };
    `);
    expect(root).toEqual({ width: 1280, height: 820, padding: "0px" });
    // WebKitGTK keeps no resource timing for the app's scheme, so the sources
    // are read from the font rules, resolved against the stylesheet.
    const fonts = await app.executeAsync<{ loaded: boolean[]; families: string[]; sources: string[] }>(`
      const done = arguments[0];
      const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules].filter((rule) => rule instanceof CSSFontFaceRule)
        .map((rule) => ({ sheet: sheet.href || location.href, rule })));
      const sources = rules.flatMap(({ sheet, rule }) => [...rule.style.getPropertyValue("src").matchAll(/url\\(["']?([^"')]+)["']?\\)/g)]
        .map((match) => new URL(match[1], sheet).href));
      const families = [...new Set(rules.map(({ rule }) => rule.style.getPropertyValue("font-family").replace(/["']/g, "")))].sort();
      Promise.all(['400 16px "Geist Sans"', '600 16px "Geist Sans"', '400 16px "Geist Mono"', 'italic 400 16px "Instrument Serif"']
        .map((font) => document.fonts.load(font).then((faces) => faces.length > 0 && faces.every((face) => face.status === "loaded"))))
        .then((loaded) => done({ loaded, families, sources }));
    `);
    expect(fonts.loaded).toEqual([true, true, true, true]);
    expect(fonts.families).toEqual(["Geist Mono", "Geist Sans", "Instrument Serif"]);
    expect(fonts.sources.length).toBeGreaterThan(20);
    expect(fonts.sources.filter((source) => !source.startsWith("corvane://localhost/assets/"))).toEqual([]);
  });
});

describe("the kit in the window", () => {
  let app: DesktopApp;
  let ui: PageUi;

  beforeAll(async () => {
    app = await startApp();
    ui = pageUi(app);
    await mountKitSpecimen(app, "dark");
  });
  afterAll(async () => {
    await app?.close();
  });
  const log = () => app.execute<string[]>("return window.corvaneKit.log.splice(0);");
  const focusedName = async () => (await ui.focused())?.name ?? null;

  it("closes only the later of two modals on Escape, traps Tab and gives focus and scrolling back", async () => {
    const opener = await ui.byRole("button", "Open dialog");
    await ui.click(opener);
    await ui.byRole("dialog", "First dialog");
    expect(await app.execute("return document.activeElement.id === document.querySelector('[role=dialog] input').id;")).toBe(true);
    expect(await app.execute("return document.body.style.overflow;")).toBe("hidden");
    // Name, Save, Open second, then around to the close button, and back with Shift+Tab.
    await ui.press("Tab");
    await ui.press("Tab");
    expect(await focusedName()).toBe("Open second");
    await ui.press("Tab");
    expect(await focusedName()).toBe("Close");
    await ui.press("Shift+Tab");
    expect(await focusedName()).toBe("Open second");

    await ui.press("Enter");
    await ui.byRole("dialog", "Second dialog");
    await ui.press("Escape");
    await ui.waitUntil("return document.querySelectorAll('[role=dialog]').length === 1;");
    expect(await log()).toEqual(["close:second"]);
    expect(await ui.allByRole("dialog")).toHaveLength(1);
    expect(await app.execute("return document.body.style.overflow;")).toBe("hidden");
    await ui.press("Escape");
    await ui.waitUntil("return document.querySelector('[role=dialog]') === null;");
    expect(await log()).toEqual(["close:first"]);
    expect(await app.execute("return document.body.style.overflow;")).toBe("");
    expect(await focusedName()).toBe("Open dialog");
  });

  it("opens a dropdown from the keyboard on its first item, with type-ahead that starts over after 700 ms", async () => {
    const trigger = await ui.byRole("button", "Actions");
    await app.execute("arguments[0].focus();", trigger);
    await ui.press("Enter");
    await ui.byRole("menu", "Note actions");
    expect(await focusedName()).toBe("RenameF2");
    await ui.type("re");
    expect(await focusedName()).toBe("Reveal in explorer");
    await new Promise((done) => setTimeout(done, 800));
    await ui.type("re");
    expect(await focusedName()).toBe("Reading view");
    await ui.press("Escape");
    await ui.waitUntil("return document.querySelector('[role=menu]') === null;");
    expect(await focusedName()).toBe("Actions");
  });

  it("opens a submenu after a hover and keeps it while the pointer moves into it", async () => {
    await ui.click(await ui.byRole("button", "Actions"));
    const move = await ui.byRole("menuitem", "Move to");
    await ui.hover(move);
    await ui.waitUntil("return document.querySelector('[role=menuitem][aria-expanded=true]') !== null;", { timeoutMs: 2000 });
    await ui.hover(await ui.byRole("menuitem", "Projects"), { x: 0, y: 0 }, 150);
    await new Promise((done) => setTimeout(done, 300));
    expect(await ui.allByRole("menu")).toHaveLength(2);
    await ui.click(await ui.byRole("menuitem", "Projects"));
    await ui.waitUntil("return document.querySelector('[role=menu]') === null;");
    expect(await log()).toEqual(["select:projects"]);
  });

  it("opens the context menu from the menu key under the focused row", async () => {
    const row = await ui.find(".kit-specimen__ctxrow[data-name='Projects/Plan.md']");
    await app.execute("arguments[0].focus();", row);
    const screen = await screenInput(app);
    await screen.key("Menu");
    const menu = await ui.byRole("menu", "Row actions");
    const rowRect = await ui.rect(row);
    const layer = await app.execute<{ left: number; top: number }>(
      "const r = arguments[0].closest('.cr-floating').getBoundingClientRect(); return { left: r.left, top: r.top };",
      menu,
    );
    // WebDriver rounds the row's rectangle; the layer sits on whole pixels.
    expect(Math.abs(layer.left - (rowRect.x + 8))).toBeLessThanOrEqual(1);
    expect(Math.abs(layer.top - (rowRect.y + rowRect.height))).toBeLessThanOrEqual(1);
    expect(await focusedName()).toBe("RenameF2");
    await ui.press("Escape");
    await ui.waitUntil("return document.querySelector('[role=menu]') === null;");
  });

  it("answers queued dialogs in turn and shows hostile names as text", async () => {
    await app.execute(`
      window.__answers = [];
      for (const name of ["One", "Two", "Three"]) window.corvaneKit.confirm(name).then((a) => window.__answers.push(a));
    `);
    const focusOn = (text: string) => ui.waitUntil(`return document.activeElement && document.activeElement.textContent === ${JSON.stringify(text)};`);
    await ui.byRole("dialog", "One");
    await focusOn("Remove");
    await ui.press("Escape");
    await ui.byRole("dialog", "Two");
    await focusOn("Remove");
    await ui.press("Enter");
    await ui.byRole("dialog", "Three");
    await ui.click(await ui.byRole("button", "Cancel"));
    await ui.waitUntil("return window.__answers.length === 3;");
    expect(await app.execute("return window.__answers;")).toEqual([false, true, false]);

    await app.execute("window.corvaneKit.prompt('New note', true).then((a) => window.__answers.push(a));");
    const prompt = await ui.byRole("dialog", "New note");
    await ui.waitUntil("return document.activeElement && document.activeElement.tagName === 'INPUT' && !!document.activeElement.closest('[role=dialog]');");
    expect(await ui.allByRole("alert", undefined, prompt)).toEqual([]);
    await ui.press("Enter");
    // The message is drawn on the next render after Enter: wait for its text, then read it.
    await ui.waitUntil("const alert = document.querySelector('[role=dialog] [role=alert]'); return !!alert && alert.textContent !== '';");
    // Read the text from the page: WebDriver's element text once came back "" for the drawn message.
    expect(await app.execute("return document.querySelector('[role=dialog] [role=alert]').textContent;")).toBe("Enter a name");
    expect(await ui.allByRole("dialog", "New note")).toHaveLength(1);
    await ui.type("Plan ");
    await ui.press("Enter");
    await ui.waitUntil("return window.__answers.length === 4;");
    expect(await app.execute("return window.__answers[3];")).toBe("Plan ");

    await app.execute("window.corvaneKit.pick('Move to folder').then((a) => window.__answers.push(a));");
    await ui.byRole("dialog", "Move to folder");
    await ui.waitUntil("return document.activeElement && document.activeElement.getAttribute('placeholder') === 'Type to filter';");
    expect(await app.execute("return document.querySelector('[role=dialog] b') === null && document.querySelector('[role=dialog]').textContent.includes('<b>not bold</b>');")).toBe(true);
    await ui.type("zzzq");
    await ui.waitUntil("return document.querySelector('[role=dialog]').textContent.includes('Nothing matches');");
    await ui.pressEach("Backspace", "Backspace", "Backspace", "Backspace");
    await ui.type("ref");
    await ui.press("Enter");
    await ui.waitUntil("return window.__answers.length === 5;");
    expect(await app.execute("return window.__answers[4];")).toBe("References");
  });
});
