import type { LinkSubpath } from "@corvane/markdown";
import { baseName, encodeUtf8, fileCategory, parentPath, relativeLinkPath, stemName } from "@corvane/shared-types";

// Characters that would end or change a Markdown link destination, plus every blank.
const LINK_PATH_SPECIAL = /[%()<>#?[\]\\\s]/gu;

function percentEncode(character: string): string {
  let encoded = "";
  for (const byte of encodeUtf8(character)) encoded += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  return encoded;
}

/** A vault path made safe as a Markdown link destination, segment by segment ("%20" for a space). */
export function encodeLinkPath(path: string): string {
  return path
    .split("/")
    .map((segment) => segment.replace(LINK_PATH_SPECIAL, percentEncode))
    .join("/");
}

/** The encoded relative destination from the note `from` to `target` (".md" kept). */
export function markdownLinkPath(target: string, from: string): string {
  return encodeLinkPath(relativeLinkPath(parentPath(from), target));
}

/** Options of `formatLink`. */
export interface FormatLinkOptions {
  embed?: boolean;
  subpath?: LinkSubpath;
  alias?: string;
}

/** What `formatLink` reads of the index. */
export interface LinkFormatIndex {
  files: ReadonlyMap<string, unknown>;
}

function subpathText(subpath: FormatLinkOptions["subpath"]): string {
  if (!subpath) return "";
  return "heading" in subpath ? "#" + subpath.heading : "#^" + subpath.block;
}

/**
 * The text of a new link from the note `from` to `target` in a link format:
 * a wikilink with the shortest text that reaches the target, or a Markdown
 * link with an encoded relative destination.
 */
export function formatLinkText(
  format: "wikilink" | "markdown",
  index: LinkFormatIndex,
  shortest: (target: string, from: string) => string,
  target: string,
  from: string,
  options: FormatLinkOptions = {},
): string {
  const prefix = options.embed ? "!" : "";
  const sub = subpathText(options.subpath);
  const isNote = fileCategory(target) === "note";
  if (format === "markdown") {
    const text = options.alias ?? (isNote ? stemName(target) : baseName(target));
    const destination = target === from ? "" : markdownLinkPath(target, from);
    const fragment = sub === "" ? "" : "#" + encodeLinkPath(sub.slice(1));
    return `${prefix}[${text}](${destination}${fragment})`;
  }
  let linkTarget: string;
  if (target === from && sub !== "") linkTarget = "";
  else if (index.files.has(target)) linkTarget = shortest(target, from);
  else linkTarget = isNote && target.toLowerCase().endsWith(".md") ? target.slice(0, -3) : target;
  const alias = options.alias !== undefined ? "|" + options.alias : "";
  return `${prefix}[[${linkTarget}${sub}${alias}]]`;
}
