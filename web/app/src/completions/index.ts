// Completions of the note editor: wikilinks, the "/" block templates and frontmatter properties.
export { BLOCK_TEMPLATES, matchingTemplates, type BlockTemplate } from "./blockTemplates";
export { blockTemplateCompletions, inQuietContext, LINK_SUGGESTION_LIMIT, wikilinkCompletions } from "./noteCompletionSources";
export { PROPERTY_VALUE_OPTION_LIMIT, propertyCompletions } from "./propertyCompletions";
