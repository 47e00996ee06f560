import type { CommandRegistry } from "../commands/commandRegistry";
import { uiStore as pageUiStore, type UiStore } from "../ui/uiStore";

/** How the dispatcher is set up. */
export interface HotkeyDispatcherOptions {
  commands: CommandRegistry;
  /** Whether key presses must be left alone now; default: a foreign modal is open. */
  isBlocked?: () => boolean;
  /** Where the command is recorded as recently used; default: the page's UI store. */
  ui?: UiStore;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);
const NON_TEXT_INPUTS = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"]);

/** Whether typing into the target edits text. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement && !NON_TEXT_INPUTS.has(target.type)) return true;
  return target.closest('[contenteditable="true"], .cm-editor') !== null;
}

/** Whether a modal dialog other than the palette's overlays is open. */
export function hasForeignModal(): boolean {
  return typeof document !== "undefined" && document.querySelector('[aria-modal="true"]:not([data-cr-overlay])') !== null;
}

/** The key handler: starts the first available command bound to the chord; answers its id or null. */
export function createHotkeyHandler({ commands, isBlocked = hasForeignModal, ui = pageUiStore }: HotkeyDispatcherOptions) {
  return (event: KeyboardEvent): string | null => {
    if (event.defaultPrevented || event.isComposing || event.repeat || MODIFIER_KEYS.has(event.key)) return null;
    if (!event.ctrlKey && !event.metaKey && isEditableTarget(event.target)) return null;
    if (isBlocked()) return null;
    const command = commands.matchEvent(event);
    if (!command) return null;
    event.preventDefault();
    ui.noteCommandUsed(command.id);
    void commands.run(command.id);
    return command.id;
  };
}

/** Runs commands from key presses on `target` (the window); answers the remover. */
export function installHotkeyDispatcher(options: HotkeyDispatcherOptions, target: EventTarget = window): () => void {
  const handler = createHotkeyHandler(options);
  const listener = (event: Event) => void handler(event as KeyboardEvent);
  target.addEventListener("keydown", listener);
  return () => target.removeEventListener("keydown", listener);
}
