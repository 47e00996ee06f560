import { isTabKey, useBackHandler, useFocusTrap } from "@corvane/ui";
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import "./palette.css";

/** Props of `OverlayPanel`. */
export interface OverlayPanelProps {
  /** "palette" or "switcher": the panel's `data-cr-overlay`. */
  name: string;
  label: string;
  onClose: () => void;
  children?: ReactNode;
}

const OVERLAY_SELECTOR = "[data-cr-overlay]";
/** Menus and popovers: they close as the overlay opens, so focus there cannot be returned to. */
const FLOATING_LAYER_SELECTOR = ".cr-floating";

// Where focus goes back when the overlay shown now closes: when one overlay
// replaces another, the newcomer inherits it instead of the vanishing input.
let sharedReturnTarget: HTMLElement | null = null;

function openingReturnTarget(): HTMLElement | null {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement)) return null;
  return active.closest(OVERLAY_SELECTOR) ? sharedReturnTarget : active;
}

/** A target that cannot take focus back: none, gone, the body, or inside a closing menu. */
function isPoorReturnTarget(target: HTMLElement | null): boolean {
  return target === null || !target.isConnected || target === document.body || target.closest(FLOATING_LAYER_SELECTOR) !== null;
}

/** Focus goes back only where nothing else took it: nowhere, the body, or a closing overlay. */
function giveFocusBack(target: HTMLElement | null): void {
  if (!target || !target.isConnected) return;
  const active = document.activeElement;
  if (active === null || active === document.body || (active instanceof Element && active.closest(OVERLAY_SELECTOR))) {
    target.focus({ preventScroll: true });
  }
}

/**
 * The full-window panel of the command palette and the quick switcher, drawn at
 * the end of the body: Escape or a click that presses and releases on the
 * backdrop closes it, as does the system back button; Tab stays in the panel,
 * and focus that strays out (a view below taking it as it mounts) is pulled
 * back. On closing, focus returns to where it was when the panel opened; when
 * that was a menu item (a menu that opened the panel), to where the closing
 * menu put it, its trigger.
 */
export function OverlayPanel({ name, label, onClose, children }: OverlayPanelProps) {
  const [openedFrom] = useState(openingReturnTarget);
  const returnTarget = useRef(openedFrom);
  const pressedOnBackdrop = useRef(false);
  const panelRef = useRef<HTMLDivElement | null>(null);
  useBackHandler(true, onClose);

  // Before the trap moves focus in: a menu that opened the panel may already have put focus back on its trigger.
  useLayoutEffect(() => {
    const adopt = (target: EventTarget | null) => {
      if (!(target instanceof HTMLElement) || target === document.body) return;
      if (target.closest(OVERLAY_SELECTOR) || target.closest(FLOATING_LAYER_SELECTOR)) return;
      if (isPoorReturnTarget(returnTarget.current)) returnTarget.current = target;
    };
    adopt(document.activeElement);
    sharedReturnTarget = returnTarget.current;
    const onFocusIn = (event: FocusEvent) => {
      adopt(event.target);
      sharedReturnTarget = returnTarget.current;
    };
    document.addEventListener("focusin", onFocusIn, true);
    return () => document.removeEventListener("focusin", onFocusIn, true);
  }, []);
  // Focus goes back by the rules above, not by the trap's own.
  useFocusTrap(panelRef, true, { restoreFocus: false });
  // Declared after the trap, so the trap has stopped pulling focus in when it goes back.
  useLayoutEffect(
    () => () => {
      giveFocusBack(returnTarget.current);
      if (sharedReturnTarget === returnTarget.current) sharedReturnTarget = null;
    },
    [],
  );

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (isTabKey(event)) {
      event.preventDefault();
    }
  };
  const onBackdropDown = (event: MouseEvent<HTMLDivElement>) => {
    pressedOnBackdrop.current = event.target === event.currentTarget;
  };
  const onBackdropUp = (event: MouseEvent<HTMLDivElement>) => {
    const close = pressedOnBackdrop.current && event.target === event.currentTarget;
    pressedOnBackdrop.current = false;
    if (close) onClose();
  };

  return createPortal(
    <div className="sh-overlay" onMouseDown={onBackdropDown} onMouseUp={onBackdropUp}>
      <div ref={panelRef} className="sh-overlay__panel" role="dialog" aria-modal="true" aria-label={label} data-cr-overlay={name} onKeyDown={onKeyDown}>
        {children}
      </div>
    </div>,
    document.body,
  );
}
