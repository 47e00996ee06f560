import type { HTMLAttributes } from "react";
import { splitByRanges, type TextRange } from "./textRanges";

/** Props of `HighlightedText`. */
export interface HighlightedTextProps extends HTMLAttributes<HTMLSpanElement> {
  text: string;
  ranges?: readonly TextRange[] | null;
  /** The class of each mark (default "cr-mark"). */
  markClassName?: string;
}

/** A text with its matched ranges marked; always drawn as text. */
export function HighlightedText({ text, ranges, markClassName = "cr-mark", ...rest }: HighlightedTextProps) {
  return (
    <span {...rest}>
      {splitByRanges(text, ranges).map((piece, index) =>
        piece.marked ? (
          <mark key={index} className={markClassName}>
            {piece.text}
          </mark>
        ) : (
          piece.text
        ),
      )}
    </span>
  );
}
