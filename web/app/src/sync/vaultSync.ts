import type { VaultRef } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { clearActiveSync, setActiveSync, syncActivity } from "./syncActivity";
import { createSyncClient, type SyncClient } from "./syncClient";
import { canSyncVault } from "./syncGate";
import { createSyncScheduler } from "./syncScheduler";

/** The engine events that count as local edits. */
const LOCAL_CHANGE_EVENTS = ["file-created", "file-modified", "file-deleted", "file-renamed"] as const;

/** The timers a vault's scheduler runs on; the page's own unless a test gives others. */
export interface SyncTimers {
  setTimeout: (handler: () => void, ms: number) => ReturnType<typeof setTimeout>;
  clearTimeout: (id: ReturnType<typeof setTimeout>) => void;
  setInterval: (handler: () => void, ms: number) => ReturnType<typeof setInterval>;
  clearInterval: (id: ReturnType<typeof setInterval>) => void;
  now: () => number;
}

const pageTimers: SyncTimers = {
  setTimeout: (handler, ms) => setTimeout(handler, ms),
  clearTimeout: (id) => clearTimeout(id),
  setInterval: (handler, ms) => setInterval(handler, ms),
  clearInterval: (id) => clearInterval(id),
  now: () => Date.now(),
};

/**
 * Keeps an open vault in step while its session lives: when the account is
 * signed in and the vault's sync is on, its scheduler runs at start, every
 * minute and after local edits. Enabling sync or signing in later (any
 * `syncActivity.notify()`) starts it without reopening the vault. Answers the
 * stop function the session keeps among its disposers.
 */
export function startVaultSync(
  ref: Pick<VaultRef, "id" | "kind">,
  engine: Pick<VaultEngine, "events">,
  client: SyncClient = createSyncClient(),
  inShell: boolean = detectPlatform().inShell,
  timers: SyncTimers = pageTimers,
): () => void {
  if (!canSyncVault(ref, inShell)) return () => undefined;

  let stopped = false;
  let checking = false;
  const engineSubscriptions: (() => void)[] = [];
  const scheduler = createSyncScheduler({
    ...timers,
    run: async () => {
      syncActivity.notify();
      try {
        await client.syncNow(ref.id);
      } finally {
        syncActivity.notify();
      }
    },
  });

  async function check(): Promise<void> {
    if (checking) return;
    checking = true;
    try {
      const [account, status] = await Promise.all([client.accountStatus(), client.vaultStatus(ref.id)]);
      if (stopped || !account.signedIn || !status.enabled) return;
      setActiveSync(ref.id, scheduler);
      scheduler.start();
      if (engineSubscriptions.length === 0) {
        for (const name of LOCAL_CHANGE_EVENTS) engineSubscriptions.push(engine.events.on(name, () => scheduler.localChange()));
      }
      syncActivity.notify();
    } catch {
      // A failed check leaves sync as it was; the next notification checks again.
    } finally {
      checking = false;
    }
  }

  const unsubscribeActivity = syncActivity.subscribe(() => {
    if (!stopped && syncActivity.activeRootId() !== ref.id) void check();
  });
  void check();

  return () => {
    if (stopped) return;
    stopped = true;
    scheduler.stop();
    unsubscribeActivity();
    for (const unsubscribe of engineSubscriptions.splice(0)) unsubscribe();
    clearActiveSync(ref.id);
  };
}
