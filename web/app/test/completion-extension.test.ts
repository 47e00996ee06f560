// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { CompletionContext, insertCompletionText, type Completion, type CompletionResult } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import type { LinkSuggestion } from "@corvane/vault-engine";
import { BLOCK_TEMPLATES, calloutCompletions, insertBlockTemplate, NOTE_COMPLETION_SOURCES, tagCompletions, wikilinkCompletions } from "../src/completions";
import { EMPTY_ENVIRONMENT, type EditorEnvironment } from "../src/editor";
import { editorState, marked, MARK } from "./editor-fixtures";

const suggestion = (kind: LinkSuggestion["kind"], title: string, extra: Partial<LinkSuggestion> = {}): LinkSuggestion => ({
  kind,
  path: "Plans/Plan.md",
  title,
  insertText: title,
  score: 1,
  matchRanges: [[0, 2]],
  ...extra,
});

const environment: EditorEnvironment = {
  ...EMPTY_ENVIRONMENT,
  allTags: () => [{ tag: "travel", count: 150 }, { tag: "home/kitchen", count: 2 }],
  linkFormat: () => "markdown",
  formatLink: (target, options) =>
    (options?.embed ? "!" : "") +
    `[${options?.alias ?? "Plan"}](${encodeURI(target)}${options?.subpath ? ("heading" in options.subpath ? "#" + options.subpath.heading : "#^" + options.subpath.block) : ""})`,
  suggestLinks: () => [
    suggestion("note", "Plan"),
    suggestion("alias", "Trip", { detail: "→ Plan" }),
    suggestion("heading", "Budget", { detail: "Plan" }),
    suggestion("block", "first line", { detail: "^b1" }),
    suggestion("create", "New idea"),
  ],
};

function complete(text: string, source: (context: CompletionContext) => CompletionResult | null, pick: number): string {
  const state = editorState(text, "source", environment);
  const result = source(new CompletionContext(state, state.selection.main.head, false))!;
  const view = new EditorView({ state, parent: document.body });
  const option = result.options[pick];
  if (typeof option.apply === "function") (option.apply as (view: EditorView, completion: Completion, from: number, to: number) => void)(view, option, result.from, state.selection.main.head);
  else view.dispatch(insertCompletionText(view.state, option.apply ?? option.label, result.from, state.selection.main.head));
  const after = marked(view.state);
  view.destroy();
  return after;
}

describe("wikilink completions in a vault that writes Markdown links", () => {
  it.each([
    [0, "see [Plan](Plans/Plan.md)" + MARK],
    [1, "see [Trip](Plans/Plan.md)" + MARK],
    [2, "see [Plan](Plans/Plan.md#Budget)" + MARK],
    [3, "see [Plan](Plans/Plan.md#^b1)" + MARK],
    [4, "see [New idea](New%20idea.md)" + MARK],
  ])("option %i replaces the brackets and the query with %j", (pick, expected) => {
    expect(complete("see [[Pl" + MARK + "]]", wikilinkCompletions, pick)).toBe(expected);
  });

  it("writes an embed for ![[ and highlights the matched letters past the create prefix", () => {
    expect(complete("![[Pl" + MARK, wikilinkCompletions, 0)).toBe("![Plan](Plans/Plan.md)" + MARK);
    const state = editorState("[[Pl" + MARK, "source", environment);
    const result = wikilinkCompletions(new CompletionContext(state, 4, false))!;
    expect(result.getMatch!(result.options[0])).toEqual([0, 2]);
    expect(result.getMatch!(result.options[4])).toEqual([8, 10]);
  });
});

describe("callout completions", () => {
  it.each([
    ["> [!" + MARK, 0, "> [!note]" + MARK],
    ["> > [!wa" + MARK + "] Title", 0, null],
    ["  >[!" + MARK + "]", 1, ">[!abstract" + MARK + "]"],
  ])("%j", (text, pick, expected) => {
    const state = editorState(text, "source", environment);
    const result = calloutCompletions(new CompletionContext(state, state.selection.main.head, false));
    expect(result?.options[0].label).toBe("note");
    expect(result?.options[0].detail).toBe("Note");
    if (expected !== null) expect(complete(text, calloutCompletions, pick).trimStart()).toBe(expected);
  });

  it.each(["[!" + MARK, "text > [!" + MARK, "> [!note]" + MARK])("stays silent in %j", (text) => {
    const state = editorState(text, "source", environment);
    expect(calloutCompletions(new CompletionContext(state, state.selection.main.head, false))).toBeNull();
  });
});

describe("tag completions", () => {
  it("offers the vault's tags after # at a word start with their counts, capped boost", () => {
    const state = editorState("go (#tr" + MARK, "source", environment);
    const result = tagCompletions(new CompletionContext(state, state.selection.main.head, false))!;
    expect(result.options.map((option) => [option.label, option.detail, option.boost])).toEqual([
      ["travel", "150", 99],
      ["home/kitchen", "2", 2],
    ]);
    expect(result.from).toBe(5);
  });

  it.each(["a#tr" + MARK, "`#tr" + MARK + "`", "---\ntags: #a" + MARK + "\n---\n"])("stays silent in %j", (text) => {
    const state = editorState(text, "source", environment);
    expect(tagCompletions(new CompletionContext(state, state.selection.main.head, false))).toBeNull();
  });
});

describe("inserting block templates", () => {
  const template = (id: string) => BLOCK_TEMPLATES.find((entry) => entry.id === id)!;
  function insert(text: string, id: string): string {
    const state = editorState(text, "source", environment);
    const view = new EditorView({ state, parent: document.body });
    insertBlockTemplate(view, template(id));
    const after = marked(view.state);
    view.destroy();
    return after;
  }

  it.each([
    [MARK, "callout", "> [!note] " + MARK + "Title" + MARK + "\n> Text"],
    ["before " + MARK + " after", "task", "before \n- [ ] " + MARK + "Task" + MARK + "\n after"],
    ["---\na: " + MARK + "1\n---\nbody", "h2", "---\na: 1\n---\n## " + MARK + "Heading" + MARK + "\nbody"],
    [MARK, "divider", "---\n" + MARK],
    [MARK, "embed", ":::embed " + MARK + "https://" + MARK + "\n:::"],
  ])("%j with %s gives %j", (text, id, expected) => {
    expect(insert(text, id)).toBe(expected);
  });

  it("the / menu replaces the slash and the typed text with the template", () => {
    const blockSource = NOTE_COMPLETION_SOURCES[3];
    expect(complete("x\n/ta" + MARK, blockSource, 0)).toBe("x\n| " + MARK + "Column 1" + MARK + " | Column 2 |\n| --- | --- |\n|  |  |");
  });
});
