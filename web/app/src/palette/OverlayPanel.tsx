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

// What had focus before the first of the overlays opened: when one overlay
// replaces another, the newcomer inherits it instead of the vanishing input.
let focusBeforeOverlays: HTMLElement | null = null;

function focusToReturnTo(): HTMLElement | null {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement)) return null;
  return active.closest(OVERLAY_SELECTOR) ? focusBeforeOverlays : active;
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
 * back; on closing, focus returns to where it was when the panel opened.
 */
export function OverlayPanel({ name, label, onClose, children }: OverlayPanelProps) {
  const [returnFocus] = useState(focusToReturnTo);
  const pressedOnBackdrop = useRef(false);
  const panelRef = useRef<HTMLDivElement | null>(null);
  useBackHandler(true, onClose);
  // Focus goes back by the hand-over rule below, not by the trap's own.
  useFocusTrap(panelRef, true, { restoreFocus: false });

  useLayoutEffect(() => {
    focusBeforeOverlays = returnFocus;
    return () => {
      giveFocusBack(returnFocus);
      if (focusBeforeOverlays === returnFocus) focusBeforeOverlays = null;
    };
  }, [returnFocus]);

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
