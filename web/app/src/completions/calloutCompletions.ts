// Callout types after "> [!", the one source that also answers inside
// quotes of any depth.
import type { CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { CALLOUT_TYPES } from "@corvane/markdown";

const CALLOUT_BEFORE = /^[\s>]*>\s*\[!([\w-]*)$/;

/** The callout types, in their order, for a line that so far reads like "> [!ty". */
export function calloutCompletions(context: CompletionContext): CompletionResult | null {
  const { state, pos } = context;
  const line = state.doc.lineAt(pos);
  const match = CALLOUT_BEFORE.exec(line.text.slice(0, pos - line.from));
  if (match === null) return null;
  const closed = state.doc.sliceString(pos, Math.min(pos + 1, line.to)) === "]";
  return {
    from: pos - match[1].length,
    validFor: /^[\w-]*$/,
    options: CALLOUT_TYPES.map((callout, index) => ({
      label: callout.type,
      detail: callout.title,
      type: "callout",
      boost: CALLOUT_TYPES.length - index,
      apply: closed ? callout.type : callout.type + "]",
    })),
  };
}
