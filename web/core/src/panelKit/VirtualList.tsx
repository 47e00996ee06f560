import { cx } from "@corvane/ui";
import {
  forwardRef,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type HTMLAttributes,
  type Key,
  type ReactNode,
} from "react";
import { rowTops, scrollRowIntoView, visibleRows } from "./rowTops";

/** What a `VirtualList` offers its owner. */
export interface VirtualListHandle {
  readonly element: HTMLDivElement | null;
  /** Scrolls the least needed to show row `index` entirely (nothing when out of range). */
  scrollToIndex(index: number): void;
}

/** Props of `VirtualList`. */
export interface VirtualListProps<T> extends Omit<HTMLAttributes<HTMLDivElement>, "children"> {
  items: readonly T[];
  rowHeight: (item: T, index: number) => number;
  getKey: (item: T, index: number) => Key;
  renderRow: (item: T, index: number) => ReactNode;
  /** Pixels drawn beyond each edge of the viewport. */
  overscan?: number;
  /** The viewport height assumed while the element has none. */
  fallbackViewport?: number;
}

function VirtualListInner<T>(
  { items, rowHeight, getKey, renderRow, overscan = 240, fallbackViewport = 640, className, onScroll, ...rest }: VirtualListProps<T>,
  ref: React.ForwardedRef<VirtualListHandle>,
) {
  const element = useRef<HTMLDivElement | null>(null);
  const tops = useMemo(() => rowTops(items, rowHeight), [items, rowHeight]);
  const [viewport, setViewport] = useState(fallbackViewport);
  // The drawn range follows from the rows, the scroll position and the viewport,
  // so new rows are drawn in the same pass that brings them; state changes only
  // when a scroll or a resize moves the range.
  const scrollTop = useRef(0);
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const range = visibleRows(tops, scrollTop.current, viewport, overscan);
  const drawn = useRef(range);
  drawn.current = range;

  const update = () => {
    const node = element.current;
    const height = node?.clientHeight || fallbackViewport;
    scrollTop.current = node?.scrollTop ?? 0;
    if (height !== viewport) setViewport(height);
    const next = visibleRows(tops, scrollTop.current, height, overscan);
    if (next[0] !== drawn.current[0] || next[1] !== drawn.current[1]) redraw();
  };

  useLayoutEffect(() => {
    update();
    const node = element.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => update());
    observer.observe(node);
    return () => observer.disconnect();
    // The range depends on the rows and sizes; `update` reads the rest.
  }, [tops, overscan, fallbackViewport]);

  useImperativeHandle(
    ref,
    () => ({
      get element() {
        return element.current;
      },
      scrollToIndex(index: number) {
        const node = element.current;
        if (!node || index < 0 || index >= items.length) return;
        scrollRowIntoView(node, tops, index, viewport);
      },
    }),
    [items.length, tops, viewport],
  );

  const rows: ReactNode[] = [];
  const [first, last] = range;
  for (let index = Math.max(0, first); index <= Math.min(last, items.length - 1); index += 1) {
    const item = items[index]!;
    rows.push(
      <div key={getKey(item, index)} className="crp-vrow" style={{ position: "absolute", left: 0, right: 0, top: tops[index], height: tops[index + 1]! - tops[index]! }}>
        {renderRow(item, index)}
      </div>,
    );
  }
  return (
    <div
      {...rest}
      ref={element}
      className={cx("crp-vlist", className)}
      onScroll={(event) => {
        onScroll?.(event);
        update();
      }}
    >
      <div className="crp-vlist__sizer" style={{ height: tops[tops.length - 1] }}>
        {rows}
      </div>
    </div>
  );
}

/** A list that draws only the rows near its viewport; rows may differ in height. */
export const VirtualList = forwardRef(VirtualListInner) as <T>(
  props: VirtualListProps<T> & { ref?: React.Ref<VirtualListHandle> },
) => ReturnType<typeof VirtualListInner>;
