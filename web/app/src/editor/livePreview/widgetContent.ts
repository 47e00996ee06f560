// Parsed content of the heavy live widgets (tables and formulas), kept per
// source so a widget that scrolls back into view, or the same formula written
// again, is drawn by cloning nodes instead of rendering and sanitising anew.
import { fallbackSanitize, glyphIcon, renderMarkdown, renderMath, type RenderFormula } from "@corvane/markdown";

/** How many tables and how many formulas keep their parsed content. */
const TABLE_CACHE_LIMIT = 200;
const MATH_CACHE_LIMIT = 500;

interface TableContent {
  /** A detached element holding the sanitised table. */
  readonly template: HTMLElement;
  /** Whether each linked target existed when the table was rendered. */
  readonly links: ReadonlyMap<string, boolean>;
}

interface MathContent {
  readonly template: HTMLElement;
  readonly failed: boolean;
}

/**
 * Takes an inline formula's parts out of the one wrapper the math renderer
 * puts inside its root, and hides the root from assistive technology as that
 * wrapper hid them, when no rule styles an inline formula through the
 * wrapper: a formula on a screen then draws one element fewer, and every
 * element costs each scroll step that brings its line in. Leaves any other
 * shape alone, and a formula with a line break, which is styled through it.
 */
function unwrapInline(template: HTMLElement): void {
  const root = template.firstElementChild;
  if (template.childNodes.length !== 1 || root === null || root.className !== "katex" || root.attributes.length !== 1) return;
  const wrapper = root.firstElementChild;
  if (root.childNodes.length !== 1 || wrapper === null || wrapper.className !== "katex-html" || wrapper.getAttribute("aria-hidden") !== "true") return;
  const parts = [...wrapper.childNodes];
  if (parts.some((part) => !(part instanceof Element) || part.classList.contains("katex-newline"))) return;
  root.setAttribute("aria-hidden", "true");
  root.replaceChildren(...parts);
}

const tables = new Map<string, TableContent>();
const formulas = new Map<string, MathContent>();
/** Formulas inside tables, sanitised, by display mode and source. */
const cellFormulas = new Map<string, HTMLElement>();

/** Keeps a map within its limit by dropping its oldest entry; a hit moves an entry to the back. */
function remember<V>(cache: Map<string, V>, key: string, value: V, limit: number): V {
  cache.delete(key);
  if (cache.size >= limit) cache.delete(cache.keys().next().value as string);
  cache.set(key, value);
  return value;
}

function clone(template: HTMLElement): DocumentFragment {
  const fragment = document.createDocumentFragment();
  for (const child of template.childNodes) fragment.append(child.cloneNode(true));
  return fragment;
}

// Tables are sanitised by the sanitiser's tokenizer rather than DOMPurify. The
// table is rendered with raw HTML off, so every text of the note in it arrives
// escaped and the markup is the renderer's own; the tokenizer writes back only
// allowed elements and attributes, filtered by the same rules, and the
// sanitiser's tests hold both paths to the same markup. It needs no document
// per call, which was most of the cost of drawing a table that scrolls into view.

/** A formula inside a table, rendered and sanitised once per formula and display mode. */
function cellFormula(formula: RenderFormula): HTMLElement {
  const key = (formula.display ? "D" : "I") + formula.tex;
  let template = cellFormulas.get(key);
  if (!template) {
    template = document.createElement("div");
    template.innerHTML = fallbackSanitize(renderMath(formula.tex, formula.display));
  }
  return remember(cellFormulas, key, template, MATH_CACHE_LIMIT);
}

function renderTable(source: string, exists: (target: string) => boolean): TableContent {
  const links = new Map<string, boolean>();
  const formulas: RenderFormula[] = [];
  const template = document.createElement("div");
  // The table's own markup is sanitised whole; its formulas come in afterwards,
  // each into the empty element the renderer left in its place.
  template.innerHTML = fallbackSanitize(
    renderMarkdown(source, {
      breaks: false,
      stripFrontmatter: false,
      formulas,
      resolveLink: (link) => {
        const found = exists(link.target);
        links.set(link.target, found);
        return { exists: found };
      },
    }),
  );
  for (const slot of template.querySelectorAll("[data-formula]")) {
    const formula = formulas[Number(slot.getAttribute("data-formula"))];
    slot.removeAttribute("data-formula");
    if (formula) slot.append(clone(cellFormula(formula)));
  }
  for (const anchor of template.querySelectorAll("a")) anchor.tabIndex = -1;
  return { template, links };
}

/**
 * The nodes of a table's source rendered as Markdown and sanitised, its links
 * out of the tab order. A table rendered before is reused while each of its
 * links still resolves as it did then.
 */
export function tableContent(source: string, exists: (target: string) => boolean): DocumentFragment {
  const known = tables.get(source);
  const current = known && linksResolveAsBefore(known.links, exists) ? known : renderTable(source, exists);
  return clone(remember(tables, source, current, TABLE_CACHE_LIMIT).template);
}

/** How the links of the table last given by `tableContent` for `source` resolved (none when it was not). */
export function tableLinks(source: string): ReadonlyMap<string, boolean> {
  return tables.get(source)?.links ?? new Map();
}

/** Whether each linked target of a rendered table still exists, or still does not, as when it was rendered. */
export function linksResolveAsBefore(links: ReadonlyMap<string, boolean>, exists: (target: string) => boolean): boolean {
  for (const [target, found] of links) if (exists(target) !== found) return false;
  return true;
}

/** The nodes of a formula rendered by the math renderer, and whether rendering failed. */
export function mathContent(tex: string, block: boolean): { nodes: DocumentFragment; failed: boolean } {
  const key = (block ? "D" : "I") + tex;
  let content = formulas.get(key);
  if (!content) {
    const template = document.createElement("div");
    let failed: boolean;
    try {
      // The math renderer refuses untrusted commands and escapes the formula's text;
      // a formula it could not render at all comes back as its error span.
      template.innerHTML = renderMath(tex, block);
      failed = template.querySelector(".cr-math-error") !== null;
    } catch {
      template.textContent = tex;
      failed = true;
    }
    if (!failed && !block) unwrapInline(template);
    content = { template, failed };
  }
  remember(formulas, key, content, MATH_CACHE_LIMIT);
  return { nodes: clone(content.template), failed: content.failed };
}

/** Drawn glyphs by name and size: widgets on screen show the same few many times. */
const glyphs = new Map<string, SVGSVGElement>();

/** A glyph as `glyphIcon` draws it, copied from the first one drawn. */
export function glyph(name: string, size: number): SVGSVGElement {
  const key = `${name} ${size}`;
  let template = glyphs.get(key);
  if (!template || template.ownerDocument !== document) {
    template = glyphIcon(name, size);
    glyphs.set(key, template);
  }
  return template.cloneNode(true) as SVGSVGElement;
}
