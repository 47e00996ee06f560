// The command palette and the quick switcher, the shared "new note" action, and
// the emoji search that the note-icon picker uses.
export { EMOJI_CATEGORIES, type EmojiCategory, type EmojiEntry } from "./emojiTable";
export { EMOJI_SCORE_EXACT, EMOJI_SCORE_KEYWORD, EMOJI_SCORE_NAME, noEmojiMatchText, scoreEmoji, searchEmoji } from "./searchEmoji";
export { createNoteFailureText, createNoteHere, type NoteCreationContext } from "./createNoteHere";
export { createNoteFromQuery } from "./createNoteFromQuery";
export { parseNewNoteQuery, type NewNoteQuery } from "./parseNewNoteQuery";
export { PALETTE_ROW_LIMIT, RECENT_COMMAND_BONUS, RECENT_COMMAND_BONUS_STEP, SECTION_MATCH_PENALTY, rankCommands, type PaletteRow } from "./rankCommands";
export { CREATE_ROW_ID, SWITCHER_RESULT_LIMIT, switcherRows, type SwitcherRow } from "./switcherRows";
export { OverlayPanel, type OverlayPanelProps } from "./OverlayPanel";
export { CommandPalette, type OverlayProps } from "./CommandPalette";
export { QuickSwitcher } from "./QuickSwitcher";
export { Overlays } from "./Overlays";
