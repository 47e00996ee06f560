import { afterEach, describe, expect, it, vi } from "vitest";
import { createModalDialogs, createUiStore, debounce } from "../src/index";

describe("debounce", () => {
  afterEach(() => vi.useRealTimers());

  it("runs once with the last call's arguments; flush and cancel", () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const d = debounce(fn, 100);
    d(1);
    d(2);
    vi.advanceTimersByTime(99);
    d(3);
    vi.advanceTimersByTime(99);
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fn.mock.calls).toEqual([[3]]);

    d.flush(); // nothing pending
    d(4);
    d.flush();
    expect(fn.mock.calls).toEqual([[3], [4]]);
    vi.advanceTimersByTime(500);
    expect(fn).toHaveBeenCalledTimes(2);

    d(5);
    d.cancel();
    d.flush();
    vi.advanceTimersByTime(500);
    expect(fn).toHaveBeenCalledTimes(2);
  });
});

describe("UiStore", () => {
  it("noteCommandUsed moves a known id first and keeps eight", () => {
    const store = createUiStore();
    for (const id of ["a", "b", "c"]) store.noteCommandUsed(id);
    store.noteCommandUsed("a");
    expect(store.getState().recentCommands).toEqual(["a", "c", "b"]);
    for (const id of ["d", "e", "f", "g", "h", "i"]) store.noteCommandUsed(id);
    expect(store.getState().recentCommands).toEqual(["i", "h", "g", "f", "e", "d", "a", "c"]);
  });

  it("palette, switcher and settings close each other; an unchanged value notifies nobody", () => {
    const store = createUiStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.setSwitcher(true);
    store.setPalette(true);
    expect(store.getState()).toMatchObject({ paletteOpen: true, switcherOpen: false });
    store.setSwitcher(true);
    store.openSettings("hotkeys");
    expect(store.getState()).toMatchObject({ paletteOpen: false, switcherOpen: false, settings: { open: true, section: "hotkeys" } });
    store.closeSettings();
    expect(store.getState().settings).toEqual({ open: false, section: "hotkeys" });
    const calls = listener.mock.calls.length;
    store.closeSettings();
    store.setPalette(false);
    store.setMobileLayout(false);
    expect(listener).toHaveBeenCalledTimes(calls);
    const [next, previous] = listener.mock.calls[0];
    expect(next.switcherOpen).toBe(true);
    expect(previous.switcherOpen).toBe(false);
  });

  it("loadPrefs keeps only the valid parts of saved preferences", () => {
    const store = createUiStore();
    store.noteCommandUsed("kept");
    store.loadPrefs({ ribbon: { hidden: "yes", hiddenActions: ["graph", 3, null, "canvas"] }, recentCommands: [1, "x", {}, "y"] });
    expect(store.getState().ribbon).toEqual({ hidden: false, hiddenActions: ["graph", "canvas"] });
    expect(store.getState().recentCommands).toEqual(["x", "y"]);
    store.loadPrefs({ ribbon: { hidden: true } });
    expect(store.getState().ribbon).toEqual({ hidden: true, hiddenActions: ["graph", "canvas"] });
    expect(store.getState().recentCommands).toEqual(["x", "y"]);
    for (const junk of [null, 7, "ui", [1, 2], JSON.parse('{"__proto__": {"recentCommands": ["p"]}}')]) store.loadPrefs(junk);
    expect(store.getState().recentCommands).toEqual(["x", "y"]);
    expect(store.getState().ribbon.hidden).toBe(true);
  });
});

describe("modalDialogs", () => {
  it("queues requests in order and settles each once", async () => {
    const store = createUiStore();
    const dialogs = createModalDialogs(store);
    const first = dialogs.confirm({ title: "One" });
    const second = dialogs.prompt({ title: "Two" });
    const third = dialogs.pick({ title: "Three", items: [{ label: "A" }] });
    const queue = store.getState().dialogs;
    expect(queue.map((d) => d.kind)).toEqual(["confirm", "prompt", "pick"]);
    expect(queue[1].id).toBe(queue[0].id + 1);

    queue[0].resolve(false as never);
    queue[0].resolve(true as never);
    expect(await first).toBe(false);
    expect(store.getState().dialogs.map((d) => d.kind)).toEqual(["prompt", "pick"]);
    queue[1].resolve("  typed  " as never);
    expect(await second).toBe("  typed  ");
    // An item without a value answers null.
    queue[2].resolve(undefined as never);
    expect(await third).toBeNull();
    expect(store.getState().dialogs).toEqual([]);
  });
});
