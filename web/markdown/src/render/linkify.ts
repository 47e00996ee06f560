// Bare-URL detection tuned for the renderer's linkify settings. With fuzzy links
// and fuzzy e-mails off, only an explicit scheme ("http:", "https:", "ftp:",
// "mailto:") can start a link, yet linkify-it's own pre-test also runs its
// fuzzy host pattern over every paragraph. The checks below only skip texts
// that cannot hold a scheme, so the links found are exactly linkify-it's.

import type MarkdownIt from "markdown-it";
import { memoizeText } from "./memo";

type Linkify = MarkdownIt["linkify"];

// Every scheme linkify is left with names one of these, so a text without any
// of them holds no link. (ASCII-only case folding, as in linkify-it's patterns.)
const SCHEME_BEFORE = /(?:https?|ftp|mailto)$/i;
const LONGEST_SCHEME = 6;

/** Whether text may hold a link that starts with a scheme; false means it holds none. */
export function mayHoldSchemeLink(text: string): boolean {
  for (let colon = text.indexOf(":"); colon >= 0; colon = text.indexOf(":", colon + 1)) {
    if (SCHEME_BEFORE.test(text.slice(Math.max(0, colon - LONGEST_SCHEME), colon))) return true;
  }
  return false;
}

// The longest URL tail whose answer is remembered.
const TAIL_LIMIT = 2048;

/**
 * Where a URL tail can be cut without changing linkify-it's answer for it: just
 * after its first blank or line break, or its end. The address pattern never
 * takes such a character and looks at most one character past what it takes,
 * so the characters after the cut cannot matter. -1 when the tail is too long.
 */
export function urlTailEnd(text: string, from: number): number {
  const limit = Math.min(text.length, from + TAIL_LIMIT);
  for (let i = from; i < limit; i++) {
    const code = text.charCodeAt(i);
    if (code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d) return i + 1;
  }
  return limit === text.length ? limit : -1;
}

// linkify-it checks an "http:" tail with its pattern twice (test, then match),
// and again for every repeat of the same address; one exec per distinct tail
// gives the same length. The pattern is built from linkify-it's own pieces and
// rebuilt (with a fresh memo) whenever linkify-it recompiles them.
type Validate = (text: string, pos: number, self: Linkify) => number;

function httpValidator(): Validate {
  let compiled: { sources: object; lengthOf: (tail: string) => number } | null = null;
  return (text, pos, self) => {
    if (compiled?.sources !== self.re) {
      const sources = self.re as unknown as Record<string, string>;
      const pattern = new RegExp(`^\\/\\/${sources.src_auth}${sources.src_host_port_strict}${sources.src_path}`, "i");
      const lengthOf = memoizeText((tail) => pattern.exec(tail)?.[0].length ?? 0, { entries: 1000, keyLength: TAIL_LIMIT });
      compiled = { sources: self.re, lengthOf };
    }
    const end = urlTailEnd(text, pos);
    return compiled.lengthOf(end < 0 ? text.slice(pos) : text.slice(pos, end));
  };
}

/** Applies the renderer's linkify settings: explicit schemes only, with the cheap pre-checks. */
export function configureLinkify(linkify: Linkify): void {
  linkify.set({ fuzzyLink: false, fuzzyEmail: false });
  // A protocol-relative address has no explicit scheme, so it is no bare link.
  linkify.add("//", null);
  // "https:" and "ftp:" are aliases of "http:" and follow its validator.
  linkify.add("http:", { validate: httpValidator() });
  const test = linkify.test.bind(linkify);
  linkify.pretest = mayHoldSchemeLink;
  linkify.test = (text) => mayHoldSchemeLink(text) && test(text);
}
