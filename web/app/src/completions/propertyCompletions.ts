// Completions inside the frontmatter: property keys, and the values of a key
// (the vault's tags for "tags").
import type { Completion, CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { environmentOf } from "../editor/environment";
import { frontmatterEnd } from "../editor/frontmatterSpan";

/** Most property values offered. */
export const PROPERTY_VALUE_OPTION_LIMIT = 200;
/** Highest boost a key's use count gives. */
const MAX_BOOST = 99;

const KEY_VALUE = /^([^:\s][^:]*?):\s+(.*)$/;
const LIST_ITEM = /^\s*-\s+(.*)$/;
const BARE_KEY_LINE = /^([^:\s][^:]*?):\s*$/;
const PARTIAL_KEY = /^[A-Za-z_][A-Za-z0-9_ .-]*$/;

function valueOptions(context: CompletionContext, key: string, typed: string): CompletionResult | null {
  const environment = environmentOf(context.state);
  const lower = key.trim().toLowerCase();
  const values = lower === "tags" || lower === "tag" ? environment.allTags().map((tag) => tag.tag.replace(/^#/, "")) : environment.propertyValues(key.trim());
  // Boosts keep the vault's order (most used first) where the list would otherwise sort by name.
  const options: Completion[] = values.slice(0, PROPERTY_VALUE_OPTION_LIMIT).map((value, index) => ({ label: value, type: "value", boost: Math.max(-MAX_BOOST, MAX_BOOST - index) }));
  if (options.length === 0) return null;
  return { from: context.pos - typed.length, options, validFor: /^[^,\]\n]*$/ };
}

/** Keys and values for the line the cursor is on, when it lies inside the frontmatter. */
export function propertyCompletions(context: CompletionContext): CompletionResult | null {
  const { state, pos } = context;
  const end = frontmatterEnd(state);
  const line = state.doc.lineAt(pos);
  // Only lines between the opening "---" and the closing line.
  if (end === null || line.number === 1 || line.number >= state.doc.lineAt(end).number) return null;
  const before = line.text.slice(0, pos - line.from);
  const keyValue = KEY_VALUE.exec(before);
  if (keyValue !== null) {
    const typed = /[^,[]*$/.exec(keyValue[2])![0].trimStart();
    return valueOptions(context, keyValue[1], typed);
  }
  const item = LIST_ITEM.exec(before);
  if (item !== null) {
    for (let number = line.number - 1; number > 1; number--) {
      const text = state.doc.line(number).text;
      const owner = BARE_KEY_LINE.exec(text);
      if (owner !== null) return valueOptions(context, owner[1], item[1]);
      if (LIST_ITEM.exec(text) === null) return null;
    }
    return null;
  }
  if (!PARTIAL_KEY.test(before)) return null;
  const keys = environmentOf(state).propertyKeys();
  if (keys.length === 0) return null;
  return {
    from: line.from,
    options: keys.map((summary) => ({ label: summary.key, detail: summary.type, boost: Math.min(MAX_BOOST, summary.count), apply: summary.key + ": " })),
  };
}
