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
}

/** A divider that resizes what lies beside it, by pointer drags and by keys. */
export function Resizer({ orientation, label, valueNow, valueMin, valueMax, className, onDragStart, onDrag, onDragEnd, onStep, onReset }: ResizerProps) {
  const drag = useRef<DragState | null>(null);
  const handle = useRef<HTMLDivElement>(null);
  const vertical = orientation === "vertical";
  const callbacks = useRef({ onDrag, onDragEnd });
  callbacks.current = { onDrag, onDragEnd };

  const finish = (element: HTMLElement | null) => {
    const state = drag.current;
    if (!state) return;
    drag.current = null;
    if (state.frame !== null) cancelAnimationFrame(state.frame);
    element?.removeAttribute("data-dragging");
    document.documentElement.removeAttribute("data-resizing");
    callbacks.current.onDragEnd(state.distance);
  };
  useEffect(() => () => finish(handle.current), []);

  const position = (event: PointerEvent) => (vertical ? event.clientX : event.clientY);
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== PRIMARY_BUTTON) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { pointerId: event.pointerId, start: position(event), distance: 0, frame: null };
    event.currentTarget.setAttribute("data-dragging", "true");
    document.documentElement.setAttribute("data-resizing", orientation);
    onDragStart?.();
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const state = drag.current;
    if (!state || event.pointerId !== state.pointerId) return;
    state.distance = position(event) - state.start;
    if (state.frame === null) {
      state.frame = requestAnimationFrame(() => {
        state.frame = null;
        if (drag.current === state) callbacks.current.onDrag(state.distance);
      });
    }
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointerId !== event.pointerId) return;
    if (event.type === "pointerup") drag.current.distance = position(event) - drag.current.start;
    finish(event.currentTarget);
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
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onLostPointerCapture={onPointerEnd}
      onKeyDown={onKeyDown}
      onDoubleClick={onReset}
    />
  );
}
