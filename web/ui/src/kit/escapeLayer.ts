import { useEffect, useRef } from "react";

interface EscapeEntry {
  readonly handle: (event: KeyboardEvent) => void;
}

// Page-wide: the layers that want Escape, newest last.
const stack: EscapeEntry[] = [];
let listening = false;

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented) return;
  const top = stack[stack.length - 1];
  if (!top) return;
  event.preventDefault();
  top.handle(event);
}

function syncListener(): void {
  if (stack.length > 0 && !listening) {
    document.addEventListener("keydown", onKeyDown);
    listening = true;
  } else if (stack.length === 0 && listening) {
    document.removeEventListener("keydown", onKeyDown);
    listening = false;
  }
}

/** Registers a layer for Escape; answers its remover. Only the newest layer gets an Escape no one else handled. */
export function pushEscapeLayer(onEscape: (event: KeyboardEvent) => void): () => void {
  const entry: EscapeEntry = { handle: onEscape };
  stack.push(entry);
  syncListener();
  return () => {
    const index = stack.indexOf(entry);
    if (index >= 0) stack.splice(index, 1);
    syncListener();
  };
}

/** While `active`, the newest-registered layer gets Escape presses that no one handled yet. */
export function useEscapeLayer(active: boolean, onEscape: (event: KeyboardEvent) => void): void {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!active) return;
    return pushEscapeLayer((event) => handler.current(event));
  }, [active]);
}
