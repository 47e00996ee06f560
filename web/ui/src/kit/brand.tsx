import type { CSSProperties, HTMLAttributes } from "react";
import { cx } from "./cx";

/** Props of `LogoMark`. */
export interface LogoMarkProps extends Omit<HTMLAttributes<SVGSVGElement>, "title"> {
  size?: number;
  /** With a title the mark is an image with that label; otherwise it is decoration. */
  title?: string;
}

function MarkDrawing() {
  return (
    <>
      <path className="cr-logomark__stroke cr-logomark__stroke--down" d="M8.4 7V24" />
      <path className="cr-logomark__stroke cr-logomark__stroke--right" d="M8.4 24H24.4" />
      <circle className="cr-logomark__dot cr-logomark__dot--top" cx="8.4" cy="7" r="3.4" />
      <circle className="cr-logomark__dot cr-logomark__dot--corner" cx="8.4" cy="24" r="4.2" />
      <circle className="cr-logomark__dot cr-logomark__dot--foot" cx="24.4" cy="24" r="3.4" />
    </>
  );
}

/** Corvane's mark: two strokes meeting at a corner, with three dots, in the current colour. */
export function LogoMark({ size = 24, title, className, ...rest }: LogoMarkProps) {
  return (
    <svg
      {...rest}
      className={cx("cr-logomark", className)}
      width={size}
      height={size}
      viewBox="0 0 32 32"
      fill="currentColor"
      stroke="currentColor"
      strokeWidth={2.4}
      strokeLinecap="round"
      role={title ? "img" : undefined}
      aria-label={title}
      aria-hidden={title ? undefined : true}
    >
      <MarkDrawing />
    </svg>
  );
}

/** Props of `Logo`. */
export interface LogoProps extends HTMLAttributes<HTMLSpanElement> {
  size?: number;
  markOnly?: boolean;
}

/** The mark and the word "Corvane" in the display font. */
export function Logo({ size = 28, markOnly = false, className, style, ...rest }: LogoProps) {
  return (
    <span
      {...rest}
      className={cx("cr-logo", className)}
      role="img"
      aria-label="Corvane"
      style={{ ["--cr-logo-size" as string]: `${size}px`, ...style } as CSSProperties}
    >
      <LogoMark size={size} />
      {markOnly ? null : (
        <span className="cr-logo__word" aria-hidden="true">
          Corvane
        </span>
      )}
    </span>
  );
}

/** Props of `LoadingMark`. */
export interface LoadingMarkProps extends HTMLAttributes<HTMLSpanElement> {
  size?: number;
}

/** The mark drawing itself in turn, as a status labelled "Loading" unless the caller names what is loading. */
export function LoadingMark({ size = 40, className, ...rest }: LoadingMarkProps) {
  return (
    <span role="status" aria-label="Loading" {...rest} className={cx("cr-loadingmark", className)}>
      <LogoMark size={size} />
    </span>
  );
}
