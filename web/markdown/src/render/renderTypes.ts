// The records the renderer exchanges with its callers.

import type { HeadingSlugger, LinkSubpath } from "./dialect";

/** A link as the renderer hands it to the resolver callbacks. */
export interface RenderLink {
  kind: "wikilink" | "markdown";
  embed: boolean;
  raw: string;
  target: string;
  external: boolean;
  subpath?: LinkSubpath;
  alias?: string;
  size?: { width: number; height?: number };
}

/** What `resolveLink` answers for an internal link. */
export interface LinkResolution {
  href?: string;
  exists: boolean;
  title?: string;
}

/** The kinds of file a pending embed can point at. */
export type EmbedCategory = "note" | "image" | "audio" | "video" | "pdf" | "canvas" | "other";

/** What `resolveEmbed` answers for an embed. */
export interface EmbedResolution {
  kind: "image" | "audio" | "video" | "pdf" | "note" | "unresolved" | "pending";
  src?: string;
  title?: string;
  html?: string;
  category?: EmbedCategory;
}

/** Options of `renderMarkdown`; every one is optional. */
export interface RenderOptions {
  /** Lets raw HTML through and then sanitises the whole output. No caller turns it on. */
  allowHtml?: boolean;
  /** A single line break in a paragraph renders as a line break (default true). */
  breaks?: boolean;
  /** Bare URLs with an explicit scheme become links (default true). */
  linkify?: boolean;
  highlight?: boolean;
  math?: boolean;
  /** Leaves the frontmatter block out (default true). */
  stripFrontmatter?: boolean;
  resolveLink?: (link: RenderLink) => LinkResolution | null | undefined;
  resolveEmbed?: (link: RenderLink) => EmbedResolution | null | undefined;
  disableTaskCheckboxes?: boolean;
  /**
   * Returns the HTML as one string joined at the end rather than built up
   * piece by piece: the same text, for callers that keep many rendered notes
   * at once (a string built by appending stays hundreds of small objects).
   */
  joinedOutput?: boolean;
  /**
   * Leaves formulas unrendered for a caller that draws them itself: each one is
   * added to this list and its element, empty, carries `data-formula` with the
   * formula's index in the list.
   */
  formulas?: RenderFormula[];
}

/** A formula of the text, as `RenderOptions.formulas` collects it. */
export interface RenderFormula {
  tex: string;
  display: boolean;
}

/** The environment of one render call. */
export interface RenderEnv {
  options: RenderOptions;
  /** Note line of the body's first line, so checkbox lines are note lines. */
  lineOffset: number;
  slugger: HeadingSlugger;
}
