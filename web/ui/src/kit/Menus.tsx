import {
  cloneElement,
  isValidElement,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
  type Ref,
} from "react";
import { useEscapeLayer } from "./escapeLayer";
import type { AnchorRect } from "./Floating";
import { mergeRefs } from "./mergeRefs";
import { MenuList } from "./MenuList";
import type { MenuCloseReason, MenuEntry, MenuInitialFocus } from "./menuTypes";
import type { Placement } from "./placeFloating";

/** Offset of a menu from its anchor element (a menu at a point sits on it). */
const MENU_ANCHOR_OFFSET = 4;
/** A keyboard-opened context menu stands this far right of the target's left edge. */
const KEYBOARD_MENU_INDENT = 8;
/** A long-press menu opens this far right of and below the press. */
const LONG_PRESS_OFFSET = { x: 4, y: 12 };
/** Movement that cancels a long press. */
const LONG_PRESS_SLOP_PX = 10;
/** A context-menu event this soon after the menu key (or Shift+F10) came from the keyboard. */
const MENU_KEY_WINDOW_MS = 1000;

/** Whether a key press asks for the context menu. */
function isMenuKey(event: KeyboardEvent): boolean {
  return event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");
}

/** Props of `PopupMenu`. */
export interface PopupMenuProps {
  open: boolean;
  onClose: (reason: MenuCloseReason) => void;
  items: readonly MenuEntry[];
  anchor?: Element | null;
  point?: AnchorRect | null;
  placement?: Placement;
  "aria-label"?: string;
  initialFocus?: MenuInitialFocus;
}

/** A menu at an element or a point; nothing without items or a place to stand. */
export function PopupMenu(props: PopupMenuProps) {
  const { open, items, anchor, point } = props;
  if (!open || items.length === 0 || (!anchor && !point)) return null;
  return <OpenPopupMenu {...props} />;
}

function OpenPopupMenu({ onClose, items, anchor, point, placement = "bottom-start", "aria-label": label, initialFocus = "first" }: PopupMenuProps) {
  const opener = useRef<Element | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const closed = useRef(false);
  // Captured before the list moves focus into itself.
  if (opener.current === null && typeof document !== "undefined") opener.current = document.activeElement;
  const close = (reason: MenuCloseReason) => {
    if (closed.current) return;
    closed.current = true;
    closeRef.current(reason);
  };
  useEscapeLayer(true, () => close("escape"));
  useLayoutEffect(
    () => () => {
      const now = document.activeElement;
      const lost = !now || now === document.body || !!now.closest?.(".cr-floating");
      if (lost && opener.current instanceof HTMLElement && opener.current.isConnected) opener.current.focus({ preventScroll: true });
    },
    [],
  );
  return (
    <MenuList
      entries={items}
      anchor={anchor ?? point}
      placement={placement}
      offset={anchor ? MENU_ANCHOR_OFFSET : 0}
      initialFocus={initialFocus}
      label={label}
      submenu={false}
      onCloseAll={close}
    />
  );
}

/** Props of `DropdownMenu`. */
export interface DropdownMenuProps {
  items: readonly MenuEntry[];
  /** The trigger: one element. */
  children: ReactElement;
  placement?: Placement;
  "aria-label"?: string;
  onOpenChange?: (open: boolean) => void;
}

type TriggerProps = {
  ref?: Ref<HTMLElement>;
  onClick?: (event: MouseEvent<HTMLElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
};

/** A menu opened by its trigger: a click toggles it, ArrowDown opens it on the first item and ArrowUp on the last. */
export function DropdownMenu({ items, children, placement = "bottom-start", "aria-label": label, onOpenChange }: DropdownMenuProps) {
  const [open, setOpen] = useState<MenuInitialFocus | null>(null);
  const [trigger, setTrigger] = useState<HTMLElement | null>(null);
  const change = (next: MenuInitialFocus | null) => {
    setOpen(next);
    if ((next === null) !== (open === null)) onOpenChange?.(next !== null);
  };
  if (!isValidElement<TriggerProps>(children)) return children;
  const props = children.props;
  const element = cloneElement(children, {
    ref: mergeRefs(props.ref, setTrigger),
    "aria-haspopup": "menu",
    "aria-expanded": open !== null,
    onClick: (event: MouseEvent<HTMLElement>) => {
      props.onClick?.(event);
      if (event.defaultPrevented) return;
      // A click from the keyboard (Enter, Space) has no pointer detail.
      change(open !== null ? null : event.detail === 0 ? "first" : "menu");
    },
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      props.onKeyDown?.(event);
      if (event.defaultPrevented) return;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        change(event.key === "ArrowDown" ? "first" : "last");
      }
    },
  } as Record<string, unknown>);
  return (
    <>
      {element}
      <PopupMenu
        open={open !== null}
        onClose={() => change(null)}
        items={items}
        anchor={trigger}
        placement={placement}
        aria-label={label}
        initialFocus={open ?? "first"}
      />
    </>
  );
}

/** Props of `ContextMenu`. */
export interface ContextMenuProps {
  /** The entries, or a function of the element the menu was asked for on. */
  items: readonly MenuEntry[] | ((target: Element) => readonly MenuEntry[]);
  children?: ReactNode;
  disabled?: boolean;
  "aria-label"?: string;
  longPressMs?: number;
}

interface ContextState {
  point: AnchorRect;
  items: readonly MenuEntry[];
  focus: MenuInitialFocus;
}

/**
 * A context menu over its children: the context-menu event (from the mouse
 * at the pointer, from the keyboard under the target) and, for touch and
 * pen, a long press.
 */
export function ContextMenu({ items, children, disabled = false, "aria-label": label, longPressMs = 480 }: ContextMenuProps) {
  const [state, setState] = useState<ContextState | null>(null);
  const press = useRef<{ timer: ReturnType<typeof setTimeout>; x: number; y: number } | null>(null);
  const menuKeyAt = useRef(Number.NEGATIVE_INFINITY);
  const cancelPress = () => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  };
  useEffect(() => cancelPress, []);

  const entriesFor = (target: EventTarget | null): readonly MenuEntry[] => {
    if (typeof items !== "function") return items;
    return target instanceof Element ? items(target) : [];
  };

  const onContextMenu = (event: MouseEvent<HTMLDivElement>) => {
    if (disabled) return;
    // Events from the open menu's own layer reach here through the React tree.
    if (event.target instanceof Element && event.target.closest(".cr-floating")) return;
    const entries = entriesFor(event.target);
    event.preventDefault();
    if (entries.length === 0) return;
    cancelPress();
    // Browsers place a keyboard-raised event at (0, 0); WebKitGTK places it
    // inside the focused element, so the menu key's press tells it too.
    const fromKeyboard = (event.clientX === 0 && event.clientY === 0) || performance.now() - menuKeyAt.current < MENU_KEY_WINDOW_MS;
    menuKeyAt.current = Number.NEGATIVE_INFINITY;
    if (fromKeyboard && event.target instanceof Element) {
      const rect = event.target.getBoundingClientRect();
      setState({ point: { x: rect.left + KEYBOARD_MENU_INDENT, y: rect.bottom }, items: entries, focus: "first" });
    } else {
      setState({ point: { x: event.clientX, y: event.clientY }, items: entries, focus: "menu" });
    }
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (disabled || (event.pointerType !== "touch" && event.pointerType !== "pen")) return;
    const { clientX: x, clientY: y, target } = event;
    cancelPress();
    press.current = {
      x,
      y,
      timer: setTimeout(() => {
        press.current = null;
        const entries = entriesFor(target);
        if (entries.length) setState({ point: { x: x + LONG_PRESS_OFFSET.x, y: y + LONG_PRESS_OFFSET.y }, items: entries, focus: "menu" });
      }, longPressMs),
    };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = press.current;
    if (current && Math.hypot(event.clientX - current.x, event.clientY - current.y) > LONG_PRESS_SLOP_PX) cancelPress();
  };

  return (
    <div
      className="cr-contextmenu-area"
      style={{ display: "contents" }}
      onContextMenu={onContextMenu}
      onKeyDown={(event) => {
        if (isMenuKey(event)) menuKeyAt.current = performance.now();
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={cancelPress}
      onPointerCancel={cancelPress}
    >
      {children}
      <PopupMenu
        open={state !== null}
        onClose={() => setState(null)}
        items={state?.items ?? []}
        point={state?.point}
        aria-label={label}
        initialFocus={state?.focus ?? "menu"}
      />
    </div>
  );
}
