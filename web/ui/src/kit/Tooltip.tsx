import {
  cloneElement,
  isValidElement,
  useEffect,
  useId,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
  type Ref,
} from "react";
import { Floating } from "./Floating";
import { Kbd } from "./Kbd";
import { mergeRefs } from "./mergeRefs";
import type { Placement } from "./placeFloating";

/** Delay after keyboard focus before a tooltip shows. */
const FOCUS_DELAY_MS = 150;

/** Props of `Tooltip`. */
export interface TooltipProps {
  content?: ReactNode;
  shortcut?: string;
  placement?: Placement;
  /** Pointer hover time before it shows. */
  delay?: number;
  disabled?: boolean;
  children: ReactElement;
}

type ChildProps = {
  ref?: Ref<HTMLElement>;
  onPointerEnter?: (event: PointerEvent<HTMLElement>) => void;
  onPointerLeave?: (event: PointerEvent<HTMLElement>) => void;
  onPointerDown?: (event: PointerEvent<HTMLElement>) => void;
  onFocus?: (event: FocusEvent<HTMLElement>) => void;
  onBlur?: (event: FocusEvent<HTMLElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
  "aria-describedby"?: string;
};

function isKeyboardFocus(element: Element): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    // an engine without the selector: count it as keyboard focus
    return true;
  }
}

/**
 * A text (and shortcut) beside one child: after `delay` ms of hover by a
 * pointer other than touch, or 150 ms after keyboard focus; gone on leave,
 * press, blur and Escape.
 */
export function Tooltip({ content, shortcut, placement = "top", delay = 450, disabled, children }: TooltipProps) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const id = useId();
  const active = !disabled && content !== undefined && content !== null && content !== "" && content !== false;

  const clear = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };
  const showAfter = (ms: number) => {
    clear();
    timer.current = setTimeout(() => setShown(true), ms);
  };
  const hide = () => {
    clear();
    setShown(false);
  };
  useEffect(() => clear, []);
  useEffect(() => {
    if (!active) hide();
  }, [active]);

  if (!isValidElement<ChildProps>(children)) return children;
  const props = children.props;
  const child = cloneElement(children, {
    ref: mergeRefs(props.ref, setAnchor),
    "aria-describedby": shown && active ? [props["aria-describedby"], id].filter(Boolean).join(" ") : props["aria-describedby"],
    onPointerEnter: (event: PointerEvent<HTMLElement>) => {
      props.onPointerEnter?.(event);
      if (active && event.pointerType !== "touch") showAfter(delay);
    },
    onPointerLeave: (event: PointerEvent<HTMLElement>) => {
      props.onPointerLeave?.(event);
      hide();
    },
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      props.onPointerDown?.(event);
      hide();
    },
    onFocus: (event: FocusEvent<HTMLElement>) => {
      props.onFocus?.(event);
      if (active && isKeyboardFocus(event.currentTarget)) showAfter(FOCUS_DELAY_MS);
    },
    onBlur: (event: FocusEvent<HTMLElement>) => {
      props.onBlur?.(event);
      hide();
    },
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      props.onKeyDown?.(event);
      if (event.key === "Escape" && shown) hide();
    },
  });
  return (
    <>
      {child}
      {shown && active && anchor ? (
        <Floating anchor={anchor} placement={placement} offset={6} scrollBehavior="ignore" role="tooltip" id={id} className="cr-tooltip">
          <span className="cr-tooltip__text">{content}</span>
          {shortcut ? <Kbd keys={shortcut} className="cr-tooltip__kbd" /> : null}
        </Floating>
      ) : null}
    </>
  );
}
