import { androidHost } from "../vaultHost/android";
import { normalizeColor, parseColor } from "./colors";

/** The bar colour when the page's background cannot be read. */
const FALLBACK_BAR = { dark: "#121214", light: "#faf9f7" } as const;

function backgroundOf(element: Element | null): string | null {
  if (!element || typeof getComputedStyle !== "function") return null;
  const value = getComputedStyle(element).backgroundColor;
  const color = value ? parseColor(value) : null;
  if (!color || color.a === 0) return null;
  return normalizeColor(value);
}

/**
 * Keeps the Android system bars in the page's theme and background: checks at
 * the next frame and after every change of the root's theme, class or style.
 * Answers the release function; elsewhere it does nothing.
 */
export function bindAndroidSystemBars(root: HTMLElement = document.documentElement): () => void {
  const host = androidHost();
  const setBars = host?.setSystemBars;
  if (!host || typeof setBars !== "function") return () => undefined;
  let last: string | null = null;
  const check = () => {
    const dark = root.getAttribute("data-theme") !== "light";
    const color = backgroundOf(document.body) ?? backgroundOf(root) ?? (dark ? FALLBACK_BAR.dark : FALLBACK_BAR.light);
    const key = `${dark}|${color}`;
    if (key === last) return;
    last = key;
    try {
      setBars.call(host, dark, color);
    } catch {
      // The bars keep their colour; the page goes on.
    }
  };
  const schedule = () => requestAnimationFrame(check);
  schedule();
  const observer = new MutationObserver(schedule);
  observer.observe(root, { attributes: true, attributeFilter: ["data-theme", "class", "style"] });
  return () => observer.disconnect();
}
