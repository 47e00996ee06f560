import { attachReadingHandlers, decorateRenderedHtml, resolveEmbeds, setRenderedHtml, type ReadingHandlers, type ReadingVault } from "@corvane/core";
import { useEffect, useRef } from "react";
import type { NoteDocumentModel } from "../document";
import { loadMathStyles } from "../editor";

/** The reading view re-renders this long after the text last changed... */
export const READING_TEXT_DELAY_MS = 150;
/** ...and this long after the index last changed (links may now resolve). */
export const READING_INDEX_DELAY_MS = 300;
/** Rendered formulas carry this class; their stylesheet loads with the first one. */
const MATH_MARK = 'class="katex';
const RENDER_FAILURE = '<p class="cr-embed-note-msg">This note could not be rendered.</p>';

/** Props of `ReadingPane`. */
export interface ReadingPaneProps {
  readonly vault: ReadingVault & { events: { on(name: "index-updated", handler: () => void): () => void } };
  readonly model: NoteDocumentModel;
  readonly visible: boolean;
  readonly strictLineBreaks: boolean;
  readonly handlers: ReadingHandlers;
  /** The scrolling page, whose position survives re-renders. */
  readonly scroller: () => HTMLElement | null;
  /** Called after each render that reached the page. */
  readonly onRendered: () => void;
}

/** The rendered note, shown in reading mode. */
export function ReadingPane({ vault, model, visible, strictLineBreaks, handlers, scroller, onRendered }: ReadingPaneProps) {
  const element = useRef<HTMLDivElement>(null);
  const latest = useRef({ handlers, onRendered, scroller });
  latest.current = { handlers, onRendered, scroller };

  useEffect(() => {
    const root = element.current;
    if (root === null) return;
    return attachReadingHandlers(root, {
      openLink: (link, options) => latest.current.handlers.openLink(link, options),
      openExternal: (url) => latest.current.handlers.openExternal(url),
      toggleTask: (line, checked) => latest.current.handlers.toggleTask?.(line, checked),
      copyHeadingLink: (heading) => latest.current.handlers.copyHeadingLink?.(heading),
      showHover: (anchor, link) => latest.current.handlers.showHover?.(anchor, link),
      hideHover: () => latest.current.handlers.hideHover?.(),
    });
  }, []);

  useEffect(() => {
    if (!visible) return;
    const root = element.current;
    if (root === null) return;
    let renderNumber = 0;
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const render = async () => {
      const mine = ++renderNumber;
      let html: string;
      try {
        html = await resolveEmbeds({ vault, from: model.path, depth: 0, ancestors: [], strictLineBreaks }, model.serialize());
      } catch {
        html = RENDER_FAILURE;
      }
      if (cancelled || mine !== renderNumber) return;
      const page = latest.current.scroller();
      const top = page?.scrollTop ?? 0;
      if (html.includes(MATH_MARK)) void loadMathStyles().catch(() => undefined);
      setRenderedHtml(root, html);
      decorateRenderedHtml(root, { headingAnchors: true });
      if (page !== null && page.scrollTop !== top) page.scrollTop = top;
      latest.current.onRendered();
    };
    const later = (delay: number) => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void render();
      }, delay);
    };
    void render();
    const offText = model.onTextChange(() => later(READING_TEXT_DELAY_MS));
    const offIndex = vault.events.on("index-updated", () => later(READING_INDEX_DELAY_MS));
    return () => {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
      offText();
      offIndex();
    };
  }, [visible, vault, model, strictLineBreaks]);

  return <div ref={element} className="cr-reading cr-markdown" role="document" aria-label="Rendered note" hidden={!visible} />;
}
