import {
  ShellVaultFs,
  VaultError,
  defaultIpcBridge,
  detectPlatform,
  toVaultError,
  type IpcBridge,
  type PlatformInfo,
  type VaultRoot,
} from "@corvane/shared-types";
import { openDemoVaultIn } from "./demoVaultHost";
import type { OpenedVault, VaultHost, VaultHostOptions, VaultRef } from "./vaultHost";

interface RecentRoot {
  rootId: string;
  name: string;
  displayPath: string;
  lastOpenedMs: number;
  exists: boolean;
}

/** The host inside the native shell: a thin layer over the native vault commands. */
export function createShellVaultHost(
  bridge: IpcBridge = defaultIpcBridge,
  platform: PlatformInfo = detectPlatform(),
  options: VaultHostOptions = {},
): VaultHost {
  const now = options.now ?? (() => Date.now());
  const call = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    try {
      return await bridge.invoke<T>(command, args);
    } catch (error) {
      throw toVaultError(error);
    }
  };
  const opened = (root: VaultRoot): OpenedVault => ({
    fs: new ShellVaultFs(root, bridge),
    name: root.name,
    ref: { id: root.rootId, name: root.name, location: root.displayPath, kind: "folder", lastOpened: now(), available: true },
  });
  const list = async (): Promise<VaultRef[]> => {
    const roots = await call<RecentRoot[]>("recent_vaults_list");
    return (Array.isArray(roots) ? roots : []).map((root) => ({
      id: root.rootId,
      name: root.name,
      location: root.displayPath,
      kind: "folder" as const,
      lastOpened: root.lastOpenedMs,
      available: root.exists,
    }));
  };
  return {
    registry: {
      list,
      lastOpened: async () => (await list())[0] ?? null,
      remove: async (id) => {
        await call("recent_vaults_remove", { rootId: id });
      },
    },
    canPickFolder: !platform.isMobile,
    vaultsAreBrowserLocal: false,
    async pickAndOpenVault() {
      if (platform.isMobile) {
        throw new VaultError(
          "UNSUPPORTED",
          "Opening a device folder is not available on Android yet. Create a vault instead.",
        );
      }
      const root = await call<VaultRoot | null>("vault_pick_folder");
      return root ? opened(root) : null;
    },
    async createVault(name) {
      const root = await call<VaultRoot | null>("vault_create_in_folder", { name });
      return root ? opened(root) : null;
    },
    async openRecent(id) {
      return opened(await call<VaultRoot>("vault_open", { rootIdOrPath: id }));
    },
    async openDemoVault() {
      return openDemoVaultIn(now);
    },
    async close(vault) {
      if (vault.fs instanceof ShellVaultFs) await vault.fs.close();
    },
  };
}
