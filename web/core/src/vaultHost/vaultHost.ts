import type { VaultFs } from "@corvane/shared-types";

/** One entry of the vault list. */
export interface VaultRef {
  id: string;
  name: string;
  /** The display path of a folder vault in the shell, the folder's name in the browser. */
  location?: string;
  kind: "folder" | "memory" | "demo";
  /** Milliseconds since 1970. */
  lastOpened: number;
  /** Whether the vault can be opened now. */
  available: boolean;
}

/** A vault the host opened: its files and how it is listed. */
export interface OpenedVault {
  fs: VaultFs;
  name: string;
  ref: VaultRef;
}

/** The list of vaults opened before. */
export interface RecentVaultRegistry {
  /** Most recent first. */
  list(): Promise<VaultRef[]>;
  lastOpened(): Promise<VaultRef | null>;
  remove(id: string): Promise<void>;
}

/** How the page finds, opens, creates, lists and releases vaults on its platform. */
export interface VaultHost {
  readonly registry: RecentVaultRegistry;
  readonly canPickFolder: boolean;
  /** Whether vaults live in the browser's own storage. */
  readonly vaultsAreBrowserLocal: boolean;
  /** Lets the user pick a folder and opens it; null when the user cancelled. */
  pickAndOpenVault(): Promise<OpenedVault | null>;
  /** Creates a vault named `name`; null when the user cancelled. */
  createVault(name: string): Promise<OpenedVault | null>;
  openRecent(id: string): Promise<OpenedVault>;
  openDemoVault(): Promise<OpenedVault>;
  /** Releases a vault this host opened. */
  close(vault: OpenedVault): Promise<void>;
}

/** Options shared by the hosts. */
export interface VaultHostOptions {
  /** The clock for `lastOpened` (default: the current time). */
  now?: () => number;
}
