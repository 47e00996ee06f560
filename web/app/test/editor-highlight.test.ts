// @vitest-environment jsdom
// The highlighter keeps its marks through edits, highlighting again only the
// blocks an edit changed: after each edit they must be what highlighting the
// whole screen anew gives.
import { afterEach, describe, expect, it } from "vitest";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { DecorationSet, EditorView } from "@codemirror/view";
import { createNoteEditor, DEFAULT_EDITOR_OPTIONS, EMPTY_ENVIRONMENT } from "../src/editor";
import { highlightMarks } from "../src/editor/highlightClasses";

// jsdom measures no layout; CodeMirror asks for text rectangles when it measures.
const NO_RECTS = { length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] } as unknown as DOMRectList;
Range.prototype.getClientRects = () => NO_RECTS;
Range.prototype.getBoundingClientRect = () => new DOMRect();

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
