import { EMOJI_CATEGORIES, type EmojiCategory, type EmojiEntry } from "./emojiTable";

/** Scores of the emoji search: the emoji itself typed, every word begins a name word, some word only begins a keyword. */
export const EMOJI_SCORE_EXACT = 3;
export const EMOJI_SCORE_NAME = 2;
export const EMOJI_SCORE_KEYWORD = 1;

function words(text: string): string[] {
  return text.split(/\s+/).filter((word) => word !== "");
}

/**
 * How well an emoji matches a query (trimmed and lower-cased here): 3 when the
 * query is the emoji itself; 2 when every query word begins a word of the name;
 * 1 when every word begins a word of the name or of a keyword and some only a
 * keyword; 0 (not shown) otherwise.
 */
export function scoreEmoji(entry: EmojiEntry, query: string): number {
  const text = query.trim().toLowerCase();
  if (text === "") return 0;
  if (entry.emoji === text) return EMOJI_SCORE_EXACT;
  const nameWords = words(entry.name.toLowerCase());
  const keywordWords = entry.keywords.flatMap((keyword) => words(keyword.toLowerCase()));
  let onlyKeyword = false;
  for (const word of words(text)) {
    if (nameWords.some((candidate) => candidate.startsWith(word))) continue;
    if (!keywordWords.some((candidate) => candidate.startsWith(word))) return 0;
    onlyKeyword = true;
  }
  return onlyKeyword ? EMOJI_SCORE_KEYWORD : EMOJI_SCORE_NAME;
}

/**
 * The picker's groups for a query: all of them for an empty query; otherwise
 * each group keeps its matching emoji, best score first and then in table
 * order, and groups left empty are dropped.
 */
export function searchEmoji(query: string, categories: readonly EmojiCategory[] = EMOJI_CATEGORIES): EmojiCategory[] {
  if (query.trim() === "") return [...categories];
  const found: EmojiCategory[] = [];
  for (const category of categories) {
    const scored = category.entries
      .map((entry, index) => ({ entry, index, score: scoreEmoji(entry, query) }))
      .filter((item) => item.score > 0)
      .sort((a, b) => b.score - a.score || a.index - b.index);
    if (scored.length > 0) found.push({ id: category.id, label: category.label, entries: scored.map((item) => item.entry) });
  }
  return found;
}

/** What the picker says when nothing matches. */
export function noEmojiMatchText(query: string): string {
  return `No emoji match "${query.trim()}".`;
}
