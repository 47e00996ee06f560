import { useLayoutEffect, useRef, type HTMLAttributes, type ReactNode } from "react";
import { cx } from "./cx";
import { useEscapeLayer } from "./escapeLayer";
import { Floating } from "./Floating";
import { initialFocusTarget } from "./focusTrap";
import type { Placement } from "./placeFloating";

/** Why a popover closes. */
export type PopoverCloseReason = "escape" | "outside";

/** Props of `Popover`. */
export interface PopoverProps extends HTMLAttributes<HTMLDivElement> {
  open: boolean;
  onClose: (reason: PopoverCloseReason) => void;
  anchor: Element | null | undefined;
  placement?: Placement;
  offset?: number;
  matchAnchorWidth?: boolean;
  children?: ReactNode;
}

/** A floating panel beside an element; Escape and a press outside close it; focus moves in but is not trapped. */
export function Popover(props: PopoverProps) {
  if (!props.open || !props.anchor) return null;
  return <OpenPopover {...props} />;
}

function OpenPopover({ onClose, anchor, placement = "bottom-start", offset = 6, matchAnchorWidth = false, className, children, open: _open, ...rest }: PopoverProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  useEscapeLayer(true, () => onClose("escape"));
  useLayoutEffect(() => {
    const panel = ref.current;
    if (!panel) return;
    if (!panel.hasAttribute("tabindex")) panel.tabIndex = -1;
    initialFocusTarget(panel).focus({ preventScroll: true });
  }, []);
  return (
    <Floating
      {...rest}
      ref={ref}
      anchor={anchor}
      placement={placement}
      offset={offset}
      matchAnchorWidth={matchAnchorWidth}
      dismissOnOutside
      onDismiss={(reason) => {
        if (reason === "outside") onClose("outside");
      }}
      role="dialog"
      className={cx("cr-popover", className)}
    >
      {children}
    </Floating>
  );
}
