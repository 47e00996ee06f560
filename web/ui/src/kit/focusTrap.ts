import { useLayoutEffect, useRef, type RefObject } from "react";
import { focusableIn } from "./focusable";
import { isTabKey } from "./keys";

/** Where focus goes when a trap opens: an element, a reference to one, or nothing (the default order). */
export type InitialFocus = HTMLElement | RefObject<HTMLElement | null> | null | undefined;

/** Options of `useFocusTrap`. */
export interface FocusTrapOptions {
  initialFocus?: InitialFocus;
  /** Give focus back to what had it before, when closing (default true). */
  restoreFocus?: boolean;
  /** Keep Tab and focus inside (default true); false only moves focus in. */
  trap?: boolean;
}

// Page-wide: the active traps, newest last; only the newest one acts.
const traps: HTMLElement[] = [];

// Floating layers (menus, tooltips, popovers) live in the body; focus there
// belongs to whoever opened them.
const LAYER_SELECTOR = ".cr-floating";

function resolveInitial(initial: InitialFocus): HTMLElement | null {
  if (!initial) return null;
  return initial instanceof HTMLElement ? initial : initial.current;
}

/** The element that takes focus when `container` opens. */
export function initialFocusTarget(container: HTMLElement, initial?: InitialFocus): HTMLElement {
  const given = resolveInitial(initial);
  if (given) return given;
  const marked = container.querySelector<HTMLElement>("[data-autofocus]");
  if (marked) return marked;
  const all = focusableIn(container);
  return all.find((element) => !element.closest("[data-cr-skip-autofocus]")) ?? all[0] ?? container;
}

/**
 * Moves focus into `ref`'s element while `active`, keeps Tab and Shift+Tab
 * wrapping inside it, pulls stray focus back, and on closing gives focus back
 * to the element that had it.
 */
export function useFocusTrap(ref: RefObject<HTMLElement | null>, active: boolean, options: FocusTrapOptions = {}): void {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  useLayoutEffect(() => {
    const container = ref.current;
    if (!active || !container) return;
    const { restoreFocus = true, trap = true } = optionsRef.current;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!container.hasAttribute("tabindex")) container.tabIndex = -1;
    initialFocusTarget(container, optionsRef.current.initialFocus).focus({ preventScroll: true });
    let backwards = false;
    if (trap) traps.push(container);
    const isTop = () => traps[traps.length - 1] === container;

    const onKeyDown = (event: KeyboardEvent) => {
      if (!trap || !isTop() || !isTabKey(event) || event.defaultPrevented) return;
      backwards = event.shiftKey;
      const items = focusableIn(container);
      const index = items.indexOf(document.activeElement as HTMLElement);
      // Between two items inside, the browser's own Tab moves the focus and
      // draws it as keyboard focus (WebKit draws focus moved by a script like
      // the focus before, so none after a click opened the trap); only the
      // wrap at either end and entering from outside are done here.
      const atEnd = index < 0 || (backwards ? index === 0 : index === items.length - 1);
      if (items.length > 0 && !atEnd) return;
      event.preventDefault();
      if (items.length === 0) {
        container.focus({ preventScroll: true });
        return;
      }
      let next: number;
      if (index < 0) next = backwards ? items.length - 1 : 0;
      else next = (index + (backwards ? -1 : 1) + items.length) % items.length;
      items[next]!.focus();
    };
    const onFocusIn = (event: FocusEvent) => {
      if (!trap || !isTop()) return;
      const target = event.target as Node | null;
      if (!target || container.contains(target)) return;
      if (target instanceof Element && target.closest(LAYER_SELECTOR)) return;
      const items = focusableIn(container);
      const edge = backwards ? items[items.length - 1] : items[0];
      if (edge) edge.focus();
      else container.focus({ preventScroll: true });
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("focusin", onFocusIn);
      const index = traps.indexOf(container);
      if (index >= 0) traps.splice(index, 1);
      if (!restoreFocus || !previous || !previous.isConnected) return;
      const now = document.activeElement;
      if (!now || now === document.body || container.contains(now)) previous.focus({ preventScroll: true });
    };
  }, [active, ref]);
}
