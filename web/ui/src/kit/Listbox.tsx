import {
  forwardRef,
  Fragment,
  memo,
  useCallback,
  useEffect,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { cx } from "./cx";
import { HighlightedText } from "./HighlightedText";
import { Icon, type IconName } from "./icons";
import type { TextRange } from "./textRanges";

/** One row of a `Listbox`. */
export interface ListboxItem {
  id: string;
  label: string;
  secondary?: string;
  icon?: IconName;
  /** Content at the end of the row, such as a key hint. */
  meta?: ReactNode;
  section?: string;
  disabled?: boolean;
  highlight?: readonly TextRange[];
  secondaryHighlight?: readonly TextRange[];
}

/** Props of `Listbox`. */
export interface ListboxProps<T extends ListboxItem = ListboxItem> {
  items: readonly T[];
  activeIndex?: number;
  onActiveIndexChange?: (index: number) => void;
  defaultActiveIndex?: number;
  onSelect?: (item: T, index: number) => void;
  id?: string;
  "aria-label"?: string;
  renderItem?: (item: T, state: { active: boolean; index: number }) => ReactNode;
  emptyMessage?: ReactNode;
  /** A fixed row height: turns windowing on. */
  itemHeight?: number;
  maxHeight?: number | string;
  tabbable?: boolean;
  wrap?: boolean;
  className?: string;
}

/** What inputs that steer a list call on it. */
export interface ListboxHandle {
  /** Handles a key for the list; answers whether it did (then stop the event). */
  handleKeyDown(event: KeyboardEvent | ReactKeyboardEvent): boolean;
  moveActive(target: number | "first" | "last"): void;
  selectActive(): void;
}

/** Row height assumed for paging when rows have no fixed height. */
const DEFAULT_ROW_HEIGHT = 36;
/** View height assumed for paging when it cannot be measured. */
const DEFAULT_VIEW_HEIGHT = 360;
/** Rows drawn beyond each edge of the window. */
const WINDOW_OVERSCAN_ROWS = 6;

/** The index one step from `from` among enabled items (skipping disabled ones), or `from` when none. */
export function stepIndex(items: readonly ListboxItem[], from: number, direction: 1 | -1, wrap: boolean): number {
  const count = items.length;
  if (count === 0) return -1;
  if (from < 0) {
    const order = direction === 1 ? items.map((_, i) => i) : items.map((_, i) => count - 1 - i);
    return order.find((i) => !items[i]!.disabled) ?? -1;
  }
  for (let distance = 1; distance < count; distance += 1) {
    let next = from + direction * distance;
    if (next < 0 || next >= count) {
      if (!wrap) return from;
      next = (next + count) % count;
    }
    if (!items[next]!.disabled) return next;
  }
  return from;
}

/** The rows PageDown and PageUp move by: a view of rows less one, at least one. */
export function pageRows(viewHeight: number, rowHeight = DEFAULT_ROW_HEIGHT): number {
  return Math.max(1, Math.floor(viewHeight / rowHeight) - 1);
}

/** The windowed rows to draw: from floor(top / h) − 6 to ceil((top + view) / h) + 6, clamped. */
export function windowRange(scrollTop: number, viewHeight: number, itemHeight: number, count: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / itemHeight) - WINDOW_OVERSCAN_ROWS);
  const last = Math.min(count - 1, Math.ceil((scrollTop + viewHeight) / itemHeight) + WINDOW_OVERSCAN_ROWS);
  return [first, last];
}

function sameRanges(a: readonly TextRange[] | undefined, b: readonly TextRange[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) {
    if (a[index]![0] !== b[index]![0] || a[index]![1] !== b[index]![1]) return false;
  }
  return true;
}

/** Whether two items draw the same default row. */
function sameItem(a: ListboxItem, b: ListboxItem): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.label === b.label &&
      a.secondary === b.secondary &&
      a.icon === b.icon &&
      a.meta === b.meta &&
      a.disabled === b.disabled &&
      sameRanges(a.highlight, b.highlight) &&
      sameRanges(a.secondaryHighlight, b.secondaryHighlight))
  );
}

interface OptionProps<T extends ListboxItem> {
  item: T;
  index: number;
  active: boolean;
  setSize: number;
  listId: string;
  renderItem?: (item: T, state: { active: boolean; index: number }) => ReactNode;
  /** The place of a windowed row. */
  top?: number;
  height?: number;
}

/** One option; the list handles its pointer events. */
function OptionRow<T extends ListboxItem>({ item, index, active, setSize, listId, renderItem, top, height }: OptionProps<T>) {
  const style: CSSProperties | undefined = top === undefined ? undefined : { position: "absolute", top, height, left: 0, right: 0 };
  return (
    <div
      id={`${listId}-option-${index}`}
      role="option"
      aria-selected={active}
      aria-disabled={item.disabled || undefined}
      aria-setsize={setSize}
      aria-posinset={index + 1}
      data-active={active ? "true" : undefined}
      data-index={index}
      className={cx("cr-listbox__option", active && "is-active", item.disabled && "is-disabled")}
      style={style}
    >
      {renderItem ? (
        renderItem(item, { active, index })
      ) : (
        <>
          {item.icon ? <Icon name={item.icon} size={16} className="cr-listbox__icon" /> : null}
          <span className="cr-listbox__text">
            <HighlightedText className="cr-listbox__label" text={item.label} ranges={item.highlight} />
            {item.secondary ? <HighlightedText className="cr-listbox__secondary" text={item.secondary} ranges={item.secondaryHighlight} /> : null}
          </span>
          {item.meta !== undefined ? <span className="cr-listbox__meta">{item.meta}</span> : null}
        </>
      )}
    </div>
  );
}

// A row is drawn again only when what it shows changes: typing into a list's
// input replaces the items, mostly with rows it already shows. Rows a
// `renderItem` draws may show anything of their item, so they compare by identity.
const MemoOptionRow = memo(
  OptionRow,
  (a, b) =>
    a.index === b.index &&
    a.active === b.active &&
    a.setSize === b.setSize &&
    a.listId === b.listId &&
    a.renderItem === b.renderItem &&
    a.top === b.top &&
    a.height === b.height &&
    (a.renderItem ? a.item === b.item : sameItem(a.item, b.item)),
) as typeof OptionRow;

/**
 * Tells pointer moves that move the pointer from those a browser sends when
 * content moves under a resting pointer: once keys have moved the active row
 * (the list may scroll), a row that comes under the resting pointer must not
 * become active, until the pointer itself moves.
 */
export class PointerMoves {
  private last: { x: number; y: number } | null = null;
  private held = false;

  /** Keys moved the active row: moves at the resting pointer's place are ignored from here. */
  hold(): void {
    this.held = true;
  }

  /** Whether a pointer move may make the row under it active. */
  moved(event: { clientX: number; clientY: number }): boolean {
    const before = this.last;
    this.last = { x: event.clientX, y: event.clientY };
    if (!this.held) return true;
    // The first move seen may be the resting pointer's own: it only tells where the pointer is.
    if (before === null || (before.x === event.clientX && before.y === event.clientY)) return false;
    this.held = false;
    return true;
  }
}

/** The index of the option of `list` an event happened in, or -1. */
export function optionIndexAt(target: EventTarget | null, list: HTMLElement | null): number {
  const option = target instanceof Element ? target.closest<HTMLElement>('[role="option"][data-index]') : null;
  if (!option || !list || !list.contains(option)) return -1;
  return Number(option.dataset.index);
}

function ListboxInner<T extends ListboxItem>(
  {
    items,
    activeIndex,
    onActiveIndexChange,
    defaultActiveIndex = 0,
    onSelect,
    id,
    "aria-label": ariaLabel,
    renderItem,
    emptyMessage,
    itemHeight,
    maxHeight,
    tabbable = true,
    wrap = true,
    className,
  }: ListboxProps<T>,
  ref: React.ForwardedRef<ListboxHandle>,
) {
  const generated = useId();
  const listId = id ?? `cr-listbox-${generated.replace(/[^a-zA-Z0-9]/g, "")}`;
  const [inner, setInner] = useState(defaultActiveIndex);
  const requested = activeIndex ?? inner;
  const active = items.length === 0 ? -1 : Math.min(requested, items.length - 1);
  const listRef = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const fallbackView = typeof maxHeight === "number" ? maxHeight : DEFAULT_VIEW_HEIGHT;
  const [viewHeight, setViewHeight] = useState(fallbackView);
  const [pointerMoves] = useState(() => new PointerMoves());

  const state = useRef({ items, active, onSelect, onActiveIndexChange, controlled: activeIndex !== undefined });
  state.current = { items, active, onSelect, onActiveIndexChange, controlled: activeIndex !== undefined };

  const setActive = useCallback((index: number) => {
    if (!state.current.controlled) setInner(index);
    state.current.onActiveIndexChange?.(index);
  }, []);

  const moveActive = useCallback(
    (target: number | "first" | "last") => {
      const list = state.current.items;
      if (list.length === 0) return;
      if (target === "first") target = list.findIndex((item) => !item.disabled);
      else if (target === "last") target = list.map((item) => !item.disabled).lastIndexOf(true);
      if (target < 0) return;
      setActive(Math.max(0, Math.min(list.length - 1, target)));
    },
    [setActive],
  );

  const selectActive = useCallback(() => {
    const { items: list, active: index, onSelect: select } = state.current;
    const item = list[index];
    if (item && !item.disabled) select?.(item, index);
  }, []);

  const handleKeyDown = (event: KeyboardEvent | ReactKeyboardEvent): boolean => {
    const list = state.current.items;
    const current = state.current.active;
    let handled = true;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp": {
        const next = stepIndex(list, current, event.key === "ArrowDown" ? 1 : -1, wrap);
        if (next >= 0 && next !== current) setActive(next);
        break;
      }
      case "Home":
        moveActive("first");
        break;
      case "End":
        moveActive("last");
        break;
      case "PageDown":
      case "PageUp":
        if (list.length) {
          const delta = pageRows(viewHeight, itemHeight) * (event.key === "PageDown" ? 1 : -1);
          setActive(Math.max(0, Math.min(list.length - 1, Math.max(current, 0) + delta)));
        }
        break;
      case "Enter":
        selectActive();
        break;
      default:
        handled = false;
    }
    if (handled && event.key !== "Enter") pointerMoves.hold();
    if (handled) event.preventDefault();
    return handled;
  };
  useImperativeHandle(ref, () => ({ handleKeyDown, moveActive, selectActive }));

  useLayoutEffect(() => {
    const element = listRef.current;
    if (!element || !itemHeight) return;
    const measure = () => setViewHeight(element.clientHeight || fallbackView);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [itemHeight, fallbackView]);

  // Keep the active row in view.
  useEffect(() => {
    const element = listRef.current;
    if (!element || active < 0) return;
    if (itemHeight) {
      const top = active * itemHeight;
      const view = element.clientHeight || viewHeight;
      if (top < element.scrollTop) element.scrollTop = top;
      else if (top + itemHeight > element.scrollTop + view) element.scrollTop = top + itemHeight - view;
    } else {
      document.getElementById(`${listId}-option-${active}`)?.scrollIntoView?.({ block: "nearest" });
    }
  }, [active, itemHeight, listId, viewHeight]);

  // Options are keyed by place: as the items change under typing, an option
  // takes the next item's text rather than being made anew.
  const renderRow = (item: T, index: number, place?: { top: number; height: number }) => (
    <MemoOptionRow
      key={index}
      item={item}
      index={index}
      active={index === active}
      setSize={items.length}
      listId={listId}
      renderItem={renderItem}
      top={place?.top}
      height={place?.height}
    />
  );

  let body: ReactNode;
  if (items.length === 0) {
    body = emptyMessage !== undefined ? <div className="cr-listbox__empty">{emptyMessage}</div> : null;
  } else if (itemHeight) {
    const [first, last] = windowRange(scrollTop, viewHeight, itemHeight, items.length);
    const rows: ReactNode[] = [];
    for (let index = first; index <= last; index += 1) {
      rows.push(renderRow(items[index]!, index, { top: index * itemHeight, height: itemHeight }));
    }
    body = (
      <div className="cr-listbox__sizer" style={{ position: "relative", height: items.length * itemHeight }}>
        {rows}
      </div>
    );
  } else {
    body = items.map((item, index) => {
      const heading = item.section !== undefined && item.section !== items[index - 1]?.section;
      return (
        <Fragment key={index}>
          {heading ? (
            <div role="presentation" className="cr-listbox__section">
              {item.section}
            </div>
          ) : null}
          {renderRow(item, index)}
        </Fragment>
      );
    });
  }

  return (
    <div
      ref={listRef}
      id={listId}
      role="listbox"
      aria-label={ariaLabel}
      aria-activedescendant={active >= 0 ? `${listId}-option-${active}` : undefined}
      tabIndex={tabbable ? 0 : -1}
      className={cx("cr-listbox", className)}
      style={{ maxHeight, overflowY: "auto", position: itemHeight ? "relative" : undefined }}
      onScroll={(event) => {
        if (itemHeight) setScrollTop(event.currentTarget.scrollTop);
      }}
      // The options' pointer events, for the option they happen in.
      onMouseDown={(event) => {
        if (optionIndexAt(event.target, listRef.current) >= 0) event.preventDefault();
      }}
      onPointerMove={(event: ReactPointerEvent) => {
        if (!pointerMoves.moved(event)) return;
        const index = optionIndexAt(event.target, listRef.current);
        const item = state.current.items[index];
        if (item && !item.disabled && index !== state.current.active) setActive(index);
      }}
      onClick={(event) => {
        const index = optionIndexAt(event.target, listRef.current);
        const item = state.current.items[index];
        if (item && !item.disabled) state.current.onSelect?.(item, index);
      }}
      onKeyDown={(event) => {
        if (handleKeyDown(event)) event.stopPropagation();
      }}
    >
      {body}
    </div>
  );
}

/** A keyboard-steered list of options; see `ListboxHandle` for the inputs that steer it. */
export const Listbox = forwardRef(ListboxInner) as <T extends ListboxItem = ListboxItem>(
  props: ListboxProps<T> & { ref?: React.Ref<ListboxHandle> },
) => ReturnType<typeof ListboxInner>;
