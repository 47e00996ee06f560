// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  createCommandRegistry,
  createHotkeyHandler,
  createSettingsStore,
  createUiStore,
  findHotkeyConflicts,
  formatHotkey,
  hotkeyFromEvent,
  hotkeyMatchesEvent,
  parseHotkey,
  parseHotkeyList,
  tryParseHotkey,
} from "../src/index";

const CTRL = { modKey: "Ctrl" as const };
const META = { modKey: "Meta" as const };
const key = (init: Partial<KeyboardEventInit> & { key: string }) => ({ code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...init });

describe("hotkey text", () => {
  it.each([
    ["mod+shift+p", "Mod+Shift+P"],
    ["Shift+Mod+P", "Mod+Shift+P"],
    ["+", "+"],
    ["Ctrl++", "Ctrl++"],
    ["Space", "Space"],
    [" ", "Space"],
    ["cmd+option+esc", "Meta+Alt+Escape"],
    ["F24", "F24"],
  ])("%j → %s", (text, formatted) => {
    expect(formatHotkey(parseHotkey(text))).toBe(formatted);
  });

  it.each([
    ["Ctrl+", 'Invalid hotkey "Ctrl+": empty segment'],
    ["Shift", 'Invalid hotkey "Shift": a modifier alone is not a hotkey'],
    ["P+Ctrl", 'Invalid hotkey "P+Ctrl": "P" must be the last segment'],
    ["Ctrl+Foo", 'Invalid hotkey "Ctrl+Foo": unknown key "Foo"'],
    ["   ", "Empty hotkey"],
    ["F25", 'Invalid hotkey "F25": unknown key "F25"'],
  ])("%j fails with %s", (text, message) => {
    expect(() => parseHotkey(text)).toThrow(message);
    expect(tryParseHotkey(text)).toBeNull();
  });

  it("stored lists keep only the valid entries", () => {
    expect(parseHotkeyList(["Ctrl+", { mods: ["Hyper"], key: "k" }, 7, "Mod+K", { mods: ["Shift"], key: "Tab" }])).toEqual([
      { mods: ["Mod"], key: "k" },
      { mods: ["Shift"], key: "tab" },
    ]);
    expect(parseHotkeyList("Mod+K")).toEqual([]);
  });
});

describe("matching and recording", () => {
  const modK = parseHotkey("Mod+K");
  it.each([
    [META, { key: "k", metaKey: true }, true],
    [META, { key: "k", ctrlKey: true }, false],
    [CTRL, { key: "k", ctrlKey: true }, true],
    [CTRL, { key: "K", ctrlKey: true, shiftKey: true }, false],
    [CTRL, { key: "k", metaKey: true }, false],
  ])("Mod+K on %j against %j: %s", (platform, event, expected) => {
    expect(hotkeyMatchesEvent(key(event), modK, platform)).toBe(expected);
  });

  it("reads WebKitGTK's Shift+Tab and shifted symbols", () => {
    expect(hotkeyMatchesEvent(key({ key: "Unidentified", code: "Tab", ctrlKey: true, shiftKey: true }), parseHotkey("Ctrl+Shift+Tab"), CTRL)).toBe(true);
    expect(hotkeyMatchesEvent(key({ key: "|", code: "Backslash", ctrlKey: true, shiftKey: true }), parseHotkey("Mod+Shift+\\"), CTRL)).toBe(true);
    expect(hotkeyFromEvent(key({ key: "Unidentified", code: "Tab", shiftKey: true }), CTRL)).toEqual({ mods: ["Shift"], key: "tab" });
  });

  it("records Ctrl+S as Mod+S and nothing for a lone modifier; Mod+K and Ctrl+K conflict off Apple", () => {
    expect(formatHotkey(hotkeyFromEvent(key({ key: "s", ctrlKey: true }), CTRL)!)).toBe("Mod+S");
    expect(formatHotkey(hotkeyFromEvent(key({ key: "s", ctrlKey: true }), META)!)).toBe("Ctrl+S");
    expect(hotkeyFromEvent(key({ key: "Shift", shiftKey: true }), CTRL)).toBeNull();
    const map = new Map([
      ["a:one", [parseHotkey("Mod+K")]],
      ["b:two", [parseHotkey("Ctrl+K")]],
    ]);
    expect(findHotkeyConflicts(map, CTRL)).toEqual([{ hotkey: parseHotkey("Mod+K"), ids: ["a:one", "b:two"] }]);
    expect(findHotkeyConflicts(map, META)).toEqual([]);
  });
});

describe("command registry", () => {
  const setup = () => {
    const settings = createSettingsStore();
    const errors: string[] = [];
    const registry = createCommandRegistry({ settings, platform: CTRL, onError: (id, error) => errors.push(`${id}: ${(error as Error).message}`) });
    return { settings, registry, errors };
  };
  const ctrl = (k: string) => key({ key: k, ctrlKey: true });

  it("a user's empty list unbinds a default; removing it restores it", () => {
    const { settings, registry } = setup();
    registry.register({ id: "workspace:new-tab", name: "New tab", hotkeys: [parseHotkey("Mod+T")], callback: () => undefined });
    const changes = vi.fn();
    registry.subscribe(changes);
    settings.update({ hotkeys: { "workspace:new-tab": [] } });
    expect(registry.hotkeysFor("workspace:new-tab")).toEqual([]);
    expect(registry.matchEvent(ctrl("t"))).toBeUndefined();
    settings.update({ hotkeys: { "workspace:new-tab": undefined } });
    expect(registry.matchEvent(ctrl("t"))?.id).toBe("workspace:new-tab");
    expect(changes).toHaveBeenCalledTimes(2);
  });

  it("the first available command on a chord wins", () => {
    const { registry } = setup();
    let canGoBack = false;
    const alt = key({ key: "ArrowLeft", altKey: true });
    registry.register({ id: "workspace:go-back", name: "Back", hotkeys: [parseHotkey("Alt+ArrowLeft")], checkCallback: () => canGoBack });
    registry.register({ id: "other:back", name: "Other", hotkeys: [parseHotkey("Alt+Left")], callback: () => undefined });
    expect(registry.matchEvent(alt)?.id).toBe("other:back");
    canGoBack = true;
    expect(registry.matchEvent(alt)?.id).toBe("workspace:go-back");
  });

  it("reports failures and keeps a re-registered command's place", async () => {
    const { registry, errors } = setup();
    registry.register({ id: "x:y", name: "Boom", callback: () => { throw new Error("boom"); } });
    const first = registry.register({ id: "a:b", name: "First", callback: () => undefined });
    registry.register({ id: "c:d", name: "Later", callback: () => undefined });
    expect(await registry.run("x:y")).toBe(false);
    expect(errors).toEqual(["x:y: boom"]);
    expect(await registry.run("none:such")).toBe(false);
    registry.register({ id: "a:b", name: "Second", callback: () => undefined });
    expect(registry.list().map((command) => `${command.id} ${command.name}`)).toEqual(["x:y Boom", "a:b Second", "c:d Later"]);
    first();
    expect(registry.get("a:b")?.name).toBe("Second");
    expect(() => registry.register({ id: " ", name: "x" })).toThrow("A command needs a non-empty id");
    expect(() => registry.register({ id: "q:r", name: "" })).toThrow('Command "q:r" needs a name');
  });
});

describe("hotkey dispatcher", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  function dispatch(init: KeyboardEventInit, target: EventTarget = document.body) {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    let ran: string | null = null;
    target.addEventListener("keydown", (e) => (ran = handler(e as KeyboardEvent)), { once: true });
    target.dispatchEvent(event);
    return { ran, prevented: event.defaultPrevented };
  }

  const settings = createSettingsStore();
  const registry = createCommandRegistry({ settings, platform: CTRL });
  const runs: string[] = [];
  registry.register({ id: "workspace:close-tab", name: "Close", hotkeys: [parseHotkey("Mod+W")], callback: () => void runs.push("close") });
  registry.register({ id: "workspace:go-back", name: "Back", hotkeys: [parseHotkey("Alt+ArrowLeft")], callback: () => void runs.push("back") });
  const ui = createUiStore();
  const handler = createHotkeyHandler({ commands: registry, ui });

  it("in a text field Alt+ArrowLeft runs nothing and Ctrl+W does; a repeat runs once", () => {
    const input = document.body.appendChild(document.createElement("input"));
    expect(dispatch({ key: "ArrowLeft", altKey: true }, input).ran).toBeNull();
    expect(dispatch({ key: "w", ctrlKey: true }, input)).toEqual({ ran: "workspace:close-tab", prevented: true });
    expect(dispatch({ key: "w", ctrlKey: true, repeat: true }, input).ran).toBeNull();
    expect(dispatch({ key: "ArrowLeft", altKey: true }).ran).toBe("workspace:go-back");
    expect(ui.getState().recentCommands).toEqual(["workspace:go-back", "workspace:close-tab"]);
  });

  it("a foreign modal blocks, the palette's overlay does not", () => {
    const palette = document.body.appendChild(document.createElement("div"));
    palette.setAttribute("aria-modal", "true");
    palette.setAttribute("data-cr-overlay", "");
    expect(dispatch({ key: "w", ctrlKey: true }).ran).toBe("workspace:close-tab");
    const dialog = document.body.appendChild(document.createElement("div"));
    dialog.setAttribute("aria-modal", "true");
    expect(dispatch({ key: "w", ctrlKey: true })).toEqual({ ran: null, prevented: false });
  });
});
