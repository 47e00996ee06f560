// Completions of the note editor: wikilinks and the "/" block templates.
export { BLOCK_TEMPLATES, matchingTemplates, type BlockTemplate } from "./blockTemplates";
export { blockTemplateCompletions, inQuietContext, LINK_SUGGESTION_LIMIT, wikilinkCompletions } from "./noteCompletionSources";
