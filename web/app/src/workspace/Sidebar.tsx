import { SIDEBAR_WIDTH, setSidebar, type Side } from "@corvane/core";
import { useRef } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { Resizer } from "./Resizer";
import { SidebarFooter } from "./SidebarFooter";
import { SidebarPanels } from "./SidebarPanels";

/** The width a sidebar's divider restores. */
export const DEFAULT_SIDEBAR_WIDTH: Readonly<Record<Side, number>> = { left: 280, right: 300 };

const SIDE_NAME: Readonly<Record<Side, string>> = { left: "Left", right: "Right" };

function clampWidth(width: number): number {
  return Math.min(SIDEBAR_WIDTH.max, Math.max(SIDEBAR_WIDTH.min, Math.round(width)));
}

/** One sidebar: its panels (and, on the left, the footer) with the divider on its inner edge. */
export function Sidebar({ side }: { side: Side }) {
  const { workspace } = useSessionContext();
  const bar = useWorkspace((state) => state[side]);
  const aside = useRef<HTMLElement>(null);
  const startWidth = useRef(bar.width);
  if (bar.collapsed) return null;

  // Dragging towards the centre widens: rightwards for the left sidebar, leftwards for the right one.
  const towardsCentre = side === "left" ? 1 : -1;
  const store = (width: number) => workspace.update((state) => setSidebar(state, side, { width: clampWidth(width) }));
  const resizer = (
    <Resizer
      orientation="vertical"
      label={`Resize ${side} sidebar`}
      className={`sh-sidebar__resizer sh-sidebar__resizer--${side}`}
      valueNow={bar.width}
      valueMin={SIDEBAR_WIDTH.min}
      valueMax={SIDEBAR_WIDTH.max}
      onDragStart={() => {
        startWidth.current = bar.width;
      }}
      onDrag={(distance) => {
        if (aside.current) aside.current.style.width = `${clampWidth(startWidth.current + towardsCentre * distance)}px`;
      }}
      onDragEnd={(distance) => store(startWidth.current + towardsCentre * distance)}
      onStep={(pixels) => store(bar.width + towardsCentre * pixels)}
      onReset={() => store(DEFAULT_SIDEBAR_WIDTH[side])}
    />
  );
  return (
    <>
      {side === "right" ? resizer : null}
      <aside ref={aside} className={`sh-sidebar sh-sidebar--${side}`} aria-label={`${SIDE_NAME[side]} sidebar`} style={{ width: bar.width }}>
        <SidebarPanels side={side} bar={bar} />
        {side === "left" ? <SidebarFooter /> : null}
      </aside>
      {side === "left" ? resizer : null}
    </>
  );
}
