// The workspace core: how vaults are found and opened on each platform, and the page's shared stores.
export * from "./vaultHost/index";
export { debounce, type Debounced } from "./debounce";
export { createObservableStore, type ObservableStore, type StoreListener } from "./stores/observableStore";
export type {
  ConfirmOptions,
  PickItem,
  PickOptions,
  PromptOptions,
  QueuedConfirm,
  QueuedDialog,
  QueuedPick,
  QueuedPrompt,
} from "./ui/dialogTypes";
export { createModalDialogs, modalDialogs, type ModalDialogs } from "./ui/modalDialogs";
export {
  RECENT_COMMANDS_MAX,
  createUiStore,
  initialUiState,
  uiPrefsOf,
  uiStore,
  type MobileDrawer,
  type RibbonPrefs,
  type UiActions,
  type UiPrefs,
  type UiState,
  type UiStore,
} from "./ui/uiStore";
