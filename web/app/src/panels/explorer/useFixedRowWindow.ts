import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Rows drawn beyond each edge of the viewport. */
export const EXPLORER_OVERSCAN_ROWS = 8;

/** The drawn window of a list of fixed-height rows. */
export interface FixedRowWindow {
  /** First and one-past-last drawn row. */
  readonly start: number;
  readonly end: number;
  readonly onScroll: () => void;
  /** Scrolls the least needed to show the row, or puts it in the middle. */
  scrollToRow(index: number, middle?: boolean): void;
}

/**
 * The height the last measured list had: a list mounted again (its tab shown
 * again, its sidebar reopened) stands where the last one stood.
 */
let lastListHeight = 0;

/**
 * The rows in view before the list has been measured: as many as the last
 * list showed, or as the window is tall before any was measured.
 */
function firstGuess(rowHeight: number): readonly [number, number] {
  const height = lastListHeight > 0 ? lastListHeight : typeof window === "undefined" ? 0 : window.innerHeight;
  return [0, Math.max(0, Math.ceil(height / rowHeight) - 1)];
}

/**
 * Which rows of a fixed-height list to draw: those in view plus eight above
 * and below. The list is measured when the browser reports its size (never by
 * forcing a layout while drawing) and on scrolling, once per animation frame;
 * the state changes only when the rows in view change.
 */
export function useFixedRowWindow(scroller: RefObject<HTMLElement | null>, rowCount: number, rowHeight: number): FixedRowWindow {
  const [inView, setInView] = useState<readonly [number, number]>(() => firstGuess(rowHeight));
  const frame = useRef<number | null>(null);

  const measure = useCallback(() => {
    frame.current = null;
    const node = scroller.current;
    if (!node) return;
    const height = node.clientHeight;
    if (height > 0) lastListHeight = height;
    const first = Math.floor(node.scrollTop / rowHeight);
    const last = Math.max(first, Math.ceil((node.scrollTop + height) / rowHeight) - 1);
    setInView((current) => (current[0] === first && current[1] === last ? current : [first, last]));
  }, [scroller, rowHeight]);

  useLayoutEffect(() => {
    const node = scroller.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    // The observer reports the size once at the start, after layout.
    const observer = new ResizeObserver(() => measure());
    observer.observe(node);
    return () => {
      observer.disconnect();
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    };
  }, [scroller, measure]);

  const onScroll = useCallback(() => {
    if (frame.current === null) frame.current = requestAnimationFrame(measure);
  }, [measure]);

  const scrollToRow = useCallback(
    (index: number, middle = false) => {
      const node = scroller.current;
      if (!node || index < 0 || index >= rowCount) return;
      const top = index * rowHeight;
      const height = node.clientHeight;
      if (middle) node.scrollTop = Math.max(0, top - (height - rowHeight) / 2);
      else if (top < node.scrollTop) node.scrollTop = top;
      else if (top + rowHeight > node.scrollTop + height) node.scrollTop = top + rowHeight - height;
      measure();
    },
    [scroller, rowCount, rowHeight, measure],
  );

  const start = Math.max(0, Math.min(inView[0], rowCount) - EXPLORER_OVERSCAN_ROWS);
  const end = Math.min(rowCount, inView[1] + 1 + EXPLORER_OVERSCAN_ROWS);
  return { start, end, onScroll, scrollToRow };
}
