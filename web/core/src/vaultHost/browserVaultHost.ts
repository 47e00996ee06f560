import {
  BrowserVaultStore,
  FsAccessVaultFs,
  VaultError,
  WebVaultFs,
  toVaultError,
  type BrowserVaultRecord,
} from "@corvane/shared-types";
import { openDemoVaultIn } from "./demoVaultHost";
import type { OpenedVault, VaultHost, VaultHostOptions, VaultRef } from "./vaultHost";

/** The name a new browser vault gets when the user gave none. */
const DEFAULT_VAULT_NAME = "My vault";

/** The browser remembers the last picked folder under this id. */
const PICKER_ID = "corvane-vault";

/** The text of the first note of a new browser vault. */
export function welcomeNoteText(name: string): string {
  return `# Welcome to ${name}\n\nThis is your new vault. Create notes with the + button and link them with [[double brackets]].\n`;
}

/** The part of a granted folder handle the host uses, beyond what the back end needs. */
interface PermissionedHandle {
  name: string;
  queryPermission?(descriptor: { mode: "readwrite" }): Promise<string>;
  requestPermission?(descriptor: { mode: "readwrite" }): Promise<string>;
  isSameEntry?(other: unknown): Promise<boolean>;
}

type DirectoryPicker = (options: { id: string; mode: "readwrite" }) => Promise<FileSystemDirectoryHandle>;

/** Options of the browser host. */
export interface BrowserVaultHostOptions extends VaultHostOptions {
  store?: BrowserVaultStore;
  /** The page's window, for its directory picker. */
  win?: Window | (Record<string, unknown> & { showDirectoryPicker?: DirectoryPicker });
}

function refOf(record: BrowserVaultRecord): VaultRef {
  const kind = record.kind === "folder" ? "folder" : record.kind === "demo" ? "demo" : "memory";
  const ref: VaultRef = { id: record.id, name: record.name, kind, lastOpened: record.lastOpenedMs, available: true };
  if (kind === "folder") ref.location = record.name;
  return ref;
}

async function ensurePermission(record: BrowserVaultRecord): Promise<void> {
  const handle = record.handle as unknown as PermissionedHandle;
  let state: string | undefined;
  if (typeof handle.queryPermission === "function") {
    state = await handle.queryPermission({ mode: "readwrite" }).catch(() => undefined);
    if (state !== "granted" && typeof handle.requestPermission === "function") {
      state = await handle.requestPermission({ mode: "readwrite" }).catch(() => undefined);
    }
  } else {
    // A handle that cannot report its permission is taken as usable.
    state = "granted";
  }
  if (state !== "granted") {
    throw new VaultError("PERMISSION", `Corvane needs permission to use the folder "${record.name}".`);
  }
}

/** The host of a plain browser: vaults in IndexedDB and folders granted through the picker. */
export function createBrowserVaultHost(options: BrowserVaultHostOptions = {}): VaultHost {
  const store = options.store ?? new BrowserVaultStore();
  const win = options.win ?? (typeof window !== "undefined" ? window : undefined);
  const now = options.now ?? (() => Date.now());
  const picker = (win as { showDirectoryPicker?: DirectoryPicker } | undefined)?.showDirectoryPicker;

  const list = async (): Promise<VaultRef[]> => {
    if (!store.available) return [];
    return (await store.listVaults()).map(refOf);
  };

  const openById = async (id: string, seed?: Record<string, string>): Promise<OpenedVault> => {
    const record = await store.getVault(id);
    if (!record) throw new VaultError("NOT_FOUND", "This vault is no longer in the list.");
    if (record.kind === "demo") return openDemoVaultIn(now);
    if (record.kind === "folder") {
      if (!record.handle) {
        throw new VaultError("NOT_FOUND", "The folder handle of this vault was lost. Open the folder again.");
      }
      await ensurePermission(record);
      const touched = (await store.touch(id)) ?? record;
      return { fs: new FsAccessVaultFs(record.handle), name: record.name, ref: refOf(touched) };
    }
    const fs = await WebVaultFs.open(store, id, seed ? { seed } : {});
    const touched = (await store.touch(id)) ?? record;
    return { fs, name: record.name, ref: { ...refOf(touched), kind: "memory" } };
  };

  return {
    registry: {
      list,
      lastOpened: async () => (await list())[0] ?? null,
      remove: (id) => store.unlist(id),
    },
    canPickFolder: typeof picker === "function",
    vaultsAreBrowserLocal: store.available,
    async pickAndOpenVault() {
      if (typeof picker !== "function") {
        throw new VaultError(
          "UNSUPPORTED",
          "This browser cannot open folders. Use Chrome or Edge, or create a vault stored in the browser.",
        );
      }
      let handle: FileSystemDirectoryHandle;
      try {
        handle = await picker.call(win, { id: PICKER_ID, mode: "readwrite" });
      } catch (error) {
        if ((error as { name?: unknown } | null)?.name === "AbortError") return null;
        throw toVaultError(error);
      }
      const picked = handle as unknown as PermissionedHandle;
      for (const record of await store.listVaults({ includeUnlisted: true })) {
        if (record.kind !== "folder" || !record.handle) continue;
        const stored = record.handle as unknown as PermissionedHandle;
        const same = await stored.isSameEntry?.(handle).catch(() => false);
        if (same) {
          await store.putVault({ ...record, handle, name: picked.name });
          return openById(record.id);
        }
      }
      const record = await store.newVaultRecord({ name: picked.name, kind: "folder", handle });
      return openById(record.id);
    },
    async createVault(name) {
      if (!store.available) {
        throw new VaultError("UNSUPPORTED", "Browser storage is unavailable, so a vault cannot be created here.");
      }
      const vaultName = name.trim() === "" ? DEFAULT_VAULT_NAME : name.trim();
      const record = await store.newVaultRecord({ name: vaultName, kind: "memory" });
      return openById(record.id, { "Welcome.md": welcomeNoteText(vaultName) });
    },
    openRecent: (id) => openById(id),
    async openDemoVault() {
      return openDemoVaultIn(now);
    },
    async close(vault) {
      if (vault.fs instanceof WebVaultFs) await vault.fs.dispose();
    },
  };
}
