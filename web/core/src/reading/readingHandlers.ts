// Routing of clicks and keys in rendered notes: internal links open notes,
// same-note anchors scroll, outside links go to the system, task boxes toggle.

import { handleWebEmbedClick, parseHrefTarget, slugifyHeading } from "@corvane/markdown";
import type { LinkTarget, ReadingHandlers } from "./readingTypes";

const FLASH_MS = 1400;
const MIDDLE_BUTTON = 1;
const flashTimers = new WeakMap<Element, ReturnType<typeof setTimeout>>();

/** Scrolls the element whose id is exactly `id` to the top and flashes it; nothing when there is none. */
export function scrollToAnchor(root: ParentNode, id: string): void {
  // Ids hold "^" and any Unicode, so they are compared, never put into a selector.
  const element = Array.from(root.querySelectorAll("[id]")).find((candidate) => candidate.id === id);
  if (!element) return;
  if (typeof (element as HTMLElement).scrollIntoView === "function") {
    (element as HTMLElement).scrollIntoView({ behavior: "smooth", block: "start" });
  }
  element.classList.add("cr-flash");
  const previous = flashTimers.get(element);
  if (previous !== undefined) clearTimeout(previous);
  flashTimers.set(element, setTimeout(() => element.classList.remove("cr-flash"), FLASH_MS));
}

function anchorFor(link: LinkTarget): string | null {
  if (!link.subpath) return null;
  return "heading" in link.subpath ? slugifyHeading(link.subpath.heading) : `^${link.subpath.block}`;
}

function decodeAnchor(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function closestIn(root: Element, target: EventTarget | null, selector: string): Element | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const found = element?.closest(selector) ?? null;
  return found && root.contains(found) ? found : null;
}

const isModified = (event: MouseEvent | KeyboardEvent): boolean => event.ctrlKey || event.metaKey;

/** Listens for clicks, changes, pointer moves and keys on `root`; answers the function that stops listening. */
export function attachReadingHandlers(root: Element, handlers: ReadingHandlers): () => void {
  const openInternal = (link: Element, options: { newTab: boolean; split: boolean }): void => {
    const dataHref = link.getAttribute("data-href");
    if (dataHref === null) return;
    const target = parseHrefTarget(dataHref);
    const anchor = target.target === "" ? anchorFor(target) : null;
    if (anchor !== null) {
      scrollToAnchor(root, anchor);
      return;
    }
    handlers.openLink(target, options);
  };

  const onClick = (event: Event): void => {
    const mouse = event as MouseEvent;
    if (handleWebEmbedClick(mouse.target, (url) => handlers.openExternal(url))) {
      mouse.preventDefault();
      return;
    }
    const anchorButton = closestIn(root, mouse.target, ".cr-heading-anchor");
    if (anchorButton) {
      mouse.preventDefault();
      const heading = anchorButton.closest("h1, h2, h3, h4, h5, h6");
      if (heading && handlers.copyHeadingLink) {
        const copy = heading.cloneNode(true) as Element;
        copy.querySelectorAll(".cr-heading-anchor").forEach((button) => button.remove());
        handlers.copyHeadingLink((copy.textContent ?? "").trim());
      }
      return;
    }
    const link = closestIn(root, mouse.target, "a");
    if (!link) return;
    if (link.classList.contains("cr-link-internal")) {
      mouse.preventDefault();
      openInternal(link, { newTab: isModified(mouse), split: isModified(mouse) && mouse.altKey });
      return;
    }
    const href = link.getAttribute("href");
    if (href?.startsWith("#")) {
      mouse.preventDefault();
      scrollToAnchor(root, decodeAnchor(href.slice(1)));
      return;
    }
    if (link.classList.contains("cr-link-external") && href) {
      mouse.preventDefault();
      handlers.openExternal(href);
    }
  };

  const onAuxClick = (event: Event): void => {
    const mouse = event as MouseEvent;
    if (mouse.button !== MIDDLE_BUTTON) return;
    const link = closestIn(root, mouse.target, "a.cr-link-internal");
    if (!link) return;
    mouse.preventDefault();
    const dataHref = link.getAttribute("data-href");
    if (dataHref !== null) handlers.openLink(parseHrefTarget(dataHref), { newTab: true, split: false });
  };

  const onChange = (event: Event): void => {
    const box = closestIn(root, event.target, "input.cr-task-checkbox") as HTMLInputElement | null;
    if (!box || !handlers.toggleTask) return;
    // Every data attribute survives the sanitiser; only a plain line number counts.
    const text = box.getAttribute("data-line") ?? "";
    if (!/^\d{1,9}$/.test(text)) return;
    handlers.toggleTask(Number(text), box.checked);
  };

  const onPointerOver = (event: Event): void => {
    const link = closestIn(root, event.target, "a.cr-link-internal");
    if (!link || link.classList.contains("cr-link-unresolved") || !handlers.showHover) return;
    const dataHref = link.getAttribute("data-href");
    if (dataHref !== null) handlers.showHover(link, parseHrefTarget(dataHref));
  };

  const onPointerOut = (event: Event): void => {
    const link = closestIn(root, event.target, "a.cr-link-internal");
    if (!link) return;
    const next = (event as PointerEvent).relatedTarget;
    if (next instanceof Node && link.contains(next)) return;
    handlers.hideHover?.();
  };

  const onKeyDown = (event: Event): void => {
    const key = event as KeyboardEvent;
    if (key.key !== "Enter") return;
    const link = closestIn(root, key.target, "a.cr-link-internal[role=link]");
    if (!link) return;
    key.preventDefault();
    openInternal(link, { newTab: isModified(key), split: false });
  };

  const listeners: Array<[string, (event: Event) => void]> = [
    ["click", onClick],
    ["auxclick", onAuxClick],
    ["change", onChange],
    ["pointerover", onPointerOver],
    ["pointerout", onPointerOut],
    ["keydown", onKeyDown],
  ];
  for (const [name, listener] of listeners) root.addEventListener(name, listener);
  return () => {
    for (const [name, listener] of listeners) root.removeEventListener(name, listener);
  };
}
