import { cx } from "@corvane/ui";
import {
  forwardRef,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type HTMLAttributes,
  type Key,
  type ReactNode,
} from "react";
import { rowTops, visibleRows } from "./rowTops";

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
  const [range, setRange] = useState<[number, number]>(() => visibleRows(tops, 0, fallbackViewport, overscan));

  const update = () => {
    const node = element.current;
    const height = node?.clientHeight || fallbackViewport;
    if (height !== viewport) setViewport(height);
    const next = visibleRows(tops, node?.scrollTop ?? 0, height, overscan);
    // A scroll changes state only when the drawn range changes.
    setRange((current) => (current[0] === next[0] && current[1] === next[1] ? current : next));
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
        const top = tops[index]!;
        const bottom = tops[index + 1]!;
        const height = node.clientHeight || viewport;
        if (top < node.scrollTop) node.scrollTop = top;
        else if (bottom > node.scrollTop + height) node.scrollTop = bottom - height;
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
