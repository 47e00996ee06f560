import { describe, expect, it, vi } from "vitest";
import {
  VaultError,
  createBrowserAppConfigStore,
  createBrowserNotifier,
  createShellAppConfigStore,
  createShellNotifier,
  notificationIdFor,
  type BrowserNotificationApi,
  type IpcBridge,
} from "../src/index";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A bridge whose answers the test hands out one by one. */
function manualBridge() {
  const pending: { command: string; args: unknown; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const bridge: IpcBridge = {
    invoke: <T>(command: string, args?: unknown) => {
      const answer = deferred<unknown>();
      pending.push({ command, args, answer });
      return answer.promise as Promise<T>;
    },
    listen: async () => () => {},
    convertFileSrc: (p) => p,
  };
  return { bridge, pending };
}

async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

describe("shell configuration store", () => {
  it("caches the first read and replaces it with each write's answer", async () => {
    const { bridge, pending } = manualBridge();
    const store = createShellAppConfigStore(bridge);
    const first = store.get("settings");
    const second = store.get("ui");
    await settle();
    expect(pending.map((p) => p.command)).toEqual(["config_read", "config_read"]);
    pending[0].answer.resolve({ settings: { a: 1 }, ui: { r: true } });
    pending[1].answer.resolve({ settings: { a: 1 }, ui: { r: true } });
    expect(await first).toEqual({ a: 1 });
    expect(await second).toEqual({ r: true });
    expect(await store.get("window")).toBeUndefined();
    expect(pending).toHaveLength(2);

    const write = store.set("onboarding", undefined);
    await settle();
    expect(pending[2]).toMatchObject({ command: "config_write", args: { patch: { onboarding: null } } });
    pending[2].answer.resolve({ settings: { a: 2 } });
    await write;
    expect(await store.get("settings")).toEqual({ a: 2 });
    expect(await store.get("onboarding")).toBeUndefined();
    expect(await store.get("ui")).toBeUndefined();
  });

  it("sends writes in call order; a refused write fails alone and leaves the cache", async () => {
    const { bridge, pending } = manualBridge();
    const store = createShellAppConfigStore(bridge);
    const first = store.set("settings", { big: "x" });
    const second = store.set("ui", { ribbon: [] });
    const third = store.remove("plugins");
    await settle();
    // The second write waits for the first to settle.
    expect(pending.map((p) => p.args)).toEqual([{ patch: { settings: { big: "x" } } }]);
    pending[0].answer.reject({ code: "UNSUPPORTED", message: "Value too large", path: "config.json" });
    await expect(first).rejects.toMatchObject({ code: "UNSUPPORTED", message: "Value too large" });
    await settle();
    expect(pending[1].args).toEqual({ patch: { ui: { ribbon: [] } } });
    pending[1].answer.resolve({ ui: { ribbon: [] } });
    await second;
    await settle();
    expect(pending[2].args).toEqual({ patch: { plugins: null } });
    pending[2].answer.resolve({ ui: { ribbon: [] } });
    await third;
    expect(await store.get("ui")).toEqual({ ribbon: [] });
    expect(pending).toHaveLength(3);
  });

  it("a read answered after a write does not bring back older state", async () => {
    const { bridge, pending } = manualBridge();
    const store = createShellAppConfigStore(bridge);
    const read = store.get("settings");
    const write = store.set("settings", { v: 2 });
    await settle();
    pending[1].answer.resolve({ settings: { v: 2 } });
    await write;
    pending[0].answer.resolve({ settings: { v: 1 } });
    expect(await read).toEqual({ v: 2 });
    expect(await store.get("settings")).toEqual({ v: 2 });
  });

  it("refuses section names outside the six before anything is sent", async () => {
    const { bridge, pending } = manualBridge();
    const store = createShellAppConfigStore(bridge);
    const error = (await store.get("theme" as never).catch((e: unknown) => e)) as VaultError;
    expect(error).toBeInstanceOf(VaultError);
    expect([error.code, error.message]).toEqual([
      "UNSUPPORTED",
      '"theme" is not an app config key. Allowed: settings, ui, window, workspace, plugins, onboarding',
    ]);
    await expect(store.set("__proto__" as never, 1)).rejects.toMatchObject({ code: "UNSUPPORTED" });
    expect(pending).toEqual([]);
  });
});

describe("browser configuration store", () => {
  function memoryStorage(failOnSet = false): Storage {
    const map = new Map<string, string>();
    return {
      get length() {
        return map.size;
      },
      clear: () => map.clear(),
      getItem: (k) => map.get(k) ?? null,
      key: (i) => [...map.keys()][i] ?? null,
      removeItem: (k) => void map.delete(k),
      setItem: (k, v) => {
        if (failOnSet) throw new DOMException("full", "QuotaExceededError");
        map.set(k, v);
      },
    };
  }

  it("keeps each section as JSON under its own key", async () => {
    const storage = memoryStorage();
    const store = createBrowserAppConfigStore(storage);
    await store.set("settings", { theme: "dark" });
    expect(storage.getItem("corvane.config.settings")).toBe('{"theme":"dark"}');
    expect(await store.get("settings")).toEqual({ theme: "dark" });
    storage.setItem("corvane.config.ui", "{not json");
    expect(await store.get("ui")).toBeUndefined();
    await store.set("settings", undefined);
    expect(storage.getItem("corvane.config.settings")).toBeNull();
    await store.remove("window");
  });

  it("reports a full storage and works without any storage", async () => {
    const full = createBrowserAppConfigStore(memoryStorage(true));
    await expect(full.set("ui", { x: 1 })).rejects.toMatchObject({
      code: "IO",
      message: "Browser storage is full. Free up space or export your vault, then try again.",
    });
    const none = createBrowserAppConfigStore(null);
    await none.set("ui", 1);
    expect(await none.get("ui")).toBeUndefined();
  });
});

describe("notificationIdFor", () => {
  it.each([
    ["", 18652613],
    ["a", 0x640c292c],
  ])("%j", (key, id) => {
    expect(notificationIdFor(key)).toBe(id);
    expect(id).toBeGreaterThan(0);
    expect(id).toBeLessThanOrEqual(0x7fffffff);
  });

  it("hashes whole UTF-16 code units", () => {
    // FNV-1a over code units, written out for "é" (U+00E9) and "😀" (two units).
    const reference = (key: string) => {
      let h = 2166136261n;
      for (const unit of Array.from({ length: key.length }, (_, i) => key.charCodeAt(i))) {
        h ^= BigInt(unit);
        h = (h * 16777619n) % 2n ** 32n;
      }
      const id = Number(h & 0x7fffffffn);
      return id === 0 ? 1 : id;
    };
    for (const key of ["é", "😀", "note-42", "x".repeat(100)]) expect(notificationIdFor(key)).toBe(reference(key));
  });
});

describe("notifiers", () => {
  it("the desktop notifier shows with stable ids and never schedules", async () => {
    const calls: [string, unknown][] = [];
    let refuse = false;
    const bridge: IpcBridge = {
      invoke: async <T>(command: string, args?: unknown) => {
        calls.push([command, args]);
        if (refuse) throw { code: "IO", message: "Notification error: no daemon" };
        return (command === "notify_permission" ? "granted" : command === "notify_request_permission" ? "maybe" : null) as T;
      },
      listen: async (_event, handler) => {
        (handler as (p: unknown) => void)({ id: 7 });
        (handler as (p: unknown) => void)({ id: "7" });
        return () => {};
      },
      convertFileSrc: (p) => p,
    };
    const notifier = createShellNotifier(bridge, { kind: "windows", isMobile: false, inShell: true, modKey: "Ctrl" });
    expect(await notifier.permission()).toBe("granted");
    expect(await notifier.request()).toBe("unsupported");
    expect(await notifier.show({ key: "a", title: "T", body: "B" })).toBe(true);
    expect(notifier.canSchedule).toBe(false);
    await notifier.schedule([{ key: "a", title: "T", body: "B", at: 5 }]);
    const clicks: number[] = [];
    await notifier.onClick((id) => clicks.push(id));
    expect(clicks).toEqual([7]);
    refuse = true;
    expect(await notifier.show({ key: "a", title: "T", body: "B" })).toBe(false);
    expect(await notifier.openSettings()).toBe(false);
    expect(await notifier.permission()).toBe("unsupported");
    expect(calls.filter(([c]) => c === "notify_schedule")).toEqual([]);
    expect(calls[2]).toEqual(["notify_show", { id: 0x640c292c, title: "T", body: "B" }]);
  });

  it("the Android notifier schedules with ids and whole milliseconds", async () => {
    const calls: unknown[] = [];
    const bridge: IpcBridge = {
      invoke: async <T>(_c: string, args?: unknown) => {
        calls.push(args);
        return null as T;
      },
      listen: async () => () => {},
      convertFileSrc: (p) => p,
    };
    const notifier = createShellNotifier(bridge, { kind: "android", isMobile: true, inShell: true, modKey: "Ctrl" });
    await notifier.schedule([{ key: "a", title: "T", body: "B", at: 1000.6 }]);
    expect(calls).toEqual([{ items: [{ id: 0x640c292c, key: "a", title: "T", body: "B", at: 1001 }] }]);
  });

  it("the browser notifier tags by key and reports clicks by id", async () => {
    const created: { title: string; options: unknown; instance: { onclick: ((e: unknown) => void) | null; close: () => void } }[] = [];
    const close = vi.fn();
    class FakeNotification {
      static permission = "default";
      static requestPermission = vi.fn(async () => "granted");
      onclick: ((event: unknown) => void) | null = null;
      close = close;
      constructor(title: string, options?: unknown) {
        created.push({ title, options, instance: this });
      }
    }
    const notifier = createBrowserNotifier(FakeNotification as unknown as BrowserNotificationApi);
    expect(await notifier.permission()).toBe("prompt");
    expect(await notifier.show({ key: "k", title: "T", body: "B" })).toBe(false);
    expect(await notifier.request()).toBe("granted");
    FakeNotification.permission = "granted";
    const clicks: number[] = [];
    const off = await notifier.onClick((id) => clicks.push(id));
    expect(await notifier.show({ key: "k", title: "T", body: "B" })).toBe(true);
    expect(created[0].options).toEqual({ body: "B", tag: "k" });
    created[0].instance.onclick?.({});
    expect(clicks).toEqual([notificationIdFor("k")]);
    expect(close).toHaveBeenCalled();
    off();
    created[0].instance.onclick?.({});
    expect(clicks).toHaveLength(1);
    expect(await createBrowserNotifier(undefined).permission()).toBe("unsupported");
    FakeNotification.requestPermission.mockRejectedValueOnce(new Error("no"));
    expect(await notifier.request()).toBe("denied");
  });
});
