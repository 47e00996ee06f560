// `sanitizeHtml`: every piece of HTML that comes from note content passes here
// before it reaches the page, because a note that arrives by sync or import must
// never run script next to the command bridge. DOMPurify does the work where a
// document exists; the tokenizer below serves where none does (the publisher),
// and for markup the renderer made with raw HTML off, where it needs no document
// per call (the live preview's tables).

import createDOMPurify, { type Config, type DOMPurify } from "dompurify";
import { decodeAttributeReferences } from "./characterReferences";
import { memoizeText } from "./memo";
import {
  ALL_ALLOWED_ATTRIBUTES,
  ALLOWED_ELEMENTS,
  REMOVED_WITH_CONTENT,
  VOID_ELEMENTS,
  filterAttributeValue,
  finalRel,
  isAllowedAttribute,
} from "./sanitizeRules";

// Scheme-less values, and the schemes a link or a media source may use; the
// finer per-attribute checks run in the attribute hook.
const ALLOWED_URI = /^(?:(?:https?|mailto|tel|blob|asset):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

const purifiers = new WeakMap<object, DOMPurify | null>();

function purifierFor(view: Window & typeof globalThis): DOMPurify | null {
  if (purifiers.has(view)) return purifiers.get(view) ?? null;
  let purifier: DOMPurify | null = createDOMPurify(view);
  if (!purifier.isSupported) purifier = null;
  else {
    installHooks(purifier);
    // Read once here rather than on every call: a note shows many small pieces.
    purifier.setConfig(PURIFY_CONFIG);
  }
  purifiers.set(view, purifier);
  return purifier;
}

function installHooks(purifier: DOMPurify): void {
  purifier.addHook("uponSanitizeAttribute", (node, data) => {
    const tag = node.nodeName.toLowerCase();
    const name = data.attrName.toLowerCase();
    if (!isAllowedAttribute(tag, name)) {
      data.keepAttr = false;
      return;
    }
    const value = filterAttributeValue(tag, name, data.attrValue);
    if (value === null) data.keepAttr = false;
    else data.attrValue = value;
    // DOMPurify's own pattern for data attributes is narrower than ours (no ":").
    if (value !== null && name.startsWith("data-")) data.forceKeepAttr = true;
  });
  purifier.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeType === 1) applyElementRules(node as Element);
  });
}

function applyElementRules(element: Element): void {
  const tag = element.nodeName.toLowerCase();
  if (tag === "input" && element.getAttribute("type") !== "checkbox") {
    element.remove();
    return;
  }
  if (tag === "button") element.setAttribute("type", "button");
  if (tag === "a") {
    const rel = finalRel(element.getAttribute("rel"), element.getAttribute("target"));
    if (rel === null) element.removeAttribute("rel");
    else element.setAttribute("rel", rel);
  }
}

const PURIFY_CONFIG: Config = {
  ALLOWED_TAGS: [...ALLOWED_ELEMENTS],
  ALLOWED_ATTR: ALL_ALLOWED_ATTRIBUTES as string[],
  ALLOW_DATA_ATTR: true,
  ALLOW_ARIA_ATTR: true,
  ALLOW_UNKNOWN_PROTOCOLS: false,
  ALLOWED_URI_REGEXP: ALLOWED_URI,
  FORBID_CONTENTS: [...REMOVED_WITH_CONTENT],
  // Heading anchors such as "open", "title" or "name" must survive; the `name`
  // attribute is never allowed and the page reads no ambient globals, so the
  // clobbering filter only breaks links.
  SANITIZE_DOM: false,
  RETURN_TRUSTED_TYPE: false,
};

function currentWindow(): (Window & typeof globalThis) | null {
  const view = (globalThis as { window?: Window & typeof globalThis }).window;
  return view && typeof view.document === "object" && view.document !== null ? view : null;
}

/** Cleans HTML of note content down to the allow-lists; never raises. */
export function sanitizeHtml(html: string): string {
  const text = typeof html === "string" ? html : "";
  if (text === "") return "";
  const view = currentWindow();
  const purifier = view ? purifierFor(view) : null;
  if (purifier) {
    try {
      return String(purifier.sanitize(text));
    } catch {
      // fall through to the tokenizer, which cannot fail
    }
  }
  return fallbackSanitize(text);
}

function escapeAttribute(value: string): string {
  return value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

const isAsciiLetter = (char: string | undefined): boolean =>
  char !== undefined && ((char >= "a" && char <= "z") || (char >= "A" && char <= "Z"));
const isSpace = (char: string | undefined): boolean =>
  char === " " || char === "\t" || char === "\n" || char === "\r" || char === "\f";

interface ParsedTag {
  name: string;
  attributes: Array<[string, string]>;
  end: number;
}

// Reads a start tag beginning at `start` ("<" and a letter); null when the tag
// never ends, which ends the output.
function readStartTag(html: string, start: number): ParsedTag | null {
  // Names are cut out once their ends are found: a name built a character at a time costs a string per character.
  let i = start + 1;
  while (i < html.length && !isSpace(html[i]) && html[i] !== "/" && html[i] !== ">") i++;
  const name = html.slice(start + 1, i);
  const attributes: Array<[string, string]> = [];
  for (;;) {
    while (i < html.length && (isSpace(html[i]) || html[i] === "/")) i++;
    if (i >= html.length) return null;
    if (html[i] === ">") return { name: name.toLowerCase(), attributes, end: i + 1 };
    const nameStart = i++;
    while (i < html.length && !isSpace(html[i]) && html[i] !== "/" && html[i] !== ">" && html[i] !== "=") i++;
    const attributeName = html.slice(nameStart, i);
    while (i < html.length && isSpace(html[i])) i++;
    let value = "";
    if (html[i] === "=") {
      i++;
      while (i < html.length && isSpace(html[i])) i++;
      const quote = html[i];
      if (quote === '"' || quote === "'") {
        const close = html.indexOf(quote, i + 1);
        if (close < 0) return null;
        value = html.slice(i + 1, close);
        i = close + 1;
      } else {
        const begin = i;
        while (i < html.length && !isSpace(html[i]) && html[i] !== ">") i++;
        value = html.slice(begin, i);
      }
    }
    attributes.push([attributeName.toLowerCase(), decodeAttributeReferences(value)]);
  }
}

function writeStartTag(tag: ParsedTag): string | null {
  const seen = new Set<string>();
  const kept: Array<[string, string]> = [];
  let rel: string | null = null;
  let target: string | null = null;
  for (const [name, raw] of tag.attributes) {
    if (seen.has(name)) continue;
    seen.add(name);
    if (!isAllowedAttribute(tag.name, name)) continue;
    const value = filterAttributeValue(tag.name, name, raw);
    if (value === null) continue;
    if (name === "rel") rel = value;
    else kept.push([name, value]);
    if (name === "target") target = value;
  }
  if (tag.name === "input" && !kept.some(([name, value]) => name === "type" && value === "checkbox")) return null;
  if (tag.name === "button") {
    const type = kept.find(([name]) => name === "type");
    if (type) type[1] = "button";
    else kept.push(["type", "button"]);
  }
  if (tag.name === "a") rel = finalRel(rel, target);
  if (rel !== null) kept.push(["rel", rel]);
  const attributes = kept.map(([name, value]) => ` ${name}="${escapeAttribute(value)}"`).join("");
  const selfClose = tag.name === "path" || tag.name === "line" ? " /" : "";
  return `<${tag.name}${attributes}${selfClose}>`;
}

/** A start tag as the sanitiser keeps it: its name, its length in the source, and what is written for it (null: nothing). */
interface KeptStartTag {
  readonly name: string;
  readonly length: number;
  readonly written: string | null;
}

function keptStartTag(tag: ParsedTag, start: number): KeptStartTag {
  const allowed = !REMOVED_WITH_CONTENT.has(tag.name) && ALLOWED_ELEMENTS.has(tag.name);
  return { name: tag.name, length: tag.end - start, written: allowed ? writeStartTag(tag) : null };
}

/**
 * Start tags by their text up to the first ">": a tag reads nothing outside
 * itself, so the same text is the same tag wherever it stands. Rendered notes
 * repeat their tags (paragraphs, list items, highlighted code) again and again.
 * A text that does not end its tag at that ">" (one inside a quoted value) is
 * kept as null and read where it stands.
 */
const startTagsByText = memoizeText(
  (source: string): KeptStartTag | null => {
    const tag = readStartTag(source, 0);
    return tag !== null && tag.end === source.length ? keptStartTag(tag, 0) : null;
  },
  { entries: 2048, keyLength: 256 },
);

/** The start tag at `start` ("<" and a letter); null when the tag never ends, which ends the output. */
function startTagAt(html: string, start: number): KeptStartTag | null {
  const close = html.indexOf(">", start);
  if (close >= 0) {
    const known = startTagsByText(html.slice(start, close + 1));
    if (known !== null) return known;
  }
  const tag = readStartTag(html, start);
  return tag === null ? null : keptStartTag(tag, start);
}

// Finds the end tag that closes a removed element, letter case ignored; null when none.
function findEndTag(html: string, from: number, name: string): { start: number; end: number } | null {
  let at = from;
  for (;;) {
    const start = html.indexOf("</", at);
    if (start < 0) return null;
    const after = html[start + 2 + name.length];
    if (html.slice(start + 2, start + 2 + name.length).toLowerCase() === name && after !== undefined &&
        (isSpace(after) || after === ">" || after === "/")) {
      const end = html.indexOf(">", start);
      return end < 0 ? null : { start, end: end + 1 };
    }
    at = start + 2;
  }
}

/** The DOM-free sanitiser: a tokenizer that writes back only allowed markup. */
export function fallbackSanitize(html: string): string {
  const text = typeof html === "string" ? html : "";
  const out: string[] = [];
  const open: string[] = [];
  // How many elements of each name are open.
  const openCounts = new Map<string, number>();
  let i = 0;
  while (i < text.length) {
    const lt = text.indexOf("<", i);
    if (lt < 0) {
      out.push(text.slice(i));
      break;
    }
    out.push(text.slice(i, lt));
    i = lt;
    const next = text[i + 1];
    if (text.startsWith("<!--", i)) {
      const end = text.indexOf("-->", i + 4);
      if (end < 0) break;
      i = end + 3;
      continue;
    }
    if (next === "!" || next === "?") {
      const end = text.indexOf(">", i);
      if (end < 0) break;
      i = end + 1;
      continue;
    }
    if (next === "/" && isAsciiLetter(text[i + 2])) {
      const end = text.indexOf(">", i);
      if (end < 0) break;
      let nameEnd = i + 2;
      while (nameEnd < end && !isSpace(text[nameEnd]) && text[nameEnd] !== "/") nameEnd++;
      const name = text.slice(i + 2, nameEnd).toLowerCase();
      // Only an end tag of an open element searches the stack, and the search
      // is paid for by the elements it closes: deep nesting stays linear.
      if ((openCounts.get(name) ?? 0) > 0) {
        const index = open.lastIndexOf(name);
        while (open.length > index) {
          const closed = open.pop() as string;
          openCounts.set(closed, (openCounts.get(closed) ?? 1) - 1);
          out.push(`</${closed}>`);
        }
      }
      i = end + 1;
      continue;
    }
    if (!isAsciiLetter(next)) {
      out.push("&lt;");
      i++;
      continue;
    }
    const tag = startTagAt(text, i);
    if (tag === null) break;
    if (REMOVED_WITH_CONTENT.has(tag.name)) {
      const close = tag.name === "plaintext" ? null : findEndTag(text, i + tag.length, tag.name);
      if (close === null) break;
      i = close.end;
      continue;
    }
    i += tag.length;
    const written = tag.written;
    if (written === null) continue;
    out.push(written);
    if (!VOID_ELEMENTS.has(tag.name)) {
      open.push(tag.name);
      openCounts.set(tag.name, (openCounts.get(tag.name) ?? 0) + 1);
    }
  }
  while (open.length) out.push(`</${open.pop()}>`);
  return out.join("");
}
