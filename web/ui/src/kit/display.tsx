import type { HTMLAttributes, ReactNode } from "react";
import { cx } from "./cx";
import { Icon, type IconName } from "./icons";

/** The tones of pills. */
export type PillTone = "neutral" | "accent" | "info" | "success" | "warning" | "danger";

/** Props of `Pill`. */
export interface PillProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: PillTone;
  size?: "sm" | "md";
  icon?: IconName;
  onRemove?: () => void;
  removeLabel?: string;
}

/** A small label, perhaps removable. */
export function Pill({ tone = "neutral", size = "md", icon, onRemove, removeLabel = "Remove", className, children, ...rest }: PillProps) {
  return (
    <span {...rest} className={cx("cr-pill", `cr-pill--${tone}`, `cr-pill--${size}`, className)}>
      {icon ? <Icon name={icon} size={size === "sm" ? 12 : 14} /> : null}
      <span className="cr-pill__label">{children}</span>
      {onRemove ? (
        <button type="button" className="cr-pill__remove" aria-label={removeLabel} onClick={onRemove}>
          <Icon name="x" size={size === "sm" ? 10 : 12} />
        </button>
      ) : null}
    </span>
  );
}

/** Props of `EmptyState`. */
export interface EmptyStateProps extends Omit<HTMLAttributes<HTMLDivElement>, "title"> {
  icon?: IconName;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  compact?: boolean;
}

/** What an empty place says, with an icon and perhaps an action. */
export function EmptyState({ icon, title, description, action, compact = false, className, ...rest }: EmptyStateProps) {
  return (
    <div {...rest} className={cx("cr-empty", compact && "cr-empty--compact", className)}>
      {icon ? (
        <span className="cr-empty__icon">
          <Icon name={icon} size={compact ? 22 : 28} weight="light" />
        </span>
      ) : null}
      <div className="cr-empty__title">{title}</div>
      {description ? <div className="cr-empty__desc">{description}</div> : null}
      {action ? <div className="cr-empty__action">{action}</div> : null}
    </div>
  );
}
