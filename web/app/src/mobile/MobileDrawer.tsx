import { uiStore } from "@corvane/core";
import { useBackHandler, useEscapeLayer, useFocusTrap } from "@corvane/ui";
import { useEffect, useMemo, useRef, type ReactNode } from "react";
import { followSwipes, swipeDirection, type Edge } from "./edgeSwipe";

/** Props of `MobileDrawer`. */
export interface MobileDrawerProps {
  side: Edge;
  open: boolean;
  label: string;
  children: ReactNode;
}

/**
 * A drawer sliding in from one edge: a modal dialog while open that takes
 * focus and closes on Escape, back, its scrim or a swipe towards its edge;
 * hidden, inert and empty while closed.
 */
export function MobileDrawer({ side, open, label, children }: MobileDrawerProps) {
  const panel = useRef<HTMLDivElement>(null);
  const scrim = useRef<HTMLDivElement>(null);
  const close = () => {
    if (uiStore.getState().mobileDrawer === side) uiStore.setMobileDrawer(null);
  };
  useEscapeLayer(open, close);
  useBackHandler(open, close);
  // A control inside that took focus while the drawer opened (the search box of a search request) keeps it.
  const initialFocus = useMemo(
    () => ({
      get current(): HTMLElement | null {
        const focused = document.activeElement;
        return focused instanceof HTMLElement && focused !== panel.current && panel.current?.contains(focused) ? focused : panel.current;
      },
    }),
    [],
  );
  useFocusTrap(panel, open, { initialFocus });

  // The swipe may start on the drawer or on the scrim beside it (also while the drawer still slides in).
  useEffect(() => {
    if (!open) return undefined;
    const removers = [panel.current, scrim.current].map((element) =>
      element
        ? followSwipes(
          element,
          () => true,
          (_origin, dx, dy) => {
            if (swipeDirection(dx, dy) === side) close();
          },
        )
        : () => undefined,
    );
    return () => removers.forEach((remove) => remove());
  }, [open, side]);

  return (
    <>
      <div ref={scrim} className="mb-scrim" hidden={!open} data-testid={`mobile-scrim-${side}`} onClick={close} />
      <div
        ref={panel}
        role="dialog"
        aria-modal={open ? "true" : undefined}
        aria-label={label}
        tabIndex={-1}
        hidden={!open}
        inert={!open}
        className={`mb-drawer mb-drawer--${side}`}
        data-open={open ? "true" : "false"}
      >
        {open ? children : null}
      </div>
    </>
  );
}
