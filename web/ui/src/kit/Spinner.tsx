import type { HTMLAttributes } from "react";
import { cx } from "./cx";

/** Props of `Spinner`. */
export interface SpinnerProps extends HTMLAttributes<HTMLSpanElement> {
  size?: number;
  /** With a label the spinner is a status announced by that label; without, it is decoration. */
  label?: string;
}

/** A turning quarter arc over a faint circle (a pulse with reduced motion). */
export function Spinner({ size = 16, label, className, ...rest }: SpinnerProps) {
  return (
    <span
      {...rest}
      className={cx("cr-spinner", className)}
      role={label ? "status" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      style={{ width: size, height: size, ...rest.style }}
    >
      <svg className="cr-spinner__svg" viewBox="0 0 24 24" width={size} height={size} fill="none" aria-hidden="true">
        <circle cx="12" cy="12" r="9" stroke="currentColor" strokeWidth="2.5" opacity="0.2" />
        <path d="M12 3a9 9 0 0 1 9 9" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" />
      </svg>
    </span>
  );
}
