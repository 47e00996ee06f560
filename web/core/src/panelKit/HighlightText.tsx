import { HighlightedText, type TextRange } from "@corvane/ui";

/** Props of `HighlightText`. */
export interface HighlightTextProps {
  text: string;
  ranges?: readonly TextRange[] | null;
  className?: string;
}

/** A panel's text with its matched ranges marked (`crp-mark`); always drawn as text. */
export function HighlightText({ text, ranges, className }: HighlightTextProps) {
  return <HighlightedText text={text} ranges={ranges} className={className} markClassName="crp-mark" />;
}
