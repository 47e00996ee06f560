import { Button, Icon, Tooltip, cx, splitByRanges, useEscapeLayer, type IconName, type TextRange } from "@corvane/ui";
import { useRef, useLayoutEffect, type HTMLAttributes, type ReactNode } from "react";
import { snippetWindow } from "./snippetWindow";

/** Props of `Snippet`. */
export interface SnippetProps {
  text: string;
  ranges?: readonly TextRange[] | null;
  /** The one-based line number shown before the text. */
  line?: number;
  maxChars?: number;
  className?: string;
}

/** A line of a note around its first match, cut to `maxChars` with "…" where cut. */
export function Snippet({ text, ranges, line, maxChars = 140, className }: SnippetProps) {
  const cut = snippetWindow(text, ranges, maxChars);
  return (
    <span className={cx("crp-snippet", className)}>
      {line !== undefined ? (
        <span className="crp-snippet__line" aria-label={`Line ${line}`}>
          {line}
        </span>
      ) : null}
      <span className="crp-snippet__text">
        {cut.ellipsisBefore ? "…" : null}
        {/* The marks sit in the text's own box: a list draws a snippet per row. */}
        {splitByRanges(cut.text, cut.ranges).map((piece, index) =>
          piece.marked ? (
            <mark key={index} className="crp-mark">
              {piece.text}
            </mark>
          ) : (
            piece.text
          ),
        )}
        {cut.ellipsisAfter ? "…" : null}
      </span>
    </span>
  );
}

/** Props of `Chevron`. */
export interface ChevronProps {
  open: boolean;
  hidden?: boolean;
}

/** The expand arrow of a tree row or section. */
export function Chevron({ open, hidden = false }: ChevronProps) {
  return (
    <span className="crp-chevron" data-open={String(open)} data-hidden={String(hidden)} aria-hidden="true">
      <Icon name="chevron-right" size={14} />
    </span>
  );
}

/** Props of `PanelToolbar`. */
export interface PanelToolbarProps extends HTMLAttributes<HTMLDivElement> {
  label: string;
}

/** A panel's row of title and buttons. */
export function PanelToolbar({ label, className, children, ...rest }: PanelToolbarProps) {
  return (
    <div {...rest} role="toolbar" aria-label={label} className={cx("crp-toolbar", className)}>
      {children}
    </div>
  );
}

/** Props of `SectionHeader`. */
export interface SectionHeaderProps {
  label: ReactNode;
  count?: number;
  open: boolean;
  onToggle: () => void;
  /** The id of the region the header opens and closes. */
  controls?: string;
  actions?: ReactNode;
}

/** A collapsible section's header: chevron, label, count and actions. */
export function SectionHeader({ label, count, open, onToggle, controls, actions }: SectionHeaderProps) {
  return (
    <div className="crp-section__head">
      <button type="button" className="crp-section__header" aria-expanded={open} aria-controls={controls} onClick={onToggle}>
        <Chevron open={open} />
        <span className="crp-section__label">{label}</span>
        {count !== undefined ? <span className="crp-count">{count}</span> : null}
      </button>
      {actions ? <span className="crp-section__actions">{actions}</span> : null}
    </div>
  );
}

/** Props of `ConfirmBar`. */
export interface ConfirmBarProps {
  message: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  danger?: boolean;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  label?: string;
}

/** An inline question with cancel (focused) and confirm; Escape cancels. */
export function ConfirmBar({ message, confirmLabel, cancelLabel = "Cancel", danger = false, busy = false, onConfirm, onCancel, label }: ConfirmBarProps) {
  const cancelRef = useRef<HTMLButtonElement | null>(null);
  useEscapeLayer(true, () => {
    if (!busy) onCancel();
  });
  useLayoutEffect(() => {
    cancelRef.current?.focus({ preventScroll: true });
  }, []);
  return (
    <div className="crp-confirm" role="alertdialog" aria-label={label}>
      <span className="crp-confirm__message">{message}</span>
      <span className="crp-confirm__actions">
        <Button ref={cancelRef} size="sm" variant="ghost" disabled={busy} onClick={onCancel}>
          {cancelLabel}
        </Button>
        <Button size="sm" variant={danger ? "danger" : "primary"} loading={busy} onClick={onConfirm}>
          {confirmLabel}
        </Button>
      </span>
    </div>
  );
}

/** Props of `PanelMessage`. */
export interface PanelMessageProps {
  icon?: IconName;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
}

/** What an empty or waiting panel says. */
export function PanelMessage({ icon, title, description, action }: PanelMessageProps) {
  return (
    <div className="crp-message" role="status">
      {icon ? <Icon name={icon} size={24} weight="light" className="crp-message__icon" /> : null}
      <div className="crp-message__title">{title}</div>
      {description ? <div className="crp-message__description">{description}</div> : null}
      {action ? <div className="crp-message__action">{action}</div> : null}
    </div>
  );
}

/** Props of `ErrorLine`. */
export interface ErrorLineProps {
  message: ReactNode;
  onRetry?: () => void;
}

/** A panel's error, perhaps with "Retry". */
export function ErrorLine({ message, onRetry }: ErrorLineProps) {
  return (
    <div className="crp-error" role="alert">
      <Icon name="warning" size={14} />
      <span className="crp-error__message">{message}</span>
      {onRetry ? (
        <Button size="sm" variant="ghost" onClick={onRetry}>
          Retry
        </Button>
      ) : null}
    </div>
  );
}

/** Props of `Chip`. */
export interface ChipProps {
  pressed: boolean;
  onClick: () => void;
  label: string;
}

/** A filter chip: a toggle button named and explained by its label. */
export function Chip({ pressed, onClick, label }: ChipProps) {
  return (
    <Tooltip content={label}>
      <button type="button" className="crp-chip" aria-pressed={pressed} aria-label={label} onClick={onClick}>
        {label}
      </button>
    </Tooltip>
  );
}
