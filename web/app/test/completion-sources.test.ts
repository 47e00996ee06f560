// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { CompletionContext, type Completion } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import type { LinkSuggestion } from "@corvane/vault-engine";
import { blockTemplateCompletions, propertyCompletions, wikilinkCompletions } from "../src/completions";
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

describe("frontmatter property completions", () => {
  const vault: EditorEnvironment = {
    ...EMPTY_ENVIRONMENT,
    allTags: () => [{ tag: "#travel", count: 3 }, { tag: "#home", count: 1 }],
    propertyValues: (key) => (key === "status" ? ["open", "done"] : []),
    propertyKeys: () => [{ key: "status", type: "text", count: 4 }],
  };
  const at = (text: string) => {
    const state = editorState(text, "source", vault);
    return propertyCompletions(new CompletionContext(state, state.selection.main.head, false));
  };

  it.each([
    ["---\ntags: [a, " + MARK + "\n---\nbody", ["travel", "home"], 14],
    ["---\ntags: [a, ho" + MARK + "\n---\nbody", ["travel", "home"], 14],
    ["---\nstatus: o" + MARK + "\n---\n", ["open", "done"], 12],
    ["---\nstatus:\n  - a\n  - " + MARK + "\n---\n", ["open", "done"], 22],
    ["---\nsta" + MARK + "\n---\n", ["status"], 4],
  ])("%j offers %j", (text, labels, from) => {
    const result = at(text);
    expect(result?.options.map((option) => option.label)).toEqual(labels);
    expect(result?.from).toBe(from);
  });

  it.each(["tags: [a, " + MARK, "---\nx: 1\n---\ntags: [a, " + MARK, "---\nother: 1\nnote\n  - " + MARK + "\n---\n"])("stays silent in %j", (text) => {
    expect(at(text)).toBeNull();
  });
});
