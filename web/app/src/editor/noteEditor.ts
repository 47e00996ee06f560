import { Annotation, Compartment, EditorState, Prec, Transaction, type ChangeSet, type Extension, type StateEffect, type Text } from "@codemirror/state";
import {
  EditorView,
  crosshairCursor,
  drawSelection,
  dropCursor,
  highlightActiveLine,
  keymap,
  lineNumbers,
  rectangularSelection,
  type ViewUpdate,
} from "@codemirror/view";
import { history } from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { codeLanguageFor, whenCodeLanguagesLoad } from "./codeLanguages";
import { editorEnvironment, type EditorEnvironment } from "./environment";
import { flashLineField } from "./flashLine";
import { noteFolding } from "./folding";
import { frontmatterGuard } from "./frontmatterGuard";
import { frontmatterMode, type FrontmatterMode } from "./frontmatterSpan";
import { editorKeymap } from "./editorKeys";
import { editorHighlighting } from "./highlightClasses";
import { markdownKeymap } from "./markdownKeys";
import { markdownPairing } from "./markdownPairing";
import { pointerLinkOpening } from "./pointerLinks";
import { editorMarkdownSyntax, parseAhead } from "./syntax";
import { findAndReplace } from "./findPanel";
import { livePreview } from "./livePreview/livePreview";
import { noteCompletions } from "../completions/noteCompletions";
import { pasteAndDrop } from "../paste/pasteAndDrop";

/** How a Markdown pane shows its note. */
export type EditorMode = "source" | "live" | "reading";

/** The editor's options, derived from the editor settings by the view. */
export interface EditorOptions {
  readonly lineNumbers: boolean;
  readonly tabSize: number;
  readonly useTabs: boolean;
  readonly spellcheck: boolean;
  readonly autoPairBrackets: boolean;
  readonly autoPairMarkdown: boolean;
  readonly foldHeadings: boolean;
  readonly strictLineBreaks: boolean;
  readonly frontmatter: FrontmatterMode;
  readonly readOnly: boolean;
}

/** The options of an editor without settings. */
export const DEFAULT_EDITOR_OPTIONS: EditorOptions = {
  lineNumbers: false,
  tabSize: 4,
  useTabs: false,
  spellcheck: true,
  autoPairBrackets: true,
  autoPairMarkdown: true,
  foldHeadings: true,
  strictLineBreaks: false,
  frontmatter: "visible",
  readOnly: false,
};

/** Marks transactions that carry changes from the document model, not from the user. */
export const remoteChange = Annotation.define<boolean>();

/** What `createNoteEditor` builds an editor from. */
export interface NoteEditorConfig {
  readonly parent: HTMLElement;
  /** The note's text; the model's lines are taken as they are, without joining and splitting them again. */
  readonly text: string | Text;
  readonly lineEnding: "\n" | "\r\n";
  readonly environment: EditorEnvironment;
  readonly mode: EditorMode;
  readonly options: EditorOptions;
  /** Every update that changed the document and is not marked remote. */
  readonly onUserChange?: (update: ViewUpdate) => void;
  /** Every update. */
  readonly onUpdate?: (update: ViewUpdate) => void;
}

/** A note editor and the operations the view drives it with. */
export interface NoteEditorHandle {
  readonly view: EditorView;
  setMode(mode: EditorMode): void;
  applySettings(options: EditorOptions): void;
  applyRemote(changes: ChangeSet): void;
  destroy(): void;
}

const BRACKETS_DATA = EditorState.languageData.of(() => [{ closeBrackets: { brackets: ["(", "[", "{", '"', "`"] } }]);

function markdownSupport(): Extension {
  return markdown({
    base: markdownLanguage,
    codeLanguages: (info) => codeLanguageFor(info),
    extensions: [editorMarkdownSyntax],
    addKeymap: false,
  });
}

function effectiveFrontmatter(mode: EditorMode, options: EditorOptions): FrontmatterMode {
  return mode === "source" ? "source" : options.frontmatter;
}

interface Slots {
  language: Compartment;
  mode: Compartment;
  lineNumbers: Compartment;
  indent: Compartment;
  spellcheck: Compartment;
  brackets: Compartment;
  pairing: Compartment;
  folding: Compartment;
  readOnly: Compartment;
  frontmatter: Compartment;
}

const slotContent = {
  mode: (mode: EditorMode) => (mode === "live" ? livePreview : []),
  lineNumbers: (options: EditorOptions) => (options.lineNumbers ? lineNumbers() : []),
  indent: (options: EditorOptions) => [
    EditorState.tabSize.of(Math.max(1, options.tabSize)),
    indentUnit.of(options.useTabs ? "\t" : " ".repeat(Math.max(1, options.tabSize))),
  ],
  spellcheck: (options: EditorOptions) =>
    EditorView.contentAttributes.of({ spellcheck: options.spellcheck ? "true" : "false", autocorrect: options.spellcheck ? "on" : "off" }),
  brackets: (options: EditorOptions) => (options.autoPairBrackets ? [BRACKETS_DATA, closeBrackets(), keymap.of(closeBracketsKeymap)] : []),
  pairing: (options: EditorOptions) => (options.autoPairMarkdown ? markdownPairing : []),
  folding: (options: EditorOptions) => noteFolding(options.foldHeadings),
  readOnly: (options: EditorOptions) => [EditorState.readOnly.of(options.readOnly), EditorView.editable.of(!options.readOnly)],
  frontmatter: (mode: EditorMode, options: EditorOptions) => frontmatterMode.of(effectiveFrontmatter(mode, options)),
};

/**
 * The editor's own caret and selection rules in place of the drawn selection's
 * theme, which also makes the browser's selection inside lines transparent.
 * The note's stylesheet gives that selection its colour over that rule
 * everywhere in the editor, and Chromium resolved the overridden rule anew for
 * every element of every line drawn, much of the style work of a scroll step.
 * The native caret stays hidden for the drawn one, shown in a focused element
 * inside the content, whose selection keeps the system colour.
 */
const selectionRules = Prec.highest(
  EditorView.theme({
    ".cm-line": { caretColor: "transparent !important" },
    ".cm-content": {
      caretColor: "transparent !important",
      "& :focus": {
        caretColor: "initial !important",
        "&::selection, & ::selection": { backgroundColor: "Highlight !important" },
      },
    },
  }),
);

/** Whether an extension brings a style module with rules for the browser's selection. */
function stylesSelection(extension: Extension): boolean {
  return EditorState.create({ extensions: extension })
    .facet(EditorView.styleModule)
    .some((module) => module.getRules().includes("::selection"));
}

let selectionDrawingMade: Extension | undefined;

/** The drawn selection and cursor, with `selectionRules` for its theme; as given where that theme cannot be told apart. Made once. */
function selectionDrawing(): Extension {
  if (selectionDrawingMade !== undefined) return selectionDrawingMade;
  const parts = drawSelection();
  if (!Array.isArray(parts)) return (selectionDrawingMade = parts);
  const kept = parts.filter((part: Extension) => !stylesSelection(part));
  return (selectionDrawingMade = kept.length === parts.length - 1 ? [...kept, selectionRules] : parts);
}

/** Every extension of a note editor, in their fixed order, with the slots that options reconfigure. */
export function noteEditorExtensions(config: Pick<NoteEditorConfig, "environment" | "mode" | "options" | "lineEnding">, slots: Slots, listener: Extension = []): Extension {
  const { options, mode } = config;
  return [
    editorEnvironment.of(config.environment),
    slots.language.of(markdownSupport()),
    parseAhead,
    editorHighlighting,
    history(),
    selectionDrawing(),
    dropCursor(),
    rectangularSelection(),
    crosshairCursor(),
    highlightActiveLine(),
    EditorState.allowMultipleSelections.of(true),
    EditorView.lineWrapping,
    config.lineEnding === "\r\n" ? EditorState.lineSeparator.of("\r\n") : [],
    pointerLinkOpening,
    flashLineField,
    frontmatterGuard,
    slots.mode.of(slotContent.mode(mode)),
    slots.lineNumbers.of(slotContent.lineNumbers(options)),
    slots.indent.of(slotContent.indent(options)),
    slots.spellcheck.of(slotContent.spellcheck(options)),
    slots.brackets.of(slotContent.brackets(options)),
    slots.pairing.of(slotContent.pairing(options)),
    slots.folding.of(slotContent.folding(options)),
    slots.readOnly.of(slotContent.readOnly(options)),
    slots.frontmatter.of(slotContent.frontmatter(mode, options)),
    markdownKeymap,
    editorKeymap,
    noteCompletions,
    pasteAndDrop,
    findAndReplace,
    listener,
    EditorView.contentAttributes.of({ "aria-label": "Note editor", "aria-multiline": "true" }),
  ];
}

/** Fresh slots for one editor. */
export function createEditorSlots(): Slots {
  return {
    language: new Compartment(),
    mode: new Compartment(),
    lineNumbers: new Compartment(),
    indent: new Compartment(),
    spellcheck: new Compartment(),
    brackets: new Compartment(),
    pairing: new Compartment(),
    folding: new Compartment(),
    readOnly: new Compartment(),
    frontmatter: new Compartment(),
  };
}

/** Builds the editor of a Markdown pane. Options change by reconfiguring slots, never by rebuilding. */
export function createNoteEditor(config: NoteEditorConfig): NoteEditorHandle {
  const slots = createEditorSlots();
  let mode = config.mode;
  let options = config.options;
  const listener = EditorView.updateListener.of((update) => {
    if (update.docChanged && !update.transactions.some((tr) => tr.annotation(remoteChange))) config.onUserChange?.(update);
    config.onUpdate?.(update);
  });
  // Built apart from the page and then put in: the editor reads the page's
  // selection after its first drawing, which in a connected editor lays out
  // everything just drawn before the editor has measured it.
  const view = new EditorView({ state: EditorState.create({ doc: config.text, extensions: noteEditorExtensions(config, slots, listener) }) });
  config.parent.appendChild(view.dom);
  const stopWaiting = whenCodeLanguagesLoad(() => {
    if (view.dom.isConnected) view.dispatch({ effects: slots.language.reconfigure(markdownSupport()) });
  });

  return {
    view,
    setMode(next) {
      if (next === mode) return;
      mode = next;
      view.dispatch({
        effects: [slots.mode.reconfigure(slotContent.mode(mode)), slots.frontmatter.reconfigure(slotContent.frontmatter(mode, options))],
      });
    },
    applySettings(next) {
      const effects: StateEffect<unknown>[] = [];
      const changed = (keys: (keyof EditorOptions)[]) => keys.some((key) => next[key] !== options[key]);
      if (changed(["lineNumbers"])) effects.push(slots.lineNumbers.reconfigure(slotContent.lineNumbers(next)));
      if (changed(["tabSize", "useTabs"])) effects.push(slots.indent.reconfigure(slotContent.indent(next)));
      if (changed(["spellcheck"])) effects.push(slots.spellcheck.reconfigure(slotContent.spellcheck(next)));
      if (changed(["autoPairBrackets"])) effects.push(slots.brackets.reconfigure(slotContent.brackets(next)));
      if (changed(["autoPairMarkdown"])) effects.push(slots.pairing.reconfigure(slotContent.pairing(next)));
      if (changed(["foldHeadings"])) effects.push(slots.folding.reconfigure(slotContent.folding(next)));
      if (changed(["readOnly"])) effects.push(slots.readOnly.reconfigure(slotContent.readOnly(next)));
      if (changed(["frontmatter"])) effects.push(slots.frontmatter.reconfigure(slotContent.frontmatter(mode, next)));
      options = next;
      if (effects.length > 0) view.dispatch({ effects });
    },
    applyRemote(changes) {
      view.dispatch({ changes, annotations: [remoteChange.of(true), Transaction.addToHistory.of(false)] });
    },
    destroy() {
      stopWaiting();
      view.destroy();
    },
  };
}

/** The state a note editor starts with, without a view: for tests and measurements. */
export function createNoteEditorState(config: Pick<NoteEditorConfig, "text" | "environment" | "mode" | "options" | "lineEnding">): EditorState {
  return EditorState.create({ doc: config.text, extensions: noteEditorExtensions(config, createEditorSlots()) });
}
