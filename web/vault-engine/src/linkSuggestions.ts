import { fuzzyScore } from "@corvane/shared-types";
import type { IndexStore } from "./indexStore";
import { resolveWikiTarget, shortestLinkSuffix } from "./linkResolution";
import { suggestionOf, type LinkSuggestion, type SwitchRanker } from "./quickSwitch";

/** Options of `suggestLinks`. */
export interface SuggestLinksOptions {
  limit?: number;
  /** Offer every file, not only notes and canvases. */
  includeFiles?: boolean;
}

const DEFAULT_SUGGESTION_LIMIT = 30;
const BLOCK_TITLE_MAX = 80;
/** Earlier headings win a tie of scores. */
const HEADING_LINE_WEIGHT = 0.0001;

/**
 * The suggestions for a link being typed: headings or blocks after "#" (blocks
 * after "#^"), otherwise notes (and files) by fuzzy match, followed by one
 * offer to create a note when the text names none.
 */
export function suggestLinkTargets(
  store: IndexStore,
  candidates: SwitchRanker,
  query: string,
  from: string,
  options: SuggestLinksOptions = {},
): LinkSuggestion[] {
  const limit = Math.max(1, Math.floor(options.limit ?? DEFAULT_SUGGESTION_LIMIT));
  const typed = query.replace(/^\s+/, "");
  if (typed.includes("#")) return subpathSuggestions(store, typed, from, limit);
  const ranked = candidates.rank(typed, [], limit);
  const suggestions = ranked.map((entry) => suggestionOf(entry, shortestLinkSuffix(store, entry.candidate.path, from)));
  const trimmed = typed.trim();
  if (trimmed !== "" && !resolveWikiTarget(store, from, trimmed)) {
    suggestions.push({ kind: "create", path: "", title: trimmed, insertText: trimmed, score: 0, matchRanges: [] });
  }
  return suggestions;
}

function subpathSuggestions(store: IndexStore, typed: string, from: string, limit: number): LinkSuggestion[] {
  const hash = typed.indexOf("#");
  const notePart = typed.slice(0, hash).trim();
  const notePath = notePart === "" ? from : resolveWikiTarget(store, from, notePart)?.path;
  const note = notePath === undefined ? undefined : store.notes.get(notePath);
  if (!note || notePath === undefined) return [];
  const linkText = notePath === from && notePart === "" ? "" : shortestLinkSuffix(store, notePath, from);
  const rest = typed.slice(hash + 1);
  const suggestions: LinkSuggestion[] = [];
  if (rest.startsWith("^")) {
    const wanted = rest.slice(1).trim();
    for (const block of note.record.blocks) {
      const match = wanted === "" ? { score: 0, ranges: [] } : fuzzyScore(wanted, block.id + " " + block.text);
      if (!match) continue;
      const title = block.text === "" ? "^" + block.id : block.text.length > BLOCK_TITLE_MAX ? block.text.slice(0, BLOCK_TITLE_MAX) + "…" : block.text;
      suggestions.push({
        kind: "block",
        path: notePath,
        title,
        detail: "^" + block.id,
        insertText: linkText + "#^" + block.id,
        score: match.score,
        matchRanges: [],
      });
    }
  } else {
    const wanted = rest.trim();
    for (const heading of note.record.headings) {
      const match = wanted === "" ? { score: 0, ranges: [] } : fuzzyScore(wanted, heading.text);
      if (!match) continue;
      suggestions.push({
        kind: "heading",
        path: notePath,
        title: heading.text,
        detail: note.record.title,
        insertText: linkText + "#" + heading.text,
        score: match.score - HEADING_LINE_WEIGHT * heading.line,
        matchRanges: match.ranges,
      });
    }
  }
  // Array sort is stable: equal scores keep the note's order.
  return suggestions.sort((a, b) => b.score - a.score).slice(0, limit);
}
