import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useEscapeLayer } from "./escapeLayer";
import { Floating, type FloatingAnchor } from "./Floating";
import { Icon } from "./icons";
import { Kbd } from "./Kbd";
import { isTabKey, isTypeAheadKey } from "./keys";
import { isMenuItem, type MenuCloseReason, type MenuEntry, type MenuInitialFocus, type MenuItem } from "./menuTypes";
import type { Placement } from "./placeFloating";

/** Hover time before a submenu opens, or before an open one closes when another item is entered. */
export const SUBMENU_DELAY_MS = 120;
/** Quiet time after which the type-ahead search starts anew. */
export const TYPE_AHEAD_RESET_MS = 700;

interface MenuListProps {
  entries: readonly MenuEntry[];
  anchor: FloatingAnchor;
  placement: Placement;
  offset: number;
  initialFocus: MenuInitialFocus;
  label?: string;
  submenu: boolean;
  /** Closes the whole menu tree. */
  onCloseAll: (reason: MenuCloseReason) => void;
  /** Closes this submenu (ArrowLeft, Escape) and gives focus back to its item. */
  onCloseSelf?: () => void;
  /** Tells the parent list the pointer is in this submenu. */
  onPointerInside?: () => void;
}

interface OpenSub {
  index: number;
  focus: boolean;
}

/** One menu list and, below it, its open submenu. */
export function MenuList({ entries, anchor, placement, offset, initialFocus, label, submenu, onCloseAll, onCloseSelf, onPointerInside }: MenuListProps) {
  const listRef = useRef<HTMLDivElement | null>(null);
  const itemRefs = useRef<(HTMLElement | null)[]>([]);
  const [active, setActive] = useState(-1);
  const [openSub, setOpenSub] = useState<OpenSub | null>(null);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const typeAhead = useRef({ buffer: "", timer: undefined as ReturnType<typeof setTimeout> | undefined });

  const enabled = (index: number) => {
    const entry = entries[index];
    return entry !== undefined && isMenuItem(entry) && !entry.disabled;
  };
  const enabledIndexes = () => entries.map((_, index) => index).filter(enabled);

  const focusItem = (index: number) => {
    setActive(index);
    itemRefs.current[index]?.focus({ preventScroll: false });
  };
  const clearHover = () => {
    if (hoverTimer.current !== undefined) clearTimeout(hoverTimer.current);
    hoverTimer.current = undefined;
  };
  const clearTypeAhead = () => {
    if (typeAhead.current.timer !== undefined) clearTimeout(typeAhead.current.timer);
    typeAhead.current = { buffer: "", timer: undefined };
  };
  useEffect(
    () => () => {
      clearHover();
      clearTypeAhead();
    },
    [],
  );

  useLayoutEffect(() => {
    const indexes = enabledIndexes();
    if (initialFocus === "first" && indexes.length) focusItem(indexes[0]!);
    else if (initialFocus === "last" && indexes.length) focusItem(indexes[indexes.length - 1]!);
    else if (initialFocus === "menu" || (initialFocus !== "none" && indexes.length === 0)) listRef.current?.focus({ preventScroll: true });
    // Focus only on opening.
  }, []);

  useEscapeLayer(submenu, () => onCloseSelf?.());

  const activate = (index: number) => {
    const entry = entries[index];
    if (!entry || !isMenuItem(entry) || entry.disabled) return;
    if (entry.items) {
      clearHover();
      setOpenSub({ index, focus: true });
      return;
    }
    entry.onSelect?.();
    if (!entry.keepOpen) onCloseAll("select");
  };

  const closeSub = () => {
    const index = openSub?.index;
    setOpenSub(null);
    if (index !== undefined) focusItem(index);
  };

  const step = (direction: 1 | -1) => {
    const indexes = enabledIndexes();
    if (indexes.length === 0) return;
    const at = indexes.indexOf(active);
    const next = at < 0 ? (direction === 1 ? 0 : indexes.length - 1) : (at + direction + indexes.length) % indexes.length;
    focusItem(indexes[next]!);
  };

  const search = (char: string) => {
    const state = typeAhead.current;
    if (state.timer !== undefined) clearTimeout(state.timer);
    state.buffer += char.toLowerCase();
    state.timer = setTimeout(clearTypeAhead, TYPE_AHEAD_RESET_MS);
    const count = entries.length;
    const start = active < 0 ? 0 : state.buffer.length === 1 ? active + 1 : active;
    for (let offsetIndex = 0; offsetIndex < count; offsetIndex += 1) {
      const index = (start + offsetIndex) % count;
      const entry = entries[index]!;
      if (enabled(index) && isMenuItem(entry) && entry.label.toLowerCase().startsWith(state.buffer)) {
        focusItem(index);
        return;
      }
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys from a submenu bubble here through the React tree: they are its own.
    if (!(event.target instanceof Node) || !listRef.current?.contains(event.target)) return;
    if (isTabKey(event)) {
      event.preventDefault();
      onCloseAll("tab");
      return;
    }
    if (isTypeAheadKey(event) && !(event.key === " " && typeAhead.current.buffer === "")) {
      event.preventDefault();
      search(event.key);
      return;
    }
    if (event.key.length > 1) clearTypeAhead();
    const entry = entries[active];
    switch (event.key) {
      case "ArrowDown":
        step(1);
        break;
      case "ArrowUp":
        step(-1);
        break;
      case "Home": {
        const indexes = enabledIndexes();
        if (indexes.length) focusItem(indexes[0]!);
        break;
      }
      case "End": {
        const indexes = enabledIndexes();
        if (indexes.length) focusItem(indexes[indexes.length - 1]!);
        break;
      }
      case "ArrowRight":
        if (entry && isMenuItem(entry) && entry.items && !entry.disabled) setOpenSub({ index: active, focus: true });
        else return;
        break;
      case "ArrowLeft":
        if (!submenu) return;
        onCloseSelf?.();
        break;
      case "Enter":
      case " ":
        if (active >= 0) activate(active);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const onItemEnter = (index: number, event: PointerEvent<HTMLElement>) => {
    if (event.pointerType === "touch" || !enabled(index)) return;
    focusItem(index);
    const entry = entries[index] as MenuItem;
    clearHover();
    if (entry.items) {
      if (openSub?.index === index) return;
      hoverTimer.current = setTimeout(() => setOpenSub({ index, focus: false }), SUBMENU_DELAY_MS);
    } else if (openSub) {
      hoverTimer.current = setTimeout(() => setOpenSub(null), SUBMENU_DELAY_MS);
    }
  };

  itemRefs.current.length = entries.length;
  const subEntry = openSub ? entries[openSub.index] : undefined;
  const subAnchor = openSub ? itemRefs.current[openSub.index] : null;

  return (
    <Floating
      anchor={anchor}
      placement={placement}
      offset={offset}
      dismissOnOutside={!submenu}
      onDismiss={(reason) => onCloseAll(reason)}
      resizeBehavior={submenu ? "reposition" : "dismiss"}
      scrollBehavior={submenu ? "ignore" : "dismiss"}
    >
      <div
        ref={listRef}
        role="menu"
        aria-orientation="vertical"
        aria-label={label}
        tabIndex={-1}
        className="cr-menu"
        onKeyDown={onKeyDown}
        onPointerEnter={() => {
          onPointerInside?.();
        }}
      >
        {entries.map((entry, index) => {
          if (!isMenuItem(entry)) {
            if (entry.type === "separator") return <div key={`sep-${index}`} role="separator" className="cr-menu__sep" />;
            return (
              <div key={`label-${index}`} role="presentation" className="cr-menu__heading">
                {entry.label}
              </div>
            );
          }
          const role = entry.checked === undefined ? "menuitem" : entry.checkType === "radio" ? "menuitemradio" : "menuitemcheckbox";
          const slot =
            entry.checked === undefined ? (
              entry.icon ? <Icon name={entry.icon} size={16} /> : null
            ) : entry.checked ? (
              entry.checkType === "radio" ? <Icon name="dot" size={16} weight="fill" /> : <Icon name="check" size={16} weight="bold" />
            ) : null;
          return (
            <div
              key={entry.id}
              ref={(element) => {
                itemRefs.current[index] = element;
              }}
              role={role}
              tabIndex={-1}
              className="cr-menu__item"
              data-active={active === index ? "true" : undefined}
              aria-checked={entry.checked === undefined ? undefined : entry.checked}
              aria-disabled={entry.disabled || undefined}
              data-danger={entry.danger ? "true" : undefined}
              aria-haspopup={entry.items ? "menu" : undefined}
              aria-expanded={entry.items ? openSub?.index === index : undefined}
              onPointerEnter={(event) => onItemEnter(index, event)}
              onClick={() => activate(index)}
            >
              <span className="cr-menu__icon" aria-hidden="true">
                {slot}
              </span>
              <span className="cr-menu__text">{entry.label}</span>
              {entry.shortcut ? <Kbd keys={entry.shortcut} className="cr-menu__kbd" aria-hidden="true" /> : null}
              {entry.items ? <Icon name="chevron-right" size={14} className="cr-menu__chevron" /> : null}
            </div>
          );
        })}
      </div>
      {openSub && subEntry && isMenuItem(subEntry) && subEntry.items && subAnchor ? (
        <MenuList
          key={openSub.index}
          entries={subEntry.items}
          anchor={subAnchor}
          placement="right-start"
          offset={-4}
          initialFocus={openSub.focus ? "first" : "none"}
          label={subEntry.label}
          submenu
          onCloseAll={onCloseAll}
          onCloseSelf={closeSub}
          onPointerInside={clearHover}
        />
      ) : null}
    </Floating>
  );
}
