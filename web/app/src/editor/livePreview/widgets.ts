import { EditorSelection } from "@codemirror/state";
import { type EditorView, WidgetType } from "@codemirror/view";
import {
  decodeLinkTarget,
  handleWebEmbedClick,
  hasExternalScheme,
  isSafeSourceUrl,
  markWebEmbedsOffline,
  parseHrefTarget,
  renderMarkdown,
  sanitizeHtml,
} from "@corvane/markdown";
import { environmentOf, type EditorLink } from "../environment";
import { flipCallout, flipToggle } from "./foldState";
import { sourceLinesHeight } from "./heightEstimate";
import { glyph, linksResolveAsBefore, mathContent, tableContent, tableLinks } from "./widgetContent";
import { loadMathStyles, mathStylesReady } from "../mathStyles";

const COPIED_MS = 1_200;
const SMALL_GLYPH = 14;
const CALLOUT_GLYPH = 16;
const PLAY_GLYPH = 18;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

/** A task's checkbox; clicking flips the status character at its position. */
export class CheckboxWidget extends WidgetType {
  constructor(readonly status: string, readonly pos: number) {
    super();
  }
  override eq(other: CheckboxWidget): boolean {
    return other.status === this.status && other.pos === this.pos;
  }
  toDOM(view: EditorView): HTMLElement {
    const box = element("input", "cm-cr-checkbox");
    box.type = "checkbox";
    box.tabIndex = -1;
    box.checked = this.status !== " ";
    box.setAttribute("aria-label", box.checked ? "Completed task" : "Open task");
    if (this.status !== " " && this.status !== "x" && this.status !== "X") box.dataset.task = this.status;
    box.addEventListener("mousedown", (event) => event.preventDefault());
    box.addEventListener("click", (event) => {
      event.preventDefault();
      const pos = view.posAtDOM(box);
      const marker = view.state.sliceDoc(pos, pos + 3);
      if (marker.length !== 3 || marker[0] !== "[" || marker[2] !== "]") return;
      view.dispatch({ changes: { from: pos + 1, to: pos + 2, insert: marker[1] === " " ? "x" : " " }, userEvent: "input.toggle-task" });
    });
    return box;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}

/** A bullet in place of a list marker. */
export class BulletWidget extends WidgetType {
  override eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const bullet = element("span", "cm-cr-bullet");
    bullet.setAttribute("aria-hidden", "true");
    return bullet;
  }
}

/** A horizontal rule. */
export class RuleWidget extends WidgetType {
  override eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const rule = element("span", "cm-cr-hr");
    rule.setAttribute("role", "separator");
    return rule;
  }
}

/** An empty block standing for hidden lines (frontmatter, a closing fence, a toggle's end). */
export class HiddenBlockWidget extends WidgetType {
  constructor(
    readonly kind: "frontmatter" | "fence" | "toggle-end",
    readonly lines = 1,
  ) {
    super();
  }
  override eq(other: HiddenBlockWidget): boolean {
    return other.kind === this.kind;
  }
  override get estimatedHeight(): number {
    return sourceLinesHeight(this.lines);
  }
  toDOM(): HTMLElement {
    const block = element("div", `cm-cr-hidden-block cm-cr-hidden-${this.kind}`);
    block.setAttribute("aria-hidden", "true");
    return block;
  }
}

/** The head of a fenced code block: its language and a copy button. */
export class CodeHeadWidget extends WidgetType {
  constructor(readonly language: string, readonly code: string) {
    super();
  }
  override eq(other: CodeHeadWidget): boolean {
    return other.language === this.language && other.code === this.code;
  }
  toDOM(): HTMLElement {
    const head = element("div", "cm-cr-codehead");
    head.append(element("span", "cm-cr-codelang", this.language));
    const copy = element("button", "cm-cr-copy");
    copy.type = "button";
    copy.title = "Copy code";
    copy.setAttribute("aria-label", "Copy code");
    copy.append(glyph("copy", SMALL_GLYPH));
    copy.addEventListener("mousedown", (event) => event.preventDefault());
    copy.addEventListener("click", () => {
      void navigator.clipboard?.writeText(this.code).then(() => {
        copy.classList.add("is-copied");
        setTimeout(() => copy.classList.remove("is-copied"), COPIED_MS);
      }, () => undefined);
    });
    head.append(copy);
    return head;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}

/** A callout's head: icon, label and, for foldable callouts, the chevron. */
export class CalloutHeadWidget extends WidgetType {
  constructor(readonly icon: string, readonly label: string, readonly foldable: boolean, readonly folded: boolean, readonly linePos: number) {
    super();
  }
  override eq(other: CalloutHeadWidget): boolean {
    return other.icon === this.icon && other.label === this.label && other.foldable === this.foldable && other.folded === this.folded && other.linePos === this.linePos;
  }
  toDOM(view: EditorView): HTMLElement {
    const head = element("span", "cm-cr-callout-head");
    const icon = element("span", "cm-cr-callout-icon");
    icon.append(glyph(this.icon, CALLOUT_GLYPH));
    head.append(icon);
    if (this.label !== "") head.append(element("span", "cm-cr-callout-label", this.label));
    if (this.foldable) {
      const chevron = element("button", "cm-cr-callout-chevron");
      chevron.type = "button";
      chevron.setAttribute("aria-label", this.folded ? "Expand callout" : "Collapse callout");
      chevron.setAttribute("aria-expanded", String(!this.folded));
      chevron.append(glyph("chevron-down", SMALL_GLYPH));
      chevron.addEventListener("mousedown", (event) => event.preventDefault());
      chevron.addEventListener("click", () => view.dispatch({ effects: flipCallout.of(view.state.doc.lineAt(view.posAtDOM(head)).from) }));
      head.append(chevron);
    }
    return head;
  }
  override ignoreEvent(event: Event): boolean {
    return (event.target as Element | null)?.closest?.(".cm-cr-callout-chevron") !== null;
  }
}

/** How many drawn formulas that left the screen are kept, all sources together, to be shown again. */
const SPARE_FORMULA_LIMIT = 400;

/**
 * Drawn formulas whose widgets the editor dropped, by display mode and source.
 * A formula that scrolls back into view, or the same formula further on, takes
 * one of these instead of a new copy of its rendering.
 */
const spareFormulas = new Map<string, HTMLElement[]>();
let spareFormulaCount = 0;
/** Formula elements drawn complete (not pending, not failed for want of the stylesheet). */
const completeFormulas = new WeakSet<HTMLElement>();

function formulaKey(tex: string, block: boolean): string {
  return (block ? "D" : "I") + tex;
}

/** A spare drawn formula for `key` that is out of the page, or null. */
function takeSpareFormula(key: string): HTMLElement | null {
  const spares = spareFormulas.get(key);
  if (!spares) return null;
  for (let index = spares.length - 1; index >= 0; index--) {
    const math = spares[index];
    if (math.isConnected) continue;
    spares.splice(index, 1);
    spareFormulaCount--;
    if (spares.length === 0) spareFormulas.delete(key);
    // The editor may have left an emptied style attribute on it; a new one has none.
    math.removeAttribute("style");
    return math;
  }
  return null;
}

function keepSpareFormula(key: string, math: HTMLElement): void {
  if (spareFormulaCount >= SPARE_FORMULA_LIMIT) {
    // The sources kept longest go first.
    const [oldest, spares] = spareFormulas.entries().next().value as [string, HTMLElement[]];
    spareFormulas.delete(oldest);
    spareFormulaCount -= spares.length;
  }
  const spares = spareFormulas.get(key);
  if (spares) spares.push(math);
  else spareFormulas.set(key, [math]);
  spareFormulaCount++;
}

/** A formula rendered in place. */
export class MathWidget extends WidgetType {
  /** `lines`: how many source lines a block formula stands for. */
  constructor(
    readonly tex: string,
    readonly block: boolean,
    readonly lines = 1,
  ) {
    super();
  }
  override eq(other: MathWidget): boolean {
    return other.tex === this.tex && other.block === this.block;
  }
  override get estimatedHeight(): number {
    return this.block ? sourceLinesHeight(this.lines) : -1;
  }
  toDOM(view: EditorView): HTMLElement {
    const spare = takeSpareFormula(formulaKey(this.tex, this.block));
    if (spare) return spare;
    const math = element(this.block ? "div" : "span", `cm-cr-math ${this.block ? "cm-cr-math-block" : "cm-cr-math-inline"}`);
    math.setAttribute("role", "math");
    math.setAttribute("aria-label", this.tex);
    // Once the stylesheet is in, drawn at once, so the editor measures it with the rest of the update.
    if (mathStylesReady()) {
      this.draw(math);
      completeFormulas.add(math);
      return math;
    }
    math.classList.add("cm-cr-math-pending");
    math.textContent = this.tex;
    loadMathStyles().then(
      () => {
        math.classList.remove("cm-cr-math-pending");
        this.draw(math);
        view.requestMeasure();
      },
      () => {
        math.classList.replace("cm-cr-math-pending", "cm-cr-math-error");
        view.requestMeasure();
      },
    );
    return math;
  }
  override destroy(dom: HTMLElement): void {
    if (!completeFormulas.has(dom)) return;
    keepSpareFormula(formulaKey(this.tex, this.block), dom);
    // Once the editor has finished the update that dropped it, a spare leaves the lines
    // it stood in, which would otherwise keep a closed editor and its note alive.
    const line = dom.parentNode;
    queueMicrotask(() => {
      if (line !== null && dom.parentNode === line && !dom.isConnected) dom.remove();
    });
  }
  private draw(math: HTMLElement): void {
    const { nodes, failed } = mathContent(this.tex, this.block);
    if (failed) {
      math.textContent = this.tex;
      math.classList.add("cm-cr-math-error");
    } else math.replaceChildren(nodes);
  }
}

/** Where an image's pixels come from: an outside URL as written, or a vault path. */
export type ImageSource = { kind: "external"; url: string } | { kind: "vault"; path: string };

/** An image in place of its link. */
export class ImageWidget extends WidgetType {
  constructor(readonly source: ImageSource, readonly alt: string, readonly label: string, readonly width?: number, readonly height?: number) {
    super();
  }
  override eq(other: ImageWidget): boolean {
    const sameSource = JSON.stringify(other.source) === JSON.stringify(this.source);
    return sameSource && other.alt === this.alt && other.label === this.label && other.width === this.width && other.height === this.height;
  }
  toDOM(view: EditorView): HTMLElement {
    const wrap = element("span", "cm-cr-image");
    const broken = () => {
      wrap.classList.add("is-broken");
      wrap.textContent = "Image not found: " + this.label;
    };
    const image = element("img", "");
    image.alt = this.alt || this.label;
    image.draggable = false;
    image.decoding = "async";
    if (this.width !== undefined) image.width = this.width;
    if (this.height !== undefined) image.height = this.height;
    image.addEventListener("load", () => view.requestMeasure());
    image.addEventListener("error", broken);
    wrap.append(image);
    if (this.source.kind === "external") {
      if (isSafeSourceUrl(this.source.url)) image.src = this.source.url;
      else broken();
    } else {
      environmentOf(view.state)
        .getResourceUrl(this.source.path)
        .then((url) => {
          if (isSafeSourceUrl(url)) image.src = url;
          else broken();
        }, broken);
    }
    return wrap;
  }
}

/** Audio, video or a PDF from the vault. */
export class MediaWidget extends WidgetType {
  constructor(readonly kind: "audio" | "video" | "pdf", readonly path: string, readonly label: string, readonly page?: string, readonly width?: number) {
    super();
  }
  override eq(other: MediaWidget): boolean {
    return other.kind === this.kind && other.path === this.path && other.label === this.label && other.page === this.page && other.width === this.width;
  }
  toDOM(view: EditorView): HTMLElement {
    const box = element("div", `cm-cr-media cm-cr-media-${this.kind}`);
    environmentOf(view.state)
      .getResourceUrl(this.path)
      .then(
        (url) => {
          if (!isSafeSourceUrl(url)) throw new Error("unsafe");
          if (this.kind === "pdf") {
            const frame = element("iframe", "");
            frame.loading = "lazy";
            frame.title = this.label;
            frame.src = this.page ? `${url}#page=${encodeURIComponent(this.page)}` : url;
            const open = element("a", "cm-cr-media-open", "Open " + this.label);
            open.href = url;
            open.target = "_blank";
            open.rel = "noopener noreferrer";
            box.append(frame, open);
          } else {
            const media = element(this.kind, "");
            media.controls = true;
            media.preload = "metadata";
            if (this.kind === "video" && this.width !== undefined) (media as HTMLVideoElement).width = this.width;
            media.src = url;
            box.append(media);
          }
          view.requestMeasure();
        },
        () => {
          box.classList.add("is-broken");
          box.textContent = "File not found: " + this.label;
        },
      );
    return box;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}

/** A note rendered in place of its embed. */
export class NoteEmbedWidget extends WidgetType {
  private dispose: (() => void) | null = null;
  constructor(readonly link: EditorLink, readonly source: string) {
    super();
  }
  override eq(other: NoteEmbedWidget): boolean {
    return other.source === this.source;
  }
  toDOM(view: EditorView): HTMLElement {
    const box = element("div", "cm-cr-embed");
    const body = element("div", "cm-cr-embed-body");
    box.append(body);
    this.dispose = environmentOf(view.state).mountEmbed(body, this.link, 0);
    box.addEventListener("mousedown", (event) => {
      if ((event.target as Element).closest("a, button, audio, video, iframe")) return;
      event.preventDefault();
      view.dispatch({ selection: EditorSelection.cursor(view.posAtDOM(box)) });
      view.focus();
    });
    return box;
  }
  override destroy(): void {
    this.dispose?.();
    this.dispose = null;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}

function openRenderedLink(view: EditorView, anchor: HTMLAnchorElement): void {
  const href = anchor.getAttribute("data-href") ?? anchor.getAttribute("href") ?? "";
  const environment = environmentOf(view.state);
  if (hasExternalScheme(href)) {
    environment.openExternal(href);
    return;
  }
  const { target, subpath } = parseHrefTarget(href);
  const link: EditorLink = subpath ? { target: decodeLinkTarget(target), subpath } : { target: decodeLinkTarget(target) };
  environment.openLink(link, { newTab: true });
}

/** A table rendered in place of its source. */
export class TableWidget extends WidgetType {
  /** `refreshes`: how many link refreshes the preview has seen; after one, the table's links are checked again. */
  constructor(readonly source: string, readonly cells: readonly number[], readonly refreshes = 0) {
    super();
  }
  override eq(other: TableWidget): boolean {
    return other.source === this.source && other.refreshes === this.refreshes;
  }
  override get estimatedHeight(): number {
    return sourceLinesHeight(this.source.split("\n").length);
  }
  toDOM(view: EditorView): HTMLElement {
    const box = element("div", "cm-cr-table");
    const environment = environmentOf(view.state);
    box.append(tableContent(this.source, (target) => environment.resolve(target).exists));
    drawnTables.set(box, { source: this.source, links: tableLinks(this.source) });
    box.addEventListener("mousedown", (event) => {
      const target = event.target as Element;
      const anchor = target.closest("a");
      event.preventDefault();
      if (anchor && (event.ctrlKey || event.metaKey)) {
        openRenderedLink(view, anchor);
        return;
      }
      const cell = target.closest("th, td");
      const index = cell ? [...box.querySelectorAll("th, td")].indexOf(cell) : -1;
      const offset = index >= 0 && index < this.cells.length ? this.cells[index] : 0;
      view.dispatch({ selection: EditorSelection.cursor(view.posAtDOM(box) + offset) });
      view.focus();
    });
    return box;
  }
  /**
   * A refresh makes every table a new widget, so that its links are checked
   * again; a table whose text is the same and whose links all resolve as when
   * it was drawn keeps its elements.
   */
  override updateDOM(dom: HTMLElement, view: EditorView): boolean {
    const drawn = drawnTables.get(dom);
    if (drawn?.source !== this.source) return false;
    const environment = environmentOf(view.state);
    return linksResolveAsBefore(drawn.links, (target) => environment.resolve(target).exists);
  }
  override ignoreEvent(): boolean {
    return true;
  }
}

/** The text each drawn table element shows and how its links resolved when drawn. */
const drawnTables = new WeakMap<HTMLElement, { source: string; links: ReadonlyMap<string, boolean> }>();

/** The head line of a toggle container: chevron and title. */
export class ToggleHeadWidget extends WidgetType {
  constructor(readonly title: string, readonly folded: boolean) {
    super();
  }
  override eq(other: ToggleHeadWidget): boolean {
    return other.title === this.title && other.folded === this.folded;
  }
  toDOM(view: EditorView): HTMLElement {
    const head = element("span", "cm-cr-toggle-head");
    const chevron = element("button", "cm-cr-toggle-chevron");
    chevron.type = "button";
    chevron.setAttribute("aria-expanded", String(!this.folded));
    chevron.setAttribute("aria-label", `${this.folded ? "Expand" : "Collapse"} "${this.title}"`);
    chevron.append(glyph("chevron-right", SMALL_GLYPH));
    chevron.addEventListener("mousedown", (event) => event.preventDefault());
    chevron.addEventListener("click", () => view.dispatch({ effects: flipToggle.of(view.state.doc.lineAt(view.posAtDOM(head)).from) }));
    head.append(chevron, element("span", "cm-cr-toggle-title", this.title));
    return head;
  }
  override ignoreEvent(event: Event): boolean {
    return (event.target as Element | null)?.closest?.(".cm-cr-toggle-chevron") !== null;
  }
}

/** A web embed container rendered as its player card. */
export class WebEmbedWidget extends WidgetType {
  constructor(readonly source: string, readonly offline: boolean) {
    super();
  }
  override eq(other: WebEmbedWidget): boolean {
    return other.source === this.source && other.offline === this.offline;
  }
  toDOM(view: EditorView): HTMLElement {
    const box = element("div", "cm-cr-web-embed cr-markdown");
    box.innerHTML = sanitizeHtml(renderMarkdown(this.source, { stripFrontmatter: false }));
    if (this.offline) markWebEmbedsOffline(box);
    for (const play of box.querySelectorAll(".cr-web-embed-play")) if (play.childNodes.length === 0) play.append(glyph("play", PLAY_GLYPH));
    for (const host of box.querySelectorAll(".cr-web-embed-host")) host.before(glyph("globe", SMALL_GLYPH));
    for (const focusable of box.querySelectorAll<HTMLElement>("a, button")) focusable.tabIndex = -1;
    const environment = environmentOf(view.state);
    box.addEventListener("mousedown", (event) => {
      const target = event.target as Element;
      if (target.closest("iframe")) return;
      event.preventDefault();
      if (target.closest("a, button")) return;
      view.dispatch({ selection: EditorSelection.cursor(view.posAtDOM(box)) });
      view.focus();
    });
    box.addEventListener("click", (event) => {
      const target = event.target as Element;
      if (handleWebEmbedClick(target, (url) => environment.openExternal(url))) {
        event.preventDefault();
        view.requestMeasure();
        return;
      }
      const anchor = target.closest("a");
      if (anchor) {
        event.preventDefault();
        environment.openExternal(anchor.getAttribute("href") ?? "");
      }
    });
    return box;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}
