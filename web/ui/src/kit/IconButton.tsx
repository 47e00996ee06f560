import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import type { ButtonSize, ButtonVariant } from "./Button";
import { cx } from "./cx";
import { Icon, type IconName, type IconWeight } from "./icons";
import { Tooltip } from "./Tooltip";

/** Icon sizes of icon buttons by button size. */
export const ICON_BUTTON_ICON_SIZE: Readonly<Record<ButtonSize, number>> = { sm: 14, md: 16, lg: 20 };

/** Props of `IconButton`; give it an `aria-label`. */
export interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  icon: IconName;
  variant?: ButtonVariant;
  size?: ButtonSize;
  weight?: IconWeight;
  pressed?: boolean;
  /** The tooltip's content (the accessible label by default); false for none. */
  tooltip?: ReactNode | false;
  shortcut?: string;
}

/** An icon-only button with its label as tooltip. */
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { icon, variant = "ghost", size = "md", weight, pressed, tooltip, shortcut, type = "button", className, ...rest },
  ref,
) {
  const button = (
    <button
      {...rest}
      ref={ref}
      type={type}
      aria-pressed={pressed}
      data-pressed={pressed === undefined ? undefined : String(pressed)}
      className={cx("cr-iconbtn", `cr-iconbtn--${variant}`, `cr-iconbtn--${size}`, className)}
    >
      <Icon name={icon} size={ICON_BUTTON_ICON_SIZE[size]} weight={weight ?? (pressed ? "fill" : "regular")} />
    </button>
  );
  if (tooltip === false) return button;
  return (
    <Tooltip content={tooltip ?? rest["aria-label"]} shortcut={shortcut}>
      {button}
    </Tooltip>
  );
});
