// The note grammar: parsing notes into their index records, frontmatter, links,
// tags, plain text, heading slugs and word counts.
export type {
  BlockInfo,
  Counts,
  FrontmatterData,
  FrontmatterInfo,
  HeadingInfo,
  InlineTag,
  LinkSize,
  LinkSubpath,
  Mention,
  NoteLink,
  ParsedNote,
  PropertyType,
  ScanOptions,
  ScanResult,
  SkipKind,
  SkipRange,
  TaskInfo,
} from "./types";
export { escapeHtml } from "./escapeHtml";
export {
  FrontmatterError,
  FRONTMATTER_MAX_ALIAS_COUNT,
  locateFrontmatter,
  parseFrontmatter,
  splitFrontmatter,
  yamlStringify,
  type FrontmatterBlock,
} from "./frontmatter";
export { updateFrontmatter } from "./updateFrontmatter";
export { inferPropertyType, isRealCalendarDay } from "./propertyType";
export {
  LINK_SIZE_PATTERN,
  classifyLinkDestination,
  decodeLinkPath,
  hasUrlScheme,
  parseLinkSubpath,
  parseMarkdownLink,
  parseWikilink,
  type LinkDestination,
} from "./links";
export { isTagCodePoint, normalizeTag } from "./tags";
export { scanMarkdown } from "./scanner";
export { parseNote, parseNoteLinks, pathStem, type ParseNoteOptions } from "./parseNote";
export { findMentions } from "./mentions";
export { collapsedPlainText, inlineToPlainText, plainTextForSearch } from "./plainText";
export { HeadingSlugger, slugifyHeading } from "./slugs";
export { countWords, isCjkCodePoint } from "./wordCount";
