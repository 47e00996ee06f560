import { Tooltip, cx } from "@corvane/ui";
import { forwardRef, type ButtonHTMLAttributes } from "react";
import "./panelGlyphs.css";

/** The glyphs panels draw as masked boxes (panelGlyphs.css has one mask per name). */
export type PanelGlyphName =
  | "chevron-right"
  | "chevron-up"
  | "chevron-down"
  | "file-text"
  | "external"
  | "file-plus"
  | "folder-plus"
  | "sort"
  | "filter"
  | "filter-fill";

/** Props of `PanelGlyph`. */
export interface PanelGlyphProps {
  name: PanelGlyphName;
  className?: string;
}

/** A 14px glyph, drawn as the kit's icon of the same name looks, in one element. */
export function PanelGlyph({ name, className }: PanelGlyphProps) {
  return <span className={cx("pnl-glyph", className)} data-glyph={name} aria-hidden="true" />;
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

/** Props of `GlyphButton`; give it an `aria-label`, which is also its tooltip. */
export interface GlyphButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type" | "className"> {
  glyph: PanelGlyphName;
  /** A toggle's state; pressed, the glyph is drawn filled when it has a filled form. */
  pressed?: boolean;
  /** The glyph drawn while pressed. */
  pressedGlyph?: PanelGlyphName;
}

/**
 * A small ghost icon button of a panel's rows or toolbar: the kit's small ghost
 * `IconButton` (same classes, attributes and tooltip from its label) with a
 * masked glyph in place of the SVG. Menus may wrap it: it takes their ref and
 * props.
 */
export const GlyphButton = forwardRef<HTMLButtonElement, GlyphButtonProps>(function GlyphButton({ glyph, pressed, pressedGlyph, ...rest }, ref) {
  return (
    <Tooltip content={rest["aria-label"]}>
      <button
        {...rest}
        ref={ref}
        type="button"
        aria-pressed={pressed}
        data-pressed={pressed === undefined ? undefined : String(pressed)}
        className="cr-iconbtn cr-iconbtn--ghost cr-iconbtn--sm"
      >
        <PanelGlyph name={pressed && pressedGlyph ? pressedGlyph : glyph} />
      </button>
    </Tooltip>
  );
});
