import type { LeafEditorState } from "@corvane/core";

const GROUPED = new Intl.NumberFormat("en-US");

function counted(count: number, word: string): string {
  return `${GROUPED.format(count)} ${word}${count === 1 ? "" : "s"}`;
}

/**
 * The status bar's two texts for a note, "1,234 words" and "5,678 chars", from
 * the editor's live report or, before it has reported, the note's record. A
 * selection holding a word shows its own counts ("3 words selected"); nothing
 * is shown while neither source has a number.
 */
export function wordCountTexts(report: LeafEditorState, note?: { wordCount: number; charCount: number }): { words: string; chars: string } | null {
  const words = report.words ?? note?.wordCount;
  const chars = report.chars ?? note?.charCount;
  if (words === undefined && chars === undefined) return null;
  const selected = report.selectionWords ?? 0;
  if (selected >= 1) return { words: `${counted(selected, "word")} selected`, chars: counted(report.selectionChars ?? 0, "char") };
  return { words: counted(words ?? 0, "word"), chars: counted(chars ?? 0, "char") };
}
