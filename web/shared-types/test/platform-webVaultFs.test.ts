import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BrowserVaultStore, VaultError, WebVaultFs, type BrowserVaultChanges } from "../src/index";

function freshStore(now = () => 1_000) {
  return new BrowserVaultStore({ indexedDB: new IDBFactory(), now });
}

function tick(start: number) {
  let now = start;
  return { now: () => now, set: (value: number) => (now = value) };
}

const opened: WebVaultFs[] = [];
async function openVault(store: BrowserVaultStore, id: string, options: Parameters<typeof WebVaultFs.open>[2] = {}) {
  const vault = await WebVaultFs.open(store, id, { hookPageLifecycle: false, ...options });
  opened.push(vault);
  return vault;
}

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const vault of opened.splice(0)) await vault.dispose().catch(() => undefined);
});

describe("BrowserVaultStore", () => {
  it("keeps vault records, newest first, unlisting without losing files", async () => {
    const clock = tick(100);
    const store = freshStore(clock.now);
    const first = await store.newVaultRecord({ name: "One", kind: "memory" });
    clock.set(200);
    const second = await store.newVaultRecord({ name: "Two", kind: "memory", id: "b_fixed" });
    expect(first.id).toMatch(/^b_[0-9a-z]+$/);
    expect(second).toEqual({ id: "b_fixed", name: "Two", kind: "memory", createdMs: 200, lastOpenedMs: 200, listed: true });
    expect((await store.listVaults()).map((r) => r.name)).toEqual(["Two", "One"]);
    await store.applyChanges(first.id, { put: [{ path: "a.md", kind: "file", data: new Uint8Array([104]), mtimeMs: 5, ctimeMs: 5 }], deleteSubtrees: [] });
    await store.unlist(first.id);
    expect((await store.listVaults()).map((r) => r.name)).toEqual(["Two"]);
    expect((await store.listVaults({ includeUnlisted: true })).map((r) => r.name)).toEqual(["Two", "One"]);
    expect(await store.loadFiles(first.id)).toHaveLength(1);
    clock.set(300);
    expect(await store.touch(first.id)).toMatchObject({ lastOpenedMs: 300, listed: true });
    expect(await store.touch("missing")).toBeUndefined();
    expect((await store.listVaults()).map((r) => r.name)).toEqual(["One", "Two"]);
    await store.purgeVault(first.id);
    expect(await store.getVault(first.id)).toBeUndefined();
    expect(await store.loadFiles(first.id)).toEqual([]);
  });

  it("deletes whole subtrees by segment, then puts, in one transaction", async () => {
    const store = freshStore();
    const record = (path: string) => ({ path, kind: "dir" as const, mtimeMs: 1, ctimeMs: 1 });
    await store.applyChanges("v1", { put: ["a", "a/b", "a/b/c.md", "ab", "a.md", "a0"].map(record), deleteSubtrees: [] });
    await store.applyChanges("v10", { put: [record("a/x")], deleteSubtrees: [] });
    await store.applyChanges("v1", { put: [record("a")], deleteSubtrees: ["a"] });
    expect((await store.loadFiles("v1")).map((r) => r.path)).toEqual(["a", "a.md", "a0", "ab"]);
    expect((await store.loadFiles("v10")).map((r) => [r.vaultId, r.path])).toEqual([["v10", "a/x"]]);
  });

  it("fails clearly without a database and when another tab blocks it", async () => {
    const none = new BrowserVaultStore({ indexedDB: null });
    expect(none.available).toBe(false);
    await expect(none.listVaults()).rejects.toMatchObject({
      code: "UNSUPPORTED",
      message: "This browser does not provide IndexedDB storage.",
    });
    const blockingFactory = {
      open() {
        const request: Record<string, unknown> = {};
        setTimeout(() => (request.onblocked as () => void)(), 0);
        return request;
      },
    } as unknown as IDBFactory;
    const blocked = new BrowserVaultStore({ indexedDB: blockingFactory });
    const error = await blocked.getVault("x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(VaultError);
    expect((error as VaultError).message).toBe("Browser storage is blocked by another Corvane tab; close it and retry.");
  });

  it("forgets a failed opening and tries again", async () => {
    const real = new IDBFactory();
    let fail = true;
    const flaky = {
      open(name: string, version: number) {
        if (fail) throw new DOMException("denied", "SecurityError");
        return real.open(name, version);
      },
    } as unknown as IDBFactory;
    const store = new BrowserVaultStore({ indexedDB: flaky });
    await expect(store.listVaults()).rejects.toMatchObject({ code: "PERMISSION", message: "denied" });
    fail = false;
    expect(await store.listVaults()).toEqual([]);
  });
});

describe("WebVaultFs", () => {
  it("writes, reloads and reads back with times kept", async () => {
    const clock = tick(1_000);
    const store = freshStore();
    const vault = await openVault(store, "b_v", { now: clock.now });
    await vault.writeText("Notes/first.md", "# First");
    clock.set(2_000);
    await vault.writeBytes("img/dot.png", new Uint8Array([137, 80, 78, 71]));
    await vault.mkdir("Empty");
    await vault.flush();
    expect(vault.status()).toEqual({ pending: 0, error: null });

    const reopened = await openVault(store, "b_v", { now: () => 9_999 });
    expect(await reopened.readText("Notes/first.md")).toBe("# First");
    expect(await reopened.readBytes("img/dot.png")).toEqual(new Uint8Array([137, 80, 78, 71]));
    const listing = await reopened.list("", { recursive: true });
    expect(listing.map((e) => [e.path, e.kind, e.mtimeMs, e.ctimeMs])).toEqual([
      ["Empty", "dir", 2_000, 2_000],
      ["Notes", "dir", 1_000, 1_000],
      ["Notes/first.md", "file", 1_000, 1_000],
      ["img", "dir", 2_000, 2_000],
      ["img/dot.png", "file", 2_000, 2_000],
    ]);
    expect(reopened.mediaUrl("img/dot.png")).toMatch(/^blob:/);
    expect(reopened.mediaUrl("Notes/first.md")).toBeNull();
  });

  it("turns a burst of changes into one transaction after the delay", async () => {
    // The database's own scheduling stays real; only the vault's timers are driven.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const store = freshStore();
    const vault = await openVault(store, "b_burst", { flushDelayMs: 400 });
    const apply = vi.spyOn(store, "applyChanges");
    const statuses: number[] = [];
    vault.onStatus((s) => statuses.push(s.pending));
    for (let i = 0; i < 5; i++) {
      await vault.writeText("n.md", `v${i}`);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(apply).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(400);
    await vi.waitFor(() => expect(statuses.at(-1)).toBe(0));
    expect(apply).toHaveBeenCalledTimes(1);
    const [, changes] = apply.mock.calls[0] as [string, BrowserVaultChanges];
    expect(changes.put.map((r) => r.path)).toEqual(["n.md"]);
    expect(new TextDecoder().decode(changes.put[0].data)).toBe("v4");
    expect(statuses.at(-1)).toBe(0);
    expect(statuses).toContain(1);
  });

  it("stores nothing for a file created and deleted before the flush", async () => {
    const store = freshStore();
    const vault = await openVault(store, "b_tmp");
    const apply = vi.spyOn(store, "applyChanges");
    await vault.writeText("tmp.md", "x");
    await vault.remove("tmp.md");
    await vault.flush();
    const [, changes] = apply.mock.calls[0] as [string, BrowserVaultChanges];
    expect(changes.put).toEqual([]);
    expect(await store.loadFiles("b_tmp")).toEqual([]);
  });

  it("a renamed folder deletes the old subtree and writes every path below the new name", async () => {
    const store = freshStore();
    const vault = await openVault(store, "b_ren");
    await vault.writeText("Old/a.md", "a");
    await vault.writeBytes("Old/sub/pic.png", new Uint8Array([1]));
    await vault.flush();
    const oldUrl = vault.mediaUrl("Old/sub/pic.png");
    const apply = vi.spyOn(store, "applyChanges");
    await vault.rename("Old", "New");
    await vault.flush();
    const [, changes] = apply.mock.calls[0] as [string, BrowserVaultChanges];
    expect(changes.deleteSubtrees).toEqual(["Old"]);
    expect(changes.put.map((r) => r.path).sort()).toEqual(["New", "New/a.md", "New/sub", "New/sub/pic.png"]);
    expect((await store.loadFiles("b_ren")).map((r) => r.path)).toEqual(["New", "New/a.md", "New/sub", "New/sub/pic.png"]);
    expect(vault.mediaUrl("Old/sub/pic.png")).toBeNull();
    expect(vault.mediaUrl("New/sub/pic.png")).toMatch(/^blob:/);
    expect(vault.mediaUrl("New/sub/pic.png")).not.toBe(oldUrl);
  });

  it("a path deleted and created again within one flush survives", async () => {
    const store = freshStore();
    const vault = await openVault(store, "b_again");
    await vault.writeText("x.md", "one");
    await vault.flush();
    await vault.remove("x.md");
    await vault.writeText("x.md", "two");
    await vault.flush();
    const records = await store.loadFiles("b_again");
    expect(records.map((r) => [r.path, new TextDecoder().decode(r.data)])).toEqual([["x.md", "two"]]);
  });

  it("keeps changes pending when a flush fails and clears the error on the next", async () => {
    const store = freshStore();
    const vault = await openVault(store, "b_full");
    await vault.writeText("a.md", "a");
    await vault.mkdir("f");
    const real = store.applyChanges.bind(store);
    vi.spyOn(store, "applyChanges").mockRejectedValueOnce(new DOMException("quota", "QuotaExceededError")).mockImplementation(real);
    const failure = (await vault.flush().catch((e: unknown) => e)) as VaultError;
    expect(failure.message).toBe("Browser storage is full. Free up space or export your vault, then try again.");
    expect(vault.status().pending).toBe(2);
    expect(vault.status().error?.message).toBe(failure.message);
    expect(await vault.readText("a.md")).toBe("a");
    await vault.flush();
    expect(vault.status()).toEqual({ pending: 0, error: null });
    expect((await store.loadFiles("b_full")).map((r) => r.path)).toEqual(["a.md", "f"]);
  });

  it("a seeded new vault is stored at once; a stored one ignores the seed", async () => {
    const store = freshStore();
    const vault = await openVault(store, "b_seed", { seed: { "Welcome.md": "# Welcome" } });
    expect((await store.loadFiles("b_seed")).map((r) => r.path)).toEqual(["Welcome.md"]);
    await vault.writeText("Welcome.md", "changed");
    await vault.dispose();
    const again = await openVault(store, "b_seed", { seed: { "Other.md": "x" } });
    expect((await again.list()).map((e) => e.path)).toEqual(["Welcome.md"]);
    expect(await again.readText("Welcome.md")).toBe("changed");
  });

  it("flushes when the page hides", async () => {
    const store = freshStore();
    const target = new EventTarget();
    vi.stubGlobal("window", target);
    const vault = await WebVaultFs.open(store, "b_hide", { flushDelayMs: 60_000 });
    opened.push(vault);
    await vault.writeText("n.md", "x");
    target.dispatchEvent(new Event("pagehide"));
    await vi.waitFor(async () => expect(await store.loadFiles("b_hide")).toHaveLength(1));
    vi.unstubAllGlobals();
  });

  it("a media file rewritten as text gets a fresh object URL", async () => {
    const store = freshStore();
    const vault = await openVault(store, "b_svg");
    await vault.writeText("icon.svg", "<svg/>");
    const first = vault.mediaUrl("icon.svg");
    await vault.writeText("icon.svg", "<svg><circle r='1'/></svg>");
    const second = vault.mediaUrl("icon.svg");
    expect(first).toMatch(/^blob:/);
    expect(second).not.toBe(first);
    expect(await (await fetch(second!)).text()).toBe("<svg><circle r='1'/></svg>");
  });

  it("dispose flushes, stops persisting and revokes object URLs", async () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const store = freshStore();
    const vault = await openVault(store, "b_dispose");
    await vault.writeBytes("a.png", new Uint8Array([1, 2]));
    const url = vault.mediaUrl("a.png");
    await vault.dispose();
    expect(revoke).toHaveBeenCalledWith(url);
    expect(vault.mediaUrl("a.png")).toBeNull();
    expect(await store.loadFiles("b_dispose")).toHaveLength(1);
    await vault.writeText("late.md", "x");
    vault.flushWatchEvents();
    expect(vault.status().pending).toBe(0);
  });
});
