import type { EditorState } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import { decodeLinkTarget, hasExternalScheme, parseHrefTarget, parseWikilinkText } from "@corvane/markdown";
import type { EditorLink } from "./environment";

/** A link found in the source: an internal one or an outside URL. */
export type FoundLink = { kind: "internal"; link: EditorLink } | { kind: "external"; url: string };

const BARE_URL = /(?:https?:\/\/|www\.)[^\s<>()]+/g;

/** An internal link from a destination as written. */
export function internalLink(destination: string): EditorLink {
  const { target, subpath } = parseHrefTarget(destination);
  const decoded = decodeLinkTarget(target);
  return subpath ? { target: decoded, subpath } : { target: decoded };
}

function fromDestination(destination: string): FoundLink {
  return hasExternalScheme(destination) ? { kind: "external", url: destination } : { kind: "internal", link: internalLink(destination) };
}

/** The link at a position of the source, innermost first: wikilinks and embeds, Markdown links, images, autolinks, bare URLs. */
export function linkAt(state: EditorState, pos: number): FoundLink | null {
  for (let node = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent!) {
    if (node.name === "Wikilink" || node.name === "Embed") {
      const parsed = parseWikilinkText(state.sliceDoc(node.from, node.to));
      if (!parsed) return null;
      return { kind: "internal", link: parsed.subpath ? { target: parsed.target, subpath: parsed.subpath } : { target: parsed.target } };
    }
    if (node.name === "Link" || node.name === "Image" || node.name === "Autolink") {
      const url = node.getChild("URL");
      if (!url) return null;
      return fromDestination(state.sliceDoc(url.from, url.to));
    }
    if (node.name === "URL") return fromDestination(state.sliceDoc(node.from, node.to));
    if (!node.parent) break;
  }
  const line = state.doc.lineAt(pos);
  for (const match of line.text.matchAll(BARE_URL)) {
    const from = line.from + match.index!;
    if (pos >= from && pos <= from + match[0].length) return { kind: "external", url: match[0].startsWith("www.") ? "https://" + match[0] : match[0] };
  }
  return null;
}
