import { useEffect, useRef, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";

/** A press at least this long is a hold, not a tap. */
export const HOLD_MS = 450;
/** A pointer that moves further than this while pressed is scrolling, not pressing. */
const PRESS_SLOP_PX = 10;

/** The handlers to spread on a pressable element. */
export interface PressHandlers {
  onPointerDown(event: PointerEvent<HTMLElement>): void;
  onPointerMove(event: PointerEvent<HTMLElement>): void;
  onPointerUp(): void;
  onPointerCancel(): void;
  onClick(event: MouseEvent<HTMLElement>): void;
  onContextMenu(event: MouseEvent<HTMLElement>): void;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
}

/** Whether a key press asks for the context menu (the menu key or Shift+F10). */
function isMenuKey(event: KeyboardEvent<HTMLElement>): boolean {
  return event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");
}

/**
 * Tells taps from holds on one element, for mouse, pen and touch alike: a
 * press shorter than 450 ms (or a keyboard click) runs `onTap`; holding
 * longer, the context-menu event or the menu key (Shift+F10) runs `onHold`
 * with the element.
 */
export function usePressAndHold(onTap: () => void, onHold: (element: HTMLElement) => void): PressHandlers {
  const press = useRef<{ timer: ReturnType<typeof setTimeout>; x: number; y: number } | null>(null);
  const held = useRef(false);
  const latest = useRef({ onTap, onHold });
  latest.current = { onTap, onHold };
  const cancel = () => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  };
  useEffect(() => cancel, []);
  return {
    onPointerDown: (event) => {
      if (event.button !== 0) return;
      cancel();
      held.current = false;
      const element = event.currentTarget;
      press.current = {
        x: event.clientX,
        y: event.clientY,
        timer: setTimeout(() => {
          press.current = null;
          held.current = true;
          latest.current.onHold(element);
        }, HOLD_MS),
      };
    },
    onPointerMove: (event) => {
      const current = press.current;
      if (current && Math.hypot(event.clientX - current.x, event.clientY - current.y) > PRESS_SLOP_PX) cancel();
    },
    onPointerUp: cancel,
    onPointerCancel: cancel,
    onClick: (event) => {
      // A keyboard click (no pointer, detail 0) is always a tap.
      if (held.current && event.detail !== 0) {
        held.current = false;
        event.preventDefault();
        return;
      }
      latest.current.onTap();
    },
    onContextMenu: (event) => {
      event.preventDefault();
      if (held.current) return;
      cancel();
      latest.current.onHold(event.currentTarget);
    },
    // WebKitGTK sends no context-menu event for the keys, so they are read here.
    onKeyDown: (event) => {
      if (!isMenuKey(event)) return;
      event.preventDefault();
      cancel();
      latest.current.onHold(event.currentTarget);
    },
  };
}
