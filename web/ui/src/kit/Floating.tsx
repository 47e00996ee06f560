import {
  createContext,
  forwardRef,
  useCallback,
  useContext,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  type HTMLAttributes,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";
import { placeFloating, type Placement } from "./placeFloating";

/** A point or rectangle in viewport coordinates. */
export interface AnchorRect {
  x: number;
  y: number;
  width?: number;
  height?: number;
}

/** What a floating layer stands beside: an element or a rectangle. */
export type FloatingAnchor = Element | AnchorRect | null | undefined;

/** Why a floating layer asks to be dismissed. */
export type DismissReason = "outside" | "resize" | "scroll";

/** Props of `Floating`. */
export interface FloatingProps extends Omit<HTMLAttributes<HTMLDivElement>, "children"> {
  anchor: FloatingAnchor;
  placement?: Placement;
  offset?: number;
  margin?: number;
  /** Layers of one group count as one for outside presses; generated when not given. */
  groupId?: string;
  onDismiss?: (reason: DismissReason) => void;
  dismissOnOutside?: boolean;
  resizeBehavior?: "reposition" | "dismiss";
  scrollBehavior?: "reposition" | "dismiss" | "ignore";
  matchAnchorWidth?: boolean;
  children?: ReactNode;
}

// The group ids of the layers a layer is nested in, so a submenu counts as
// inside its parent.
const ParentGroups = createContext<readonly string[]>([]);

function anchorBox(anchor: Element | AnchorRect) {
  if (anchor instanceof Element) {
    const rect = anchor.getBoundingClientRect();
    return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
  }
  return { x: anchor.x, y: anchor.y, width: anchor.width ?? 0, height: anchor.height ?? 0 };
}

/** Whether `target` lies in `layer`, its anchor, a layer of its group or a layer nested in it. */
function insideGroup(target: Node, layer: HTMLElement, anchor: FloatingAnchor, group: string): boolean {
  if (layer.contains(target)) return true;
  if (anchor instanceof Element && anchor.contains(target)) return true;
  const element = target instanceof Element ? target : target.parentElement;
  const other = element?.closest<HTMLElement>("[data-cr-group]");
  if (!other) return false;
  return other.dataset.crGroup === group || (other.dataset.crParents ?? "").split(" ").includes(group);
}

/**
 * A fixed-position layer in the document body, placed beside its anchor and
 * kept there as things move; nothing without an anchor.
 */
export const Floating = forwardRef<HTMLDivElement, FloatingProps>(function Floating(
  {
    anchor,
    placement = "bottom-start",
    offset = 4,
    margin = 8,
    groupId,
    onDismiss,
    dismissOnOutside = false,
    resizeBehavior = "reposition",
    scrollBehavior = "reposition",
    matchAnchorWidth = false,
    className,
    style,
    children,
    ...rest
  },
  forwarded,
) {
  const generated = useId();
  const group = groupId ?? `g${generated.replace(/[^a-zA-Z0-9]/g, "")}`;
  const parents = useContext(ParentGroups);
  const layerRef = useRef<HTMLDivElement | null>(null);
  useImperativeHandle(forwarded, () => layerRef.current as HTMLDivElement);
  const dismissRef = useRef(onDismiss);
  dismissRef.current = onDismiss;

  const place = useCallback(() => {
    const layer = layerRef.current;
    if (!layer || !anchor) return;
    const box = anchorBox(anchor);
    if (matchAnchorWidth) layer.style.minWidth = `${Math.round(box.width)}px`;
    const size = { width: layer.offsetWidth, height: layer.offsetHeight };
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    const position = placeFloating(box, size, viewport, { placement, offset, margin });
    layer.style.left = `${position.left}px`;
    layer.style.top = `${position.top}px`;
    layer.style.maxHeight = `${position.maxHeight}px`;
    layer.dataset.placement = position.placement;
  }, [anchor, placement, offset, margin, matchAnchorWidth]);

  useLayoutEffect(() => {
    const layer = layerRef.current;
    if (!layer || !anchor) return;
    place();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => place());
    observer?.observe(layer);
    const onResize = () => (resizeBehavior === "dismiss" ? dismissRef.current?.("resize") : place());
    const onScroll = (event: Event) => {
      if (scrollBehavior === "ignore") return;
      if (event.target instanceof Node && layer.contains(event.target)) return;
      if (scrollBehavior === "dismiss") dismissRef.current?.("scroll");
      else place();
    };
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || insideGroup(event.target, layer, anchor, group)) return;
      dismissRef.current?.("outside");
    };
    window.addEventListener("resize", onResize);
    window.addEventListener("scroll", onScroll, true);
    if (dismissOnOutside) document.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", onResize);
      window.removeEventListener("scroll", onScroll, true);
      document.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [anchor, place, resizeBehavior, scrollBehavior, dismissOnOutside, group]);

  if (!anchor || typeof document === "undefined") return null;
  return createPortal(
    <ParentGroups.Provider value={[...parents, group]}>
      <div
        {...rest}
        ref={layerRef}
        className={cx("cr-floating", className)}
        data-cr-group={group}
        data-cr-parents={parents.join(" ")}
        style={{ position: "fixed", left: 0, top: 0, ...style }}
      >
        {children}
      </div>
    </ParentGroups.Provider>,
    document.body,
  );
});
