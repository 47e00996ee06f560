import { UpdateError, toUpdateError, type IpcBridge } from "@corvane/shared-types";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  checkForUpdatesNow,
  createUpdateClient,
  dismissUpdate,
  downloadPercent,
  installUpdate,
  offerUpdate,
  patchUpdateState,
  resetUpdateState,
  setAutoUpdates,
  startUpdater,
  updateErrorText,
  updateStore,
  type UpdateClient,
  type UpdateRelease,
  type UpdateStatus,
} from "../src/index";

const release: UpdateRelease = {
  version: "0.3.0",
  notes: "Faster",
  pubDate: null,
  payload: { kind: "windows", url: "https://127.0.0.1/p", signature: "s" },
};

const baseStatus: UpdateStatus = {
  supported: true,
  platform: "windows",
  currentVersion: "0.2.0",
  auto: null,
  lastCheckMs: null,
  host: "updates.example",
  found: null,
};

/** A client whose answers the test sets, recording checks. */
function fakeClient(overrides: Partial<UpdateClient> = {}) {
  const checks: boolean[] = [];
  const progressListeners = new Set<(progress: { downloaded: number; total: number }) => void>();
  const client: UpdateClient = {
    status: vi.fn(async () => baseStatus),
    setAuto: vi.fn(async (enabled: boolean) => ({ ...baseStatus, auto: enabled })),
    check: vi.fn(async (manual: boolean) => {
      checks.push(manual);
      return { result: "upToDate", version: "0.2.0" } as const;
    }),
    install: vi.fn(async () => ({ state: "installerOpened" }) as const),
    openInstallSettings: vi.fn(async () => undefined),
    onProgress: vi.fn(async (listener) => {
      progressListeners.add(listener);
      return () => progressListeners.delete(listener);
    }),
    ...overrides,
  };
  return { client, checks, progressListeners };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetUpdateState();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("update client", () => {
  function bridgeWith(invoke: IpcBridge["invoke"]) {
    let progress: ((payload: unknown) => void) | undefined;
    const bridge: IpcBridge = {
      invoke,
      listen: async (_event, handler) => {
        progress = handler as (payload: unknown) => void;
        return () => (progress = undefined);
      },
      convertFileSrc: (path) => path,
    };
    return { bridge, emit: (payload: unknown) => progress?.(payload) };
  }

  it("sends the commands' arguments and rejects with update errors", async () => {
    const calls: unknown[] = [];
    const { bridge } = bridgeWith(async <T>(command: string, args?: unknown) => {
      calls.push([command, args]);
      if (command === "update_install") throw { code: "BUSY" };
      return null as T;
    });
    const client = createUpdateClient(bridge);
    await client.setAuto(true);
    await client.check(false);
    await expect(client.install()).rejects.toMatchObject({ name: "UpdateError", code: "BUSY", message: "[object Object]" });
    expect(calls).toEqual([
      ["update_set_auto", { enabled: true }],
      ["update_check", { manual: false }],
      ["update_install", {}],
    ]);
  });

  it("passes on progress with a numeric byte count only", async () => {
    const { bridge, emit } = bridgeWith(async <T>() => null as T);
    const heard: unknown[] = [];
    await createUpdateClient(bridge).onProgress((progress) => heard.push(progress));
    for (const payload of [{ downloaded: 5 }, { total: 3 }, "7", null, { downloaded: "1", total: 2 }, { downloaded: 4, total: 8 }]) emit(payload);
    expect(heard).toEqual([
      { downloaded: 5, total: 0 },
      { downloaded: 4, total: 8 },
    ]);
  });

  it("has a text for each code and the message for the rest", () => {
    const text = (code: string, message = "own text") => updateErrorText(toUpdateError({ code, message }));
    expect(text("OFFLINE")).toBe("Couldn't reach the Corvane website. Check your connection and try again.");
    expect(text("HTTP")).toBe("The update information is not available right now. Try again later.");
    expect(text("MALFORMED")).toBe("The update information is not available right now. Try again later.");
    expect(text("HASH_MISMATCH")).toBe("The download didn't match the published checksum, so it was deleted. Try again later.");
    expect(text("TOO_LARGE")).toBe("The download was larger than expected, so it was stopped.");
    expect(text("BUSY")).toBe("An update check is already running.");
    expect(text("UNSUPPORTED")).toBe("In-app updates are not available in this build.");
    expect(text("LOCAL", "Couldn't save the download: disk full")).toBe("Couldn't save the download: disk full");
    expect(text("NO_UPDATE", "Corvane is up to date")).toBe("Corvane is up to date");
  });

  it("computes the whole percent, capped at 100, and none without a size", () => {
    expect(downloadPercent({ progress: null })).toBeNull();
    expect(downloadPercent({ progress: { downloaded: 5, total: 0 } })).toBeNull();
    expect(downloadPercent({ progress: { downloaded: 12, total: 10 } })).toBe(100);
    expect(downloadPercent({ progress: { downloaded: 1, total: 3 } })).toBe(33);
  });
});

describe("starting the updater", () => {
  it("asks the first-run question without checking while the choice is unset", async () => {
    const { client, checks } = fakeClient();
    const stop = await startUpdater({ available: true, client });
    expect(updateStore.get()).toMatchObject({ prompt: true, platform: "windows", host: "updates.example", phase: "idle" });
    expect(checks).toEqual([]);
    stop();
  });

  it("with automatic checks on checks at start and every hour until stopped", async () => {
    const { client, checks } = fakeClient({ status: async () => ({ ...baseStatus, auto: true }) });
    const stop = await startUpdater({ available: true, client });
    expect(updateStore.get().prompt).toBe(false);
    expect(checks).toEqual([false]);
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(checks).toEqual([false, false]);
    stop();
    await vi.advanceTimersByTimeAsync(7_200_000);
    expect(checks).toEqual([false, false]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("with automatic checks off neither asks nor checks at start, but still sends the hourly checks", async () => {
    const { client, checks } = fakeClient({ status: async () => ({ ...baseStatus, auto: false, found: release }) });
    const stop = await startUpdater({ available: true, client });
    expect(updateStore.get()).toMatchObject({ prompt: false, phase: "available", update: release });
    expect(checks).toEqual([]);
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(checks).toEqual([false]);
    stop();
  });

  it.each([
    ["unavailable here", { available: false }, async () => baseStatus],
    ["unsupported", { available: true }, async () => ({ ...baseStatus, supported: false })],
    ["failing", { available: true }, async () => Promise.reject({ code: "LOCAL", message: "x" })],
    ["not a record", { available: true }, async () => "nonsense" as unknown as UpdateStatus],
  ])("starts nothing when the status is %s", async (_what, options, status) => {
    const { client, checks } = fakeClient({ status });
    const stop = await startUpdater({ ...options, client });
    expect(updateStore.get().prompt).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(checks).toEqual([]);
    stop();
  });
});

describe("update operations", () => {
  async function started(overrides: Partial<UpdateClient> = {}) {
    const fake = fakeClient(overrides);
    const stop = await startUpdater({ available: true, client: fake.client });
    return { ...fake, stop };
  }

  it("answers the manual check's text and offers what it found", async () => {
    const answers = [
      Promise.resolve({ result: "available", update: release } as const),
      Promise.resolve({ result: "upToDate", version: "0.2.0" } as const),
      Promise.resolve({ result: "skipped", reason: "checked-recently" } as const),
      Promise.reject({ code: "OFFLINE", message: "Couldn't reach the update server: refused" }),
    ];
    const { stop } = await started({ check: async () => answers.shift()! });
    expect(await checkForUpdatesNow()).toBe("Corvane 0.3.0 is available.");
    expect(updateStore.get()).toMatchObject({ phase: "available", update: release });
    expect(await checkForUpdatesNow()).toBe("Corvane is up to date (0.2.0).");
    expect(await checkForUpdatesNow()).toBe("No check was made.");
    expect(await checkForUpdatesNow()).toBe("Couldn't reach the Corvane website. Check your connection and try again.");
    stop();
  });

  it("keeps the prompt when saving the choice fails, and checks once when it is yes", async () => {
    let fail = true;
    const { checks, stop } = await started({
      setAuto: async (enabled) => {
        if (fail) throw new UpdateError("LOCAL", "read-only");
        return { ...baseStatus, auto: enabled };
      },
    });
    await expect(setAutoUpdates(true)).rejects.toMatchObject({ message: "read-only" });
    expect(updateStore.get().prompt).toBe(true);
    fail = false;
    await setAutoUpdates(true);
    expect(updateStore.get().prompt).toBe(false);
    expect(checks).toEqual([false]);
    stop();
  });

  it("installs once, follows progress, and unsubscribes after success, failure and a failed subscription", async () => {
    const installing: { resolve: () => void; reject: (error: unknown) => void }[] = [];
    let subscriptionFails = false;
    const fake = await started({
      install: () =>
        new Promise((resolve, reject) =>
          installing.push({ resolve: () => resolve({ state: "installerOpened" }), reject }),
        ),
    });
    const subscribe = fake.client.onProgress;
    fake.client.onProgress = async (listener) => {
      if (subscriptionFails) throw new UpdateError("LOCAL", "no events");
      return subscribe(listener);
    };

    offerUpdate(release);
    const first = installUpdate();
    const second = installUpdate();
    await vi.advanceTimersByTimeAsync(0);
    expect(installing).toHaveLength(1);
    expect(updateStore.get().phase).toBe("downloading");
    for (const listener of fake.progressListeners) listener({ downloaded: 3, total: 10 });
    expect(updateStore.get().progress).toEqual({ downloaded: 3, total: 10 });
    // A release found meanwhile leaves the installation alone.
    offerUpdate({ ...release, version: "0.4.0" });
    expect(updateStore.get()).toMatchObject({ phase: "downloading", update: release });
    installing[0]!.resolve();
    await Promise.all([first, second]);
    expect(updateStore.get()).toMatchObject({ phase: "installerOpened", progress: null });
    expect(fake.progressListeners.size).toBe(0);

    patchUpdateState({ phase: "available" });
    const failing = installUpdate();
    await vi.advanceTimersByTimeAsync(0);
    installing[1]!.reject({ code: "MALFORMED", message: "bad signature" });
    await failing;
    expect(updateStore.get()).toMatchObject({
      phase: "error",
      error: "The update information is not available right now. Try again later.",
      progress: null,
    });
    expect(fake.progressListeners.size).toBe(0);

    // "Later" after the error: idle, the release still on offer.
    dismissUpdate();
    expect(updateStore.get()).toMatchObject({ phase: "idle", error: null, update: release });

    subscriptionFails = true;
    const blind = installUpdate();
    await vi.advanceTimersByTimeAsync(0);
    expect(updateStore.get().phase).toBe("downloading");
    installing[2]!.reject({ code: "OFFLINE", message: "cut" });
    await blind;
    expect(updateStore.get().phase).toBe("error");
    fake.stop();
  });

  it("does nothing to install without a release, and needsPermission waits for the settings", async () => {
    const fake = await started({ install: vi.fn(async () => ({ state: "needsPermission" }) as const) });
    await installUpdate();
    expect(fake.client.install).not.toHaveBeenCalled();
    offerUpdate(release);
    await installUpdate();
    expect(updateStore.get().phase).toBe("needsPermission");
    fake.stop();
  });
});
