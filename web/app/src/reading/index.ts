// The reading view's services: rendering notes with their embeds, putting the
// HTML into the page, routing clicks, and opening links.
export * from "./readingTypes";
export { extractSection } from "./extractSection";
export { prefixEmbedIds, resolveEmbeds } from "./resolveEmbeds";
export { decorateRenderedHtml, setRenderedHtml } from "./renderedHtml";
export { attachReadingHandlers, scrollToAnchor } from "./readingHandlers";
export { mountNoteEmbed, type NoteEmbedOptions } from "./noteEmbed";
export { externalOpener, openExternalWithNotice, openLinkTarget, type LinkOpeningContext, type Notices } from "./linkOpening";
