import type { MouseEvent as ReactMouseEvent, PointerEvent as ReactPointerEvent } from "react";
import { DRAG_THRESHOLD_PX } from "./calendarDrag";

/** How long a finger rests on an item before it drags. */
export const LONG_PRESS_MS = 380;
/** How far a finger may move before the long press, or it scrolls instead. */
export const LONG_PRESS_SLOP_PX = 10;
const LONG_PRESS_VIBRATE_MS = 8;

/** What a drag reports as the pointer moves and when it is let go. */
export interface DragHandlers {
  /** The pointer moved by `dx`, `dy` from the press, now at `x`, `y`. */
  move(dx: number, dy: number, x: number, y: number): void;
  /** The drag ended: `dropped` is false when it was cancelled (or never began). */
  end(dropped: boolean): void;
}

/**
 * Follows a press that may become a drag: a mouse or pen after moving a few
 * pixels, a finger after resting for a long press (moving earlier scrolls as
 * usual). Answers false when the press cannot drag (another button).
 */
export function followDrag(event: Pick<PointerEvent, "button" | "pointerType" | "clientX" | "clientY" | "pointerId">, handlers: DragHandlers): boolean {
  if (event.button !== 0) return false;
  const fromX = event.clientX;
  const fromY = event.clientY;
  const touch = event.pointerType === "touch";
  let dragging = false;
  let pressed = !touch;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    document.removeEventListener("pointermove", onMove);
    document.removeEventListener("pointerup", onUp);
    document.removeEventListener("pointercancel", onCancel);
    document.removeEventListener("touchmove", holdStill);
  };
  // Once a finger's drag has begun the page must not scroll under it.
  const holdStill = (touchEvent: TouchEvent) => {
    if (dragging && touchEvent.cancelable) touchEvent.preventDefault();
  };
  // Only one mouse exists, and its id is not always reported alike; fingers are told apart by id.
  const ours = (other: PointerEvent) => !touch || other.pointerId === event.pointerId;
  const onMove = (moveEvent: PointerEvent) => {
    if (!ours(moveEvent)) return;
    const dx = moveEvent.clientX - fromX;
    const dy = moveEvent.clientY - fromY;
    if (!pressed) {
      if (Math.hypot(dx, dy) > LONG_PRESS_SLOP_PX) {
        stop();
        handlers.end(false);
      }
      return;
    }
    if (!dragging && Math.hypot(dx, dy) < DRAG_THRESHOLD_PX) return;
    dragging = true;
    handlers.move(dx, dy, moveEvent.clientX, moveEvent.clientY);
  };
  const onUp = (upEvent: PointerEvent) => {
    if (!ours(upEvent)) return;
    stop();
    handlers.end(dragging);
  };
  const onCancel = (cancelEvent: PointerEvent) => {
    if (!ours(cancelEvent)) return;
    stop();
    handlers.end(false);
  };
  if (touch) {
    timer = setTimeout(() => {
      timer = null;
      pressed = true;
      dragging = true;
      // WebKitGTK has no vibration; phones that have it feel the drag begin.
      if (typeof navigator.vibrate === "function") navigator.vibrate(LONG_PRESS_VIBRATE_MS);
      handlers.move(0, 0, fromX, fromY);
    }, LONG_PRESS_MS);
    document.addEventListener("touchmove", holdStill, { passive: false });
  }
  document.addEventListener("pointermove", onMove);
  document.addEventListener("pointerup", onUp);
  document.addEventListener("pointercancel", onCancel);
  return true;
}

/** A press that may begin a drag, from a pointer event or, failing that, a mouse event. */
export type Press<E extends Element> = Pick<ReactPointerEvent<E>, "button" | "pointerType" | "clientX" | "clientY" | "pointerId" | "currentTarget" | "target" | "stopPropagation">;

/** What `pressHandlers` puts on an element. */
export interface PressHandlers<E extends Element> {
  onPointerDown(event: ReactPointerEvent<E>): void;
  onMouseDown(event: ReactMouseEvent<E>): void;
}

// When the last pointerdown came; a mousedown soon after belongs to the same press.
let lastPointerDown = -Infinity;
const SAME_PRESS_MS = 500;

/**
 * The press handlers of an element whose drags begin with `begin`. WebKitGTK
 * can leave a finished HTML drag and drop with its pointer still counted as
 * pressed, after which a press fires mousedown but no pointerdown: the
 * mousedown then begins the drag instead.
 */
export function pressHandlers<E extends Element>(begin: (press: Press<E>) => void): PressHandlers<E> {
  return {
    onPointerDown(event) {
      lastPointerDown = event.timeStamp;
      begin(event);
    },
    onMouseDown(event) {
      if (Math.abs(event.timeStamp - lastPointerDown) < SAME_PRESS_MS) return;
      begin({
        button: event.button,
        pointerType: "mouse",
        clientX: event.clientX,
        clientY: event.clientY,
        pointerId: 1,
        currentTarget: event.currentTarget,
        target: event.target,
        stopPropagation: () => event.stopPropagation(),
      });
    },
  };
}
