import { fileCategory } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import type { EditorEnvironment, EditorLink, OpenLinkOptions } from "./environment";

/** What the Markdown view hands the environment besides the engine. */
export interface EditorEnvironmentParts {
  readonly vault: Pick<
    VaultEngine,
    "resolveLink" | "getResourceUrl" | "suggestLinks" | "config" | "formatLink" | "allTags" | "allPropertyKeys" | "allNotes" | "saveAttachment"
  >;
  /** The note's current path (it follows renames). */
  getPath(): string;
  openLink(link: EditorLink, options: OpenLinkOptions): void;
  openExternal(url: string): void;
  mountEmbed?(element: HTMLElement, link: EditorLink, depth: number): () => void;
  showHover?(anchor: HTMLElement, link: EditorLink): void;
  hideHover?(): void;
  isMobile?: boolean;
  /** The clock, for the property-value cache. */
  now?: () => number;
}

const SUGGESTION_LIMIT = 30;
const PROPERTY_VALUE_CACHE_MS = 5_000;
const PROPERTY_VALUE_MAX = 300;
const PROPERTY_VALUE_MAX_LENGTH = 120;
const EMBEDDED_CATEGORIES = new Set(["image", "audio", "video", "pdf"]);

function collectValues(value: unknown, counts: Map<string, number>): void {
  if (Array.isArray(value)) {
    for (const item of value) collectValues(item, counts);
    return;
  }
  if (typeof value === "string" && value !== "" && value.length < PROPERTY_VALUE_MAX_LENGTH) counts.set(value, (counts.get(value) ?? 0) + 1);
}

/** The environment a Markdown pane gives its editor: the vault's services seen from the note. */
export function createEditorEnvironment(parts: EditorEnvironmentParts): EditorEnvironment {
  const { vault } = parts;
  const now = parts.now ?? (() => Date.now());
  const valueCache = new Map<string, { at: number; values: string[] }>();
  return {
    getPath: () => parts.getPath(),
    resolve: (target, subpath) => vault.resolveLink(parts.getPath(), target, subpath),
    openLink: (link, options) => parts.openLink(link, options),
    openExternal: (url) => parts.openExternal(url),
    getResourceUrl: (path) => vault.getResourceUrl(path),
    mountEmbed: (element, link, depth) => parts.mountEmbed?.(element, link, depth) ?? (() => undefined),
    showHover: (anchor, link) => parts.showHover?.(anchor, link),
    hideHover: () => parts.hideHover?.(),
    isMobile: parts.isMobile ?? false,
    suggestLinks: (query) => vault.suggestLinks(query, parts.getPath(), { limit: SUGGESTION_LIMIT, includeFiles: true }),
    linkFormat: () => vault.config.linkFormat,
    formatLink: (target, options) => vault.formatLink(target, parts.getPath(), options ?? {}),
    allTags: () => vault.allTags().map(({ tag, count }) => ({ tag, count })),
    propertyKeys: () => vault.allPropertyKeys(),
    propertyValues: (key) => {
      const cached = valueCache.get(key);
      if (cached && now() - cached.at < PROPERTY_VALUE_CACHE_MS) return cached.values;
      const counts = new Map<string, number>();
      for (const note of vault.allNotes()) {
        const frontmatter = note.frontmatter as Record<string, unknown>;
        if (Object.prototype.hasOwnProperty.call(frontmatter, key)) collectValues(frontmatter[key], counts);
      }
      const values = [...counts.entries()]
        .sort((a, b) => b[1] - a[1])
        .slice(0, PROPERTY_VALUE_MAX)
        .map(([value]) => value);
      valueCache.set(key, { at: now(), values });
      return values;
    },
    attach: async ({ name, data }) => {
      const stored = await vault.saveAttachment(parts.getPath(), name, data);
      return vault.formatLink(stored, parts.getPath(), { embed: EMBEDDED_CATEGORIES.has(fileCategory(stored)) });
    },
  };
}
