import { useEffect, useState } from "react";

/** The smallest row height the stylesheet's `--cr-row-height` may set. */
const MIN_ROW_HEIGHT = 20;
/** Row heights without a usable stylesheet value. */
const DEFAULT_ROW_HEIGHT = { mobile: 48, desktop: 32 } as const;
const WATCHED_ATTRIBUTES = ["data-density", "data-mobile", "data-platform", "style"];

function currentRowHeight(): number {
  if (typeof document === "undefined") return DEFAULT_ROW_HEIGHT.desktop;
  const root = document.documentElement;
  const value = Number.parseFloat(getComputedStyle(root).getPropertyValue("--cr-row-height"));
  if (Number.isFinite(value) && value >= MIN_ROW_HEIGHT) return Math.round(value);
  return root.dataset.mobile === "true" ? DEFAULT_ROW_HEIGHT.mobile : DEFAULT_ROW_HEIGHT.desktop;
}

/** The row height of lists in pixels, following the density and the mobile layout. */
export function useRowHeight(): number {
  const [height, setHeight] = useState(currentRowHeight);
  useEffect(() => {
    const observer = new MutationObserver(() => setHeight(currentRowHeight()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: WATCHED_ATTRIBUTES });
    setHeight(currentRowHeight());
    return () => observer.disconnect();
  }, []);
  return height;
}
