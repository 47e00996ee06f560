// Small link-text helpers shared by the editor and the reading view.

import { parseWikilink, type LinkSubpath } from "./dialect";

/** A link's target and optional subpath. */
export interface HrefTarget {
  target: string;
  subpath?: LinkSubpath;
}

/** Splits a `data-href` value: "#^id" names a block, "#text" a heading, a bare "#" nothing. */
export function parseHrefTarget(value: string): HrefTarget {
  const text = typeof value === "string" ? value : "";
  const hash = text.indexOf("#");
  if (hash < 0) return { target: text };
  const target = text.slice(0, hash);
  const rest = text.slice(hash + 1);
  if (rest.startsWith("^")) return rest.length > 1 ? { target, subpath: { block: rest.slice(1) } } : { target };
  return rest !== "" ? { target, subpath: { heading: rest } } : { target };
}

/** A link destination as a vault target: trimmed, angle brackets removed, percent-decoded when possible. */
export function decodeLinkTarget(text: string): string {
  let value = (typeof text === "string" ? text : "").trim();
  if (value.startsWith("<") && value.endsWith(">") && value.length >= 2) value = value.slice(1, -1);
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/** Whether the text starts with a URL scheme ("C:\" and "C:/" are drive letters, not schemes). */
export function hasExternalScheme(text: string): boolean {
  if (typeof text !== "string") return false;
  if (/^[A-Za-z]:[\\/]/.test(text)) return false;
  return /^[A-Za-z][A-Za-z0-9+.-]*:/.test(text);
}

/** An image's alt text with an optional trailing "|" and size ("300" or "300x200") split off. */
export function splitImageAlt(alt: string): { alt: string; width?: number; height?: number } {
  const text = typeof alt === "string" ? alt : "";
  const match = /\|\s*(\d{1,5})(?:x(\d{1,5}))?\s*$/.exec(text);
  if (!match) return { alt: text };
  const result: { alt: string; width?: number; height?: number } = {
    alt: text.slice(0, match.index).trim(),
    width: Number(match[1]),
  };
  if (match[2] !== undefined) result.height = Number(match[2]);
  return result;
}

/** A whole wikilink or wikilink embed, with the offsets the editor decorates. */
export interface WikilinkText {
  embed: boolean;
  target: string;
  subpath?: LinkSubpath;
  alias?: string;
  size?: { width: number; height?: number };
  /** Between "[[" and "]]". */
  innerStart: number;
  innerEnd: number;
  /** The part shown in place of the link: the alias, else the target part. */
  displayStart: number;
  displayEnd: number;
}

/** Reads a string that is exactly one wikilink ("[[…]]" or "![[…]]"); null otherwise. */
export function parseWikilinkText(text: string): WikilinkText | null {
  if (typeof text !== "string") return null;
  const link = parseWikilink(text, 0, text.length);
  if (!link || link.end !== text.length) return null;
  const innerStart = (link.embed ? 1 : 0) + 2;
  const innerEnd = text.length - 2;
  const bar = text.indexOf("|", innerStart);
  let displayStart = innerStart;
  let displayEnd = bar >= 0 && bar < innerEnd ? bar : innerEnd;
  if (link.alias !== undefined && bar >= 0 && bar < innerEnd) {
    displayStart = bar + 1;
    displayEnd = link.embed && link.size ? text.lastIndexOf("|", innerEnd) : innerEnd;
    if (displayEnd < displayStart) displayEnd = displayStart;
  }
  const result: WikilinkText = { embed: link.embed, target: link.target, innerStart, innerEnd, displayStart, displayEnd };
  if (link.subpath) result.subpath = link.subpath;
  if (link.alias !== undefined) result.alias = link.alias;
  if (link.size) result.size = link.size;
  return result;
}
