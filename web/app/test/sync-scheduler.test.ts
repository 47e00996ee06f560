import { Emitter, SyncError, type IpcBridge } from "@corvane/shared-types";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSyncClient, createSyncScheduler, startVaultSync, stopVaultSync, syncActivity, type SyncTimers } from "../src/sync";
import { syncActivityListenerCount } from "../src/sync/syncActivity";

const fakeTimers: SyncTimers = {
  setTimeout: (handler, ms) => setTimeout(handler, ms),
  clearTimeout: (id) => clearTimeout(id),
  setInterval: (handler, ms) => setInterval(handler, ms),
  clearInterval: (id) => clearInterval(id),
  now: () => Date.now(),
};

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

/** A run whose every call waits until the test ends it. */
function heldRuns() {
  const pending: (() => void)[] = [];
  const run = vi.fn(() => {
    const gate = deferred();
    pending.push(gate.resolve);
    return gate.promise;
  });
  return {
    run,
    async finish() {
      const next = pending.shift();
      if (!next) throw new Error("no run in progress");
      next();
      await vi.advanceTimersByTimeAsync(0);
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  stopVaultSync();
  vi.useRealTimers();
});

describe("sync scheduler", () => {
  it("runs once more after any number of requests during a run", async () => {
    const runs = heldRuns();
    const scheduler = createSyncScheduler({ ...fakeTimers, run: runs.run });
    scheduler.start();
    expect(runs.run).toHaveBeenCalledTimes(1);
    const asked = [scheduler.now(), scheduler.now(), scheduler.now()];
    await runs.finish();
    expect(runs.run).toHaveBeenCalledTimes(2);
    let settled = false;
    void Promise.all(asked).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await runs.finish();
    expect(settled).toBe(true);
    expect(runs.run).toHaveBeenCalledTimes(2);
    scheduler.stop();
  });

  it("does nothing while stopped and swallows failed runs", async () => {
    const run = vi.fn(() => Promise.reject(new SyncError("OFFLINE", "You're offline. Corvane will try again.")));
    const scheduler = createSyncScheduler({ ...fakeTimers, run });
    await scheduler.now();
    scheduler.localChange();
    await vi.advanceTimersByTimeAsync(70_000);
    expect(run).not.toHaveBeenCalled();
    scheduler.start();
    await expect(scheduler.now()).resolves.toBeUndefined();
    expect(run).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(run).toHaveBeenCalledTimes(3);
    scheduler.stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("settles local changes: quiet for 3 s after a run, then 5 s after the last change", async () => {
    const run = vi.fn(() => Promise.resolve());
    const scheduler = createSyncScheduler({ ...fakeTimers, run, intervalMs: 1_000_000 });
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(run).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(2999);
    scheduler.localChange();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(run).toHaveBeenCalledTimes(1);

    // The run ended 22,999 ms ago now; start over from a fresh run's end.
    await scheduler.now();
    await vi.advanceTimersByTimeAsync(3000);
    scheduler.localChange();
    await vi.advanceTimersByTimeAsync(4999);
    expect(run).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toHaveBeenCalledTimes(3);

    await vi.advanceTimersByTimeAsync(3000);
    scheduler.localChange();
    await vi.advanceTimersByTimeAsync(4000);
    scheduler.localChange();
    await vi.advanceTimersByTimeAsync(4999);
    expect(run).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toHaveBeenCalledTimes(4);
    scheduler.stop();
  });

  it("ignores local changes during a run, and a stop during a run leaves no follow-up and no timer", async () => {
    const runs = heldRuns();
    const scheduler = createSyncScheduler({ ...fakeTimers, run: runs.run });
    scheduler.start();
    scheduler.localChange();
    void scheduler.now();
    scheduler.stop();
    expect(vi.getTimerCount()).toBe(0);
    await runs.finish();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(runs.run).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
    // Started again after a stop, it runs at once.
    scheduler.start();
    expect(runs.run).toHaveBeenCalledTimes(2);
    scheduler.stop();
    await runs.finish();
  });
});

type Handler = (args: Record<string, unknown>) => unknown;

/** A bridge whose commands answer from `handlers`, recording every call. */
function fakeBridge(handlers: Record<string, Handler>) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: IpcBridge = {
    async invoke<T>(command: string, args?: unknown): Promise<T> {
      const named = (args ?? {}) as Record<string, unknown>;
      calls.push({ command, args: named });
      const handler = handlers[command];
      if (!handler) throw `unknown command ${command}`;
      return (await handler(named)) as T;
    },
    async listen<T>(event: string, handler: (payload: T) => void) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler as (payload: unknown) => void);
      return () => set.delete(handler as (payload: unknown) => void);
    },
    convertFileSrc: (path) => path,
  };
  return { bridge, calls, listeners };
}

const signedIn = { configured: true, signedIn: true, email: "person@example.com", deviceName: "Desk" };
const enabledStatus = {
  enabled: true,
  syncing: false,
  lastSyncMs: null,
  lastError: null,
  conflicts: [],
  tooLarge: [],
  scope: { config: true, themes: true, snippets: true, bookmarks: true },
  syncVaultId: "v0123456789abcdef",
};

describe("sync client", () => {
  it("sends each command's arguments and turns refusals into sync errors", async () => {
    const { bridge, calls, listeners } = fakeBridge({
      sync_vault_enable: () => enabledStatus,
      sync_vault_disable: () => 2,
      sync_join_vault: () => null,
      sync_now: () => Promise.reject({ code: "BUSY", message: "Already syncing" }),
      sync_sign_in: () => Promise.reject("Missing argument"),
    });
    const client = createSyncClient(bridge);
    await client.enableVault("r1");
    await client.enableVault("r1", enabledStatus.scope);
    await client.disableVault("r1", false);
    await client.joinVault("v0123456789abcdef", "Notes");
    expect(calls.map(({ command, args }) => [command, args])).toEqual([
      ["sync_vault_enable", { rootId: "r1" }],
      ["sync_vault_enable", { rootId: "r1", scope: enabledStatus.scope }],
      ["sync_vault_disable", { rootId: "r1", deleteRemote: false }],
      ["sync_join_vault", { syncVaultId: "v0123456789abcdef", name: "Notes" }],
    ]);
    await expect(client.syncNow("r1")).rejects.toMatchObject({ name: "SyncError", code: "BUSY", message: "Already syncing" });
    await expect(client.signIn()).rejects.toMatchObject({ name: "SyncError", code: "LOCAL", message: "Missing argument" });

    const heard: unknown[] = [];
    const unsubscribe = await client.onProgress((event) => heard.push(event));
    for (const listener of listeners.get("sync://progress")!) listener({ rootId: "r1", phase: "checking", done: 0, total: 0 });
    unsubscribe();
    expect(heard).toEqual([{ rootId: "r1", phase: "checking", done: 0, total: 0 }]);
    expect(listeners.get("sync://progress")!.size).toBe(0);
  });
});

interface EngineEvents {
  "file-created": { path: string; external: boolean };
  "file-modified": { path: string; external: boolean };
  "file-deleted": { path: string; external: boolean };
  "file-renamed": { path: string; oldPath: string; external: boolean };
}

function engineEvents() {
  const events = new Emitter<EngineEvents>();
  const count = () =>
    (["file-created", "file-modified", "file-deleted", "file-renamed"] as const).reduce(
      (sum, name) => sum + ((events as unknown as { listeners: Map<string, Set<unknown>> }).listeners.get(name)?.size ?? 0),
      0,
    );
  return { engine: { events } as never, events, count };
}

describe("startVaultSync", () => {
  const folderVault = { id: "root-1", kind: "folder" as const };

  it.each([
    ["a memory vault in the shell", { id: "m", kind: "memory" as const }, true],
    ["a demo vault in the shell", { id: "d", kind: "demo" as const }, true],
    ["a folder vault outside the shell", folderVault, false],
  ])("starts nothing for %s", async (_what, ref, inShell) => {
    const { bridge, calls } = fakeBridge({});
    const stop = startVaultSync(ref, engineEvents().engine, createSyncClient(bridge), inShell, fakeTimers);
    await vi.advanceTimersByTimeAsync(120_000);
    syncActivity.notify();
    expect(calls).toEqual([]);
    stop();
  });

  it("stays idle while signed out or disabled, and starts when a notification finds it enabled", async () => {
    let status = { ...enabledStatus, enabled: false };
    const { bridge, calls } = fakeBridge({
      sync_account_status: () => signedIn,
      sync_vault_status: () => status,
      sync_now: () => status,
    });
    const stop = startVaultSync(folderVault, engineEvents().engine, createSyncClient(bridge), true, fakeTimers);
    await vi.advanceTimersByTimeAsync(0);
    expect(syncActivity.activeRootId()).toBeNull();
    status = enabledStatus;
    syncActivity.notify();
    await vi.advanceTimersByTimeAsync(0);
    expect(syncActivity.activeRootId()).toBe("root-1");
    expect(calls.filter((call) => call.command === "sync_now")).toHaveLength(1);
    stop();
  });

  it("runs the active vault's scheduler on edits and through the page's sync now, and its stop leaves nothing behind", async () => {
    const listenersBefore = syncActivityListenerCount();
    let inFlight = 0;
    let overlapped = false;
    const gates: (() => void)[] = [];
    const { bridge, calls } = fakeBridge({
      sync_account_status: () => signedIn,
      sync_vault_status: () => enabledStatus,
      sync_now: async () => {
        inFlight += 1;
        if (inFlight > 1) overlapped = true;
        const gate = deferred();
        gates.push(gate.resolve);
        await gate.promise;
        inFlight -= 1;
        return enabledStatus;
      },
    });
    const engine = engineEvents();
    const stop = startVaultSync(folderVault, engine.engine, createSyncClient(bridge), true, fakeTimers);
    await vi.advanceTimersByTimeAsync(0);
    expect(syncActivity.activeRootId()).toBe("root-1");
    const syncs = () => calls.filter((call) => call.command === "sync_now").length;
    expect(syncs()).toBe(1);

    // "Sync now" pressed twice during the opening run: one follow-up, never two at once.
    const pressed = [syncActivity.syncNow(), syncActivity.syncNow()];
    gates.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(syncs()).toBe(2);
    gates.shift()!();
    await Promise.all(pressed);
    expect(syncs()).toBe(2);
    expect(overlapped).toBe(false);

    // An edit well after the run syncs 5 s later.
    await vi.advanceTimersByTimeAsync(3000);
    engine.events.emit("file-modified", { path: "a.md", external: false });
    await vi.advanceTimersByTimeAsync(5000);
    expect(syncs()).toBe(3);
    gates.shift()!();
    await vi.advanceTimersByTimeAsync(0);

    stop();
    expect(syncActivity.activeRootId()).toBeNull();
    expect(engine.count()).toBe(0);
    expect(syncActivityListenerCount()).toBe(listenersBefore);
    expect(vi.getTimerCount()).toBe(0);
    engine.events.emit("file-created", { path: "b.md", external: false });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(syncs()).toBe(3);
  });

  it("stopVaultSync stops the scheduler until the next notification re-checks", async () => {
    const { bridge, calls } = fakeBridge({
      sync_account_status: () => signedIn,
      sync_vault_status: () => enabledStatus,
      sync_now: () => enabledStatus,
    });
    const stop = startVaultSync(folderVault, engineEvents().engine, createSyncClient(bridge), true, fakeTimers);
    await vi.advanceTimersByTimeAsync(0);
    stopVaultSync();
    expect(syncActivity.activeRootId()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls.filter((call) => call.command === "sync_now")).toHaveLength(1);
    syncActivity.notify();
    await vi.advanceTimersByTimeAsync(0);
    expect(syncActivity.activeRootId()).toBe("root-1");
    expect(calls.filter((call) => call.command === "sync_now")).toHaveLength(2);
    stop();
  });
});
