import type { ConfirmOptions, PickOptions, PromptOptions, QueuedDialog } from "./dialogTypes";
import { uiStore, type UiStore } from "./uiStore";

/** The promise-based dialogs: each call queues one request in the UI store and settles when it is answered. */
export interface ModalDialogs {
  /** The text as typed, or null when cancelled. */
  prompt(options: PromptOptions): Promise<string | null>;
  /** True when confirmed, false when cancelled. */
  confirm(options: ConfirmOptions): Promise<boolean>;
  /** The chosen item's value (null when it has none), or null when cancelled. */
  pick<T>(options: PickOptions<T>): Promise<T | null>;
}

// Page-wide, so ids stay unique across stores made by tests.
let nextDialogId = 1;

/**
 * Makes the dialog functions over a UI store. Each request answers once: the
 * resolver given to the queue also takes the request out of it, so a host
 * that answers and one that is torn down cannot settle it twice.
 */
export function createModalDialogs(store: UiStore): ModalDialogs {
  function enqueue<T>(build: (id: number, resolve: (value: T) => void) => QueuedDialog): Promise<T> {
    return new Promise<T>((settle) => {
      const id = nextDialogId++;
      let answered = false;
      const resolve = (value: T) => {
        if (answered) return;
        answered = true;
        store.popDialog(id);
        settle(value);
      };
      store.pushDialog(build(id, resolve));
    });
  }
  return {
    prompt: (opts) => enqueue<string | null>((id, resolve) => ({ id, kind: "prompt", opts, resolve })),
    confirm: (opts) => enqueue<boolean>((id, resolve) => ({ id, kind: "confirm", opts, resolve })),
    pick: <T>(opts: PickOptions<T>) =>
      enqueue<T | null>((id, resolve) => ({
        id,
        kind: "pick",
        opts: opts as PickOptions,
        resolve: (value: unknown) => resolve(value === undefined ? null : (value as T | null)),
      })),
  };
}

/** The page's dialogs, queued in the page's UI store. */
export const modalDialogs: ModalDialogs = createModalDialogs(uiStore);
