import { PointerMoves, formatShortcutKeys, normalizeRanges, optionIndexAt, pageRows, stepIndex, type TextRange } from "@corvane/ui";
import { LEAST_ROW_HEIGHTS, drawsSame, rowsInView, sameRanges, type RowHeights, type SwitcherRow } from "./switcherRows";

/** What the switcher's list is drawn into and tells back. */
export interface SwitcherListParts {
  /** The listbox element; the list owns its option children. */
  list: HTMLElement;
  /** The hint shown in the list while there are no rows. */
  empty: HTMLElement;
  /** The element whose `data-query` names the text the drawn rows are for. */
  results: HTMLElement;
  /** The highest the list is shown. */
  viewHeight: number;
  /** The platform the create row's key caps are written for. */
  platform: string;
}

/**
 * The quick switcher's rows as plain elements, drawn without a framework so a
 * keystroke costs its ranking and the few rows that can be seen: `show` writes
 * the new rows in view at once and leaves the rows below to `settle`, which
 * the switcher runs right after (a later keystroke may come first). Options are
 * kept by place: as the rows change, an option takes the new row's text and is
 * written only where what it shows changes. Each option's nodes and texts are
 * also held here, so a keystroke writes the changed texts without reading the
 * document back. Texts are always written as text.
 */
export class SwitcherList {
  private readonly parts: SwitcherListParts;
  /** The rows of the text shown; the first `drawnNew` of them are drawn. */
  private rows: readonly SwitcherRow[] = [];
  private drawnNew = 0;
  /** What each option shows: a row of `rows`, or an earlier text's row left below the view. */
  private readonly shown: SwitcherRow[] = [];
  /** The options in the list, each with its nodes. */
  private readonly options: DrawnOption[] = [];
  private active = -1;
  private activeOption: HTMLElement | null = null;
  private heights: RowHeights = LEAST_ROW_HEIGHTS;
  private measured = false;
  /** Whether the empty hint is hidden; only the list sets it. */
  private emptyHidden: boolean;
  private readonly createKeys: readonly string[];
  private readonly pointerMoves = new PointerMoves();

  constructor(parts: SwitcherListParts) {
    this.parts = parts;
    this.emptyHidden = parts.empty.hidden;
    this.createKeys = formatShortcutKeys("Shift+Enter", parts.platform);
  }

  /** The rows for `query`: those that can be seen are drawn now, the rest wait for `settle`. */
  show(rows: readonly SwitcherRow[], query: string): void {
    this.rows = rows;
    const inView = rowsInView(rows, this.heights, this.parts.viewHeight);
    this.drawnNew = 0;
    this.drawRows(inView);
    // Options past the new rows go now; those below the view keep their earlier rows until `settle`.
    this.trimOptions(rows.length);
    if (this.emptyHidden !== rows.length > 0) this.parts.empty.hidden = this.emptyHidden = rows.length > 0;
    // Scrolled to with the next frame, which lays the list out anyway: a keystroke reads no layout.
    this.setActive(rows.length > 0 ? 0 : -1, "frame");
    // New rows come under a resting pointer as they are drawn.
    this.pointerMoves.hold();
    this.parts.results.setAttribute("data-query", query);
  }

  /** Whether rows below the view still show an earlier text's rows. */
  get pending(): boolean {
    return this.drawnNew < this.rows.length;
  }

  /** Draws every row of the text shown; the first time rows are drawn, their heights tell how many fit the view. */
  settle(): void {
    if (this.pending) this.drawRows(this.rows.length);
    if (!this.measured && this.options.length > 0) {
      this.measured = true;
      this.heights = measureRowHeights(this.options);
    }
  }

  /** Takes the options out of the list. */
  dispose(): void {
    for (const { option } of this.options) option.remove();
    this.options.length = 0;
    this.shown.length = 0;
    this.activeOption = null;
  }

  /** The row shown by the option at `index`. */
  rowAt(index: number): SwitcherRow | undefined {
    return this.shown[index];
  }

  /** The active row. */
  activeRow(): SwitcherRow | undefined {
    return this.shown[this.active];
  }

  /** Handles a key for the list as the kit's lists do; answers whether it did (then stop the event). */
  handleKey(event: { key: string; preventDefault(): void }, onSelect: (row: SwitcherRow) => void): boolean {
    const current = this.active;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp": {
        this.settle();
        const next = stepIndex(this.shown, current, event.key === "ArrowDown" ? 1 : -1, true);
        if (next >= 0 && next !== current) this.setActive(next);
        break;
      }
      case "Home":
        this.settle();
        if (this.options.length > 0) this.setActive(0);
        break;
      case "End":
        this.settle();
        if (this.options.length > 0) this.setActive(this.options.length - 1);
        break;
      case "PageDown":
      case "PageUp":
        this.settle();
        if (this.options.length > 0) {
          // Rows of no fixed height page by the kit's default row height.
          const page = pageRows(this.parts.viewHeight);
          const delta = event.key === "PageDown" ? page : -page;
          this.setActive(Math.max(0, Math.min(this.options.length - 1, Math.max(current, 0) + delta)));
        }
        break;
      case "Enter": {
        const row = this.activeRow();
        if (row) onSelect(row);
        break;
      }
      default:
        return false;
    }
    if (event.key !== "Enter") this.pointerMoves.hold();
    event.preventDefault();
    return true;
  }

  /** Makes the option at `index` the active one, scrolled into view when it changes: now, or with the next frame. */
  setActive(index: number, scroll: "now" | "frame" = "now"): void {
    const option = this.options[index]?.option ?? null;
    const moved = index !== this.active;
    this.active = index;
    if (option === this.activeOption) return;
    if (this.activeOption) markActive(this.activeOption, false);
    this.activeOption = option;
    if (option) {
      markActive(option, true);
      this.parts.list.setAttribute("aria-activedescendant", option.id);
      if (moved && scroll === "now") option.scrollIntoView?.({ block: "nearest" });
      else if (moved) requestAnimationFrame(() => this.activeOption === option && option.scrollIntoView?.({ block: "nearest" }));
    } else {
      this.parts.list.removeAttribute("aria-activedescendant");
    }
  }

  /** A pointer move over the option at `index`: it becomes active when the pointer itself moved there. */
  pointAt(index: number, event: { clientX: number; clientY: number }): void {
    if (this.pointerMoves.moved(event)) this.setActive(index);
  }

  /** The index of the option an event happened in, or -1. */
  optionIndexAt(target: EventTarget | null): number {
    return optionIndexAt(target, this.parts.list);
  }

  /** Writes rows from `drawnNew` up to `end` into their options, making the options missing. */
  private drawRows(end: number): void {
    const { rows, options, shown } = this;
    const last = Math.min(end, rows.length);
    for (let index = this.drawnNew; index < last; index += 1) {
      const row = rows[index]!;
      let nodes = options[index];
      if (nodes === undefined) {
        nodes = this.makeOption(index);
        options.push(nodes);
        this.parts.list.appendChild(nodes.option);
      }
      const before = shown[index];
      if (before === undefined || !drawsSame(before, row)) writeRow(nodes, before, row, this.createKeys);
      shown[index] = row;
    }
    this.drawnNew = Math.max(this.drawnNew, last);
    const size = String(rows.length);
    // Every option tells the size of the list once all are drawn; while typing, the new rows do.
    const sized = this.pending ? this.drawnNew : options.length;
    for (let index = 0; index < sized; index += 1) {
      const nodes = options[index]!;
      if (nodes.setSize !== size) nodes.option.setAttribute("aria-setsize", (nodes.setSize = size));
    }
  }

  private trimOptions(count: number): void {
    const { options, shown } = this;
    while (options.length > count) {
      options.pop()!.option.remove();
      shown.pop();
    }
  }

  private makeOption(index: number): DrawnOption {
    const option = document.createElement("div");
    option.id = `${this.parts.list.id}-option-${index}`;
    option.setAttribute("role", "option");
    option.setAttribute("aria-selected", "false");
    option.setAttribute("aria-posinset", String(index + 1));
    option.dataset.index = String(index);
    option.className = "cr-listbox__option";
    const glyph = option.appendChild(document.createElement("span"));
    glyph.className = "sh-switcher__glyph";
    glyph.setAttribute("aria-hidden", "true");
    const text = option.appendChild(document.createElement("span"));
    text.className = "cr-listbox__text";
    const label = text.appendChild(document.createElement("span"));
    label.className = "cr-listbox__label";
    return { option, glyph, text, label, pieces: [], secondary: null, hint: null, setSize: null };
  }
}

/** An option's nodes, and what they show, as the list last wrote them. */
interface DrawnOption {
  readonly option: HTMLElement;
  readonly glyph: HTMLElement;
  /** The column of the label and the second text. */
  readonly text: HTMLElement;
  readonly label: HTMLElement;
  /** The label's pieces in order. */
  readonly pieces: LabelPiece[];
  /** The second text's element and its one text node, when the row has one. */
  secondary: { readonly element: HTMLElement; readonly text: Text } | null;
  /** The create row's key hint, when the option shows that row. */
  hint: HTMLElement | null;
  /** The `aria-setsize` written, or null before any. */
  setSize: string | null;
}

/** A piece of a label: a plain text node, or a mark over one text node. */
interface LabelPiece {
  /** The label's child: the text node itself, or the mark. */
  readonly node: Text | HTMLElement;
  /** The text node whose data is the piece. */
  readonly text: Text;
  readonly marked: boolean;
  value: string;
}

function markActive(option: HTMLElement, active: boolean): void {
  option.classList.toggle("is-active", active);
  option.setAttribute("aria-selected", String(active));
  if (active) option.dataset.active = "true";
  else delete option.dataset.active;
}

/** Writes into an option what differs between the row it showed (`before`) and `row`. */
function writeRow(nodes: DrawnOption, before: SwitcherRow | undefined, row: SwitcherRow, createKeys: readonly string[]): void {
  if (before?.icon !== row.icon) nodes.glyph.dataset.glyph = row.icon ?? "";
  if (before === undefined || before.label !== row.label || !sameRanges(before.highlight, row.highlight)) writeMarked(nodes, row.label, row.highlight);
  if (before?.secondary !== row.secondary) {
    if (!row.secondary) {
      nodes.secondary?.element.remove();
      nodes.secondary = null;
    } else if (nodes.secondary === null) {
      const element = nodes.text.appendChild(document.createElement("span"));
      element.className = "cr-listbox__secondary";
      nodes.secondary = { element, text: element.appendChild(document.createTextNode(row.secondary)) };
    } else if (nodes.secondary.text.data !== row.secondary) {
      nodes.secondary.text.data = row.secondary;
    }
  }
  if ((nodes.hint !== null) !== (row.kind === "create")) {
    if (nodes.hint !== null) {
      nodes.hint.remove();
      nodes.hint = null;
    } else {
      nodes.hint = nodes.option.appendChild(keyHint(createKeys));
    }
  }
}

/**
 * The label's text with its matched ranges marked, as text nodes and marks. A
 * piece is written over the one in its place where their kind is the same (only
 * its text, and only when it changed), so a drawn row keeps its nodes.
 */
function writeMarked(nodes: DrawnOption, text: string, ranges: SwitcherRow["highlight"]): void {
  const marks = ranges === undefined || ranges.length === 0 ? NO_RANGES : inOrder(ranges, text.length) ? ranges : normalizeRanges(ranges, text.length);
  let place = 0;
  let at = 0;
  for (let index = 0; index < marks.length; index += 1) {
    const [start, end] = marks[index]!;
    if (start > at) place = writePiece(nodes, place, text.slice(at, start), false);
    place = writePiece(nodes, place, text.slice(start, end), true);
    at = end;
  }
  if (at < text.length || marks.length === 0) place = writePiece(nodes, place, text.slice(at), false);
  const { pieces } = nodes;
  while (pieces.length > place) pieces.pop()!.node.remove();
}

const NO_RANGES: readonly TextRange[] = [];

/** Whether ranges are already as `normalizeRanges` leaves them for a text `length` long: whole, apart, in order and inside it. */
function inOrder(ranges: readonly TextRange[], length: number): boolean {
  let end = -1;
  for (let index = 0; index < ranges.length; index += 1) {
    const range = ranges[index]!;
    const start = range[0];
    const stop = range[1];
    if (!Number.isInteger(start) || !Number.isInteger(stop) || start <= end || stop <= start || stop > length) return false;
    end = stop;
  }
  return true;
}

/** Writes one piece of a label at `place` among its pieces, over the piece there when of its kind, else before it; answers the next place. */
function writePiece(nodes: DrawnOption, place: number, value: string, marked: boolean): number {
  const { pieces } = nodes;
  const there = pieces[place];
  if (there !== undefined && there.marked === marked) {
    if (there.value !== value) {
      there.text.data = value;
      there.value = value;
    }
    return place + 1;
  }
  const text = document.createTextNode(value);
  let node: Text | HTMLElement = text;
  if (marked) {
    node = document.createElement("mark");
    node.className = "cr-mark";
    node.appendChild(text);
  }
  nodes.label.insertBefore(node, there?.node ?? null);
  pieces.splice(place, 0, { node, text, marked, value });
  return place + 1;
}

/** The create row's key hint: a group of key caps at the end of the row. */
function keyHint(caps: readonly string[]): HTMLElement {
  const meta = document.createElement("span");
  meta.className = "cr-listbox__meta";
  const group = meta.appendChild(document.createElement("span"));
  group.className = "cr-kbd-group";
  for (const cap of caps) {
    const key = group.appendChild(document.createElement("kbd"));
    key.className = "cr-kbd";
    key.textContent = cap;
  }
  return meta;
}

/**
 * The least heights of drawn options of one line and of two (with a second
 * text); a kind none of them shows is taken at the least any option can have.
 */
function measureRowHeights(options: readonly DrawnOption[]): RowHeights {
  let oneLine = Infinity;
  let twoLines = Infinity;
  for (const { option, secondary } of options) {
    const height = option.offsetHeight;
    if (height <= 0) continue;
    if (secondary !== null) twoLines = Math.min(twoLines, height);
    else oneLine = Math.min(oneLine, height);
  }
  const least = Math.max(LEAST_ROW_HEIGHTS.oneLine, parseFloat(getComputedStyle(options[0]!.option).minHeight) || 0);
  if (oneLine === Infinity) oneLine = Math.min(least, twoLines);
  if (twoLines === Infinity) twoLines = oneLine;
  return { oneLine, twoLines };
}
