import { isModuleEnabled, moveLeaf, setSidebar, useSettingsValue, viewRegistry, type Side, type SidebarState } from "@corvane/core";
import { ContextMenu, cx, IconButton } from "@corvane/ui";
import { useRef } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { LeafHost } from "./LeafHost";
import { leafTitle } from "./leafTitle";

const SIDE_NAME: Readonly<Record<Side, string>> = { left: "Left", right: "Right" };
const OTHER_SIDE: Readonly<Record<Side, Side>> = { left: "right", right: "left" };

/** A sidebar's row of panel tabs and the shown panel. */
export function SidebarPanels({ side, bar }: { side: Side; bar: SidebarState }) {
  const ctx = useSessionContext();
  const settings = useSettingsValue(ctx);
  const row = useRef<HTMLDivElement>(null);
  const shown = bar.tabs
    .map((leaf, index) => ({ leaf, index, definition: viewRegistry.get(leaf.view.type) }))
    .filter(({ definition }) => definition && (definition.module === undefined || isModuleEnabled(settings, definition.module)));
  const current = shown.find(({ index }) => index === bar.activeIndex) ?? shown[0];
  const other = OTHER_SIDE[side];

  const select = (index: number) => ctx.workspace.update((state) => setSidebar(state, side, { activeIndex: index }));
  const step = (position: number, delta: number) => {
    const next = shown[(((position + delta) % shown.length) + shown.length) % shown.length];
    if (!next) return;
    select(next.index);
    requestAnimationFrame(() => row.current?.querySelector<HTMLElement>(`[data-leaf-id="${CSS.escape(next.leaf.id)}"]`)?.focus());
  };

  return (
    <div className="sh-sidebar__panels">
      <div className="sh-sidebar__head">
        <div ref={row} className="sh-sidebar__tabs" role="tablist" aria-label={`${SIDE_NAME[side]} sidebar panels`}>
          {shown.map(({ leaf, index, definition }, position) => {
            const title = leafTitle(leaf, ctx);
            const selected = current?.index === index;
            return (
              <ContextMenu
                key={leaf.id}
                items={[
                  {
                    id: "move",
                    label: `Move to ${other} sidebar`,
                    icon: other === "left" ? "sidebar-left" : "sidebar-right",
                    onSelect: () => ctx.workspace.update((state) => moveLeaf(state, leaf.id, { kind: "sidebar", side: other })),
                  },
                ]}
              >
                <IconButton
                  icon={definition!.icon}
                  size="sm"
                  variant="ghost"
                  role="tab"
                  aria-selected={selected}
                  aria-label={title}
                  tooltip={title}
                  tabIndex={selected ? 0 : -1}
                  data-leaf-id={leaf.id}
                  className={cx("sh-sidebar__tab", selected && "is-selected")}
                  onClick={() => select(index)}
                  onKeyDown={(event) => {
                    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
                    event.preventDefault();
                    step(position, event.key === "ArrowLeft" ? -1 : 1);
                  }}
                />
              </ContextMenu>
            );
          })}
        </div>
        <IconButton
          icon={side === "left" ? "sidebar-left" : "sidebar-right"}
          size="sm"
          variant="ghost"
          className="sh-sidebar__collapse"
          aria-label={`Collapse ${side} sidebar`}
          shortcut={side === "left" ? "Mod+\\" : "Mod+Shift+\\"}
          onClick={() => ctx.workspace.toggleSidebar(side, true)}
        />
      </div>
      <div className="sh-sidebar__body" role="tabpanel">
        {current ? <LeafHost leaf={current.leaf} active={false} inSidebar /> : null}
      </div>
    </div>
  );
}
