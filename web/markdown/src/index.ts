// The markdown package: the note grammar (parseNote and friends, frontmatter,
// links, tags, plain text) and the HTML renderer with its sanitiser and the
// pieces of the dialect the editor and the reading view share. It owns the link
// vocabulary: `LinkSubpath` (a heading or block target), `NoteLink`,
// `RenderLink` and the renderer's `LinkResolution`.
export {
  type BlockInfo,
  type Counts,
  type FrontmatterData,
  type FrontmatterInfo,
  type HeadingInfo,
  type InlineTag,
  type LinkSize,
  type LinkSubpath,
  type Mention,
  type NoteLink,
  type ParsedNote,
  type PropertyType,
  type ScanOptions,
  type ScanResult,
  type SkipKind,
  type SkipRange,
  type TaskInfo,
} from "./grammar/types";
export { escapeHtml } from "./grammar/escapeHtml";
export {
  FrontmatterError,
  FRONTMATTER_MAX_ALIAS_COUNT,
  locateFrontmatter,
  parseFrontmatter,
  splitFrontmatter,
  yamlStringify,
  type FrontmatterBlock,
} from "./grammar/frontmatter";
export { updateFrontmatter } from "./grammar/updateFrontmatter";
export { inferPropertyType, isRealCalendarDay } from "./grammar/propertyType";
export {
  classifyLinkDestination,
  decodeLinkPath,
  hasUrlScheme,
  parseLinkSubpath,
  parseMarkdownLink,
  parseWikilink,
  type LinkDestination,
} from "./grammar/links";
export { isTagCodePoint, normalizeTag } from "./grammar/tags";
export { scanMarkdown } from "./grammar/scanner";
export { parseNote, parseNoteLinks, isFailedParse, type ParseNoteOptions } from "./grammar/parseNote";
export { findMentions } from "./grammar/mentions";
export { collapsedPlainText, inlineToPlainText, plainTextForSearch } from "./grammar/plainText";
export { HeadingSlugger, slugifyHeading } from "./grammar/slugs";
export { countWords, isCjkCodePoint } from "./grammar/wordCount";
export { renderMarkdown } from "./render/renderer";
export {
  type EmbedCategory,
  type EmbedResolution,
  type LinkResolution,
  type RenderFormula,
  type RenderLink,
  type RenderOptions,
} from "./render/renderTypes";
export { highlightCode, HIGHLIGHT_LANGUAGES } from "./render/highlight";
export { renderMath } from "./render/math";
export { sanitizeHtml, fallbackSanitize } from "./render/sanitizer";
export { isRenderedSourceUrl, isSafeLinkUrl, isSafeSourceUrl } from "./render/urlChecks";
export { CALLOUT_TYPES, lookupCallout, type CalloutType } from "./render/callouts";
export { parseContainerBlocks, type ContainerBlock } from "./render/containers";
export {
  EMBED_FRAME_HOSTS,
  EMBED_IFRAME_ATTRIBUTES,
  handleWebEmbedClick,
  markWebEmbedsOffline,
  parseWebEmbed,
  renderWebEmbed,
  type WebEmbedInfo,
} from "./render/webEmbeds";
export { glyphIcon, GLYPH_NAMES } from "./render/glyphIcon";
export {
  decodeLinkTarget,
  hasExternalScheme,
  parseHrefTarget,
  parseWikilinkText,
  splitImageAlt,
  type HrefTarget,
  type WikilinkText,
} from "./render/linkText";
export {
  onMarkdownFailure,
  type MarkdownFailure,
  type MarkdownFailureListener,
} from "./failureWarnings";
