// The vault's tags after "#".
import type { CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { environmentOf } from "../editor/environment";
import { inQuietContext } from "./noteCompletionSources";

/** Most tags offered. */
export const TAG_OPTION_LIMIT = 400;
/** Highest boost a tag's use count gives. */
const MAX_BOOST = 99;

const TAG_BEFORE = /(?:^|[\s(])#([\p{L}\p{N}_\-/]*)$/u;

/** The vault's tags, most used first, for a "#" at a word start. */
export function tagCompletions(context: CompletionContext): CompletionResult | null {
  const { state, pos } = context;
  if (inQuietContext(state, pos)) return null;
  const line = state.doc.lineAt(pos);
  const match = TAG_BEFORE.exec(line.text.slice(0, pos - line.from));
  if (match === null) return null;
  const tags = environmentOf(state).allTags().slice(0, TAG_OPTION_LIMIT);
  if (tags.length === 0) return null;
  return {
    from: pos - match[1].length,
    validFor: /^[\p{L}\p{N}_\-/]*$/u,
    options: tags.map(({ tag, count }) => {
      const name = tag.replace(/^#/, "");
      return { label: name, detail: String(count), type: "tag", boost: Math.min(MAX_BOOST, count) };
    }),
  };
}
