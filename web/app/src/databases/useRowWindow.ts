import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Rows drawn beyond the visible ones on each side, so that a scroll step seldom has to draw. */
const OVERSCAN_ROWS = 12;
/** The drawn range moves in steps of this many rows: scrolling within a step draws nothing. */
const WINDOW_STEP_ROWS = 16;
/** The height a row is taken to have until drawn rows are measured. */
const ESTIMATED_ROW_PX = 35;
/** Rows drawn before the scroll area has been measured. */
const INITIAL_ROWS = 48;

/** The rows of a long grid that are drawn: [start, end) and the row height the spacers use. */
export interface RowWindow {
  readonly start: number;
  readonly end: number;
  readonly rowHeight: number;
}

/** What the hook needs to find in the grid: the spacer before the first drawn row and the sticky header. */
export interface RowWindowParts {
  readonly topSpacer: RefObject<HTMLElement | null>;
  readonly header: RefObject<HTMLElement | null>;
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node !== null; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return null;
}

function clampRange(start: number, end: number, count: number): { start: number; end: number } {
  const last = Math.max(count, 0);
  return { start: Math.min(start, last), end: Math.min(Math.max(end, start), last) };
}

/**
 * Draws only the rows of a grid that are in view (and a margin around them)
 * inside the grid's scrolling ancestor, with spacers standing in for the
 * rest. `reveal` scrolls a row into view and draws it at once, so keyboard
 * moves reach rows that are not drawn.
 */
export function useRowWindow(grid: RefObject<HTMLElement | null>, parts: RowWindowParts, count: number) {
  const [range, setRange] = useState(() => ({ start: 0, end: Math.min(count, INITIAL_ROWS) }));
  const [rowHeight, setRowHeight] = useState(ESTIMATED_ROW_PX);
  const scroller = useRef<HTMLElement | null>(null);
  const height = useRef(rowHeight);
  height.current = rowHeight;
  const total = useRef(count);
  total.current = count;
  /** How many rows a window holds: the rows in view, a margin on each side and one step. */
  const span = useRef(INITIAL_ROWS);

  /** Where the first row starts within the scroll area, and the sticky header's height. */
  const geometry = useCallback(() => {
    const area = scroller.current;
    const spacer = parts.topSpacer.current;
    if (area === null || spacer === null) return null;
    const rowsTop = spacer.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
    return { area, rowsTop, headerHeight: parts.header.current?.offsetHeight ?? 0 };
  }, [parts.topSpacer, parts.header]);

  const update = useCallback(() => {
    const found = geometry();
    if (found === null) {
      // Without a scrolling ancestor every row is in view.
      if (scroller.current === null) setRange((previous) => (previous.start === 0 && previous.end === total.current ? previous : { start: 0, end: total.current }));
      return;
    }
    if (found.area.clientHeight === 0) return;
    const { area, rowsTop, headerHeight } = found;
    const rowPx = height.current;
    const first = Math.floor((area.scrollTop + headerHeight - rowsTop) / rowPx);
    // Start and end move together, once per step: a scroll within a step draws nothing.
    span.current = WINDOW_STEP_ROWS + 2 * OVERSCAN_ROWS + Math.ceil(area.clientHeight / rowPx);
    const start = Math.max(0, Math.floor((first - OVERSCAN_ROWS) / WINDOW_STEP_ROWS) * WINDOW_STEP_ROWS);
    const next = clampRange(start, start + span.current, total.current);
    setRange((previous) => (previous.start === next.start && previous.end === next.end ? previous : next));
  }, [geometry]);

  useLayoutEffect(() => {
    const element = grid.current;
    if (element === null) return;
    const area = scrollParent(element);
    scroller.current = area;
    update();
    if (area === null) return;
    area.addEventListener("scroll", update, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(update) : null;
    observer?.observe(area);
    return () => {
      area.removeEventListener("scroll", update);
      observer?.disconnect();
      scroller.current = null;
    };
  }, [grid, update]);

  // A changed row count moves the window's end; newly drawn rows tell the real row height.
  useLayoutEffect(() => {
    const element = grid.current;
    if (element === null) return;
    const drawn = element.querySelectorAll<HTMLElement>(":scope > [aria-rowindex]:not([aria-rowindex='1'])");
    if (drawn.length >= 2) {
      const span = drawn[drawn.length - 1].getBoundingClientRect().bottom - drawn[0].getBoundingClientRect().top;
      const measured = span / drawn.length;
      if (measured > 0 && Math.abs(measured - height.current) > 0.5) setRowHeight(measured);
    }
    update();
  }, [grid, update, count, range.start, range.end]);

  /** Scrolls row `index` into view (below the sticky header) and draws it now. */
  const reveal = useCallback(
    (index: number) => {
      const found = geometry();
      if (found === null) return;
      const { area, rowsTop, headerHeight } = found;
      const top = rowsTop + index * height.current;
      const bottom = top + height.current;
      if (top < area.scrollTop + headerHeight) area.scrollTop = Math.max(0, top - headerHeight);
      else if (bottom > area.scrollTop + area.clientHeight) area.scrollTop = bottom - area.clientHeight;
      update();
      setRange((previous) => {
        if (index >= previous.start && index < previous.end) return previous;
        const start = Math.max(0, Math.floor((index - OVERSCAN_ROWS) / WINDOW_STEP_ROWS) * WINDOW_STEP_ROWS);
        return clampRange(start, start + span.current, total.current);
      });
    },
    [geometry, update],
  );

  const drawn: RowWindow = { ...clampRange(range.start, range.end, count), rowHeight };
  return { drawn, reveal };
}
