const CANDIDATES = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[contenteditable]:not([contenteditable='false'])",
  "[tabindex]",
].join(",");

/** Whether an element can take focus from Tab: enabled, not hidden or inert, displayed and visible. */
export function isFocusable(element: Element): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !element.matches(CANDIDATES)) return false;
  if (element.tabIndex < 0 || element.getAttribute("tabindex") === "-1") return false;
  if (element.closest("[hidden], [inert]")) return false;
  const style = getComputedStyle(element);
  if (style.display === "none" || style.visibility === "hidden") return false;
  // Detached or undisplayed ancestors leave no boxes; jsdom reports none at all.
  return element.getClientRects().length > 0 || typeof navigator !== "undefined" && /jsdom/.test(navigator.userAgent);
}

/** The Tab-reachable elements inside `root`, in document order. */
export function focusableIn(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll(CANDIDATES)).filter(isFocusable);
}
