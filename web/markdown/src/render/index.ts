// The renderer, the sanitiser and the pieces of the dialect they share with the
// editor and the reading view.
export { renderMarkdown } from "./renderer";
export type { EmbedCategory, EmbedResolution, LinkResolution, RenderFormula, RenderLink, RenderOptions } from "./renderTypes";
export { highlightCode, HIGHLIGHT_LANGUAGES } from "./highlight";
export { renderMath } from "./math";
export { sanitizeHtml, fallbackSanitize } from "./sanitizer";
export { isRenderedSourceUrl, isSafeLinkUrl, isSafeSourceUrl } from "./urlChecks";
export { CALLOUT_TYPES, lookupCallout, type CalloutType } from "./callouts";
export { parseContainerBlocks, type ContainerBlock } from "./containers";
export {
  EMBED_FRAME_HOSTS,
  EMBED_IFRAME_ATTRIBUTES,
  handleWebEmbedClick,
  markWebEmbedsOffline,
  parseWebEmbed,
  renderWebEmbed,
  type WebEmbedInfo,
} from "./webEmbeds";
export { glyphIcon, GLYPH_NAMES } from "./glyphIcon";
export {
  decodeLinkTarget,
  hasExternalScheme,
  parseHrefTarget,
  parseWikilinkText,
  splitImageAlt,
  type HrefTarget,
  type WikilinkText,
} from "./linkText";
