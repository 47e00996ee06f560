import { activateLeaf, findLeaf, moveLeaf, newTabInGroup, useLeafEditorState, viewRegistry, type TabGroup } from "@corvane/core";
import { DropdownMenu, IconButton } from "@corvane/ui";
import { useEffect, useRef, useState, type DragEvent } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { sameGroupInsertIndex, tabInsertIndex } from "./dropGeometry";
import { leafTitle } from "./leafTitle";
import { currentTabDrag, endTabDrag, mayBeTabDrag } from "./tabDrag";
import { TabItem } from "./TabItem";
import { tabMenuItems } from "./tabMenuItems";

const TOGGLE_READING_COMMAND = "markdown:toggle-reading-mode";

/** The tabs of a group, its "+" button and the visible tab's actions. */
export function TabStrip({ group, activeLeafId }: { group: TabGroup; activeLeafId: string }) {
  const ctx = useSessionContext();
  const { workspace } = ctx;
  const list = useRef<HTMLDivElement>(null);
  const [dropIndex, setDropIndex] = useState<number | null>(null);
  const visible = group.leaves[group.activeIndex] ?? group.leaves[0];
  const editor = useLeafEditorState(visible?.id ?? null);

  useEffect(() => {
    list.current?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]')?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [visible?.id, group.leaves.length]);

  useEffect(() => {
    const element = list.current;
    if (!element) return undefined;
    const onWheel = (event: WheelEvent) => {
      if (Math.abs(event.deltaY) <= Math.abs(event.deltaX) || element.scrollWidth <= element.clientWidth) return;
      event.preventDefault();
      element.scrollLeft += event.deltaY;
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, []);

  const activate = (leafId: string) => workspace.update((state) => activateLeaf(state, leafId));
  const moveFocus = (from: number, delta: number) => {
    const count = group.leaves.length;
    const target = group.leaves[(((from + delta) % count) + count) % count];
    if (!target) return;
    activate(target.id);
    requestAnimationFrame(() => list.current?.querySelector<HTMLElement>(`[data-leaf-id="${CSS.escape(target.id)}"]`)?.focus());
  };

  const indexAt = (x: number) => {
    const rects = [...(list.current?.querySelectorAll<HTMLElement>('[role="tab"]') ?? [])].map((tab) => tab.getBoundingClientRect());
    return tabInsertIndex(rects, x);
  };
  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    if (!mayBeTabDrag(event.dataTransfer.types)) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = "move";
    setDropIndex(indexAt(event.clientX));
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const drag = currentTabDrag();
    setDropIndex(null);
    if (!mayBeTabDrag(event.dataTransfer.types)) return;
    event.preventDefault();
    event.stopPropagation();
    if (!drag) return;
    endTabDrag();
    const index = indexAt(event.clientX);
    workspace.update((state) => {
      const found = findLeaf(state, drag.leafId);
      if (!found) return state;
      const oldIndex = found.tabs?.id === group.id ? found.index : null;
      return moveLeaf(state, drag.leafId, { kind: "tabs", tabsId: group.id, index: sameGroupInsertIndex(index, oldIndex) });
    });
  };

  const marker = (index: number): "before" | "after" | null => {
    if (dropIndex === null) return null;
    if (dropIndex === index) return "before";
    return dropIndex === group.leaves.length && index === group.leaves.length - 1 ? "after" : null;
  };

  const visibleTitle = visible ? (viewRegistry.get(visible.view.type) ? leafTitle(visible, ctx) : "tab") : "tab";
  const isMarkdown = visible?.view.type === "markdown";
  const reading = (editor.mode ?? visible?.view.state.mode) === "reading";

  return (
    <div className="sh-tabstrip">
      <div
        ref={list}
        className="sh-tabstrip__list"
        role="tablist"
        aria-label="Open tabs"
        onDragOver={onDragOver}
        onDragLeave={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDropIndex(null);
        }}
        onDrop={onDrop}
      >
        {group.leaves.map((leaf, index) => (
          <TabItem
            key={leaf.id}
            leaf={leaf}
            group={group}
            index={index}
            selected={index === group.activeIndex}
            marker={marker(index)}
            onActivate={activate}
            onMoveFocus={moveFocus}
          />
        ))}
        <IconButton
          icon="plus"
          size="sm"
          variant="ghost"
          className="sh-tabstrip__new"
          aria-label="New tab"
          shortcut="Mod+T"
          onClick={() => newTabInGroup(workspace, group)}
        />
      </div>
      <div className="sh-tabstrip__actions">
        {isMarkdown && visible ? (
          <IconButton
            icon={reading ? "edit" : "book"}
            size="sm"
            variant="ghost"
            aria-label={reading ? "Switch to editing" : "Switch to reading mode"}
            shortcut="Mod+E"
            pressed={reading}
            onClick={() => {
              if (activeLeafId !== visible.id) activate(visible.id);
              void ctx.commands.run(TOGGLE_READING_COMMAND);
            }}
          />
        ) : null}
        {visible ? (
          <DropdownMenu items={tabMenuItems(ctx, group)(visible)} placement="bottom-end" aria-label={`Options for ${visibleTitle}`}>
            <IconButton icon="more" size="sm" variant="ghost" aria-label={`More options for ${visibleTitle}`} />
          </DropdownMenu>
        ) : null}
      </div>
    </div>
  );
}
