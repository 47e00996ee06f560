import type { ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

let overlay: { element: HTMLElement; root: Root } | null = null;
let shown = 0;

function overlayRoot(): Root {
  if (!overlay) {
    const element = document.createElement("div");
    element.dataset.crPlannerOverlay = "";
    document.body.appendChild(element);
    overlay = { element, root: createRoot(element) };
  }
  return overlay.root;
}

/**
 * Shows content in the planner's single overlay (an element added to the body
 * once); a new call replaces what is shown, and the close callback given to
 * `render` removes it.
 */
export function showPlannerOverlay(render: (close: () => void) => ReactNode): void {
  const root = overlayRoot();
  const token = ++shown;
  const close = () => {
    if (token === shown) root.render(null);
  };
  root.render(render(close));
}
