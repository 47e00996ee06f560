// The allow-lists and attribute-value rules of the sanitiser. Both sanitiser
// paths (DOMPurify in a document, the tokenizer without one) read them from here
// so that they cannot drift apart.

import { isRenderedSourceUrl, isSafeLinkUrl, isSafeSourceUrl } from "./urlChecks";

export const ALLOWED_ELEMENTS: ReadonlySet<string> = new Set([
  "a", "abbr", "b", "bdi", "bdo", "blockquote", "br", "caption", "cite", "code", "col", "colgroup",
  "dd", "del", "details", "dfn", "div", "dl", "dt", "em", "figcaption", "figure",
  "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "img", "input", "ins", "kbd", "li", "mark", "ol",
  "p", "pre", "q", "rp", "rt", "ruby", "s", "samp", "section", "small", "span", "strong", "sub",
  "summary", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "time", "tr", "u", "ul", "var",
  "wbr", "audio", "video", "source", "button", "svg", "path", "line", "g",
]);

export const VOID_ELEMENTS: ReadonlySet<string> = new Set([
  "br", "hr", "img", "input", "col", "source", "wbr", "path", "line",
]);

/** Elements dropped together with everything inside them. */
export const REMOVED_WITH_CONTENT: ReadonlySet<string> = new Set([
  "script", "style", "iframe", "object", "embed", "noscript", "template", "textarea", "title", "xmp",
  "plaintext", "noembed", "noframes", "applet", "frameset", "frame", "math", "foreignobject", "head",
]);

export const GLOBAL_ATTRIBUTES: ReadonlySet<string> = new Set([
  "class", "id", "title", "lang", "dir", "role", "tabindex", "style", "hidden",
]);

const TABLE_CELL_ATTRIBUTES = ["colspan", "rowspan", "align", "valign"];

export const ELEMENT_ATTRIBUTES: ReadonlyMap<string, ReadonlySet<string>> = new Map(
  Object.entries({
    a: ["href", "target", "rel"],
    img: ["src", "alt", "width", "height", "loading", "decoding"],
    input: ["type", "checked", "disabled"],
    button: ["type", "disabled"],
    audio: ["src", "controls", "loop", "muted", "preload"],
    video: ["src", "controls", "loop", "muted", "preload", "poster", "width", "height", "playsinline"],
    source: ["src", "type"],
    td: TABLE_CELL_ATTRIBUTES,
    th: [...TABLE_CELL_ATTRIBUTES, "scope", "abbr"],
    col: ["span"],
    colgroup: ["span"],
    ol: ["start", "type", "reversed"],
    li: ["value"],
    details: ["open"],
    time: ["datetime"],
    ins: ["datetime"],
    del: ["datetime"],
    svg: ["viewbox", "width", "height", "preserveaspectratio", "focusable"],
    path: ["d", "fill", "stroke", "stroke-width", "fill-rule", "stroke-linecap", "stroke-linejoin"],
    line: ["x1", "y1", "x2", "y2", "stroke", "stroke-width"],
    g: ["fill", "stroke", "stroke-width"],
  }).map(([tag, names]) => [tag, new Set(names)]),
);

export const BOOLEAN_ATTRIBUTES: ReadonlySet<string> = new Set([
  "checked", "disabled", "controls", "loop", "muted", "reversed", "open", "playsinline", "hidden",
]);

/** Every attribute name either path may keep, for DOMPurify's global list. */
export const ALL_ALLOWED_ATTRIBUTES: readonly string[] = [
  ...new Set([...GLOBAL_ATTRIBUTES, ...[...ELEMENT_ATTRIBUTES.values()].flatMap((names) => [...names])]),
];

const DATA_ATTRIBUTE = /^data-[A-Za-z0-9_.:-]+$/;
const ARIA_ATTRIBUTE = /^aria-[a-z-]+$/;

/** Whether the attribute (name in lower case) may appear on the element. */
export function isAllowedAttribute(tag: string, name: string): boolean {
  if (GLOBAL_ATTRIBUTES.has(name)) return true;
  if (DATA_ATTRIBUTE.test(name) || ARIA_ATTRIBUTE.test(name)) return true;
  return ELEMENT_ATTRIBUTES.get(tag)?.has(name) ?? false;
}

const STYLE_PROPERTY =
  /^(?:color|background-color|border(?:-(?:top|right|bottom|left))?(?:-(?:width|style|color|radius))?|(?:margin|padding)(?:-(?:top|right|bottom|left))?|(?:min-|max-)?(?:width|height)|top|left|right|bottom|vertical-align|font-size|font-weight|font-style|text-align|text-decoration|line-height|letter-spacing|display|opacity|white-space)$/;
const STYLE_VALUE = /^[A-Za-z0-9_\s#%.,()+*-]+$/;
const STYLE_FORBIDDEN = /url\(|expression|javascript|@import|var\(\s*--[^)]*url/i;

/** Keeps only the harmless declarations of a style attribute; null when none survive. */
export function filterStyle(value: string): string | null {
  const kept: string[] = [];
  for (const declaration of value.split(";")) {
    const colon = declaration.indexOf(":");
    if (colon < 0) continue;
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const propertyValue = declaration.slice(colon + 1).trim();
    if (!STYLE_PROPERTY.test(property) || !STYLE_VALUE.test(propertyValue)) continue;
    if (STYLE_FORBIDDEN.test(propertyValue)) continue;
    kept.push(`${property}:${propertyValue}`);
  }
  return kept.length ? kept.join(";") : null;
}

const REL_TOKENS = new Set(["nofollow", "noopener", "noreferrer", "ugc", "sponsored", "external"]);

/** The allowed rel tokens, in their order, each once. */
export function filterRel(value: string): string[] {
  const tokens: string[] = [];
  for (const token of value.toLowerCase().split(/\s+/)) {
    if (REL_TOKENS.has(token) && !tokens.includes(token)) tokens.push(token);
  }
  return tokens;
}

/** The rel value a link ends up with: a new-tab link never leaks the opener or the referrer. */
export function finalRel(rel: string | null, target: string | null): string | null {
  const tokens = rel === null ? [] : filterRel(rel);
  if (target === "_blank") {
    for (const required of ["noopener", "noreferrer"]) if (!tokens.includes(required)) tokens.push(required);
  }
  return tokens.length ? tokens.join(" ") : null;
}

const ENUMERATIONS: ReadonlyMap<string, ReadonlySet<string>> = new Map(
  Object.entries({
    loading: ["lazy", "eager"],
    decoding: ["async", "sync", "auto"],
    preload: ["none", "metadata", "auto"],
    dir: ["ltr", "rtl", "auto"],
    align: ["left", "right", "center", "justify"],
    valign: ["top", "middle", "bottom", "baseline"],
    scope: ["row", "col", "rowgroup", "colgroup"],
    tabindex: ["0", "-1"],
    "fill-rule": ["nonzero", "evenodd"],
    "stroke-linecap": ["butt", "round", "square"],
    "stroke-linejoin": ["miter", "round", "bevel"],
    focusable: ["true", "false"],
  }).map(([name, values]) => [name, new Set(values)]),
);

const LENGTH_ATTRIBUTES = new Set(["width", "height", "x1", "y1", "x2", "y2", "stroke-width"]);
const LENGTH_VALUE = /^-?\d{1,6}(?:\.\d{1,6})?(?:px|em|rem|ex|%)?$/;
const INTEGER_ATTRIBUTES = new Set(["colspan", "rowspan", "span", "start", "value"]);
const INTEGER_VALUE = /^-?\d{1,9}$/;
const PAINT_VALUE = /^(?:none|currentcolor|#[0-9a-f]{3,8}|[a-z]{3,20}|rgba?\([\d\s.,%]*\))$/i;
const PATH_DATA = /^[0-9A-Za-z\s,.+-]{1,40000}$/;
const VIEW_BOX = /^[0-9\s,.+-]{1,100}$/;
const ASPECT_RATIO = /^[A-Za-z\s]{1,40}$/;
const DATE_TIME = /^[0-9T:.+\-Z\s]{1,40}$/;
const MEDIA_TYPE = /^(?:audio|video)\/[\w.+-]{1,40}$/i;
const OL_TYPES = new Set(["1", "a", "A", "i", "I"]);

/**
 * The value an allowed attribute keeps, or null when the attribute must go.
 * `tag` and `name` are lower case.
 */
export function filterAttributeValue(tag: string, name: string, value: string): string | null {
  if (BOOLEAN_ATTRIBUTES.has(name)) return "";
  switch (name) {
    case "href":
      return isSafeLinkUrl(value) ? value : null;
    case "src":
    case "poster":
      return isSafeSourceUrl(value) ? value : null;
    case "data-src":
    case "data-url":
      return isRenderedSourceUrl(value) ? value : null;
    case "style":
      return filterStyle(value);
    case "target":
      return value === "_blank" || value === "_self" ? value : null;
    case "rel": {
      const tokens = filterRel(value);
      return tokens.length ? tokens.join(" ") : null;
    }
    case "type":
      return filterType(tag, value);
    case "fill":
    case "stroke":
      return PAINT_VALUE.test(value) ? value : null;
    case "d":
      return PATH_DATA.test(value) ? value : null;
    case "viewbox":
      return VIEW_BOX.test(value) ? value : null;
    case "preserveaspectratio":
      return ASPECT_RATIO.test(value) ? value : null;
    case "datetime":
      return DATE_TIME.test(value) ? value : null;
  }
  const allowedValues = ENUMERATIONS.get(name);
  if (allowedValues) {
    const lower = value.trim().toLowerCase();
    return allowedValues.has(lower) ? lower : null;
  }
  if (LENGTH_ATTRIBUTES.has(name)) return LENGTH_VALUE.test(value) ? value : null;
  if (INTEGER_ATTRIBUTES.has(name)) return INTEGER_VALUE.test(value) ? value : null;
  return value;
}

function filterType(tag: string, value: string): string | null {
  switch (tag) {
    case "input":
      return value.toLowerCase() === "checkbox" ? "checkbox" : null;
    case "button":
      return "button";
    case "ol":
      return OL_TYPES.has(value) ? value : null;
    case "source":
      return MEDIA_TYPE.test(value) ? value : null;
    default:
      return null;
  }
}
