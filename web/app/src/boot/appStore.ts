import {
  bindAppearance,
  createSettingsStore,
  debounce,
  getAppPlatform,
  readGlobalSettings,
  uiPrefsOf,
  uiStore as pageUiStore,
  type AppPlatform,
  type OpenedVault,
  type UiStore,
  type VaultRef,
} from "@corvane/core";
import { flushAllCanvases } from "@corvane/canvas";
import { notices as uiNotices } from "@corvane/ui";
import { createStore, useStore, type StoreApi } from "zustand";
import { flushAllNoteDocuments } from "../document";
import { openSession as openVaultSession, prepareForOpening, type Notices, type OpenSessionOptions, type Session } from "../session/session";
import { describeError } from "./formatLastOpened";

/** Which screen the page shows. */
export type AppPhase = "booting" | "welcome" | "opening" | "ready" | "error";

/** Why the last open failed. */
export interface OpenError {
  message: string;
  ref: VaultRef | null;
}

/** The application store's state and actions. */
export interface AppState {
  phase: AppPhase;
  session: Session | null;
  opening: VaultRef | null;
  progress: { done: number; total: number };
  error: OpenError | null;
  vaults: VaultRef[];
  boot(): Promise<void>;
  refreshVaults(): Promise<void>;
  openVaultById(id: string): Promise<boolean>;
  openOpened(opened: OpenedVault): Promise<boolean>;
  closeVault(): Promise<void>;
  removeVault(id: string): Promise<void>;
  dismissError(): void;
}

/** How often indexing progress may reach the store. */
export const PROGRESS_WRITE_INTERVAL_MS = 80;
/** How long UI preference changes gather before they are saved. */
export const UI_PREFS_SAVE_DELAY_MS = 500;

/** What the application store works with; tests give their own. */
export interface AppStoreDeps {
  platform: () => AppPlatform;
  ui: UiStore;
  notices: Notices;
  openSession?: (opened: OpenedVault, platform: AppPlatform, options: OpenSessionOptions) => Promise<Session>;
  flushDocuments?: () => Promise<void>;
  /** The monotonic clock of the progress throttle. */
  clock?: () => number;
}

async function readOrDefault<T>(what: string, read: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await read();
  } catch (error) {
    console.error(`[corvane] could not read the ${what}; using defaults`, error);
    return fallback;
  }
}

/** Creates an application store: the page's phases, its open session and the vault list. */
export function createAppStore(deps: AppStoreDeps): StoreApi<AppState> {
  const clock = deps.clock ?? (() => performance.now());
  const open = deps.openSession ?? openVaultSession;
  let booted = false;
  let openGeneration = 0;
  let releaseGlobalAppearance: (() => void) | null = null;

  async function bindGlobalSettings(): Promise<void> {
    const platform = deps.platform();
    const stored = await readOrDefault("settings", () => readGlobalSettings(platform), {});
    releaseGlobalAppearance?.();
    releaseGlobalAppearance = bindAppearance(createSettingsStore({ initial: stored }));
  }

  return createStore<AppState>()((set, get) => {
    async function openGenerationOf(opened: OpenedVault, generation: number): Promise<boolean> {
      const platform = deps.platform();
      deps.ui.setVaultManager(false);
      if (get().session) await get().closeVault();
      set({ phase: "opening", opening: opened.ref, error: null, progress: { done: 0, total: 0 } });
      let lastWrite = Number.NEGATIVE_INFINITY;
      const onProgress = (done: number, total: number) => {
        const now = clock();
        if (now - lastWrite < PROGRESS_WRITE_INTERVAL_MS && done < total) return;
        lastWrite = now;
        set({ progress: { done, total } });
      };
      let session: Session;
      try {
        session = await open(opened, platform, { onProgress, notices: deps.notices, flushDocuments: deps.flushDocuments });
      } catch (error) {
        if (generation === openGeneration) {
          set({ phase: "error", error: { message: describeError(error), ref: opened.ref }, opening: null });
        }
        return false;
      }
      if (generation !== openGeneration) {
        await session.dispose().catch((error) => console.warn("[corvane] error while closing the vault", error));
        return false;
      }
      releaseGlobalAppearance?.();
      releaseGlobalAppearance = null;
      set({ phase: "ready", session, opening: null });
      platform.rememberLastVault(opened.ref.id).catch((error) => console.warn("[corvane] could not remember the last vault", error));
      void get().refreshVaults();
      return true;
    }

    return {
      phase: "booting",
      session: null,
      opening: null,
      progress: { done: 0, total: 0 },
      error: null,
      vaults: [],

      async boot() {
        if (booted) return;
        booted = true;
        const platform = deps.platform();
        await bindGlobalSettings();
        deps.ui.loadPrefs(await readOrDefault("UI preferences", () => platform.readConfig("ui"), undefined));
        const savePrefs = debounce(() => {
          platform.writeConfig("ui", uiPrefsOf(deps.ui.getState())).catch(() => undefined);
        }, UI_PREFS_SAVE_DELAY_MS);
        deps.ui.subscribe((state, previous) => {
          if (state.ribbon !== previous.ribbon || state.recentCommands !== previous.recentCommands) savePrefs();
        });
        if (typeof window !== "undefined") {
          window.addEventListener("pagehide", () => savePrefs.flush());
          document.addEventListener("visibilitychange", () => {
            if (document.visibilityState === "hidden") savePrefs.flush();
          });
        }
        await get().refreshVaults();
        const lastId = await readOrDefault("last vault", () => platform.lastVaultId(), null);
        if (lastId !== null && get().vaults.some((ref) => ref.id === lastId)) {
          await get().openVaultById(lastId);
        } else {
          set({ phase: "welcome" });
          prepareForOpening();
        }
      },

      async refreshVaults() {
        try {
          set({ vaults: await deps.platform().listVaults() });
        } catch (error) {
          console.error("[corvane] could not list the vaults", error);
        }
      },

      async openVaultById(id) {
        const ref = get().vaults.find((vault) => vault.id === id) ?? null;
        const generation = ++openGeneration;
        set({ phase: "opening", opening: ref, error: null, progress: { done: 0, total: 0 } });
        let opened: OpenedVault;
        performance.mark("corvane:vault-chosen");
        try {
          opened = await deps.platform().openVault(id);
          performance.mark("corvane:vault-granted");
        } catch (error) {
          // A newer request owns the screen: its session must not be covered by this failure.
          if (openGeneration === generation) set({ phase: "error", error: { message: describeError(error), ref }, opening: null });
          return false;
        }
        if (openGeneration !== generation) {
          await deps.platform().releaseVault(opened).catch(() => undefined);
          return false;
        }
        return openGenerationOf(opened, generation);
      },

      openOpened(opened) {
        return openGenerationOf(opened, ++openGeneration);
      },

      async closeVault() {
        const session = get().session;
        if (!session) return;
        set({ session: null, phase: "welcome" });
        await session.dispose().catch((error) => console.warn("[corvane] error while closing the vault", error));
        await deps.platform().rememberLastVault(null).catch((error) => console.warn("[corvane] could not forget the last vault", error));
        await bindGlobalSettings();
        await get().refreshVaults();
      },

      async removeVault(id) {
        await deps.platform().removeVault(id);
        await get().refreshVaults();
      },

      dismissError() {
        set({ phase: "welcome", error: null });
        void get().refreshVaults();
      },
    };
  });
}

let pageStore: StoreApi<AppState> | null = null;
let currentNotices: Notices = uiNotices;

/** The page's notices, as the application store and the start screens show them. */
export function pageNotices(): Notices {
  return { show: (message, options) => currentNotices.show(message, options) };
}

/** Sets what the page's application store shows notices with. */
export function configureAppStore(options: { notices?: Notices }): void {
  if (options.notices) currentNotices = options.notices;
}

/** The page's application store, made on first use. */
export function appStore(): StoreApi<AppState> {
  pageStore ??= createAppStore({
    platform: getAppPlatform,
    ui: pageUiStore,
    notices: pageNotices(),
    flushDocuments: () => Promise.all([flushAllNoteDocuments(), flushAllCanvases()]).then(() => undefined),
  });
  return pageStore;
}

/** Reads the page's application store in a component. */
export function useAppStore<T>(select: (state: AppState) => T): T {
  return useStore(appStore(), select);
}
