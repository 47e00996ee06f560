import { describe, expect, it } from "vitest";
import { EditorSelection } from "@codemirror/state";
import { frontmatterEnd, markdownTab, pairMarkdown, placeAfterFrontmatter } from "../src/editor";
import { editorState, marked, run } from "./editor-fixtures";

describe("frontmatter guard", () => {
  const note = "---\ntitle: x\n---\nbody";

  it.each([
    { mode: "live", at: 5, expected: "---\ntitle: x\n---\nx‸body" },
    { mode: "source", at: 5, expected: "---\ntx‸itle: x\n---\nbody" },
  ] as const)("typing in the frontmatter in $mode mode", ({ mode, at, expected }) => {
    const state = editorState(note, mode).update({ selection: EditorSelection.cursor(at) }).state;
    const typed = state.update({ changes: { from: state.selection.main.head, insert: "x" }, selection: EditorSelection.cursor(state.selection.main.head + 1), userEvent: "input.type" });
    expect(marked(typed.state)).toBe(expected);
    expect(typed.state.selection.main.head).toBe(expected.indexOf("‸"));
  });

  it("moves the cursor out of hidden frontmatter, except in a note that is only frontmatter", () => {
    expect(editorState(note, "live").update({ selection: EditorSelection.cursor(2) }).state.selection.main.head).toBe(note.indexOf("body"));
    const only = editorState("---\na: 1\n---", "live").update({ selection: EditorSelection.cursor(2) }).state;
    expect(only.selection.main.head).toBe(2);
    const atEnd = editorState("---\na: 1\n---", "live");
    const typed = atEnd.update({ changes: { from: 5, insert: "x" }, userEvent: "input.type" }).state;
    expect(typed.doc.toString()).toBe("---\na: 1\n---\nx");
  });

  it("answers the frontmatter's end and where insertions go", () => {
    const state = editorState(note);
    expect(frontmatterEnd(state)).toBe(16);
    expect(placeAfterFrontmatter(state, 3, 4)).toEqual({ from: 16, to: 16, moved: true });
    expect(placeAfterFrontmatter(state, 18, 18)).toEqual({ from: 18, to: 18, moved: false });
    expect(frontmatterEnd(editorState("---\nno closer"))).toBeNull();
  });
});

describe("Markdown pairing", () => {
  function type(text: string, char: string): string {
    const state = editorState(text);
    const tr = pairMarkdown(state, char);
    if (tr) return marked(tr.state);
    const head = state.selection.main.head;
    return marked(state.update({ changes: { from: head, insert: char }, selection: EditorSelection.cursor(head + 1) }).state);
  }

  it.each([
    ["=‸", "=", "==‸=="],
    ["==‸==", "=", "===‸="],
    ["‸", "*", "*‸"],
    ["a ‸", "*", "a *‸*"],
    ["*‸*", "*", "**‸**"],
    ["word‸", "_", "word_‸"],
    ["‸x‸", "~", "~‸x‸~"],
    ["`code ‸`", "*", "`code *‸`"],
  ])("%j with %j gives %j", (text, char, expected) => {
    expect(type(text, char)).toBe(expected);
  });
});

describe("Tab", () => {
  it("appends a row after the last cell of a table, with the cursor in its first cell", () => {
    const table = "| a | b |\n| --- | --- |\n| c | d ‸|";
    const { state } = run(editorState(table), markdownTab);
    expect(marked(state)).toBe("| a | b |\n| --- | --- |\n| c | d |\n| ‸| |");
  });

  it("moves to the next cell, indents list items and else inserts a tab", () => {
    expect(marked(run(editorState("| ‸a | b |\n| --- | --- |"), markdownTab).state)).toBe("| a | ‸b |\n| --- | --- |");
    expect(run(editorState("- item‸"), markdownTab).state.doc.toString()).toBe("    - item");
    expect(marked(run(editorState("word‸"), markdownTab).state)).toBe("word\t‸");
  });
});
