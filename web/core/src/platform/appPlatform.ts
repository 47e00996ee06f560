import {
  MemoryVaultFs,
  appConfig,
  closeWindow,
  detectPlatform,
  isDesktopShell,
  isWindowMaximized,
  minimizeWindow,
  onWindowMaximizedChange,
  toggleMaximizeWindow,
  type AppConfigKey,
  type AppConfigStore,
  type PlatformInfo,
  type VaultFs,
} from "@corvane/shared-types";
import { requestLeave } from "@corvane/ui";
import { bindAndroidSystemBars } from "../appearance/androidSystemBars";
import { getVaultHost } from "../vaultHost/getVaultHost";
import { isAndroidShell, moveAppToBack, onAndroidBack } from "../vaultHost/android";
import type { OpenedVault, VaultHost, VaultRef } from "../vaultHost/vaultHost";
import { chooseFiles } from "./fileChooser";
import { saveFile as saveFileDownload } from "./saveFile";

/** The desktop shell's window controls. */
export interface WindowControls {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  onMaximizeChange(callback: (maximized: boolean) => void): () => void;
}

/** A folder chosen for an import: its files, a label, and how to let it go. */
export interface ImportFolder {
  fs: VaultFs;
  label: string;
  /** The root id of a folder opened as a vault; the open vault's own id when the user picked its folder. */
  id?: string;
  release?: () => Promise<void>;
}

/** A ZIP file chosen by the user. */
export interface ChosenZip {
  data: Uint8Array;
  label: string;
}

/** The page's platform services that do not depend on an open vault. */
export interface AppPlatform {
  readonly info: PlatformInfo;
  readonly window: WindowControls | null;
  readonly canPickFolder: boolean;
  readonly demoAvailable: boolean;
  readonly vaultsAreBrowserLocal: boolean;
  listVaults(): Promise<VaultRef[]>;
  removeVault(id: string): Promise<void>;
  openVault(id: string): Promise<OpenedVault>;
  pickVaultFolder(): Promise<OpenedVault | null>;
  createVault(name: string): Promise<OpenedVault | null>;
  openDemoVault(): Promise<OpenedVault>;
  releaseVault(opened: OpenedVault): Promise<void>;
  /** The last opened vault's id from the section "onboarding", or null. */
  lastVaultId(): Promise<string | null>;
  /** Stores the last vault's id (null included) in "onboarding", keeping its other fields. */
  rememberLastVault(id: string | null): Promise<void>;
  readConfig(key: AppConfigKey): Promise<unknown>;
  writeConfig(key: AppConfigKey, value: unknown): Promise<void>;
  /** Offers bytes as a download; see `saveFile`. */
  saveFile(name: string, bytes: Uint8Array, type: string): Promise<boolean>;
  pickImportFolder(): Promise<ImportFolder | null>;
  pickZipFile(): Promise<ChosenZip | null>;
  /** Opening a file in its default application: not available in this build. */
  readonly openExternally: null;
}

/** What an `AppPlatform` is built from; tests give their own. */
export interface AppPlatformParts {
  host: VaultHost;
  info: PlatformInfo;
  config: AppConfigStore;
  window?: WindowControls | null;
  saveFile?: (name: string, bytes: Uint8Array, type: string) => Promise<boolean>;
}

const shellWindowControls: WindowControls = {
  minimize: minimizeWindow,
  toggleMaximize: toggleMaximizeWindow,
  close: closeWindow,
  isMaximized: isWindowMaximized,
  onMaximizeChange: onWindowMaximizedChange,
};

function ownText(record: unknown, key: string): string | null {
  if (typeof record !== "object" || record === null || Array.isArray(record)) return null;
  if (!Object.prototype.hasOwnProperty.call(record, key)) return null;
  const value = (record as Record<string, unknown>)[key];
  return typeof value === "string" ? value : null;
}

const IMPORTED_FOLDER_LABEL = "Imported folder";

async function importFromFiles(files: File[]): Promise<ImportFolder> {
  const entries = new Map<string, Uint8Array>();
  let label: string | null = null;
  for (const file of files) {
    const relative = (file as File & { webkitRelativePath?: string }).webkitRelativePath || file.name;
    const segments = relative.split("/");
    if (segments.length > 1) label ??= segments[0];
    const path = segments.length > 1 ? segments.slice(1).join("/") : relative;
    entries.set(path, new Uint8Array(await file.arrayBuffer()));
  }
  return { fs: new MemoryVaultFs(entries), label: label || IMPORTED_FOLDER_LABEL };
}

/** Builds the platform object over a host, the platform information and a configuration store. */
export function createAppPlatform(parts: AppPlatformParts): AppPlatform {
  const { host, info, config } = parts;
  const readOnboarding = async () => (await config.get("onboarding")) ?? {};
  // The vaults this platform opened and has not released: a folder picked for
  // an import that is one of them is the same vault, and must stay open.
  const openIds = new Set<string>();
  const track = <T extends OpenedVault | null>(opened: T): T => {
    if (opened) openIds.add(opened.ref.id);
    return opened;
  };
  const platform: AppPlatform = {
    info,
    window: parts.window === undefined ? (isDesktopShell(info) ? shellWindowControls : null) : parts.window,
    canPickFolder: host.canPickFolder,
    demoAvailable: !(info.inShell && !info.isMobile),
    vaultsAreBrowserLocal: host.vaultsAreBrowserLocal && !info.inShell,
    listVaults: () => host.registry.list(),
    removeVault: (id) => host.registry.remove(id),
    openVault: async (id) => track(await host.openRecent(id)),
    pickVaultFolder: async () => track(await host.pickAndOpenVault()),
    createVault: async (name) => track(await host.createVault(name)),
    openDemoVault: async () => track(await host.openDemoVault()),
    releaseVault: (opened) => {
      openIds.delete(opened.ref.id);
      return host.close(opened);
    },
    async lastVaultId() {
      return ownText(await readOnboarding(), "lastVaultId");
    },
    async rememberLastVault(id) {
      const section = await readOnboarding();
      const kept = typeof section === "object" && section !== null && !Array.isArray(section) ? section : {};
      await config.set("onboarding", { ...kept, lastVaultId: id });
    },
    readConfig: (key) => config.get(key),
    writeConfig: (key, value) => config.set(key, value),
    saveFile: parts.saveFile ?? saveFileDownload,
    async pickImportFolder() {
      if (!host.canPickFolder) {
        const files = await chooseFiles({ folder: true });
        return files ? importFromFiles(files) : null;
      }
      const before = new Set((await host.registry.list()).map((ref) => ref.id));
      const opened = await host.pickAndOpenVault();
      if (!opened) return null;
      const wasOpen = openIds.has(opened.ref.id);
      return {
        fs: opened.fs,
        label: opened.name,
        id: opened.ref.id,
        async release() {
          if (wasOpen) return;
          await host.close(opened).catch(() => undefined);
          if (!before.has(opened.ref.id)) await host.registry.remove(opened.ref.id).catch(() => undefined);
        },
      };
    },
    async pickZipFile() {
      const files = await chooseFiles({ accept: ".zip,application/zip" });
      const file = files?.[0];
      return file ? { data: new Uint8Array(await file.arrayBuffer()), label: file.name } : null;
    },
    openExternally: null,
  };
  return platform;
}

let instance: AppPlatform | null = null;

/** The page's one platform object, made on first use. */
export function getAppPlatform(): AppPlatform {
  if (instance) return instance;
  instance = createAppPlatform({ host: getVaultHost(), info: detectPlatform(), config: appConfig });
  if (isAndroidShell()) {
    onAndroidBack(() => requestLeave(moveAppToBack));
    bindAndroidSystemBars();
  }
  return instance;
}
