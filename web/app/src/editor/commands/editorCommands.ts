import type { StateCommand } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { startCompletion } from "@codemirror/autocomplete";
import { indentLess, indentMore, redo, undo } from "@codemirror/commands";
import { foldAll, foldCode, unfoldAll, unfoldCode } from "@codemirror/language";
import { selectNextOccurrence } from "@codemirror/search";
import type { Hotkey } from "@corvane/core";
import { openFind } from "../findPanel";
import { flipToggleAtCursor } from "../livePreview/foldState";
import { BLOCK_TEMPLATES } from "../../completions/blockTemplates";
import { insertBlockTemplate } from "../../completions/insertBlockTemplate";
import type { ActiveEditor } from "./activeEditors";
import { insertHorizontalRule, insertMarkdownLink, insertMathBlock, insertTable, insertWikilink, toggleCodeBlock } from "./blockFormatting";
import { toggleInline } from "./inlineFormatting";
import { deleteLine, duplicateLine, moveLineDown, moveLineUp, nextHeading, previousHeading } from "./lineCommands";
import { setHeading, toggleBlockquote, toggleBulletList, toggleNumberedList, toggleTaskList, toggleTaskStatus } from "./lineFormatting";

/** One editor command: its registry entry and what it does to the active editor. */
export interface EditorCommand {
  readonly id: string;
  readonly name: string;
  readonly icon?: string;
  readonly hotkeys?: readonly Hotkey[];
  /** Available while the pane shows the reading view. */
  readonly reading: boolean;
  run(editor: ActiveEditor): void;
}

function keys(...chords: string[][]): Hotkey[] {
  return chords.map((parts) => ({ mods: parts.slice(0, -1) as Hotkey["mods"], key: parts[parts.length - 1] }));
}

function text(command: StateCommand | ((view: EditorView) => boolean)): (editor: ActiveEditor) => void {
  return (editor) => {
    command(editor.view);
    editor.view.focus();
  };
}

function template(id: string): (editor: ActiveEditor) => void {
  const found = BLOCK_TEMPLATES.find((candidate) => candidate.id === id);
  if (found === undefined) throw new Error(`No block template "${id}"`);
  return (editor) => insertBlockTemplate(editor.view, found);
}

/** The prefix of every editor command id. */
export const EDITOR_COMMAND_PREFIX = "editor:";

/** Inserts the internal link and opens the link suggestions at once. */
function insertWikilinkAndSuggest(editor: ActiveEditor): void {
  insertWikilink(editor.view);
  editor.view.focus();
  startCompletion(editor.view);
}

function entry(id: string, name: string, run: (editor: ActiveEditor) => void, options: { icon?: string; hotkeys?: Hotkey[]; reading?: boolean } = {}): EditorCommand {
  const command: { -readonly [K in keyof EditorCommand]: EditorCommand[K] } = { id: EDITOR_COMMAND_PREFIX + id, name, reading: options.reading ?? false, run };
  if (options.icon) command.icon = options.icon;
  if (options.hotkeys) command.hotkeys = options.hotkeys;
  return command;
}

const HEADING_LEVELS = [1, 2, 3, 4, 5, 6];

/** Every editor command, in registration order. */
export const EDITOR_COMMANDS: readonly EditorCommand[] = [
  entry("toggle-bold", "Toggle bold", text(toggleInline("**")), { icon: "bold", hotkeys: keys(["Mod", "b"]) }),
  entry("toggle-italic", "Toggle italic", text(toggleInline("*")), { icon: "italic", hotkeys: keys(["Mod", "i"]) }),
  entry("toggle-strikethrough", "Toggle strikethrough", text(toggleInline("~~")), { icon: "strikethrough", hotkeys: keys(["Mod", "Shift", "x"]) }),
  entry("toggle-highlight", "Toggle highlight", text(toggleInline("==")), { icon: "highlight", hotkeys: keys(["Mod", "Shift", "h"]) }),
  entry("toggle-inline-code", "Toggle inline code", text(toggleInline("`")), { icon: "code", hotkeys: keys(["Mod", "`"]) }),
  entry("toggle-inline-math", "Toggle inline math", text(toggleInline("$"))),
  entry("toggle-code-block", "Toggle code block", text(toggleCodeBlock), { icon: "code-block", hotkeys: keys(["Mod", "Alt", "c"]) }),
  entry("toggle-blockquote", "Toggle blockquote", text(toggleBlockquote), { icon: "quote", hotkeys: keys(["Mod", "Shift", "."]) }),
  entry("toggle-bullet-list", "Toggle bullet list", text(toggleBulletList), { icon: "list", hotkeys: keys(["Mod", "Shift", "8"]) }),
  entry("toggle-numbered-list", "Toggle numbered list", text(toggleNumberedList), { icon: "list-ordered", hotkeys: keys(["Mod", "Shift", "7"]) }),
  entry("toggle-task-list", "Toggle task list", text(toggleTaskList), { icon: "checkbox", hotkeys: keys(["Mod", "Shift", "9"]) }),
  entry("toggle-task-status", "Toggle task completion", text(toggleTaskStatus), { icon: "check", hotkeys: keys(["Mod", "enter"]) }),
  ...HEADING_LEVELS.map((level) => entry(`set-heading-${level}`, `Heading ${level}`, text(setHeading(level)), { hotkeys: keys(["Mod", "Alt", String(level)]) })),
  entry("clear-heading", "Turn heading into paragraph", text(setHeading(0)), { hotkeys: keys(["Mod", "Alt", "0"]) }),
  entry("insert-link", "Insert Markdown link", text(insertMarkdownLink), { icon: "link", hotkeys: keys(["Mod", "k"]) }),
  entry("insert-wikilink", "Insert internal link", insertWikilinkAndSuggest, { icon: "link", hotkeys: keys(["Mod", "Shift", "k"]) }),
  entry("insert-table", "Insert table", text(insertTable), { icon: "table" }),
  entry("insert-callout", "Insert callout", template("callout"), { icon: "info" }),
  entry("insert-toggle", "Insert toggle", template("toggle"), { icon: "chevron-right" }),
  entry("insert-embed", "Insert web embed", template("embed"), { icon: "globe" }),
  entry("toggle-block", "Open or close the toggle at the cursor", text(flipToggleAtCursor), { icon: "chevron-down" }),
  entry("insert-horizontal-rule", "Insert horizontal rule", text(insertHorizontalRule)),
  entry("insert-math-block", "Insert math block", text(insertMathBlock)),
  entry("attach-file", "Attach file…", (editor) => editor.attachFiles(), { icon: "paperclip" }),
  entry("indent", "Indent", text(indentMore), { hotkeys: keys(["Mod", "]"]) }),
  entry("outdent", "Outdent", text(indentLess), { hotkeys: keys(["Mod", "["]) }),
  entry("undo", "Undo", text(undo), { icon: "history" }),
  entry("redo", "Redo", text(redo)),
  entry("move-line-up", "Move line up", text(moveLineUp), { hotkeys: keys(["Alt", "arrowup"]) }),
  entry("move-line-down", "Move line down", text(moveLineDown), { hotkeys: keys(["Alt", "arrowdown"]) }),
  entry("duplicate-line", "Duplicate line", text(duplicateLine), { hotkeys: keys(["Mod", "Shift", "d"]) }),
  entry("delete-line", "Delete line", text(deleteLine), { hotkeys: keys(["Mod", "Alt", "k"]) }),
  entry("select-next-occurrence", "Select next occurrence", text(selectNextOccurrence), { hotkeys: keys(["Mod", "d"]) }),
  entry("find", "Find in note", (editor) => openFind(editor.view, false), { icon: "search", hotkeys: keys(["Mod", "f"]) }),
  entry("replace", "Find and replace in note", (editor) => openFind(editor.view, true), { icon: "search", hotkeys: keys(["Mod", "h"]) }),
  entry("fold", "Fold at cursor", text(foldCode), { hotkeys: keys(["Mod", "Shift", "["]) }),
  entry("unfold", "Unfold at cursor", text(unfoldCode), { hotkeys: keys(["Mod", "Shift", "]"]) }),
  entry("fold-all", "Fold all headings and lists", text(foldAll)),
  entry("unfold-all", "Unfold all", text(unfoldAll)),
  entry("next-heading", "Go to next heading", text(nextHeading), { hotkeys: keys(["Mod", "Alt", "arrowdown"]) }),
  entry("previous-heading", "Go to previous heading", text(previousHeading), { hotkeys: keys(["Mod", "Alt", "arrowup"]) }),
  entry("toggle-reading-mode", "Toggle Reading view", (editor) => editor.toggleReading(), { icon: "book", hotkeys: keys(["Mod", "e"]), reading: true }),
  entry("mode-source", "Switch to Source mode", (editor) => editor.setMode("source"), { icon: "code", reading: true }),
  entry("mode-live", "Switch to Live Preview", (editor) => editor.setMode("live"), { icon: "edit", reading: true }),
  entry("mode-reading", "Switch to Reading view", (editor) => editor.setMode("reading"), { icon: "book", reading: true }),
];
