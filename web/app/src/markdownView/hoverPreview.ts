// The preview of a linked note shown while the pointer rests on the link.
import { loadMathStyles } from "../editor/mathStyles";
import { mountNoteEmbed, type LinkTarget, type NoteEmbedOptions } from "@corvane/core";

/** How long the pointer rests on a link before the preview shows. */
export const HOVER_SHOW_DELAY_MS = 400;
/** How long after leaving the link (or the box) the preview hides. */
export const HOVER_HIDE_DELAY_MS = 250;
/** Lines of the linked note shown. */
export const HOVER_MAX_LINES = 60;
/** The box is placed again once its content has had time to render. */
const REPLACE_DELAY_MS = 120;
const BOX_WIDTH = 440;
const ASSUMED_HEIGHT = 320;
const MAX_HEIGHT = 340;
const EDGE = 8;
const GAP = 6;

/** What the preview mounts the linked note with, besides its target. */
export type HoverEmbedOptions = Omit<NoteEmbedOptions, "from" | "target" | "subpath" | "depth" | "ancestors" | "maxLines">;

/** A pane's hover preview. */
export interface HoverPreview {
  show(anchor: Element, link: LinkTarget): void;
  hide(): void;
  dispose(): void;
}

/** Creates the hover preview of a pane; `enabled` is asked at every show. */
export function createHoverPreview(enabled: () => boolean, currentPath: () => string, options: () => HoverEmbedOptions): HoverPreview {
  let showTimer: ReturnType<typeof setTimeout> | null = null;
  let hideTimer: ReturnType<typeof setTimeout> | null = null;
  let placeTimer: ReturnType<typeof setTimeout> | null = null;
  let box: HTMLElement | null = null;
  let unmount: (() => void) | null = null;
  let pointerInBox = false;

  const clear = (timer: ReturnType<typeof setTimeout> | null) => {
    if (timer !== null) clearTimeout(timer);
    return null;
  };

  const remove = () => {
    placeTimer = clear(placeTimer);
    unmount?.();
    unmount = null;
    box?.remove();
    box = null;
    pointerInBox = false;
  };

  const place = (anchor: Element) => {
    if (box === null) return;
    const rect = anchor.getBoundingClientRect();
    const width = Math.min(BOX_WIDTH, window.innerWidth - 2 * EDGE);
    const left = Math.max(EDGE, Math.min(rect.left, window.innerWidth - width - EDGE));
    const height = Math.min(box.offsetHeight || ASSUMED_HEIGHT, MAX_HEIGHT);
    const below = window.innerHeight - rect.bottom;
    const above = rect.top;
    const top =
      below >= height + EDGE || below >= above
        ? Math.min(rect.bottom + GAP, window.innerHeight - EDGE - Math.min(height, window.innerHeight - 2 * EDGE))
        : Math.max(EDGE, rect.top - height - GAP);
    box.style.width = `${width}px`;
    box.style.left = `${left}px`;
    box.style.top = `${top}px`;
  };

  const open = (anchor: Element, link: LinkTarget) => {
    remove();
    const element = document.createElement("div");
    element.className = "cr-hover-preview";
    element.setAttribute("role", "tooltip");
    element.addEventListener("pointerenter", () => {
      pointerInBox = true;
      hideTimer = clear(hideTimer);
    });
    element.addEventListener("pointerleave", () => {
      pointerInBox = false;
      preview.hide();
    });
    document.body.appendChild(element);
    box = element;
    const from = currentPath();
    void loadMathStyles().catch(() => undefined);
    unmount = mountNoteEmbed(element, {
      ...options(),
      from,
      target: link.target,
      ...(link.subpath ? { subpath: link.subpath } : {}),
      depth: 0,
      ancestors: [],
      maxLines: HOVER_MAX_LINES,
    });
    place(anchor);
    placeTimer = setTimeout(() => {
      placeTimer = null;
      place(anchor);
    }, REPLACE_DELAY_MS);
  };

  const preview: HoverPreview = {
    show(anchor, link) {
      if (!enabled()) return;
      hideTimer = clear(hideTimer);
      showTimer = clear(showTimer);
      showTimer = setTimeout(() => {
        showTimer = null;
        if (anchor.isConnected) open(anchor, link);
      }, HOVER_SHOW_DELAY_MS);
    },
    hide() {
      showTimer = clear(showTimer);
      if (box === null) return;
      hideTimer = clear(hideTimer);
      hideTimer = setTimeout(() => {
        hideTimer = null;
        if (!pointerInBox) remove();
      }, HOVER_HIDE_DELAY_MS);
    },
    dispose() {
      showTimer = clear(showTimer);
      hideTimer = clear(hideTimer);
      remove();
    },
  };
  return preview;
}
