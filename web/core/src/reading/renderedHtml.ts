// Putting rendered notes into the page: always through the sanitiser, then the
// interactive decorations (icons, copy buttons, heading anchors, PDF frames).

import { glyphIcon, isRenderedSourceUrl, markWebEmbedsOffline, sanitizeHtml } from "@corvane/markdown";
import { detectPlatform } from "@corvane/shared-types";

const COPIED_FLASH_MS = 1200;

/** Sets the element's content to the sanitised form of `html`. */
export function setRenderedHtml(element: Element, html: string): void {
  element.innerHTML = sanitizeHtml(html);
}

function fillIcon(root: ParentNode, selector: string, size: number, name: (element: Element) => string): void {
  for (const placeholder of Array.from(root.querySelectorAll(selector))) {
    if (placeholder.childNodes.length > 0) continue;
    placeholder.appendChild(glyphIcon(name(placeholder), size, placeholder.ownerDocument));
  }
}

function iconButton(document: Document, className: string, label: string, icon: string): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.setAttribute("aria-label", label);
  button.title = label;
  button.appendChild(glyphIcon(icon, 14, document));
  return button;
}

function addPdfFrames(root: ParentNode): void {
  for (const embed of Array.from(root.querySelectorAll(".cr-embed-pdf[data-src]"))) {
    if (embed.querySelector("iframe")) continue;
    // Data attributes survive the sanitiser, so the source is checked again here.
    const source = embed.getAttribute("data-src") ?? "";
    if (!isRenderedSourceUrl(source)) continue;
    const subpath = embed.getAttribute("data-subpath");
    const frame = embed.ownerDocument.createElement("iframe");
    frame.setAttribute("loading", "lazy");
    frame.title = "PDF";
    frame.src = subpath ? `${source}#page=${encodeURIComponent(subpath)}` : source;
    embed.insertBefore(frame, embed.firstChild);
  }
}

function addCopyButtons(root: ParentNode): void {
  for (const block of Array.from(root.querySelectorAll("pre.cr-code"))) {
    if (block.querySelector(":scope > .cr-copy")) continue;
    const button = iconButton(block.ownerDocument, "cr-copy", "Copy code", "copy");
    button.addEventListener("click", (event) => {
      event.preventDefault();
      const text = block.querySelector("code")?.textContent ?? "";
      const clipboard = block.ownerDocument.defaultView?.navigator.clipboard;
      if (!clipboard) return;
      clipboard.writeText(text).then(
        () => {
          button.classList.add("is-copied");
          setTimeout(() => button.classList.remove("is-copied"), COPIED_FLASH_MS);
        },
        () => undefined,
      );
    });
    block.appendChild(button);
  }
}

function addHeadingAnchors(root: ParentNode): void {
  for (const heading of Array.from(root.querySelectorAll("h1[id], h2[id], h3[id], h4[id], h5[id], h6[id]"))) {
    if (heading.querySelector(":scope > .cr-heading-anchor")) continue;
    heading.appendChild(iconButton(heading.ownerDocument, "cr-heading-anchor", "Copy link to this heading", "link"));
  }
}

/** Adds icons, PDF frames, copy buttons and (optionally) heading anchors to rendered HTML. */
export function decorateRenderedHtml(root: ParentNode, options: { headingAnchors?: boolean } = {}): void {
  fillIcon(root, ".cr-callout-icon", 18, (element) => element.getAttribute("data-icon") || "edit");
  fillIcon(root, ".cr-callout-fold", 16, () => "chevron-down");
  fillIcon(root, ".cr-collapsible-chevron", 16, () => "chevron-right");
  fillIcon(root, ".cr-web-embed-play", 18, () => "play");
  if (detectPlatform().kind === "android") markWebEmbedsOffline(root);
  addPdfFrames(root);
  addCopyButtons(root);
  if (options.headingAnchors) addHeadingAnchors(root);
}
