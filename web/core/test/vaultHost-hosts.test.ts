import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { BrowserVaultStore, type BrowserVaultRecord, FsAccessVaultFs, ShellVaultFs, VaultError, WebVaultFs, type IpcBridge } from "@corvane/shared-types";
import { createBrowserVaultHost, createShellVaultHost, welcomeNoteText } from "../src/index";

const desktop = { kind: "windows" as const, isMobile: false, inShell: true, modKey: "Ctrl" as const };
const android = { kind: "android" as const, isMobile: true, inShell: true, modKey: "Ctrl" as const };

function bridgeWith(answers: Record<string, (args: unknown) => unknown>) {
  const calls: [string, unknown][] = [];
  const bridge: IpcBridge = {
    invoke: async <T>(command: string, args?: unknown) => {
      calls.push([command, args]);
      const answer = answers[command];
      return (answer ? answer(args) : null) as T;
    },
    listen: async () => () => {},
    convertFileSrc: (p) => p,
  };
  return { bridge, calls };
}

async function refusal(promise: Promise<unknown>): Promise<[string, string]> {
  const error = await promise.then(
    () => {
      throw new Error("expected a refusal");
    },
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(VaultError);
  return [(error as VaultError).code, (error as VaultError).message];
}

const root = { rootId: "vabc", name: "Notes", displayPath: "/home/u/Notes" };

describe("shell vault host", () => {
  it("lists recent vaults and opens them as desktop adapters", async () => {
    const { bridge, calls } = bridgeWith({
      recent_vaults_list: () => [
        { rootId: "vabc", name: "Notes", displayPath: "/home/u/Notes", lastOpenedMs: 20, exists: true },
        { rootId: "vdef", name: "Gone", displayPath: "/tmp/Gone", lastOpenedMs: 10, exists: false },
      ],
      vault_open: () => root,
    });
    const host = createShellVaultHost(bridge, desktop, { now: () => 99 });
    expect(host.canPickFolder).toBe(true);
    expect(host.vaultsAreBrowserLocal).toBe(false);
    expect(await host.registry.list()).toEqual([
      { id: "vabc", name: "Notes", location: "/home/u/Notes", kind: "folder", lastOpened: 20, available: true },
      { id: "vdef", name: "Gone", location: "/tmp/Gone", kind: "folder", lastOpened: 10, available: false },
    ]);
    expect((await host.registry.lastOpened())?.id).toBe("vabc");
    await host.registry.remove("vdef");
    const opened = await host.openRecent("vabc");
    expect(opened.fs).toBeInstanceOf(ShellVaultFs);
    expect((opened.fs as ShellVaultFs).rootId).toBe("vabc");
    expect(opened.ref).toEqual({ id: "vabc", name: "Notes", location: "/home/u/Notes", kind: "folder", lastOpened: 99, available: true });
    await host.close(opened);
    expect(calls.map(([c, a]) => [c, a])).toEqual([
      ["recent_vaults_list", {}],
      ["recent_vaults_list", {}],
      ["recent_vaults_remove", { rootId: "vdef" }],
      ["vault_open", { rootIdOrPath: "vabc" }],
      ["vault_close", { rootId: "vabc" }],
    ]);
  });

  it("answers null when the folder choice is cancelled and passes refusals on", async () => {
    const { bridge, calls } = bridgeWith({
      vault_pick_folder: () => null,
      vault_create_in_folder: () => null,
      vault_open: () => {
        throw { code: "PERMISSION", message: "This folder has not been approved. Choose it with the folder picker first." };
      },
    });
    const host = createShellVaultHost(bridge, desktop);
    expect(await host.pickAndOpenVault()).toBeNull();
    expect(await host.createVault("New vault")).toBeNull();
    expect(calls[1]).toEqual(["vault_create_in_folder", { name: "New vault" }]);
    expect(await refusal(host.openRecent("vzzz"))).toEqual([
      "PERMISSION",
      "This folder has not been approved. Choose it with the folder picker first.",
    ]);
  });

  it("on Android offers no folder picking", async () => {
    const { bridge, calls } = bridgeWith({});
    const host = createShellVaultHost(bridge, android);
    expect(host.canPickFolder).toBe(false);
    expect(await refusal(host.pickAndOpenVault())).toEqual([
      "UNSUPPORTED",
      "Opening a device folder is not available on Android yet. Create a vault instead.",
    ]);
    expect(calls).toEqual([]);
  });
});

/** A granted folder as the browser hands it out, with a permission the test controls. */
class PickedFolder {
  readonly kind = "directory" as const;
  permission = "granted";
  constructor(
    readonly name: string,
    readonly identity: object = {},
  ) {}
  async queryPermission() {
    return this.permission;
  }
  async requestPermission() {
    return this.permission;
  }
  async isSameEntry(other: unknown) {
    return (other as PickedFolder).identity === this.identity;
  }
  async *values() {}
}

/**
 * Vault records kept by reference: a real browser stores folder handles as
 * handles, which a structured clone of this test double would turn into plain data.
 */
class RecordsByReference extends BrowserVaultStore {
  private readonly records = new Map<string, BrowserVaultRecord>();
  override async listVaults(options: { includeUnlisted?: boolean } = {}) {
    return [...this.records.values()]
      .filter((r) => options.includeUnlisted === true || r.listed)
      .sort((a, b) => b.lastOpenedMs - a.lastOpenedMs);
  }
  override async getVault(id: string) {
    return this.records.get(id);
  }
  override async putVault(record: BrowserVaultRecord) {
    this.records.set(record.id, { ...record });
  }
}

function browserHost(options: { picker?: () => Promise<unknown>; store?: BrowserVaultStore } = {}) {
  const store = options.store ?? new BrowserVaultStore({ indexedDB: new IDBFactory(), now: () => 500 });
  const win = options.picker ? { showDirectoryPicker: options.picker } : {};
  return { store, host: createBrowserVaultHost({ store, win: win as never, now: () => 500 }) };
}

describe("browser vault host", () => {
  it("creates a stored vault with a welcome note and reopens it", async () => {
    const { host, store } = browserHost();
    expect(host.vaultsAreBrowserLocal).toBe(true);
    expect(host.canPickFolder).toBe(false);
    const created = (await host.createVault("   "))!;
    expect(created.name).toBe("My vault");
    expect(created.fs).toBeInstanceOf(WebVaultFs);
    expect(created.ref).toMatchObject({ name: "My vault", kind: "memory", available: true });
    expect((await created.fs.list()).map((e) => e.path)).toEqual(["Welcome.md"]);
    expect(await created.fs.readText("Welcome.md")).toBe(welcomeNoteText("My vault"));
    expect(welcomeNoteText("My vault")).toMatch(/^# Welcome to My vault\n\nThis is your new vault\./);
    await created.fs.writeText("Second.md", "two");
    await host.close(created);
    expect((await store.loadFiles(created.ref.id)).map((r) => r.path)).toEqual(["Second.md", "Welcome.md"]);
    const again = await host.openRecent(created.ref.id);
    expect(await again.fs.readText("Second.md")).toBe("two");
    await host.close(again);
  });

  it("lists newest first, unlists on remove and refuses unknown ids", async () => {
    const { host, store } = browserHost();
    await store.newVaultRecord({ name: "A", kind: "memory", id: "b_a" });
    await store.putVault({ id: "b_d", name: "Demo", kind: "demo", createdMs: 1, lastOpenedMs: 900, listed: true });
    expect((await host.registry.list()).map((r) => [r.id, r.kind])).toEqual([
      ["b_d", "demo"],
      ["b_a", "memory"],
    ]);
    await host.registry.remove("b_a");
    expect((await host.registry.list()).map((r) => r.id)).toEqual(["b_d"]);
    expect((await store.getVault("b_a"))?.listed).toBe(false);
    expect((await host.openRecent("b_d")).ref.kind).toBe("demo");
    expect(await refusal(host.openRecent("b_missing"))).toEqual(["NOT_FOUND", "This vault is no longer in the list."]);
  });

  it("reuses the record of a folder picked again, even an unlisted one", async () => {
    const identity = {};
    let next = new PickedFolder("Notes", identity);
    const { host, store } = browserHost({ picker: async () => next, store: new RecordsByReference({ indexedDB: new IDBFactory() }) });
    expect(host.canPickFolder).toBe(true);
    const first = (await host.pickAndOpenVault())!;
    expect(first.fs).toBeInstanceOf(FsAccessVaultFs);
    expect(first.ref).toMatchObject({ kind: "folder", location: "Notes", name: "Notes" });
    await host.registry.remove(first.ref.id);
    next = new PickedFolder("Notes", identity);
    const second = (await host.pickAndOpenVault())!;
    expect(second.ref.id).toBe(first.ref.id);
    expect((await store.getVault(first.ref.id))?.listed).toBe(true);
    next = new PickedFolder("Notes", {});
    const third = (await host.pickAndOpenVault())!;
    expect(third.ref.id).not.toBe(first.ref.id);
    expect(await store.listVaults({ includeUnlisted: true })).toHaveLength(2);
  });

  it("a refused folder permission fails and leaves the record untouched", async () => {
    const folder = new PickedFolder("Private");
    const { host, store } = browserHost({ store: new RecordsByReference({ indexedDB: new IDBFactory() }) });
    await store.putVault({ id: "b_f", name: "Private", kind: "folder", createdMs: 1, lastOpenedMs: 1, listed: false, handle: folder as never });
    folder.permission = "denied";
    expect(await refusal(host.openRecent("b_f"))).toEqual(["PERMISSION", 'Corvane needs permission to use the folder "Private".']);
    expect(await store.getVault("b_f")).toMatchObject({ lastOpenedMs: 1, listed: false });
    await store.putVault({ id: "b_lost", name: "Lost", kind: "folder", createdMs: 1, lastOpenedMs: 1, listed: true });
    expect(await refusal(host.openRecent("b_lost"))).toEqual([
      "NOT_FOUND",
      "The folder handle of this vault was lost. Open the folder again.",
    ]);
  });

  it("a cancelled picker is no failure; a missing one and missing storage are", async () => {
    const cancelled = browserHost({ picker: async () => Promise.reject(new DOMException("cancelled", "AbortError")) });
    expect(await cancelled.host.pickAndOpenVault()).toBeNull();
    const denied = browserHost({ picker: async () => Promise.reject(new DOMException("", "SecurityError")) });
    expect(await refusal(denied.host.pickAndOpenVault())).toEqual(["PERMISSION", "Permission denied"]);
    const none = browserHost({ store: new BrowserVaultStore({ indexedDB: null }) });
    expect(none.host.vaultsAreBrowserLocal).toBe(false);
    expect(await none.host.registry.list()).toEqual([]);
    expect(await refusal(none.host.pickAndOpenVault())).toEqual([
      "UNSUPPORTED",
      "This browser cannot open folders. Use Chrome or Edge, or create a vault stored in the browser.",
    ]);
    expect(await refusal(none.host.createVault("x"))).toEqual([
      "UNSUPPORTED",
      "Browser storage is unavailable, so a vault cannot be created here.",
    ]);
  });
});
