// Sync in the page: the client over the sync commands, the gate, the
// scheduler that keeps an open vault in step, the page-wide activity signal
// and the status texts. The settings page loads on demand from `SyncSection`.
export {
  createSyncClient,
  type AccountStatus,
  type JoinedVaultRoot,
  type RemoteVaultInfo,
  type ScopeOptions,
  type SyncClient,
  type SyncPhase,
  type SyncProgressEvent,
  type VaultSyncStatus,
} from "./syncClient";
export { canSyncVault } from "./syncGate";
export {
  SYNC_INTERVAL_MS,
  SYNC_QUIET_AFTER_RUN_MS,
  SYNC_SETTLE_MS,
  createSyncScheduler,
  type SyncScheduler,
  type SyncSchedulerOptions,
} from "./syncScheduler";
export { stopVaultSync, syncActivity } from "./syncActivity";
export { startVaultSync, type SyncTimers } from "./vaultSync";
export { formatSyncAge, syncStatusLine } from "./syncTexts";
export { syncPageAvailable } from "./syncPageAvailable";
