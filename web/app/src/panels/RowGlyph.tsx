import { Tooltip } from "@corvane/ui";
import type { ButtonHTMLAttributes } from "react";
import "./rowGlyphs.css";

/** The glyphs list rows draw as masked boxes (rowGlyphs.css has one mask per name). */
export type RowGlyphName = "chevron-right" | "file-text" | "external";

/** Props of `RowGlyph`. */
export interface RowGlyphProps {
  name: RowGlyphName;
  className?: string;
}

/** A 14px glyph of a list row, drawn as the kit's icon of the same name looks, in one element. */
export function RowGlyph({ name, className }: RowGlyphProps) {
  return <span className={className ? `pnl-glyph ${className}` : "pnl-glyph"} data-glyph={name} aria-hidden="true" />;
}

/** Props of `RowChevron`. */
export interface RowChevronProps {
  open: boolean;
  hidden?: boolean;
}

/**
 * The expand arrow of a list row: the panel kit's chevron (same class, turn
 * and hiding) with its glyph as one masked box.
 */
export function RowChevron({ open, hidden = false }: RowChevronProps) {
  return <span className="crp-chevron pnl-glyph" data-glyph="chevron-right" data-open={String(open)} data-hidden={String(hidden)} aria-hidden="true" />;
}

/** Props of `RowIconButton`; give it an `aria-label`, which is also its tooltip. */
export interface RowIconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type" | "className"> {
  glyph: RowGlyphName;
}

/**
 * A small ghost icon button of a list row: the kit's small ghost `IconButton`
 * (same classes, tooltip from its label) with a masked glyph in place of the SVG.
 */
export function RowIconButton({ glyph, ...rest }: RowIconButtonProps) {
  return (
    <Tooltip content={rest["aria-label"]}>
      <button {...rest} type="button" className="cr-iconbtn cr-iconbtn--ghost cr-iconbtn--sm">
        <RowGlyph name={glyph} />
      </button>
    </Tooltip>
  );
}
