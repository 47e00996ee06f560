// The test tools' input through the real window: WebDriver clicks, typing,
// chords and hover reach the page as a user's would, role look-ups find the
// right element, and real pointer events on the display complete an HTML
// drag and drop, which WebDriver's own pointer actions cannot.
import { startApp, type DesktopApp } from "./support/app";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput } from "./support/xdotool";

// A small form built with DOM calls, plus a log of what the page saw.
const FIXTURE = `
  const host = document.createElement("div");
  host.id = "fixture";
  host.style.cssText = "position:fixed;inset:0;background:#fff;z-index:10;padding:20px;display:flex;gap:20px;flex-wrap:wrap;align-items:flex-start";
  const log = (window.__log = []);
  const add = (tag, props) => Object.assign(host.appendChild(document.createElement(tag)), props);
  add("button", { textContent: "Save note", onclick: (e) => log.push("click:" + (e.ctrlKey ? "ctrl" : "plain")) });
  add("div", { id: "icon", tabIndex: 0, role: "button", ariaLabel: "Close" }).textContent = "x";
  const field = add("input", { id: "title" });
  const label = add("label", { htmlFor: "title", textContent: "Title" });
  host.insertBefore(label, field);
  // WebKitGTK reports Shift+Tab with the key "Unidentified" and the code "Tab".
  field.addEventListener("keydown", (e) => {
    if (["Control", "Shift", "Alt", "Meta"].includes(e.key)) return;
    log.push("key:" + [e.ctrlKey && "ctrl", e.shiftKey && "shift", e.code === "Tab" ? "Tab" : e.key].filter(Boolean).join("+"));
  });
  const hoverBox = add("div", { id: "hover", textContent: "hover me" });
  hoverBox.style.cssText = "width:80px;height:40px;background:#ddd";
  hoverBox.addEventListener("mouseenter", () => log.push("hover"));
  const source = add("div", { id: "source", draggable: true, textContent: "drag" });
  source.style.cssText = "width:80px;height:40px;background:#9cf";
  source.addEventListener("dragstart", (e) => { e.dataTransfer.setData("text/plain", "moved"); log.push("dragstart"); });
  const target = add("div", { id: "target", textContent: "drop here" });
  target.style.cssText = "width:160px;height:80px;background:#fc9";
  target.addEventListener("dragover", (e) => { e.preventDefault(); });
  target.addEventListener("drop", (e) => { e.preventDefault(); log.push("drop:" + e.dataTransfer.getData("text/plain")); });
  document.body.appendChild(host);
`;

describe("input through the real window", () => {
  let app: DesktopApp;
  let ui: PageUi;

  beforeAll(async () => {
    app = await startApp();
    ui = pageUi(app);
    await app.execute(FIXTURE);
  });
  afterAll(async () => {
    await app?.close();
  });
  beforeEach(async () => {
    await app.execute("window.__log.length = 0;");
  });
  const log = () => app.execute<string[]>("return window.__log;");

  it("finds elements by role and accessible name and clicks them, with and without modifiers", async () => {
    await ui.click(await ui.byRole("button", "Save note"));
    await ui.click(await ui.byRole("button", /^save/i), { modifiers: ["Ctrl"] });
    expect(await log()).toEqual(["click:plain", "click:ctrl"]);
    expect(await ui.hasRole("button", "Close")).toBe(true);
    expect(await ui.hasRole("button", "Nope")).toBe(false);
    const field = await ui.byRole("textbox", "Title");
    expect(await ui.rect(field)).toMatchObject({ width: expect.any(Number) });
  });

  it("types text and presses chords into the focused field", async () => {
    await ui.typeInto(await ui.byRole("textbox", "Title"), "Hi");
    await ui.press("Ctrl+Shift+P");
    await ui.press("Shift+Tab");
    expect(await app.execute("return document.getElementById('title').value;")).toBe("Hi");
    expect(await log()).toEqual(["key:H", "key:i", "key:ctrl+shift+P", "key:shift+Tab"]);
    expect((await ui.focused())?.name).toBe("Close");
  });

  it("hovers an element and waits for what follows", async () => {
    await ui.hover("#hover");
    await ui.waitUntil("return window.__log.includes('hover');");
    await expect(ui.waitUntil("return false;", { timeoutMs: 200 })).rejects.toThrow(/timed out/);
  });

  it("completes an HTML drag and drop with real pointer events", async () => {
    const screen = await screenInput(app);
    await screen.drag("#source", "#target");
    await ui.waitUntil("return window.__log.some((entry) => entry.startsWith('drop:'));");
    expect(await log()).toEqual(["dragstart", "drop:moved"]);
  });

  it("takes a screenshot of the page", async () => {
    const png = await ui.screenshot();
    expect(png.subarray(1, 4).toString("latin1")).toBe("PNG");
    expect(png.readUInt32BE(16)).toBe(1280);
  });
});
