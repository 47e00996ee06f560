import { defaultIpcBridge, toSyncError, type IpcBridge } from "@corvane/shared-types";

/** Which areas of a vault's `.corvane` folder sync. */
export interface ScopeOptions {
  readonly config: boolean;
  readonly themes: boolean;
  readonly snippets: boolean;
  readonly bookmarks: boolean;
}

/** The account as the sync service sees it. */
export interface AccountStatus {
  readonly configured: boolean;
  readonly signedIn: boolean;
  readonly email: string | null;
  readonly deviceName: string;
}

/** One vault's sync state. */
export interface VaultSyncStatus {
  readonly enabled: boolean;
  readonly syncing: boolean;
  readonly lastSyncMs: number | null;
  readonly lastError: string | null;
  readonly conflicts: readonly string[];
  readonly tooLarge: readonly string[];
  readonly scope: ScopeOptions;
  readonly syncVaultId: string | null;
}

/** A synced vault found in the account's Google Drive. */
export interface RemoteVaultInfo {
  readonly syncVaultId: string;
  readonly name: string;
  readonly files: number;
  readonly updatedMs: number;
}

/** The phases a run reports. */
export type SyncPhase = "checking" | "uploading" | "downloading" | "done";

/** The payload of "sync://progress". */
export interface SyncProgressEvent {
  readonly rootId: string;
  readonly phase: SyncPhase;
  readonly done: number;
  readonly total: number;
}

/** A vault opened by joining a synced vault. */
export interface JoinedVaultRoot {
  readonly rootId: string;
  readonly name: string;
  readonly displayPath: string;
}

/** The page's road to the sync service; every failure arrives as a `SyncError`. */
export interface SyncClient {
  accountStatus(): Promise<AccountStatus>;
  signIn(): Promise<AccountStatus>;
  cancelSignIn(): Promise<null>;
  signOut(): Promise<null>;
  deleteEverything(): Promise<number>;
  vaultStatus(rootId: string): Promise<VaultSyncStatus>;
  enableVault(rootId: string, scope?: ScopeOptions): Promise<VaultSyncStatus>;
  disableVault(rootId: string, deleteRemote: boolean): Promise<number>;
  syncNow(rootId: string): Promise<VaultSyncStatus>;
  remoteVaults(): Promise<RemoteVaultInfo[]>;
  joinVault(syncVaultId: string, name: string): Promise<JoinedVaultRoot | null>;
  /** Hears every progress event; answers the unsubscribe function. */
  onProgress(handler: (event: SyncProgressEvent) => void): Promise<() => void>;
}

/** The sync service's commands over `bridge`. */
export function createSyncClient(bridge: IpcBridge = defaultIpcBridge): SyncClient {
  async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    try {
      return await bridge.invoke<T>(command, args);
    } catch (error) {
      throw toSyncError(error);
    }
  }
  return {
    accountStatus: () => call("sync_account_status"),
    signIn: () => call("sync_sign_in"),
    cancelSignIn: () => call("sync_sign_in_cancel"),
    signOut: () => call("sync_sign_out"),
    deleteEverything: () => call("sync_delete_everything"),
    vaultStatus: (rootId) => call("sync_vault_status", { rootId }),
    enableVault: (rootId, scope) => call("sync_vault_enable", scope ? { rootId, scope } : { rootId }),
    disableVault: (rootId, deleteRemote) => call("sync_vault_disable", { rootId, deleteRemote }),
    syncNow: (rootId) => call("sync_now", { rootId }),
    remoteVaults: () => call("sync_remote_vaults"),
    joinVault: (syncVaultId, name) => call("sync_join_vault", { syncVaultId, name }),
    onProgress: (handler) => bridge.listen<SyncProgressEvent>("sync://progress", handler),
  };
}
