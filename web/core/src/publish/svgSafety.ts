// Whether an SVG file may be copied into a published site. A copied SVG opened
// on its own runs in the site's origin, so it must be plain static graphics:
// the check is an allow-list over the parsed document, not a search for
// known-bad words.

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";
const XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
const MATHML_NAMESPACE = "http://www.w3.org/1998/Math/MathML";

/** SVG elements that draw or group static graphics. */
const STATIC_ELEMENTS: ReadonlySet<string> = new Set([
  "svg", "g", "defs", "symbol", "use", "title", "desc", "metadata", "style",
  "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
  "text", "tspan", "textPath",
  "linearGradient", "radialGradient", "stop", "pattern", "clipPath", "mask", "marker",
  "filter", "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix",
  "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood",
  "feFuncA", "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur", "feMerge", "feMergeNode",
  "feMorphology", "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence",
]);

/** Declarations that could expand entities or pull in outside definitions. */
const DECLARATION = /<!(?:DOCTYPE|ENTITY)/i;
const LOCAL_REFERENCE = /^#[^\s#]+$/;
const URL_CALL = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;
const PROCESSING_INSTRUCTION_NODE = 7;

/** Whether every url(…) in a value names a fragment of the same document. */
function urlsAreLocal(value: string): boolean {
  const lower = value.toLowerCase();
  let count = 0;
  for (let index = lower.indexOf("url("); index >= 0; index = lower.indexOf("url(", index + 1)) count++;
  let local = 0;
  for (const match of value.matchAll(URL_CALL)) {
    if (!LOCAL_REFERENCE.test(match[2].trim())) return false;
    local++;
  }
  return local === count;
}

function cssIsSafe(css: string): boolean {
  return !/@import/i.test(css) && !css.includes("\\") && urlsAreLocal(css);
}

function elementIsSafe(element: Element): boolean {
  const namespace = element.namespaceURI;
  if (namespace === XHTML_NAMESPACE || namespace === MATHML_NAMESPACE) return false;
  if (namespace === SVG_NAMESPACE && !STATIC_ELEMENTS.has(element.localName)) return false;
  if (namespace === SVG_NAMESPACE && element.localName === "style" && !cssIsSafe(element.textContent ?? "")) return false;
  for (const attribute of Array.from(element.attributes)) {
    const name = attribute.localName.toLowerCase();
    const value = attribute.value;
    if (name.startsWith("on")) return false;
    if (name === "href" && !LOCAL_REFERENCE.test(value.trim())) return false;
    if (name === "style" && !cssIsSafe(value)) return false;
    if (!urlsAreLocal(value)) return false;
  }
  return true;
}

/**
 * Whether an SVG text is static graphics that reach nothing outside it: no
 * declarations, only drawing elements of SVG (other namespaces' metadata is
 * inert), no event attributes, references and url(…) only to its own
 * fragments, no CSS imports or escapes. Without an XML parser nothing is safe.
 */
export function isSafeSvg(text: string): boolean {
  if (DECLARATION.test(text)) return false;
  const Parser = (globalThis as { DOMParser?: typeof DOMParser }).DOMParser;
  if (typeof Parser !== "function") return false;
  let document: Document;
  try {
    document = new Parser().parseFromString(text, "image/svg+xml");
  } catch {
    return false;
  }
  const root = document.documentElement;
  if (!root || root.namespaceURI !== SVG_NAMESPACE || root.localName !== "svg") return false;
  if (document.getElementsByTagName("parsererror").length > 0) return false;
  const pending: Node[] = Array.from(document.childNodes);
  while (pending.length > 0) {
    const node = pending.pop() as Node;
    if (node.nodeType === PROCESSING_INSTRUCTION_NODE) return false;
    if (node.nodeType === 1 && !elementIsSafe(node as Element)) return false;
    for (const child of Array.from(node.childNodes)) pending.push(child);
  }
  return true;
}
