// Moving the reading view to a navigation target.
import { slugifyHeading } from "@corvane/markdown";
import { FLASH_DURATION_MS } from "../editor/flashLine";
import type { NavigationTarget } from "./navigationTarget";

const escapeAttribute = (value: string): string => value.replace(/["\\]/g, "\\$&");

/** Scrolls the rendered note to the target's element and flashes it; without one, to the line's share of the page. */
export function revealInReading(root: HTMLElement, page: HTMLElement, target: NavigationTarget, line: number, totalLines: number): void {
  let element: Element | null = null;
  if ("block" in target) element = root.querySelector(`[data-block-id="${escapeAttribute(target.block)}"]`);
  else if ("heading" in target) element = root.querySelector(`[id="${escapeAttribute(slugifyHeading(target.heading))}"]`);
  if (element !== null) {
    element.scrollIntoView({ block: "start" });
    element.classList.add("cr-flash");
    setTimeout(() => element.classList.remove("cr-flash"), FLASH_DURATION_MS);
    return;
  }
  page.scrollTop = (line / Math.max(1, totalLines)) * page.scrollHeight;
}
