// What the reading view needs from its surroundings: the few vault-engine
// operations it calls, the render context and the click handlers.

import type { LinkSubpath } from "@corvane/markdown";

/** A link target with its optional subpath. */
export interface LinkTarget {
  target: string;
  subpath?: LinkSubpath;
}

/** What the engine answers for a link. */
export interface ResolvedLinkInfo {
  path: string | null;
  exists: boolean;
  category: string | null;
  createPath?: string | null;
}

/** The vault-engine operations the reading view uses (the engine implements them). */
export interface ReadingVault {
  resolveLink(fromPath: string, target: string, subpath?: LinkSubpath): ResolvedLinkInfo;
  getResourceUrl(path: string): string | Promise<string>;
  readNote(path: string): Promise<{ content: string }>;
  events?: {
    on(name: "file-modified", handler: (event: { path: string }) => void): () => void;
  };
}

/** Where and how a note is being rendered. */
export interface RenderContext {
  vault: ReadingVault;
  /** Path of the note being rendered. */
  from: string;
  /** 0 for the note itself. */
  depth: number;
  /** Paths of the notes that embed this one, outermost first. */
  ancestors: readonly string[];
  /** When true, single line breaks do not break lines. */
  strictLineBreaks?: boolean;
}

/** Options of opening an internal link. */
export interface OpenLinkOptions {
  newTab?: boolean;
  split?: boolean;
}

/** What clicks in rendered notes lead to; all optional but the two openers. */
export interface ReadingHandlers {
  openLink(link: LinkTarget, options: OpenLinkOptions): void;
  openExternal(url: string): unknown;
  toggleTask?(line: number, checked: boolean): void;
  copyHeadingLink?(headingText: string): void;
  showHover?(anchor: Element, link: LinkTarget): void;
  hideHover?(): void;
}

/** Texts shown in place of an embedded note. */
export const EMBED_MESSAGES = {
  tooDeep: "Embeds are nested too deeply to show here.",
  circular: "Circular embed: this note contains itself.",
  sectionMissing: "That section was not found in the note.",
  loadFailed: "This note could not be loaded.",
  notFound: (target: string) => `"${target}" was not found in this vault.`,
} as const;

/** The most levels of embedded notes shown inside one another. */
export const MAX_EMBED_DEPTH = 3;
