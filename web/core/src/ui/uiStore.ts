import { createObservableStore, type ObservableStore } from "../stores/observableStore";
import type { QueuedDialog } from "./dialogTypes";

/** How many recently run command ids the UI store keeps. */
export const RECENT_COMMANDS_MAX = 8;

/** Ribbon preferences: whether the ribbon is hidden and which of its actions are. */
export interface RibbonPrefs {
  readonly hidden: boolean;
  readonly hiddenActions: readonly string[];
}

/** Which mobile drawer is open, if any. */
export type MobileDrawer = "left" | "right" | null;

/** The UI preferences saved under the configuration key "ui". */
export interface UiPrefs {
  readonly ribbon: RibbonPrefs;
  readonly recentCommands: readonly string[];
}

/** The page-wide UI preferences and transient UI state. */
export interface UiState extends UiPrefs {
  readonly paletteOpen: boolean;
  readonly switcherOpen: boolean;
  readonly settings: { readonly open: boolean; readonly section: string | null };
  readonly vaultManagerOpen: boolean;
  readonly dialogs: readonly QueuedDialog[];
  readonly mobileDrawer: MobileDrawer;
  readonly tabSheetOpen: boolean;
  readonly mobileMenuOpen: boolean;
  readonly mobileLayout: boolean;
  readonly searchFocus: { readonly nonce: number; readonly query?: string };
  readonly revealNonce: number;
  readonly collapseAllNonce: number;
}

/** The state a fresh page starts with. */
export function initialUiState(): UiState {
  return {
    ribbon: { hidden: false, hiddenActions: [] },
    recentCommands: [],
    paletteOpen: false,
    switcherOpen: false,
    settings: { open: false, section: null },
    vaultManagerOpen: false,
    dialogs: [],
    mobileDrawer: null,
    tabSheetOpen: false,
    mobileMenuOpen: false,
    mobileLayout: false,
    searchFocus: { nonce: 0 },
    revealNonce: 0,
    collapseAllNonce: 0,
  };
}

/** The UI store's operations; each changes only what it names. */
export interface UiActions {
  setPalette(open: boolean): void;
  setSwitcher(open: boolean): void;
  openSettings(section?: string | null): void;
  closeSettings(): void;
  setVaultManager(open: boolean): void;
  setMobileDrawer(value: MobileDrawer): void;
  setTabSheet(open: boolean): void;
  setMobileMenu(open: boolean): void;
  setMobileLayout(on: boolean): void;
  requestSearchFocus(query?: string): void;
  requestReveal(): void;
  requestCollapseAll(): void;
  setRibbon(patch: Partial<RibbonPrefs>): void;
  /** Puts a command id first in the recent list, without duplicates, keeping at most eight. */
  noteCommandUsed(id: string): void;
  /** Takes the valid parts of saved preferences (from the configuration, so of any shape). */
  loadPrefs(saved: unknown): void;
  pushDialog(dialog: QueuedDialog): void;
  popDialog(id: number): void;
}

/** The UI store: an observable store with its actions. */
export type UiStore = ObservableStore<UiState> & UiActions;

function texts(value: unknown[]): string[] {
  return value.filter((item): item is string => typeof item === "string");
}

function ownField(record: unknown, key: string): unknown {
  if (typeof record !== "object" || record === null || Array.isArray(record)) return undefined;
  return Object.prototype.hasOwnProperty.call(record, key) ? (record as Record<string, unknown>)[key] : undefined;
}

/** Creates a UI store; the page uses the one `uiStore`, tests make their own. */
export function createUiStore(initial: UiState = initialUiState()): UiStore {
  const store = createObservableStore(initial);
  const update = (change: (state: UiState) => UiState) => store.setState(change);
  return {
    ...store,
    setPalette: (open) =>
      update((s) => (s.paletteOpen === open ? s : { ...s, paletteOpen: open, switcherOpen: open ? false : s.switcherOpen })),
    setSwitcher: (open) =>
      update((s) => (s.switcherOpen === open ? s : { ...s, switcherOpen: open, paletteOpen: open ? false : s.paletteOpen })),
    openSettings: (section = null) =>
      update((s) => ({ ...s, settings: { open: true, section }, paletteOpen: false, switcherOpen: false })),
    closeSettings: () => update((s) => (s.settings.open ? { ...s, settings: { open: false, section: s.settings.section } } : s)),
    setVaultManager: (open) =>
      update((s) => (s.vaultManagerOpen === open ? s : { ...s, vaultManagerOpen: open, paletteOpen: false, switcherOpen: false })),
    setMobileDrawer: (value) => update((s) => (s.mobileDrawer === value ? s : { ...s, mobileDrawer: value })),
    setTabSheet: (open) => update((s) => (s.tabSheetOpen === open ? s : { ...s, tabSheetOpen: open })),
    setMobileMenu: (open) => update((s) => (s.mobileMenuOpen === open ? s : { ...s, mobileMenuOpen: open })),
    setMobileLayout: (on) =>
      update((s) =>
        s.mobileLayout === on ? s : { ...s, mobileLayout: on, mobileDrawer: null, tabSheetOpen: false, mobileMenuOpen: false },
      ),
    requestSearchFocus: (query) =>
      update((s) => ({ ...s, searchFocus: query === undefined ? { nonce: s.searchFocus.nonce + 1 } : { nonce: s.searchFocus.nonce + 1, query } })),
    requestReveal: () => update((s) => ({ ...s, revealNonce: s.revealNonce + 1 })),
    requestCollapseAll: () => update((s) => ({ ...s, collapseAllNonce: s.collapseAllNonce + 1 })),
    setRibbon: (patch) => update((s) => ({ ...s, ribbon: { ...s.ribbon, ...patch } })),
    noteCommandUsed: (id) =>
      update((s) => ({ ...s, recentCommands: [id, ...s.recentCommands.filter((other) => other !== id)].slice(0, RECENT_COMMANDS_MAX) })),
    loadPrefs: (saved) =>
      update((s) => {
        const ribbon = ownField(saved, "ribbon");
        const hidden = ownField(ribbon, "hidden");
        const hiddenActions = ownField(ribbon, "hiddenActions");
        const recent = ownField(saved, "recentCommands");
        return {
          ...s,
          ribbon: {
            hidden: typeof hidden === "boolean" ? hidden : s.ribbon.hidden,
            hiddenActions: Array.isArray(hiddenActions) ? texts(hiddenActions) : s.ribbon.hiddenActions,
          },
          recentCommands: Array.isArray(recent) ? texts(recent).slice(0, RECENT_COMMANDS_MAX) : s.recentCommands,
        };
      }),
    pushDialog: (dialog) => update((s) => ({ ...s, dialogs: [...s.dialogs, dialog] })),
    popDialog: (id) =>
      update((s) => (s.dialogs.some((d) => d.id === id) ? { ...s, dialogs: s.dialogs.filter((d) => d.id !== id) } : s)),
  };
}

/** The page's one UI store. */
export const uiStore: UiStore = createUiStore();

/** The preferences part of a UI state, as saved under "ui". */
export function uiPrefsOf(state: UiState): UiPrefs {
  return { ribbon: state.ribbon, recentCommands: state.recentCommands };
}
