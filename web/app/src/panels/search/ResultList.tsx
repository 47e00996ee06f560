import { rowTops, scrollRowIntoView, snippetWindow, visibleRows, type VirtualListHandle } from "@corvane/core";
import { parentPath } from "@corvane/shared-types";
import { splitByRanges, type TextRange } from "@corvane/ui";
import { forwardRef, useImperativeHandle, useLayoutEffect, useMemo, useRef, type CSSProperties, type HTMLAttributes } from "react";
import { FIELD_LABELS, SNIPPET_CHARS, showsLine, type SearchRow } from "./searchRows";
import "../panelGlyphs.css";

/** Props of `ResultList`. */
export interface ResultListProps extends Omit<HTMLAttributes<HTMLDivElement>, "children" | "onScroll"> {
  rows: readonly SearchRow[];
  /** The height of a file row in pixels; a match row is `MATCH_ROW_EXTRA` taller. */
  rowHeight: number;
  /** The row drawn as the active option, or -1. */
  activeIndex: number;
  /** The rows' ids are this followed by "-row-" and the row's index. */
  idPrefix: string;
  /** Pixels drawn beyond each edge of the viewport, once a new list's first rows are in. */
  overscan?: number;
  /** The viewport height assumed until the browser reports the list's own. */
  fallbackViewport?: number;
  /** Told the list's height whenever the browser reports it (never while hidden). */
  onViewportHeight?: (height: number) => void;
}

/** A row drawn in the list, and what it was drawn from. */
interface DrawnRow {
  readonly element: HTMLDivElement;
  readonly row: SearchRow;
  index: number;
  active: boolean;
  setSize: number;
}

/** How much taller a match row is than a file row. */
export const MATCH_ROW_EXTRA = 16;
const DEFAULT_VIEWPORT = 640;
const DEFAULT_OVERSCAN = 240;

/**
 * The search results as a windowed listbox: only the rows near the visible
 * height are in the page, each telling its place in the whole list. The rows
 * are made and kept here, outside React's tree: a search draws its first rows
 * as plain elements, and a row already drawn from the same result is reused as
 * it is when the active row, the scroll position or the panel's height changes.
 * The drawn rows stand one after another below a gap as tall as the rows
 * before them; their heights come from the stylesheet, through the list's
 * row height, so drawing them writes no style of their own.
 * Text from notes is always set as text.
 */
export const ResultList = forwardRef<VirtualListHandle, ResultListProps>(function ResultList(
  { rows, rowHeight, activeIndex, idPrefix, overscan = DEFAULT_OVERSCAN, fallbackViewport = DEFAULT_VIEWPORT, onViewportHeight, className, hidden = false, ...rest },
  ref,
) {
  const element = useRef<HTMLDivElement | null>(null);
  const sizer = useRef<HTMLDivElement | null>(null);
  const tops = useMemo(() => rowTops(rows, (row) => (row.kind === "file" ? rowHeight : rowHeight + MATCH_ROW_EXTRA)), [rows, rowHeight]);
  const drawn = useRef(new Map<string, DrawnRow>());
  // The scroll position and height as the browser last reported them: reading
  // them while a search is drawn would lay the page out before its time.
  const scrollTop = useRef(0);
  const viewport = useRef(fallbackViewport);
  const current = useRef({ rows, tops, activeIndex, idPrefix, overscan, onViewportHeight });
  current.current = { rows, tops, activeIndex, idPrefix, overscan, onViewportHeight };
  // New rows are drawn as far as they show; the rows just beyond the edges,
  // kept ready for scrolling, follow once the first ones are on screen.
  const settled = useRef<readonly SearchRow[] | null>(null);

  const draw = () => {
    const box = sizer.current;
    if (!box) return;
    const { rows, tops, activeIndex, idPrefix, overscan } = current.current;
    const [first, last] = visibleRows(tops, scrollTop.current, viewport.current, settled.current === rows ? overscan : 0);
    const gap = `${first > 0 ? tops[first]! : 0}px`;
    if (box.style.paddingTop !== gap) box.style.paddingTop = gap;
    const kept = new Map<string, DrawnRow>();
    let next: Element | null = box.firstElementChild;
    for (let index = Math.max(0, first); index <= Math.min(last, rows.length - 1); index += 1) {
      const row = rows[index]!;
      const active = index === activeIndex;
      let entry = drawn.current.get(row.key);
      if (entry && entry.row === row) {
        drawn.current.delete(row.key);
        if (entry.index !== index || entry.setSize !== rows.length) {
          entry.index = index;
          entry.setSize = rows.length;
          labelOption(entry.element, idPrefix, index, rows.length);
        }
        if (entry.active !== active) {
          entry.active = active;
          markActive(entry.element, active);
        }
      } else {
        // A new row comes out of its template not selected.
        const option = buildRow(row);
        labelOption(option, idPrefix, index, rows.length);
        if (active) markActive(option, true);
        entry = { element: option, row, index, active, setSize: rows.length };
      }
      kept.set(row.key, entry);
      // The rows stay in the page in list order, as the listbox reads them.
      if (entry.element === next) next = next.nextElementSibling;
      else box.insertBefore(entry.element, next);
    }
    for (const gone of drawn.current.values()) gone.element.remove();
    drawn.current = kept;
  };

  // A list shown again starts at its top, as a new one does: the browser keeps
  // the place a hidden list was scrolled to.
  const wasHidden = useRef(hidden);
  const scrolled = useRef(false);
  useLayoutEffect(() => {
    if (wasHidden.current && !hidden && scrolled.current && element.current) {
      element.current.scrollTop = 0;
      scrollTop.current = 0;
      scrolled.current = false;
    }
    wasHidden.current = hidden;
  }, [hidden]);

  const drawnTops = useRef(tops);
  useLayoutEffect(() => {
    // A shorter list may have moved the scroll position; at the top it cannot have.
    if (drawnTops.current !== tops && scrollTop.current > 0 && element.current) scrollTop.current = element.current.scrollTop;
    drawnTops.current = tops;
    draw();
    // `draw` reads everything it needs from refs.
  }, [rows, tops, activeIndex, idPrefix, overscan]);

  useLayoutEffect(() => {
    if (settled.current === rows) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        settled.current = rows;
        draw();
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
    // `draw` reads everything it needs from refs.
  }, [rows]);

  useLayoutEffect(() => {
    const node = element.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const height = node.clientHeight;
      if (height <= 0) return;
      current.current.onViewportHeight?.(height);
      if (height !== viewport.current) {
        viewport.current = height;
        draw();
      }
    });
    observer.observe(node);
    return () => observer.disconnect();
    // `draw` reads everything it needs from refs.
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      get element() {
        return element.current;
      },
      scrollToIndex(index: number) {
        const node = element.current;
        if (!node || index < 0 || index >= rows.length) return;
        if (!scrollRowIntoView(node, tops, index, viewport.current)) return;
        // The row is drawn now, not when the scroll event comes.
        scrollTop.current = node.scrollTop;
        if (scrollTop.current > 0) scrolled.current = true;
        draw();
      },
    }),
    [rows.length, tops],
  );

  return (
    <div
      {...rest}
      ref={element}
      hidden={hidden}
      className={className === undefined ? "crp-vlist" : `crp-vlist ${className}`}
      style={{ ...rest.style, "--crp-search-file-row": `${rowHeight}px`, "--crp-search-match-row": `${rowHeight + MATCH_ROW_EXTRA}px` } as CSSProperties}
      onScroll={(event) => {
        scrollTop.current = event.currentTarget.scrollTop;
        if (scrollTop.current > 0) scrolled.current = true;
        draw();
      }}
    >
      <div ref={sizer} className="crp-vlist__sizer" style={{ height: tops[tops.length - 1] }} />
    </div>
  );
});

function labelOption(option: HTMLDivElement, idPrefix: string, index: number, setSize: number): void {
  option.id = `${idPrefix}-row-${index}`;
  option.dataset.index = String(index);
  option.setAttribute("aria-setsize", String(setSize));
  option.setAttribute("aria-posinset", String(index + 1));
}

function markActive(option: HTMLDivElement, active: boolean): void {
  option.classList.toggle("is-active", active);
  option.setAttribute("aria-selected", String(active));
}

function span(className: string, text?: string): HTMLSpanElement {
  const node = document.createElement("span");
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function glyph(className: string, name: string): HTMLSpanElement {
  const node = span(className);
  node.dataset.glyph = name;
  node.setAttribute("aria-hidden", "true");
  return node;
}

/** Appends `text` with its ranges marked (`crp-mark`), as text. */
function appendMarked(parent: HTMLElement, text: string, ranges: readonly TextRange[] | null | undefined): void {
  if (!ranges || ranges.length === 0) {
    parent.append(text);
    return;
  }
  for (const piece of splitByRanges(text, ranges)) {
    if (piece.marked) {
      const mark = document.createElement("mark");
      mark.className = "crp-mark";
      mark.textContent = piece.text;
      parent.append(mark);
    } else parent.append(piece.text);
  }
}

/** The parts every row of a kind has, made once and copied for each row. */
let templates: { file: HTMLDivElement; match: HTMLDivElement } | null = null;

function rowTemplates(): { file: HTMLDivElement; match: HTMLDivElement } {
  if (templates && templates.file.ownerDocument === document) return templates;
  const file = document.createElement("div");
  file.setAttribute("role", "option");
  file.setAttribute("aria-selected", "false");
  file.className = "crp-search__row crp-search__row--file";
  file.append(
    glyph("crp-chevron pnl-glyph", "chevron-right"),
    glyph("pnl-glyph crp-search__row-icon", "file-text"),
    span("crp-search__row-title"),
    span("crp-search__row-folder"),
    span("crp-count"),
  );
  const match = document.createElement("div");
  match.setAttribute("role", "option");
  match.setAttribute("aria-selected", "false");
  match.className = "crp-search__row crp-search__row--match";
  const snippet = span("crp-snippet");
  snippet.append(span("crp-snippet__line"), span("crp-snippet__text"));
  match.append(snippet);
  templates = { file, match };
  return templates;
}

/** A result row's option element: a file with its title, folder and match count, or one match's snippet. */
function buildRow(row: SearchRow): HTMLDivElement {
  if (row.kind === "file") {
    const { hit } = row;
    const option = rowTemplates().file.cloneNode(true) as HTMLDivElement;
    option.title = hit.path;
    const chevron = option.firstElementChild as HTMLElement;
    chevron.dataset.open = String(!row.collapsed);
    chevron.dataset.hidden = String(row.count === 0);
    // A hit whose matches are built on demand tells whether its title matched without building them.
    const titleMatch = hit.matchFields && !hit.matchFields.includes("title") ? undefined : hit.matches.find((match) => match.field === "title");
    const title = chevron.nextElementSibling!.nextElementSibling as HTMLElement;
    appendMarked(title, hit.title, titleMatch && titleMatch.snippet === hit.title ? titleMatch.ranges : null);
    // The folder and the count are in the template; a row without one drops it.
    const folderText = parentPath(hit.path);
    const folder = title.nextElementSibling as HTMLElement;
    const count = option.lastElementChild as HTMLElement;
    if (folderText !== "") folder.textContent = folderText;
    else folder.remove();
    if (row.count > 0) count.textContent = String(row.count);
    else count.remove();
    return option;
  }
  const { match } = row;
  const option = rowTemplates().match.cloneNode(true) as HTMLDivElement;
  const snippet = option.firstElementChild as HTMLElement;
  const number = snippet.firstElementChild as HTMLElement;
  const text = number.nextElementSibling as HTMLElement;
  const label = FIELD_LABELS[match.field];
  if (label) option.prepend(span("crp-search__row-field", label));
  if (showsLine(match)) {
    const line = String(match.line! + 1);
    number.textContent = line;
    number.setAttribute("aria-label", `Line ${line}`);
  } else number.remove();
  const cut = snippetWindow(match.snippet, match.ranges, SNIPPET_CHARS);
  if (cut.ellipsisBefore) text.append("…");
  appendMarked(text, cut.text, cut.ranges);
  if (cut.ellipsisAfter) text.append("…");
  return option;
}
