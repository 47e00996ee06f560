// The reading view's services: rendering notes with their embeds, putting the
// HTML into the page, routing clicks, and opening links.
export {
  EMBED_MESSAGES,
  MAX_EMBED_DEPTH,
  type LinkTarget,
  type OpenLinkOptions,
  type ReadingHandlers,
  type ReadingVault,
  type RenderContext,
  type ResolvedLinkInfo,
} from "./readingTypes";
export { extractSection } from "./extractSection";
export { prefixEmbedIds, resolveEmbeds } from "./resolveEmbeds";
export { decorateRenderedHtml, setRenderedHtml } from "./renderedHtml";
export { attachReadingHandlers, scrollToAnchor } from "./readingHandlers";
export { mountNoteEmbed, type NoteEmbedOptions } from "./noteEmbed";
export { externalOpener, openExternalWithNotice, openLinkTarget, type LinkOpeningContext, type Notices } from "./linkOpening";
