// The note editor: CodeMirror set-up, the program's Markdown syntax, keys, commands and live preview.
export { createEditorSlots, createNoteEditor, createNoteEditorState, DEFAULT_EDITOR_OPTIONS, noteEditorExtensions, provideLivePreview, remoteChange } from "./noteEditor";
export type { EditorMode, EditorOptions, NoteEditorConfig, NoteEditorHandle } from "./noteEditor";
export { EMPTY_ENVIRONMENT, editorEnvironment, environmentOf, type EditorEnvironment, type EditorLink, type OpenLinkOptions } from "./environment";
export { FRONTMATTER_MAX_LINES, frontmatterEnd, frontmatterMode, placeAfterFrontmatter, type FrontmatterMode } from "./frontmatterSpan";
export { frontmatterGuard } from "./frontmatterGuard";
export { crBlockId, crFootnote, crFrontmatter, crHighlight, crMath, crTag, editorMarkdownSyntax, FRONTMATTER_SCAN_CHARS, MATH_BLOCK_SCAN_CHARS } from "./syntax";
export { editorHighlighter, editorHighlighting } from "./highlightClasses";
export { markdownKeyBindings, markdownKeymap, markdownShiftTab, markdownTab } from "./markdownKeys";
export { markdownPairing, pairMarkdown } from "./markdownPairing";
export { cellStarts, nextTableCell, previousTableCell } from "./tableNavigation";
export { FLASH_DURATION_MS, flashLine, flashLineField } from "./flashLine";
export { internalLink, linkAt, type FoundLink } from "./linkAtPosition";
export { pointerLinkOpening } from "./pointerLinks";
export { noteFolding } from "./folding";
