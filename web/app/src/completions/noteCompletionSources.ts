// Completion sources of the note editor: wikilinks after "[[" and block
// templates after "/".
import type { Completion, CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { LinkSuggestion } from "@corvane/vault-engine";
import { environmentOf, type EditorEnvironment } from "../editor/environment";
import { frontmatterEnd } from "../editor/frontmatterSpan";
import { matchingTemplates, type BlockTemplate } from "./blockTemplates";

/** Most link suggestions asked for. */
export const LINK_SUGGESTION_LIMIT = 30;

/** Syntax nodes in which only the callout source may answer. */
const QUIET_NODES = /Code|Comment|Math|Frontmatter|CodeText|FencedCode/;

/** Whether the position lies in code, math, a comment or the frontmatter. */
export function inQuietContext(state: EditorState, pos: number): boolean {
  const end = frontmatterEnd(state);
  if (end !== null && pos < end) return true;
  for (let node: ReturnType<typeof syntaxTree>["topNode"] | null = syntaxTree(state).resolveInner(pos, -1); node !== null; node = node.parent) {
    if (QUIET_NODES.test(node.name)) return true;
  }
  return false;
}

const LINK_BEFORE = /(!?)\[\[([^[\]|\n]*)$/;

/** A create suggestion's title as a Markdown link destination: encoded, folders kept. */
function encodedNotePath(title: string): string {
  return encodeURIComponent(title).replace(/%2F/gi, "/") + ".md";
}

/** The Markdown link that replaces "[[" and the query when the vault writes Markdown links. */
function markdownLinkFor(environment: EditorEnvironment, suggestion: LinkSuggestion, embed: boolean): string {
  switch (suggestion.kind) {
    case "create":
      return (embed ? "!" : "") + "[" + suggestion.title + "](" + encodedNotePath(suggestion.title) + ")";
    case "alias":
      return environment.formatLink(suggestion.path, { embed, alias: suggestion.title });
    case "heading":
      return environment.formatLink(suggestion.path, { embed, subpath: { heading: suggestion.title } });
    case "block":
      return environment.formatLink(suggestion.path, { embed, subpath: { block: (suggestion.detail ?? "").replace(/^\^/, "") } });
    default:
      return environment.formatLink(suggestion.path, { embed });
  }
}

/** Wikilink suggestions in the vault's order; accepting writes the link and consumes a "]]" already after the cursor. */
export function wikilinkCompletions(context: CompletionContext): CompletionResult | null {
  const { state, pos } = context;
  if (inQuietContext(state, pos)) return null;
  const line = state.doc.lineAt(pos);
  const match = LINK_BEFORE.exec(line.text.slice(0, pos - line.from));
  if (match === null) return null;
  const embed = match[1] === "!";
  const query = match[2];
  const environment = environmentOf(state);
  const suggestions = environment.suggestLinks(query).slice(0, LINK_SUGGESTION_LIMIT);
  if (suggestions.length === 0) return null;
  const from = pos - query.length;
  const ranges = new Map<Completion, readonly number[]>();
  const options: Completion[] = suggestions.map((suggestion, index) => {
    const create = suggestion.kind === "create";
    const option: Completion = {
      label: create ? `Create "${suggestion.title}"` : suggestion.title,
      detail: suggestion.detail,
      type: suggestion.kind,
      boost: suggestions.length - index,
      apply: (view: EditorView, _completion: Completion, applyFrom: number, applyTo: number) => {
        const doc = view.state.doc;
        const after = doc.sliceString(applyTo, Math.min(applyTo + 2, doc.lineAt(applyTo).to));
        const to = after === "]]" ? applyTo + 2 : applyTo;
        const markdown = environmentOf(view.state).linkFormat() === "markdown";
        const start = markdown ? applyFrom - 2 - (embed ? 1 : 0) : applyFrom;
        const insert = markdown ? markdownLinkFor(environmentOf(view.state), suggestion, embed) : suggestion.insertText + "]]";
        view.dispatch({ changes: { from: start, to, insert }, selection: { anchor: start + insert.length }, userEvent: "input.complete" });
      },
    };
    const shift = create ? 'Create "'.length : 0;
    ranges.set(option, suggestion.matchRanges.flatMap(([start, end]) => [start + shift, end + shift]));
    return option;
  });
  return { from, options, filter: false, getMatch: (option) => ranges.get(option) ?? [] };
}

const TEMPLATE_BEFORE = /(?:^|[ \t])\/([\w-]*)$/;

/** The block templates after a "/" at the line start or after a space. */
export function blockTemplateCompletions(
  context: CompletionContext,
  insert?: (view: EditorView, template: BlockTemplate, from: number, to: number) => void,
): CompletionResult | null {
  const { state, pos } = context;
  if (inQuietContext(state, pos)) return null;
  const line = state.doc.lineAt(pos);
  const match = TEMPLATE_BEFORE.exec(line.text.slice(0, pos - line.from));
  if (match === null) return null;
  const templates = matchingTemplates(match[1]);
  if (templates.length === 0) return null;
  const from = pos - match[1].length - 1;
  return {
    from,
    filter: false,
    options: templates.map((template) => ({
      label: template.label,
      detail: template.keywords[0],
      apply: (view: EditorView, _completion: Completion, applyFrom: number, applyTo: number) => {
        if (insert !== undefined) insert(view, template, applyFrom, applyTo);
        else view.dispatch({ changes: { from: applyFrom, to: applyTo, insert: template.text }, userEvent: "input.complete" });
      },
    })),
  };
}
