import { describe, expect, it, vi } from "vitest";
import { DEFAULT_SETTINGS, createSettingsStore, mergeSettings, normalizeSettings, splitSettings } from "../src/index";

describe("normalizeSettings", () => {
  it.each([
    ["accent", " #ABC ", "#aabbcc"],
    ["accent", "#12AbEf", "#12abef"],
    ["accent", "red", "#f2a65a"],
    ["fontSize", 11.6, 12],
    ["fontSize", 28.4, 28],
    ["fontSize", "16", 16],
    ["fontSize", Number.NaN, 16],
    ["lineHeight", 1.234, 1.23],
    ["lineHeight", 3, 2.2],
    ["theme", "sepia", "system"],
    ["themeName", "   ", "default"],
    ["themeName", "x".repeat(101), "default"],
    ["readableLineWidth", 99999, 1600],
    ["enabledCssSnippets", ["", "a", "a", 3, "b"], ["a", "b"]],
  ])("appearance.%s %j → %j", (key, value, expected) => {
    expect(normalizeSettings({ appearance: { [key]: value } }).appearance[key]).toEqual(expected);
  });

  it.each([
    ["Journal\\2024\\", "Journal/2024"],
    ["./Daily/./notes/", "Daily/notes"],
    ["../x", "Daily"],
    ["C:/x", "Daily"],
    ["//server/x", "Daily"],
    [42, "Daily"],
  ])("dailyNotes.folder %j → %j", (value, expected) => {
    expect(normalizeSettings({ dailyNotes: { folder: value } }).dailyNotes.folder).toBe(expected);
  });

  it("keeps unknown keys, drops prototype keys everywhere, and repairs sections of the wrong type", () => {
    const stored = JSON.parse(
      '{"__proto__": {"polluted": true}, "appearance": {"future": {"x": 1}, "constructor": 1, "__proto__": {"theme": "dark"}},' +
        ' "modules": {"graph": false, "my-module": true, "canvas": "no", "__proto__": false}, "editor": [1, 2],' +
        ' "hotkeys": {"a:b": ["Mod+K", "Ctrl+", {"mods": ["Hyper"], "key": "k"}, 7, {"mods": ["Shift", "Mod"], "key": "P"}], "c:d": "Mod+X"},' +
        ' "plugins": {"active": {"p": true, "q": 1}, "grants": {"p": ["net", "net", 3], "q": "all"}, "extra": 1}, "graph": 5, "mine": {"k": [1]}}',
    );
    const settings = normalizeSettings(stored);
    expect(Object.keys(settings).slice(0, 8)).toEqual(["appearance", "editor", "dailyNotes", "templates", "modules", "hotkeys", "plugins", "graph"]);
    expect(settings.mine).toEqual({ k: [1] });
    expect(settings.appearance.future).toEqual({ x: 1 });
    expect(settings.appearance.theme).toBe("system");
    expect(settings.editor).toEqual(DEFAULT_SETTINGS.editor);
    expect(settings.modules).toMatchObject({ graph: false, canvas: true, "my-module": true });
    expect(settings.hotkeys).toEqual({
      "a:b": [
        { mods: ["Mod"], key: "k" },
        { mods: ["Mod", "Shift"], key: "p" },
      ],
      "c:d": [],
    });
    expect(settings.plugins).toEqual({ active: { p: true }, grants: { p: ["net"] }, extra: 1, enabled: false });
    expect(settings.graph).toEqual({});
    const text = JSON.stringify(settings);
    expect(text).not.toContain("__proto__");
    expect(text).not.toContain("polluted");
    expect(text).not.toContain("constructor");
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("never fails on any input", () => {
    for (const value of [null, undefined, 3, "x", [], [1], { appearance: null, modules: [], plugins: "x" }]) {
      expect(normalizeSettings(value).appearance.accent).toBe("#f2a65a");
    }
  });
});

describe("SettingsStore", () => {
  it("undefined deletes entries only inside map sections", () => {
    const store = createSettingsStore({ initial: { modules: { graph: false }, editor: { tabSize: 2 } } });
    expect(store.get().modules.graph).toBe(false);
    store.update({ modules: { graph: undefined } });
    expect(store.get().modules.graph).toBe(true);
    const before = store.get();
    store.update({ editor: { tabSize: undefined } });
    expect(store.get()).toBe(before);
    expect(store.get().editor.tabSize).toBe(2);
  });

  it("an identical update calls no listener; unchanged sections keep their identity", () => {
    const onChange = vi.fn();
    const listener = vi.fn();
    const store = createSettingsStore({ onChange });
    store.subscribe(listener);
    const before = store.get();
    store.update({ appearance: { accent: "#F2A65A", fontSize: 16.2 } });
    store.update({ hotkeys: {} });
    expect(store.get()).toBe(before);
    expect(onChange).not.toHaveBeenCalled();
    expect(listener).not.toHaveBeenCalled();

    store.update({ editor: { tabSize: 2 } });
    const after = store.get();
    expect(after).not.toBe(before);
    expect(after.appearance).toBe(before.appearance);
    expect(after.editor).not.toBe(before.editor);
    expect(onChange).toHaveBeenCalledWith(after);
    expect(listener).toHaveBeenCalledWith(after);
    expect(onChange.mock.invocationCallOrder[0]).toBeLessThan(listener.mock.invocationCallOrder[0]);
  });

  it("a nested update leaves every listener on the newest value; a throwing listener does not stop the others", () => {
    const store = createSettingsStore();
    const seen = new Map<string, number[]>();
    const record = (name: string) => (settings: { editor: { tabSize: number } }) =>
      seen.set(name, [...(seen.get(name) ?? []), settings.editor.tabSize]);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    store.subscribe(record("first"));
    store.subscribe((settings) => {
      if (settings.editor.tabSize === 2) store.update({ editor: { tabSize: 3 } });
    });
    store.subscribe(() => {
      throw new Error("listener broke");
    });
    store.subscribe(record("last"));
    store.update({ editor: { tabSize: 2 } });
    expect(seen.get("first")).toEqual([2, 3]);
    expect(seen.get("last")).toEqual([3]);
    expect(error).toHaveBeenCalledWith("[corvane] settings listener threw", expect.any(Error));
    error.mockRestore();
  });

  it("splits into per-user and per-vault parts and merges each from its own place", () => {
    const merged = mergeSettings(
      { appearance: { accent: "#000" }, dailyNotes: { folder: "UserDaily" }, mine: 1 },
      { editor: { tabSize: 8 }, dailyNotes: { folder: "VaultDaily" }, custom: { a: 1 } },
    );
    expect(merged.appearance.accent).toBe("#000000");
    expect(merged.editor.tabSize).toBe(4);
    expect(merged.dailyNotes.folder).toBe("VaultDaily");
    expect(merged.custom).toEqual({ a: 1 });
    expect(merged.mine).toBeUndefined();
    const { global, vault } = splitSettings(merged);
    expect(Object.keys(global)).toEqual(["appearance", "editor", "hotkeys"]);
    expect(Object.keys(vault)).toEqual(["dailyNotes", "templates", "modules", "plugins", "graph", "custom"]);
    expect(mergeSettings([], "x")).toEqual(DEFAULT_SETTINGS);
  });
});
