// KaTeX's stylesheet and fonts, bundled with the page and served from its own
// origin. They load once, the first time a formula is drawn anywhere (live
// preview, reading view, hover preview); fonts follow as the formulas use them.

let loading: Promise<void> | null = null;
let ready = false;

/** Whether the math stylesheet is in the page. */
export function mathStylesReady(): boolean {
  return ready;
}

/** Loads the math stylesheet once; answers when it applies. A failed load may be tried again. */
export function loadMathStyles(): Promise<void> {
  loading ??= import("katex/dist/katex.min.css").then(
    () => {
      ready = true;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The selector of the math stylesheet's root rule, by which the sheet is found among the page's. */
const ROOT_SELECTOR = ".katex";
/**
 * What the page's own styles give every element and a formula must keep when
 * drawn in its own tree: the box sizing the page's base styles give every
 * element (passed down from the formula's root, which they reach), and the
 * selection colour the editor gives its text.
 */
const SHADOW_BASE_RULES = "*, ::before, ::after { box-sizing: inherit; } ::selection { background: var(--cr-selection); }";

let shadowSheet: CSSStyleSheet | null | undefined;

/** The math stylesheet's rules for one formula's parts, rewritten to apply under the `.katex` element that hosts them. */
function hostedRules(sheet: CSSStyleSheet): string[] {
  const rules: string[] = [];
  for (const rule of sheet.cssRules) {
    if (!(rule instanceof CSSStyleRule)) continue;
    const selectors = rule.selectorText
      .split(",")
      .map((selector) => selector.trim())
      .filter((selector) => selector.startsWith(ROOT_SELECTOR + " ") || selector.startsWith(ROOT_SELECTOR + ">"))
      .map((selector) => ":host" + selector.slice(ROOT_SELECTOR.length));
    if (selectors.length > 0) rules.push(`${selectors.join(", ")} { ${rule.style.cssText} }`);
  }
  return rules;
}

/**
 * A stylesheet for an inline formula drawn inside a shadow tree of its
 * `.katex` element: the math stylesheet's rules for the formula's parts and
 * the page's base rules they rely on, and none of the page's other rules. The
 * editor's selection rules reach every element of its lines, and in Chromium
 * resolving them for each of a formula's many elements was much of the style
 * work of a scroll step. Null until the math stylesheet is in, or where shadow
 * trees cannot share one sheet.
 */
export function mathShadowSheet(): CSSStyleSheet | null {
  if (shadowSheet !== undefined) return shadowSheet;
  if (!ready) return null;
  if (typeof ShadowRoot === "undefined" || !("adoptedStyleSheets" in ShadowRoot.prototype) || typeof CSSStyleSheet.prototype.replaceSync !== "function") {
    shadowSheet = null;
    return null;
  }
  for (const sheet of document.styleSheets) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    if (![...rules].some((rule) => rule instanceof CSSStyleRule && rule.selectorText === ROOT_SELECTOR)) continue;
    const hosted = new CSSStyleSheet();
    hosted.replaceSync([SHADOW_BASE_RULES, ...hostedRules(sheet)].join("\n"));
    shadowSheet = hosted;
    return hosted;
  }
  // Not among the page's sheets once loaded: formulas are drawn in the page itself.
  shadowSheet = null;
  return null;
}
