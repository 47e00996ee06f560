// The Markdown view: note tabs with their editor, reading view, title, properties and banners.
import "./noteContent.css";
export { markdownViewDefinition } from "./markdownViewDefinition";
export { registerLeafCommandHandler, runActiveLeafCommand, type LeafCommandHandler } from "./leafCommandHandlers";
export { createHoverPreview, HOVER_HIDE_DELAY_MS, HOVER_MAX_LINES, HOVER_SHOW_DELAY_MS, type HoverPreview } from "./hoverPreview";
export { effectiveMode, initialEditingMode, isEditorMode } from "./paneModes";
export { toggledTaskLine } from "./taskToggle";
export { navigationTargetOf, targetLine, type NavigationTarget } from "./navigationTarget";
export { FORBIDDEN_NAME_NOTICE, hasForbiddenCharacter, renameConfirmation, type RenameConfirmation } from "./noteRename";
export { insertAtCursor } from "./insertAtCursor";
export { editorMayTakeFocus } from "./editorFocus";
export { leaveFrontmatter, typeCommandSlash } from "./toolbarEdits";
export { bodyCounts, cursorStatus } from "./editorStatus";
export { editorOptionsFor, paneStyle } from "./paneSettings";
