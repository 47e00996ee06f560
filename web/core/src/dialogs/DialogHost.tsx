import { useEffect, useSyncExternalStore } from "react";
import type { QueuedDialog } from "../ui/dialogTypes";
import { uiStore, type UiStore } from "../ui/uiStore";
import { ConfirmDialog } from "./ConfirmDialog";
import { PickDialog } from "./PickDialog";
import { PromptDialog } from "./PromptDialog";

/** The answer a dialog gives when it goes away unanswered. */
function cancelValue(dialog: QueuedDialog): void {
  if (dialog.kind === "confirm") dialog.resolve(false);
  else dialog.resolve(null);
}

/** Props of `DialogHost`. */
export interface DialogHostProps {
  /** The store whose queue it draws (the page's by default). */
  store?: UiStore;
}

/**
 * Draws the first queued dialog; answering takes it out of the queue and the
 * next one shows. Torn down, it answers the dialog it showed with the cancel
 * value, so that caller does not wait for ever; the rest stay queued for the
 * next host.
 */
export function DialogHost({ store = uiStore }: DialogHostProps) {
  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  const first = state.dialogs[0];
  useEffect(() => {
    if (!first) return;
    // Runs when the dialog was answered (then it is gone from the queue) or
    // when the host is torn down with the dialog still showing.
    return () => {
      if (store.getState().dialogs.some((dialog) => dialog.id === first.id)) cancelValue(first);
    };
  }, [first, store]);
  if (!first) return null;
  switch (first.kind) {
    case "prompt":
      return <PromptDialog key={first.id} request={first} />;
    case "confirm":
      return <ConfirmDialog key={first.id} request={first} />;
    case "pick":
      return <PickDialog key={first.id} request={first} />;
  }
}
