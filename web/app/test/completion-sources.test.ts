// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { CompletionContext, type Completion } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import type { LinkSuggestion } from "@corvane/vault-engine";
import { blockTemplateCompletions, wikilinkCompletions } from "../src/completions";
import { EMPTY_ENVIRONMENT, type EditorEnvironment } from "../src/editor";
import { editorState, marked, MARK } from "./editor-fixtures";

const suggestion = (title: string, kind: LinkSuggestion["kind"] = "note"): LinkSuggestion => ({ kind, path: title + ".md", title, insertText: title, score: 1, matchRanges: [] });

const environment: EditorEnvironment = {
  ...EMPTY_ENVIRONMENT,
  suggestLinks: (query) => [suggestion("Plan"), suggestion("Planet"), suggestion(query, "create")].filter((item) => item.title.startsWith(query)),
};

function contextAt(text: string) {
  const state = editorState(text, "source", environment);
  return { state, context: new CompletionContext(state, state.selection.main.head, false) };
}

function accept(text: string, option: Completion, from: number): string {
  const { state } = contextAt(text);
  const view = new EditorView({ state, parent: document.body });
  (option.apply as (view: EditorView, completion: Completion, from: number, to: number) => void)(view, option, from, state.selection.main.head);
  const result = marked(view.state);
  view.destroy();
  return result;
}

describe("wikilink completions", () => {
  it.each([
    ["[[Pl" + MARK + "]]", "[[Plan]]" + MARK],
    ["see [[Pl" + MARK, "see [[Plan]]" + MARK],
    ["![[Pl" + MARK + "]] after", "![[Plan]]" + MARK + " after"],
  ])("accepting Plan in %j gives %j", (text, expected) => {
    const { context } = contextAt(text);
    const result = wikilinkCompletions(context)!;
    expect(result.options.map((option) => option.label)).toEqual(["Plan", "Planet", 'Create "Pl"']);
    expect(accept(text, result.options[0], result.from)).toBe(expected);
  });

  it.each(["[Pl" + MARK, "[[a|Pl" + MARK, "`[[Pl" + MARK + "`", "```\n[[Pl" + MARK + "\n```"])("stays silent in %j", (text) => {
    expect(wikilinkCompletions(contextAt(text).context)).toBeNull();
  });
});

describe("block template completions", () => {
  it.each([
    ["/ta" + MARK, ["Table", "Task"]],
    ["x /ta" + MARK, ["Table", "Task"]],
    ["a/ta" + MARK, null],
    ["/zz" + MARK, null],
    ["---\nk: /ta" + MARK + "\n---\nbody", null],
    ["/h" + MARK, ["Heading 1", "Heading 2", "Heading 3", "Divider"]],
  ])("%j offers %j", (text, labels) => {
    const result = blockTemplateCompletions(contextAt(text).context);
    expect(result === null ? null : result.options.map((option) => option.label)).toEqual(labels);
  });
});
