import { useEffect, useRef } from "react";

/** What the root answers when a back press finds no layer to close and no tab history: stay on the page or leave it. */
export type RootBackAnswer = "stay" | "exit";

/** The rules the installer gives the stack for back presses that reach the root. */
export interface BackStackOptions {
  /** Steps the active tab back; answers whether it navigated. */
  goBack(): boolean;
  /** Decides what a back press at the root does once the tab history is exhausted. */
  onRootBack(): RootBackAnswer;
}

interface CloseAction {
  id: number;
  close: () => void;
}

/** The history entry state pushed for one registered close action. */
interface BackEntry {
  crBack: number;
}

/** The history entry state pushed for the root. */
interface RootEntry {
  crRoot: true;
}

// One stack per page: the history is page-wide, so the registrations are too.
const actions: CloseAction[] = [];
let nextActionId = 1;
let stepsToIgnore = 0;
let installed = false;
let exitAction: (() => void) | null = null;
let dispatchingEscape = false;
let removedDuringDispatch = 0;
let currentOptions: BackStackOptions | null = null;

function pushEntry(state: BackEntry | RootEntry): void {
  history.pushState(state, "");
}

function pushCurrentEntry(): void {
  const newest = actions[actions.length - 1];
  pushEntry(newest ? { crBack: newest.id } : { crRoot: true });
}

/**
 * Registers a close action for a layer that is shown now: a back press calls
 * `close` (newest layer first). Answers the remover, to be called when the
 * layer closes by other means; it also consumes the layer's history entry so
 * the next back press finds no stale one. Does nothing while the stack is not
 * installed.
 */
export function pushBackHandler(close: () => void): () => void {
  if (!installed) return () => undefined;
  const action: CloseAction = { id: nextActionId++, close };
  actions.push(action);
  pushEntry({ crBack: action.id });
  return () => {
    const index = actions.indexOf(action);
    if (index < 0) return;
    actions.splice(index, 1);
    if (!installed) return;
    if (dispatchingEscape) {
      removedDuringDispatch += 1;
      return;
    }
    stepsToIgnore += 1;
    history.back();
  };
}

function onPopState(): void {
  if (stepsToIgnore > 0) {
    stepsToIgnore -= 1;
    return;
  }
  const escape = new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: false, cancelable: true });
  dispatchingEscape = true;
  removedDuringDispatch = 0;
  let handled: boolean;
  try {
    handled = !document.dispatchEvent(escape);
  } finally {
    dispatchingEscape = false;
  }
  if (handled) {
    if (removedDuringDispatch === 0) pushCurrentEntry();
    return;
  }
  const newest = actions.pop();
  if (newest) {
    newest.close();
    return;
  }
  const options = currentOptions;
  if (options && (options.goBack() || options.onRootBack() === "stay")) {
    pushEntry({ crRoot: true });
    return;
  }
  stepsToIgnore = 0;
  if (exitAction) {
    // The page stays loaded behind the system (an app sent to the background
    // comes back to it): the root entry goes back on, so the next press finds
    // the stack again instead of a history with nothing left to pop.
    pushEntry({ crRoot: true });
    exitAction();
    return;
  }
  history.back();
}

/**
 * Makes the page's history carry the back stack: pushes the root entry and
 * listens to history pops. Answers the uninstaller, which drops every close
 * action and stops listening.
 */
export function installBackStack(options: BackStackOptions): () => void {
  if (installed) uninstall();
  installed = true;
  currentOptions = options;
  pushEntry({ crRoot: true });
  window.addEventListener("popstate", onPopState);
  return () => {
    if (currentOptions === options) uninstall();
  };
}

function uninstall(): void {
  installed = false;
  currentOptions = null;
  actions.length = 0;
  stepsToIgnore = 0;
  window.removeEventListener("popstate", onPopState);
}

/**
 * The entry point of a system back button: remembers `exit` as what leaving
 * does, then steps the history back so the back rules run; without an
 * installed stack it leaves at once.
 */
export function requestLeave(exit: () => void): void {
  exitAction = exit;
  if (installed) history.back();
  else exit();
}

/** While `active`, a back press calls `close`; the registration follows the layer's life. */
export function useBackHandler(active: boolean, close: () => void): void {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    if (!active) return undefined;
    return pushBackHandler(() => latest.current());
  }, [active]);
}

/** Whether the page's back stack is installed now. */
export function isBackStackInstalled(): boolean {
  return installed;
}
