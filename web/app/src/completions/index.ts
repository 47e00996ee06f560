// Completions of the note editor: wikilinks, tags, callout types, the "/" block templates and frontmatter properties.
export { BLOCK_TEMPLATES, matchingTemplates, type BlockTemplate } from "./blockTemplates";
export { blockTemplateCompletions, inQuietContext, LINK_SUGGESTION_LIMIT, wikilinkCompletions } from "./noteCompletionSources";
export { PROPERTY_VALUE_OPTION_LIMIT, propertyCompletions } from "./propertyCompletions";
export { calloutCompletions } from "./calloutCompletions";
export { TAG_OPTION_LIMIT, tagCompletions } from "./tagCompletions";
export { insertBlockTemplate } from "./insertBlockTemplate";
export { NOTE_COMPLETION_SOURCES, noteCompletions, RENDERED_OPTION_LIMIT } from "./noteCompletions";
