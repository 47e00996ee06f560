// @vitest-environment jsdom
import { createAppPlatform, createUiStore, type OpenedVault } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createAppStore, type AppState } from "../src/boot/appStore";
import { formatLastOpened } from "../src/boot/formatLastOpened";
import { memoryConfig, memoryHost, memoryVault, type MemoryHostVault } from "../../core/test/support/memoryHost";
import type { StoreApi } from "zustand";

function deferred() {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
}

function setup(vaults: MemoryHostVault[], config: Record<string, unknown> = {}) {
  const host = memoryHost(vaults);
  const cfg = memoryConfig(config);
  const platform = createAppPlatform({ host: host.host, info: detectPlatform(), config: cfg.store, window: null });
  const store = createAppStore({ platform: () => platform, ui: createUiStore(), notices: { show: vi.fn() } });
  return { host, cfg, platform, store };
}

let current: StoreApi<AppState> | null = null;
afterEach(async () => {
  await current?.getState().closeVault();
  current = null;
});

describe("application store", () => {
  it("boot with a last vault that is no longer listed shows the welcome screen and opens nothing", async () => {
    const { store, host } = setup([memoryVault("a")], { onboarding: { lastVaultId: "gone" } });
    current = store;
    await store.getState().boot();
    expect(store.getState().phase).toBe("welcome");
    expect(host.log).toEqual([]);
    await store.getState().boot();
    expect(host.log).toEqual([]);
  });

  it("boot reopens the last vault, and closing forgets it", async () => {
    const { store, cfg, host } = setup([memoryVault("a", { "Welcome.md": "# Hi" })], { onboarding: { lastVaultId: "a", other: 1 } });
    current = store;
    await store.getState().boot();
    expect(store.getState().phase).toBe("ready");
    expect(store.getState().session?.ref.id).toBe("a");
    await store.getState().closeVault();
    expect(store.getState()).toMatchObject({ phase: "welcome", session: null });
    expect(cfg.sections.get("onboarding")).toEqual({ lastVaultId: null, other: 1 });
    expect(host.open.size).toBe(0);
  });

  it("configuration sections of the wrong type or unreadable ones boot to the welcome screen", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store, cfg } = setup([memoryVault("a")], { settings: ["x"], ui: { ribbon: 5, recentCommands: [1, 2] }, onboarding: 3 });
    current = store;
    await store.getState().boot();
    expect(store.getState().phase).toBe("welcome");

    const broken = setup([memoryVault("a")]);
    broken.cfg.store.get = async () => {
      throw new Error("config unreadable");
    };
    await broken.store.getState().boot();
    expect(broken.store.getState().phase).toBe("welcome");
    expect(error).toHaveBeenCalled();
    error.mockRestore();
    expect(cfg.writes).toEqual([]);
  });

  it("A (slow) then B ends ready with B, and A is released", async () => {
    const gate = deferred();
    const { store, host } = setup([memoryVault("a", {}, { gate: gate.promise }), memoryVault("b")]);
    current = store;
    await store.getState().refreshVaults();
    const first = store.getState().openVaultById("a");
    const second = store.getState().openVaultById("b");
    expect(await second).toBe(true);
    gate.open();
    expect(await first).toBe(false);
    expect(store.getState().phase).toBe("ready");
    expect(store.getState().session?.ref.id).toBe("b");
    expect([...host.open.keys()]).toEqual(["b"]);
  });

  it("A failing after B is ready leaves B on screen", async () => {
    const gate = deferred();
    const { store } = setup([memoryVault("a", {}, { gate: gate.promise, failure: new Error("A broke") }), memoryVault("b")]);
    current = store;
    await store.getState().refreshVaults();
    const first = store.getState().openVaultById("a");
    expect(await store.getState().openVaultById("b")).toBe(true);
    gate.open();
    expect(await first).toBe(false);
    expect(store.getState()).toMatchObject({ phase: "ready", error: null });
  });

  it("a failing open shows the error with the vault; a second open replaces the session", async () => {
    const { store, host } = setup([memoryVault("a", {}, { failure: new Error("Folder not found") }), memoryVault("b"), memoryVault("c")]);
    current = store;
    await store.getState().refreshVaults();
    expect(await store.getState().openVaultById("a")).toBe(false);
    expect(store.getState().phase).toBe("error");
    expect(store.getState().error).toEqual({ message: "Folder not found", ref: expect.objectContaining({ id: "a" }) });
    store.getState().dismissError();
    expect(store.getState().phase).toBe("welcome");
    await store.getState().openVaultById("b");
    const opened: OpenedVault = await host.host.openRecent("c");
    expect(await store.getState().openOpened(opened)).toBe(true);
    expect(store.getState().session?.ref.id).toBe("c");
    expect([...host.open.keys()]).toEqual(["c"]);
  });

  it("indexing 10,000 files writes progress at most every 80 ms and always the final count", async () => {
    const files: Record<string, string> = {};
    for (let index = 0; index < 10_000; index += 1) files[`notes/n${index}.md`] = `# Note ${index}\n`;
    const { store } = setup([memoryVault("big", files)]);
    current = store;
    const writes: { done: number; total: number }[] = [];
    store.subscribe((state, previous) => {
      if (state.progress !== previous.progress) writes.push(state.progress);
    });
    await store.getState().refreshVaults();
    const started = performance.now();
    expect(await store.getState().openVaultById("big")).toBe(true);
    const elapsed = performance.now() - started;
    // Besides one write per 80 ms: the resets to {0, 0} when the vault is asked for and when it opens, and the final count.
    expect(writes.length).toBeLessThanOrEqual(Math.floor(elapsed / 80) + 3);
    expect(writes.at(-1)).toEqual({ done: 10_000, total: 10_000 });
  });
});

describe("formatLastOpened", () => {
  const now = Date.UTC(2026, 5, 15, 12, 0);
  const minute = 60_000;
  it.each([
    [-20 * 1000, "just now"],
    [-59 * minute, "59 minutes ago"],
    [-60 * minute, "1 hour ago"],
    [-24 * 60 * minute, "yesterday"],
    [-29 * 24 * 60 * minute, "29 days ago"],
    [-30 * 24 * 60 * minute, "May 16, 2026"],
  ])("%d ms → %s", (offset, expected) => {
    expect(formatLastOpened(now + offset, now)).toBe(expected);
  });
});
