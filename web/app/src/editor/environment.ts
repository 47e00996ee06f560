import { Facet, type EditorState } from "@codemirror/state";
import type { LinkSubpath } from "@corvane/markdown";
import type { LinkSuggestion, PropertyKeySummary, ResolvedLink } from "@corvane/vault-engine";

/** An internal link: a target and an optional heading or block. */
export interface EditorLink {
  readonly target: string;
  readonly subpath?: LinkSubpath;
}

/** How an internal link opens. */
export interface OpenLinkOptions {
  readonly newTab?: boolean;
  readonly split?: "right";
}

/** Everything editor extensions reach of the vault and the workspace, one value per editor. */
export interface EditorEnvironment {
  getPath(): string;
  resolve(target: string, subpath?: LinkSubpath): ResolvedLink;
  openLink(link: EditorLink, options: OpenLinkOptions): void;
  openExternal(url: string): void;
  getResourceUrl(path: string): Promise<string>;
  /** Renders a note embed into `element`; answers its disposer. */
  mountEmbed(element: HTMLElement, link: EditorLink, depth: number): () => void;
  showHover(anchor: HTMLElement, link: EditorLink): void;
  hideHover(): void;
  readonly isMobile: boolean;
  suggestLinks(query: string): LinkSuggestion[];
  linkFormat(): "wikilink" | "markdown";
  formatLink(targetPath: string, options?: { embed?: boolean; subpath?: LinkSubpath; alias?: string }): string;
  allTags(): { tag: string; count: number }[];
  propertyKeys(): PropertyKeySummary[];
  propertyValues(key: string): string[];
  attach(file: { name: string; data: Uint8Array }): Promise<string>;
}

const NO_ENVIRONMENT = "no environment";

/** What every service answers when an editor has no environment. */
export const EMPTY_ENVIRONMENT: EditorEnvironment = {
  getPath: () => "",
  resolve: () => ({ path: null, exists: false, category: null }) as ResolvedLink,
  openLink: () => undefined,
  openExternal: () => undefined,
  getResourceUrl: () => Promise.reject(new Error(NO_ENVIRONMENT)),
  mountEmbed: () => () => undefined,
  showHover: () => undefined,
  hideHover: () => undefined,
  isMobile: false,
  suggestLinks: () => [],
  linkFormat: () => "wikilink",
  formatLink: (target) => `[[${target}]]`,
  allTags: () => [],
  propertyKeys: () => [],
  propertyValues: () => [],
  attach: () => Promise.reject(new Error(NO_ENVIRONMENT)),
};

/** The editor's environment (the last provided value wins). */
export const editorEnvironment = Facet.define<EditorEnvironment, EditorEnvironment>({
  combine: (values) => (values.length ? values[values.length - 1] : EMPTY_ENVIRONMENT),
});

/** The environment of an editor state. */
export function environmentOf(state: EditorState): EditorEnvironment {
  return state.facet(editorEnvironment);
}
