// @vitest-environment jsdom
// Every insertion of the editor, run over the same note written with LF and
// with CRLF: the text that lands, where the cursor lands, and no line break
// other than the note's own, right up to the note's very end.
import { afterEach, describe, expect, it } from "vitest";
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import {
  createNoteEditor,
  DEFAULT_EDITOR_OPTIONS,
  EMPTY_ENVIRONMENT,
  editorText,
  frontmatterEnd,
  insertHorizontalRule,
  insertMathBlock,
  insertTable,
  toggleCodeBlock,
  duplicateLine,
  moveLineUp,
  markdownTab,
  type EditorEnvironment,
} from "../src/editor";
import { BLOCK_TEMPLATES, insertBlockTemplate } from "../src/completions";
import { attachFiles, handlePaste } from "../src/paste";
import { insertAtCursor } from "../src/markdownView";
import { leaveFrontmatter } from "../src/markdownView/toolbarEdits";
import { replaceEditorText, setProperty, editorTextOf } from "../src/properties";
import { MARK, marked, stubTextRects } from "./editor-fixtures";

stubTextRects();

const NOTE = "---\ntitle: x\n---\n# Note\n\nlast line‸";
const ONLY_FRONTMATTER = "---\ntitle: x\n---‸";
const TABLE = "| a | b |\n| --- | --- |\n| 1 | 2 |‸";

const environment: EditorEnvironment = { ...EMPTY_ENVIRONMENT, attach: ({ name }) => Promise.resolve(`![[${name}]]`) };

function pasteEvent(html: string, text: string): ClipboardEvent {
  const event = new Event("paste", { cancelable: true, bubbles: true }) as ClipboardEvent;
  const data = { getData: (kind: string) => (kind === "text/html" ? html : kind === "text/plain" ? text : ""), files: [], types: ["text/plain", "text/html"] };
  Object.defineProperty(event, "clipboardData", { value: data });
  return event;
}

const file = (name: string) => ({ name, type: "image/png", arrayBuffer: () => Promise.resolve(new ArrayBuffer(1)) });

interface Case {
  readonly name: string;
  readonly note: string;
  readonly run: (view: EditorView) => void | Promise<void>;
  readonly expected: string;
}

const CASES: Case[] = [
  { name: "Insert table", note: NOTE, run: (view) => insertTable(view), expected: "last line\n| Column 1 | Column 2 |\n| --- | --- |\n|  |  |\n‸" },
  { name: "Insert horizontal rule", note: NOTE, run: (view) => insertHorizontalRule(view), expected: "last line\n\n---\n‸" },
  { name: "Insert math block", note: NOTE, run: (view) => insertMathBlock(view), expected: "last line\n$$\n‸\n$$" },
  { name: "Toggle code block", note: NOTE, run: (view) => toggleCodeBlock(view), expected: "```\n‸last line‸\n```" },
  { name: "Move line up", note: NOTE, run: (view) => moveLineUp(view), expected: "# Note\nlast line‸\n" },
  { name: "Duplicate line", note: NOTE, run: (view) => duplicateLine(view), expected: "last line‸\nlast line" },
  { name: "callout template", note: NOTE, run: (view) => insertBlockTemplate(view, BLOCK_TEMPLATES.find((t) => t.id === "callout")!), expected: "last line\n> [!note] ‸Title‸\n> Text" },
  {
    name: "rich paste",
    note: NOTE,
    run: (view) => void handlePaste(view, pasteEvent('<ul><li><a href="https://a.example/">A</a></li><li>B</li></ul>', "A\nB")),
    expected: "last line- [A](https://a.example/)\n- B‸",
  },
  { name: "attached files", note: NOTE, run: (view) => attachFiles(view, [file("a.png"), file("b.png")]), expected: "last line![[a.png]]\n![[b.png]]‸" },
  { name: "insert at cursor", note: NOTE, run: (view) => insertAtCursor(view, "Template\nline", { cursorOffset: 9 }), expected: "last lineTemplate\n‸line" },
  { name: "insert at cursor in the frontmatter", note: ONLY_FRONTMATTER, run: (view) => insertAtCursor(view, "a\nb"), expected: "---\ntitle: x\n---\na\nb‸" },
  { name: "toolbar leaving the frontmatter", note: ONLY_FRONTMATTER, run: (view) => view.dispatch(leaveFrontmatter(view.state)!), expected: "---\ntitle: x\n---\n‸" },
  { name: "Tab on a table's last cell", note: TABLE, run: (view) => void markdownTab(view), expected: "| 1 | 2 |\n| ‸| |" },
  {
    name: "typing into hidden frontmatter",
    note: NOTE,
    run: (view) => view.dispatch({ changes: { from: 5, insert: editorText("a\nb") }, userEvent: "input.paste" }),
    expected: "---\na\nb‸# Note",
  },
  {
    name: "adding a property",
    note: NOTE,
    run: (view) => void replaceEditorText(view, setProperty(editorTextOf(view), "due", "2026-01-01")),
    expected: "---\ntitle: x\ndue: 2026-01-01\n---\n# Note",
  },
];

const editors: { destroy(): void }[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

function open(note: string, eol: "\n" | "\r\n"): EditorView {
  const at = note.indexOf(MARK);
  const text = note.split(MARK).join("").split("\n").join(eol);
  const handle = createNoteEditor({ parent: document.body, text, lineEnding: eol, environment, mode: "live", options: DEFAULT_EDITOR_OPTIONS });
  editors.push(handle);
  handle.view.dispatch({ selection: EditorSelection.cursor(at) });
  return handle.view;
}

describe.each([
  ["LF", "\n"],
  ["CRLF", "\r\n"],
] as const)("in a note with %s line endings", (_name, eol) => {
  it.each(CASES)("$name", async ({ note, run, expected }) => {
    const view = open(note, eol);
    await run(view);
    const lines = [...view.state.doc.iterLines()];
    expect(lines.filter((line) => /[\r\n]/.test(line))).toEqual([]);
    expect(marked(view.state)).toContain(expected);
    const saved = view.state.doc.sliceString(0, view.state.doc.length, eol);
    expect(saved.replaceAll(eol, "")).not.toMatch(/[\r\n]/);
    if (note === NOTE) expect(frontmatterEnd(view.state)).not.toBeNull();
  });
});

describe("bad input into a CRLF note", () => {
  it.each([
    ["4,000 levels deep", "<div>".repeat(4_000) + "<b>deep</b> text" + "</div>".repeat(4_000), "deep text"],
    // A megabyte here (the test page's parser is slow); the benchmark times the same conversion in a browser.
    ["of 1 MB", "<p><em>many</em> words here</p>".repeat(34_000), "*many* words here"],
  ])("pastes HTML %s at the very end, losing nothing", (_name, html, expected) => {
    const view = open(NOTE, "\r\n");
    const before = view.state.doc.toString();
    expect(() => handlePaste(view, pasteEvent(html, "plain"))).not.toThrow();
    const after = view.state.doc.toString();
    expect(after.startsWith(before)).toBe(true);
    expect(after.slice(before.length)).toContain(expected);
    expect([...view.state.doc.iterLines()].filter((line) => /[\r\n]/.test(line))).toEqual([]);
  }, 60_000); // jsdom's HTML parser takes seconds for these on a loaded machine

  it("draws a note whose every line is a formula", () => {
    const lines = Array.from({ length: 2_000 }, (_, index) => `$x_{${index}}^2$`);
    const view = open(lines.join("\n") + "‸", "\r\n");
    expect(view.state.doc.lines).toBe(2_000);
    expect(view.dom.querySelectorAll(".cm-cr-math-inline").length).toBeGreaterThan(0);
  });
});
