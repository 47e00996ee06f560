// Mounting React trees in jsdom for the kit's tests.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A mounted tree: its container, a re-render and an unmount. */
export interface Mounted {
  container: HTMLElement;
  rerender(node: ReactNode): void;
  unmount(): void;
}

/** Mounts `node` into a fresh element of the document body. */
export function render(node: ReactNode): Mounted {
  const container = document.body.appendChild(document.createElement("div"));
  let root: Root;
  act(() => {
    root = createRoot(container);
    root.render(node);
  });
  return {
    container,
    rerender: (next) => act(() => root.render(next)),
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** Dispatches a key press on `target` (the focused element by default) inside act. */
export function key(keyName: string, init: KeyboardEventInit = {}, target: Element | null = document.activeElement): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key: keyName, bubbles: true, cancelable: true, ...init });
  act(() => {
    (target ?? document.body).dispatchEvent(event);
  });
  return event;
}

/** Runs `work` inside act. */
export function inAct(work: () => void): void {
  act(work);
}
