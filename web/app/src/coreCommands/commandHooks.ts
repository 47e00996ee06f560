import {
  modalDialogs as pageDialogs,
  uiStore as pageUiStore,
  type AppPlatform,
  type ConfirmOptions,
  type ModalDialogs,
  type NoticeOptions,
  type PickOptions,
  type PromptOptions,
  type SessionContext,
  type UiStore,
} from "@corvane/core";
import { runActiveLeafCommand } from "../markdownView";
import { openFileRecovery } from "../panels/fileRecovery/fileRecoveryView";

/** What the core commands ask of the app around them; the optional ones remove their commands when absent. */
export interface CommandHooks {
  promptText(options: PromptOptions): Promise<string | null>;
  confirm(options: ConfirmOptions): Promise<boolean>;
  pickFromList<T>(options: PickOptions<T>): Promise<T | null>;
  notice?(message: string, options?: NoticeOptions): void;
  focusSearch?(query?: string): void;
  openGraph?(options: { local: boolean; file?: string }): void;
  /** Truthy (or a promise of it) when the text went into the active editor. */
  insertAtCursor?(text: string, options?: { cursorOffset: number }): unknown;
  saveFile?(name: string, bytes: Uint8Array, type: string): Promise<unknown>;
  openFileRecovery?(path: string): void;
  openVaultSwitcher?(): void;
  openSettings?(section?: string): void;
  openCommandPalette?(): void;
  openQuickSwitcher?(): void;
}

/** What `createCommandHooks` works with; the dialogs and UI store default to the page's own. */
export interface CommandHooksOptions {
  platform: Pick<AppPlatform, "saveFile">;
  getContext: () => SessionContext;
  dialogs?: ModalDialogs;
  ui?: UiStore;
}

/** The session's hooks: the page's dialogs, notices, UI store and editors. */
export function createCommandHooks({ platform, getContext, dialogs = pageDialogs, ui = pageUiStore }: CommandHooksOptions): CommandHooks {
  return {
    promptText: (options) => dialogs.prompt(options),
    confirm: (options) => dialogs.confirm(options),
    pickFromList: (options) => dialogs.pick(options),
    notice: (message, options) => void getContext().notices.show(message, options),
    openSettings: (section) => ui.openSettings(section ?? null),
    openCommandPalette: () => ui.setPalette(!ui.getState().paletteOpen),
    openQuickSwitcher: () => ui.setSwitcher(!ui.getState().switcherOpen),
    openVaultSwitcher: () => ui.setVaultManager(true),
    focusSearch: (query) => ui.requestSearchFocus(query),
    insertAtCursor: (text, options) => runActiveLeafCommand(getContext().workspace, text, options ?? {}),
    saveFile: (name, bytes, type) => platform.saveFile(name, bytes, type),
    openFileRecovery: (file) => openFileRecovery(getContext().workspace, file),
  };
}
