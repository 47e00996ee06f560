import { cx } from "@corvane/ui";
import { useEffect, useRef, type KeyboardEvent, type PointerEvent } from "react";

/** Keyboard steps of a divider in pixels: plain arrows and arrows with Shift. */
export const RESIZE_STEP = { normal: 12, large: 48 } as const;
const PRIMARY_BUTTON = 0;

/** Props of `Resizer`. */
export interface ResizerProps {
  /** A vertical separator sits between panes side by side and moves sideways. */
  orientation: "vertical" | "horizontal";
  label: string;
  valueNow: number;
  valueMin: number;
  valueMax: number;
  className?: string;
  onDragStart?: () => void;
  /** The total distance from the drag's start, at most once per animation frame. */
  onDrag: (distance: number) => void;
  onDragEnd: (distance: number) => void;
  /** An arrow key: the signed step in pixels. */
  onStep: (pixels: number) => void;
  /** Home, Enter or a double click. */
  onReset: () => void;
}

interface DragState {
  pointerId: number;
  start: number;
  distance: number;
  frame: number | null;
  /** Removes the window listeners that follow the pointer. */
  stop: () => void;
}

/** A divider that resizes what lies beside it, by pointer drags and by keys. */
export function Resizer({ orientation, label, valueNow, valueMin, valueMax, className, onDragStart, onDrag, onDragEnd, onStep, onReset }: ResizerProps) {
  const drag = useRef<DragState | null>(null);
  const handle = useRef<HTMLDivElement>(null);
  const vertical = orientation === "vertical";
  const callbacks = useRef({ onDrag, onDragEnd });
  callbacks.current = { onDrag, onDragEnd };

  const finish = () => {
    const state = drag.current;
    if (!state) return;
    drag.current = null;
    state.stop();
    if (state.frame !== null) cancelAnimationFrame(state.frame);
    handle.current?.removeAttribute("data-dragging");
    document.documentElement.removeAttribute("data-resizing");
    callbacks.current.onDragEnd(state.distance);
  };
  useEffect(() => () => finish(), []);

  const position = (event: globalThis.PointerEvent | PointerEvent) => (vertical ? event.clientX : event.clientY);
  // The pointer is captured, and followed on the window as well: a capture the
  // engine drops early must not end the drag before the button is released.
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== PRIMARY_BUTTON) return;
    event.preventDefault();
    finish();
    const element = event.currentTarget;
    try {
      element.setPointerCapture(event.pointerId);
    } catch {
      // Following the window is enough.
    }
    const pointerId = event.pointerId;
    const onMove = (move: globalThis.PointerEvent) => {
      const state = drag.current;
      if (!state || move.pointerId !== pointerId) return;
      state.distance = position(move) - state.start;
      if (state.frame === null) {
        state.frame = requestAnimationFrame(() => {
          state.frame = null;
          if (drag.current === state) callbacks.current.onDrag(state.distance);
        });
      }
    };
    const onEnd = (end: globalThis.PointerEvent) => {
      const state = drag.current;
      if (!state || end.pointerId !== pointerId) return;
      if (end.type === "pointerup") state.distance = position(end) - state.start;
      finish();
    };
    window.addEventListener("pointermove", onMove, true);
    window.addEventListener("pointerup", onEnd, true);
    window.addEventListener("pointercancel", onEnd, true);
    drag.current = {
      pointerId,
      start: position(event),
      distance: 0,
      frame: null,
      stop: () => {
        window.removeEventListener("pointermove", onMove, true);
        window.removeEventListener("pointerup", onEnd, true);
        window.removeEventListener("pointercancel", onEnd, true);
      },
    };
    element.setAttribute("data-dragging", "true");
    document.documentElement.setAttribute("data-resizing", orientation);
    onDragStart?.();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const back = vertical ? "ArrowLeft" : "ArrowUp";
    const forward = vertical ? "ArrowRight" : "ArrowDown";
    const step = event.shiftKey ? RESIZE_STEP.large : RESIZE_STEP.normal;
    if (event.key === back || event.key === forward) {
      event.preventDefault();
      onStep(event.key === back ? -step : step);
    } else if (event.key === "Home" || event.key === "Enter") {
      event.preventDefault();
      onReset();
    }
  };

  return (
    <div
      ref={handle}
      className={cx("sh-resizer", `sh-resizer--${orientation}`, className)}
      role="separator"
      tabIndex={0}
      aria-label={label}
      aria-orientation={orientation}
      aria-valuenow={Math.round(valueNow)}
      aria-valuemin={valueMin}
      aria-valuemax={valueMax}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
      onDoubleClick={onReset}
    />
  );
}
