// @vitest-environment jsdom
// The Sync and Updates pages over a shell bridge of the test's own: what they
// say for the account's records, the confirmations' answers, and answers that
// arrive too late.
import { resetUpdateState, setUpdateClient, uiStore, type QueuedConfirm, type UpdateClient, type UpdateStatus } from "@corvane/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SessionProvider } from "../src/session/SessionProvider";
import type { Session } from "../src/session/session";
import { startVaultSync, stopVaultSync, syncActivity } from "../src/sync";
import { SyncSection } from "../src/sync/SyncSection";
import { UpdatesSection } from "../src/updates/UpdatesSection";

type Handler = (args: Record<string, unknown>) => unknown;

let host: HTMLElement;
let root: Root;
const shown: { message: string; kind?: string }[] = [];
const calls: [string, Record<string, unknown>][] = [];

function installShell(handlers: Record<string, Handler>): void {
  (globalThis as Record<string, unknown>).__CORVANE__ = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      const handler = handlers[command];
      if (!handler) throw `no ${command}`;
      return handler(args);
    },
    listen: async () => () => undefined,
    convertFileSrc: (path: string) => path,
  };
}

const session = {
  ref: { id: "root-1", name: "Notes <b>", kind: "folder", lastOpened: 0 },
  ctx: { notices: { show: (message: string, options?: { kind?: string }) => void shown.push({ message, kind: options?.kind }) } },
} as unknown as Session;

async function render(node: React.ReactNode): Promise<void> {
  await act(async () => root.render(<SessionProvider session={session}>{node}</SessionProvider>));
  await act(() => new Promise((done) => setTimeout(done, 0)));
}

const flush = () => act(() => new Promise((done) => setTimeout(done, 0)));
const rowDescription = (label: string) =>
  [...host.querySelectorAll(".cr-setting-row")].find((row) => row.querySelector(".cr-setting-row__label")?.textContent === label)
    ?.querySelector(".cr-setting-row__desc")?.textContent ?? null;
const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text)!;

/** Answers the oldest queued confirmation. */
async function answer(value: boolean): Promise<string> {
  const dialog = uiStore.getState().dialogs[0] as QueuedConfirm;
  await act(async () => dialog.resolve(value));
  await flush();
  return dialog.opts.title;
}

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  shown.length = 0;
  calls.length = 0;
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  stopVaultSync();
  delete (globalThis as Record<string, unknown>).__CORVANE__;
});

const account = { configured: true, signedIn: true, email: "\u202Eperson@example.com", deviceName: "x".repeat(1000) };
const status = {
  enabled: true,
  syncing: false,
  lastSyncMs: Date.now(),
  lastError: null,
  conflicts: ["a (conflict).md", "<img src=x onerror=alert(1)>.md"],
  tooLarge: ["big.bin"],
  scope: { config: true, themes: true, snippets: true, bookmarks: true },
  syncVaultId: "v0000000000000001",
};

describe("Sync page", () => {
  it("shows the account, the vault's status and the other synced vaults as text", async () => {
    installShell({
      sync_account_status: () => account,
      sync_vault_status: () => status,
      sync_remote_vaults: () => [
        { syncVaultId: "v0000000000000001", name: "Notes <b>", files: 9, updatedMs: Date.now() },
        { syncVaultId: "v0000000000000002", name: "One <script>", files: 1, updatedMs: 0 },
        { syncVaultId: "v0000000000000003", name: "Three", files: 3, updatedMs: Date.now() - 90_000 },
      ],
    });
    await render(<SyncSection />);
    expect(rowDescription("Signed in")).toBe("\u202Eperson@example.com");
    expect(rowDescription("This device")).toBe("x".repeat(1000));
    expect(rowDescription("Status")).toBe("Synced just now");
    const notes = [...host.querySelectorAll("[role=note]")].map((note) => note.textContent);
    expect(notes).toEqual([
      "Edited on two devices at once, so both versions were kept: a (conflict).md, <img src=x onerror=alert(1)>.md",
      "Not synced (over 100 MB): big.bin",
    ]);
    expect(host.querySelector("img, script")).toBeNull();
    expect(rowDescription("Notes <b>")).toBeNull();
    expect(rowDescription("One <script>")).toBe("1 file");
    expect(rowDescription("Three")).toBe("3 files, updated 2 min ago");
  });

  it("asks twice before turning sync off and sends what the second answer chose", async () => {
    installShell({
      sync_account_status: () => account,
      sync_vault_status: () => status,
      sync_remote_vaults: () => [],
      sync_vault_disable: () => 0,
    });
    await render(<SyncSection />);
    const toggle = () => host.querySelector<HTMLButtonElement>("[role=switch]")!;

    await act(async () => toggle().click());
    expect(await answer(false)).toBe("Turn off sync for this vault?");
    expect(calls.some(([command]) => command === "sync_vault_disable")).toBe(false);

    await act(async () => toggle().click());
    expect(await answer(true)).toBe("Turn off sync for this vault?");
    expect(await answer(false)).toBe("Delete the copy in Google Drive?");
    expect(calls.filter(([command]) => command === "sync_vault_disable")).toEqual([["sync_vault_disable", { rootId: "root-1", deleteRemote: false }]]);
    expect(shown).toEqual([]);
  });

  it.each([
    [1, "Deleted 1 synced file from Google Drive and signed out."],
    [3, "Deleted 3 synced files from Google Drive and signed out."],
  ])("deletes everything with %i files stored", async (count, notice) => {
    installShell({
      sync_account_status: () => account,
      sync_vault_status: () => status,
      sync_remote_vaults: () => [],
      sync_delete_everything: () => count,
    });
    await render(<SyncSection />);
    await act(async () => button("Delete everything").click());
    expect(await answer(true)).toBe("Delete all synced data?");
    expect(shown).toEqual([{ message: notice, kind: "success" }]);
  });

  it("shows failures of any shape as notices and stays silent on CANCELLED", async () => {
    let signIn: Handler = () => Promise.reject("Missing argument rootId");
    installShell({
      sync_account_status: () => ({ ...account, signedIn: false }),
      sync_vault_status: () => ({ ...status, lastError: "Your Google Drive storage is full." }),
      sync_sign_in: (args) => signIn(args),
    });
    await render(<SyncSection />);
    await act(async () => button("Continue with Google").click());
    await flush();
    signIn = () => Promise.reject({ code: "CANCELLED", message: "Sign-in was cancelled" });
    await act(async () => button("Continue with Google").click());
    await flush();
    signIn = () => Promise.reject(42);
    await act(async () => button("Continue with Google").click());
    await flush();
    expect(shown).toEqual([
      { message: "Missing argument rootId", kind: "error" },
      { message: "42", kind: "error" },
    ]);
  });

  it("shows a turn-off or a manual run that fails after the page closed, and the run's error when the scheduler ran it", async () => {
    let failDisable!: (reason: unknown) => void;
    let failRun!: (reason: unknown) => void;
    let vaultStatus: Omit<typeof status, "lastError"> & { lastError: string | null } = status;
    installShell({
      sync_account_status: () => account,
      sync_vault_status: () => vaultStatus,
      sync_remote_vaults: () => [],
      sync_vault_disable: () => new Promise((_done, fail) => (failDisable = fail)),
      sync_now: () => new Promise((_done, fail) => (failRun = fail)),
    });
    await render(<SyncSection />);
    await act(async () => host.querySelector<HTMLButtonElement>("[role=switch]")!.click());
    await answer(true);
    expect(await answer(true)).toBe("Delete the copy in Google Drive?");
    act(() => root.unmount());
    await act(async () => failDisable({ code: "NETWORK", message: "No connection to Google Drive." }));
    await flush();
    expect(shown).toEqual([{ message: "No connection to Google Drive.", kind: "error" }]);

    root = createRoot(host);
    await render(<SyncSection />);
    await act(async () => button("Sync now").click());
    act(() => root.unmount());
    await act(async () => failRun({ code: "QUOTA", message: "Your Google Drive storage is full." }));
    await flush();
    expect(shown.at(-1)).toEqual({ message: "Your Google Drive storage is full.", kind: "error" });

    // With the vault's scheduler running, the manual run goes through it, which keeps no error.
    const stop = startVaultSync(session.ref, { events: { on: () => () => undefined } } as never, undefined, true);
    await flush();
    expect(syncActivity.activeRootId()).toBe("root-1");
    root = createRoot(host);
    await render(<SyncSection />);
    failRun({ code: "BUSY", message: "Already syncing" });
    await flush();
    vaultStatus = { ...status, lastError: "Sign in again to keep syncing." };
    await act(async () => button("Sync now").click());
    act(() => root.unmount());
    await act(async () => failRun({ code: "AUTH", message: "Sign in again to keep syncing." }));
    await flush();
    expect(shown.at(-1)).toEqual({ message: "Sign in again to keep syncing.", kind: "error" });
    stop();
  });

  it("says where sync is not available", async () => {
    await render(<SyncSection />);
    expect(host.querySelector(".cr-settings-section__desc")!.textContent).toBe(
      "Sync is part of the Corvane app for Windows and Android. It isn't available here.",
    );
    expect(calls).toEqual([]);
  });
});

describe("Updates page", () => {
  const updateStatus: UpdateStatus = {
    supported: true,
    platform: "windows",
    currentVersion: "0.2.0",
    auto: null,
    lastCheckMs: null,
    host: "<b>updates</b>.example",
    found: null,
  };

  beforeEach(() => act(() => resetUpdateState()));

  it("outside the shell says how this version is updated", async () => {
    await render(<UpdatesSection />);
    expect(host.querySelector(".cr-settings-section__desc")!.textContent).toBe(
      "Updates for the Corvane app for Windows and Android happen inside the app. This version is updated by reloading the page.",
    );
  });

  it("shows the host as text, never checked, then the check's result", async () => {
    installShell({});
    const client = {
      status: vi.fn(async () => updateStatus),
      check: vi.fn(async () => ({ result: "upToDate", version: "0.2.0" }) as const),
    } as unknown as UpdateClient;
    setUpdateClient(client);
    await render(<UpdatesSection />);
    expect(host.querySelector(".cr-settings-section__desc")!.textContent).toContain("from <b>updates</b>.example and compares");
    expect(rowDescription("Check for updates now")).toBe("Never checked.");
    await act(async () => button("Check now").click());
    await flush();
    expect(rowDescription("Check for updates now")).toBe("Corvane is up to date (0.2.0).");
  });
});
