import { MemoryVaultFs, type AppConfigKey, type AppConfigStore, type VaultFs } from "@corvane/shared-types";
import type { OpenedVault, VaultHost, VaultRef } from "../../src/index";

/** A configuration store in memory that counts its writes. */
export function memoryConfig(initial: Record<string, unknown> = {}) {
  const sections = new Map<string, unknown>(Object.entries(initial));
  const writes: { key: AppConfigKey; value: unknown }[] = [];
  const store: AppConfigStore = {
    async get<T>(key: AppConfigKey) {
      return sections.get(key) as T | undefined;
    },
    async set(key, value) {
      writes.push({ key, value: JSON.parse(JSON.stringify(value ?? null)) });
      if (value === undefined) sections.delete(key);
      else sections.set(key, JSON.parse(JSON.stringify(value)));
    },
    async remove(key) {
      sections.delete(key);
    },
  };
  return { store, sections, writes };
}

/** One vault of the memory host: its files and how slow or broken opening it is. */
export interface MemoryHostVault {
  ref: VaultRef;
  fs: VaultFs;
  /** Opening waits for this promise when given. */
  gate?: Promise<void>;
  /** Opening fails with this error when given. */
  failure?: Error;
}

/**
 * A vault host over memory vaults for the store and session tests: it lists
 * its vaults, opens them by id and records which are open, so a test can see
 * that every vault it opened was released.
 */
export function memoryHost(vaults: MemoryHostVault[]) {
  const open = new Map<string, number>();
  const log: string[] = [];
  const byId = (id: string) => vaults.find((vault) => vault.ref.id === id);
  const opened = (vault: MemoryHostVault): OpenedVault => {
    open.set(vault.ref.id, (open.get(vault.ref.id) ?? 0) + 1);
    log.push(`open ${vault.ref.id}`);
    return { fs: vault.fs, name: vault.ref.name, ref: vault.ref };
  };
  const host: VaultHost = {
    registry: {
      list: async () => vaults.map((vault) => vault.ref),
      lastOpened: async () => vaults[0]?.ref ?? null,
      remove: async (id) => {
        const index = vaults.findIndex((vault) => vault.ref.id === id);
        if (index >= 0) vaults.splice(index, 1);
      },
    },
    canPickFolder: false,
    vaultsAreBrowserLocal: true,
    pickAndOpenVault: async () => null,
    createVault: async () => null,
    async openRecent(id) {
      const vault = byId(id);
      if (!vault) throw new Error(`No vault ${id}`);
      await vault.gate;
      if (vault.failure) throw vault.failure;
      return opened(vault);
    },
    openDemoVault: async () => {
      throw new Error("no demo");
    },
    async close(vault) {
      log.push(`close ${vault.ref.id}`);
      const count = (open.get(vault.ref.id) ?? 0) - 1;
      if (count <= 0) open.delete(vault.ref.id);
      else open.set(vault.ref.id, count);
    },
  };
  return { host, open, log };
}

/** A listed memory vault with the given files. */
export function memoryVault(id: string, files: Record<string, string> = {}, extra: Partial<MemoryHostVault> = {}): MemoryHostVault {
  return {
    ref: { id, name: `Vault ${id}`, kind: "memory", lastOpened: 0, available: true },
    fs: new MemoryVaultFs(files),
    ...extra,
  };
}
