import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import { cx } from "./cx";
import { Icon, type IconName } from "./icons";
import { Spinner } from "./Spinner";

/** The looks of buttons and icon buttons. */
export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";
/** The sizes of buttons and icon buttons. */
export type ButtonSize = "sm" | "md" | "lg";

/** Icon sizes of buttons by button size. */
export const BUTTON_ICON_SIZE: Readonly<Record<ButtonSize, number>> = { sm: 14, md: 16, lg: 18 };

/** Props of `Button`. */
export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: IconName;
  iconEnd?: IconName;
  loading?: boolean;
  fullWidth?: boolean;
  children?: ReactNode;
}

/** A text button; while loading it is disabled, busy and shows a spinner in place of its icon. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", size = "md", icon, iconEnd, loading = false, fullWidth = false, disabled, type = "button", className, children, ...rest },
  ref,
) {
  const iconSize = BUTTON_ICON_SIZE[size];
  return (
    <button
      {...rest}
      ref={ref}
      type={type}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      className={cx("cr-btn", `cr-btn--${variant}`, `cr-btn--${size}`, fullWidth && "cr-btn--block", className)}
    >
      {loading ? <Spinner size={iconSize} /> : icon ? <Icon name={icon} size={iconSize} /> : null}
      {children !== undefined && children !== null && children !== false ? <span className="cr-btn__label">{children}</span> : null}
      {iconEnd && !loading ? <Icon name={iconEnd} size={iconSize} /> : null}
    </button>
  );
});
