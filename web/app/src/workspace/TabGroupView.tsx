import { activateLeaf, findLeaf, moveLeaf, type TabGroup } from "@corvane/core";
import { cx } from "@corvane/ui";
import { useState, type DragEvent } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { dropZoneAt, type DropZone } from "./dropGeometry";
import { LeafHost } from "./LeafHost";
import { currentTabDrag, endTabDrag, mayBeTabDrag } from "./tabDrag";
import { TabStrip } from "./TabStrip";

/** A tab group: its strip and the visible tab's view, and a drop target for dragged tabs. */
export function TabGroupView({ group }: { group: TabGroup }) {
  const { workspace } = useSessionContext();
  const activeLeafId = useWorkspace((state) => state.activeLeafId);
  const [zone, setZone] = useState<DropZone | null>(null);
  const visible = group.leaves[group.activeIndex] ?? group.leaves[0];
  const holdsActive = group.leaves.some((leaf) => leaf.id === activeLeafId);

  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    if (!mayBeTabDrag(event.dataTransfer.types)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    setZone(dropZoneAt(event.currentTarget.getBoundingClientRect(), event.clientX, event.clientY));
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const drag = currentTabDrag();
    setZone(null);
    if (!mayBeTabDrag(event.dataTransfer.types)) return;
    event.preventDefault();
    if (!drag || !visible) return;
    endTabDrag();
    const where = dropZoneAt(event.currentTarget.getBoundingClientRect(), event.clientX, event.clientY);
    workspace.update((state) => {
      const found = findLeaf(state, drag.leafId);
      if (!found) return state;
      const fromHere = found.tabs?.id === group.id;
      if (where === "center") return fromHere ? state : moveLeaf(state, drag.leafId, { kind: "tabs", tabsId: group.id });
      if (fromHere && group.leaves.length === 1) return state;
      return moveLeaf(state, drag.leafId, { kind: "beside", leafId: visible.id, edge: where });
    });
  };

  return (
    <section className={cx("sh-group", holdsActive && "is-active")} aria-label="Tab group" data-tabs-id={group.id} data-active={holdsActive || undefined}>
      <TabStrip group={group} activeLeafId={activeLeafId} />
      <div
        className="sh-group__body"
        role="tabpanel"
        id={`panel-${group.id}`}
        aria-labelledby={visible ? `tab-${visible.id}` : undefined}
        onPointerDown={() => {
          if (visible && visible.id !== activeLeafId) workspace.update((state) => activateLeaf(state, visible.id));
        }}
        onDragOver={onDragOver}
        onDragLeave={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setZone(null);
        }}
        onDrop={onDrop}
      >
        {visible ? <LeafHost leaf={visible} active={visible.id === activeLeafId} inSidebar={false} /> : null}
        {zone ? <div className={`sh-dropzone sh-dropzone--${zone}`} data-drop-zone={zone} aria-hidden="true" /> : null}
      </div>
    </section>
  );
}
