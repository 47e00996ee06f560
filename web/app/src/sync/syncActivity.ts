import type { SyncScheduler } from "./syncScheduler";

/** The vault whose scheduler runs in this page. */
interface ActiveSlot {
  readonly rootId: string;
  readonly scheduler: SyncScheduler;
}

let active: ActiveSlot | null = null;
const listeners = new Set<() => void>();

/**
 * The page-wide sync signal: which vault syncs here, a manual run through its
 * scheduler, and a notification that sync state may have changed (the vault
 * hook re-checks on it, the settings page refreshes).
 */
export const syncActivity = {
  /** The active vault's id, or null. */
  activeRootId(): string | null {
    return active?.rootId ?? null;
  },
  /** Runs the active scheduler now and waits for it; nothing when no vault is active. */
  async syncNow(): Promise<void> {
    await active?.scheduler.now();
  },
  /** Adds a listener; answers the function that removes it. */
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
  /** Calls every listener once. */
  notify(): void {
    for (const listener of [...listeners]) listener();
  },
};

/** Fills the active slot. */
export function setActiveSync(rootId: string, scheduler: SyncScheduler): void {
  active = { rootId, scheduler };
}

/** Empties the active slot when it names `rootId`. */
export function clearActiveSync(rootId: string): void {
  if (active?.rootId === rootId) active = null;
}

/**
 * Stops the active scheduler and empties the slot, telling nobody: called
 * before signing out, deleting everything or turning a vault's sync off.
 */
export function stopVaultSync(): void {
  active?.scheduler.stop();
  active = null;
}

/** How many activity listeners are subscribed (for tests that check nothing is left behind). */
export function syncActivityListenerCount(): number {
  return listeners.size;
}
