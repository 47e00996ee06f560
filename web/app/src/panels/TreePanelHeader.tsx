import { PanelToolbar } from "@corvane/core";
import { IconButton, Tooltip } from "@corvane/ui";
import type { ReactNode } from "react";

/** Props of `TreePanelHeader`. */
export interface TreePanelHeaderProps {
  /** The toolbar's accessible name. */
  label: string;
  title: string;
  /** Shown over the title on hover or keyboard focus. */
  titleTooltip?: string;
  /** What the button folds, in its label: "Expand all <noun>" / "Collapse all <noun>". */
  noun: string;
  /** Whether the button collapses (some branch is open) rather than expands. */
  collapses: boolean;
  /** No branch to fold: the button is disabled. */
  disabled: boolean;
  onToggleAll: () => void;
  /** The panel's own controls, after the button. */
  children?: ReactNode;
}

/** The toolbar heading a tree panel: its title, a button that expands or collapses every branch, then the panel's own controls. */
export function TreePanelHeader({ label, title, titleTooltip, noun, collapses, disabled, onToggleAll, children }: TreePanelHeaderProps) {
  const heading = <span className="crp-toolbar__title">{title}</span>;
  return (
    <PanelToolbar label={label}>
      {titleTooltip !== undefined ? <Tooltip content={titleTooltip}>{heading}</Tooltip> : heading}
      <span className="crp-toolbar__spacer" />
      <IconButton icon="chevron-updown" size="sm" aria-label={`${collapses ? "Collapse" : "Expand"} all ${noun}`} disabled={disabled} onClick={onToggleAll} />
      {children}
    </PanelToolbar>
  );
}
