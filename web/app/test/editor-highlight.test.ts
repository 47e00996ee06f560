// @vitest-environment jsdom
// The highlighter highlights each block in view from its own subtree, and
// when the screen moves it keeps the marks drawn already and highlights only
// the blocks that came into view: after each edit and each move the marks
// must be what a walk of the whole tree over the screen gives.
import { afterEach, describe, expect, it } from "vitest";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { Range as DecorationRange } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView } from "@codemirror/view";
import { highlightTree } from "@lezer/highlight";
import type { Tree } from "@lezer/common";
import { createNoteEditor, createNoteEditorState, DEFAULT_EDITOR_OPTIONS, editorHighlighter, EMPTY_ENVIRONMENT } from "../src/editor";
import { highlightMarks, movedHighlight } from "../src/editor/highlightClasses";
import { stubTextRects } from "./editor-fixtures";

stubTextRects();

const editors: { destroy(): void }[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

function marks(set: DecorationSet): string[] {
  const out: string[] = [];
  set.between(0, 1e9, (from, to, value) => {
    out.push(`${from}-${to} ${String(value.spec.class)}`);
  });
  return out;
}

const NOTE = [
  "# Title",
  "",
  "Some *soft* text with `code` and a [[Link]] #tag.",
  "",
  "Second paragraph **bold** here.",
  "",
  "- item one",
  "- [ ] task two",
  "",
  "> quoted ==mark==",
  "",
  "```js",
  "const value = 1;",
  "```",
  "",
  "```",
  "plain **text**",
  "```",
  "",
  "Last line $x^2$ end.",
  "",
  "```",
  "first plain",
  "second plain",
  "```",
].join("\n");

/** An editor over `NOTE`, once the language of its fenced block has loaded and the note is parsed and highlighted. */
async function open(mode: "source" | "live"): Promise<EditorView> {
  const handle = createNoteEditor({ parent: document.body, text: NOTE, lineEnding: "\n", environment: EMPTY_ENVIRONMENT, mode, options: DEFAULT_EDITOR_OPTIONS });
  editors.push(handle);
  const view = handle.view;
  for (let wait = 0; wait < 200 && !marks(highlightMarks(view).kept).some((mark) => mark.includes("cm-hl-keyword")); wait++) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    ensureSyntaxTree(view.state, view.state.doc.length, 5_000);
    view.dispatch({});
  }
  return view;
}

/** Edits, each found by the text it goes before (or replaces). */
const EDITS: { name: string; at: string; remove?: number; insert: string }[] = [
  { name: "a key in a paragraph", at: "text with", insert: "x" },
  { name: "a key that makes emphasis", at: "Second", insert: "*" },
  { name: "a key in a fenced block", at: "= 1;", insert: "2" },
  { name: "a list item", at: "- [ ] task", insert: "- new item\n" },
  { name: "a blank line removed, joining paragraphs", at: "\n*Second", remove: 1, insert: "" },
  { name: "a fence that opens over the rest", at: "- item one", insert: "```\n" },
  { name: "that fence removed", at: "```\n- item one", remove: 4, insert: "" },
  { name: "a heading at the start", at: "# Title", insert: "## Head\n" },
  { name: "a closing fence removed, so the next fence closes the block", at: "```\n\n```\nplain", remove: 4, insert: "" },
  { name: "that fence put back", at: "\n```\nplain", insert: "```\n" },
  { name: "a key on the second line of a block", at: "second plain", insert: "x" },
];

describe("highlighting through edits", () => {
  for (const mode of ["source", "live"] as const) {
    it(`in ${mode} mode stays what highlighting anew gives`, async () => {
      const view = await open(mode);
      expect(marks(highlightMarks(view).kept)).toContain("145-150 cm-hl-keyword");
      let compared = 0;
      for (const edit of EDITS) {
        const from = view.state.doc.toString().indexOf(edit.at);
        expect(from, edit.name).toBeGreaterThanOrEqual(0);
        view.dispatch({ changes: { from, to: from + (edit.remove ?? 0), insert: edit.insert }, userEvent: "input.type" });
        // Until the parser reaches the end of the screen, marks are kept mapped on purpose.
        if (syntaxTree(view.state).length < view.state.doc.length) continue;
        const { kept, fresh } = highlightMarks(view);
        expect(marks(kept), edit.name).toEqual(marks(fresh));
        compared++;
      }
      expect(compared).toBeGreaterThan(EDITS.length / 2);
    });
  }
});

/** The marks of `tree` over `spans`, highlighted from nothing. */
function highlighted(tree: Tree, spans: { from: number; to: number }[]): DecorationSet {
  const ranges: DecorationRange<Decoration>[] = [];
  const put = (start: number, end: number, style: string) => ranges.push(Decoration.mark({ class: style }).range(start, end));
  for (const { from, to } of spans) highlightTree(tree, editorHighlighter, put, from, to);
  return Decoration.set(ranges);
}

describe("highlighting as the screen moves", () => {
  const text = Array.from({ length: 12 }, () => NOTE).join("\n\n");
  const state = createNoteEditorState({ text, environment: EMPTY_ENVIRONMENT, mode: "source", options: DEFAULT_EDITOR_OPTIONS, lineEnding: "\n" });
  const tree = ensureSyntaxTree(state, text.length, 5_000)!;
  // Edges in the middle of a fenced block, a list, a quote and a paragraph's word.
  const inFence = text.indexOf("value", 600);
  const inList = text.indexOf("task two", 900);
  const inQuote = text.indexOf("quoted", 1_500);
  const inWord = text.indexOf("paragraph", 2_000) + 3;
  const cases: { name: string; before: { from: number; to: number }[]; after: { from: number; to: number }[] }[] = [
    { name: "down, overlapping", before: [{ from: inFence, to: inQuote }], after: [{ from: inList, to: inWord }] },
    { name: "up, overlapping", before: [{ from: inList, to: inWord }], after: [{ from: inFence, to: inQuote }] },
    { name: "a jump past everything drawn", before: [{ from: 0, to: inFence }], after: [{ from: inQuote, to: text.length }] },
    { name: "the same stretch", before: [{ from: inFence, to: inWord }], after: [{ from: inFence, to: inWord }] },
    { name: "cut short at the end only", before: [{ from: inFence, to: inWord }], after: [{ from: inFence, to: inQuote }] },
    { name: "grown at the start only", before: [{ from: inList, to: inWord }], after: [{ from: inFence, to: inWord }] },
    { name: "two stretches become one", before: [{ from: 0, to: inFence }, { from: inQuote, to: inWord }], after: [{ from: inList, to: text.length }] },
    { name: "one stretch becomes two", before: [{ from: inFence, to: inWord }], after: [{ from: 0, to: inList }, { from: inQuote, to: text.length }] },
  ];
  for (const { name, before, after } of cases) {
    it(`keeps what highlighting anew gives: ${name}`, () => {
      const moved = movedHighlight(state, tree, highlighted(tree, before), before, after);
      expect(marks(moved)).toEqual(marks(highlighted(tree, after)));
    });
  }
});
