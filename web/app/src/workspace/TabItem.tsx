import { noteIcon, useVaultVersion, viewRegistry, type Leaf, type TabGroup } from "@corvane/core";
import { ContextMenu, cx, Icon } from "@corvane/ui";
import type { DragEvent, KeyboardEvent, MouseEvent } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { leafTitle } from "./leafTitle";
import { endTabDrag, startTabDrag, TAB_DRAG_TYPE } from "./tabDrag";
import { tabMenuItems } from "./tabMenuItems";

const AUXILIARY_BUTTON = 1;

/** Props of `TabItem`. */
export interface TabItemProps {
  leaf: Leaf;
  group: TabGroup;
  index: number;
  selected: boolean;
  /** Where a dragged tab would land: before this tab or after it. */
  marker: "before" | "after" | null;
  onActivate: (leafId: string) => void;
  /** Focus and activate the tab `delta` places away, wrapping. */
  onMoveFocus: (from: number, delta: number) => void;
}

/** One tab of a strip: icon, title, pin marker or close button, its menu and its drag. */
export function TabItem({ leaf, group, index, selected, marker, onActivate, onMoveFocus }: TabItemProps) {
  const ctx = useSessionContext();
  // Titles and icons come from the index: a renamed or retitled note, or a new icon, redraws the tab.
  useVaultVersion(ctx);
  const title = leafTitle(leaf, ctx);
  const file = leaf.view.state.file;
  const note = typeof file === "string" ? ctx.vault.getNote(file) : undefined;
  const emoji = note ? noteIcon(note.frontmatter) : null;
  const icon = viewRegistry.get(leaf.view.type)?.icon ?? "file";
  const close = () => ctx.workspace.closeLeaf(leaf.id);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onActivate(leaf.id);
    } else if (event.key === "Delete") {
      event.preventDefault();
      close();
    } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      event.preventDefault();
      onMoveFocus(index, event.key === "ArrowLeft" ? -1 : 1);
    }
  };
  const onAuxClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== AUXILIARY_BUTTON) return;
    event.preventDefault();
    close();
  };
  const onDragStart = (event: DragEvent<HTMLDivElement>) => {
    startTabDrag({ leafId: leaf.id, fromTabsId: group.id });
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData(TAB_DRAG_TYPE, leaf.id);
    event.dataTransfer.setData("text/plain", leaf.id);
  };

  return (
    <ContextMenu items={() => tabMenuItems(ctx, group)(leaf)} aria-label={`Options for ${title}`}>
      <div
        role="tab"
        id={`tab-${leaf.id}`}
        aria-selected={selected}
        aria-controls={selected ? `panel-${group.id}` : undefined}
        tabIndex={selected ? 0 : -1}
        title={title}
        className={cx("sh-tab", selected && "is-selected", leaf.pinned && "is-pinned", marker && `is-drop-${marker}`)}
        data-leaf-id={leaf.id}
        data-drop-marker={marker ?? undefined}
        draggable
        onClick={() => onActivate(leaf.id)}
        onKeyDown={onKeyDown}
        onMouseDown={(event) => {
          if (event.button === AUXILIARY_BUTTON) event.preventDefault();
        }}
        onAuxClick={onAuxClick}
        onDragStart={onDragStart}
        onDragEnd={endTabDrag}
      >
        <span className="sh-tab__icon" aria-hidden="true">
          {emoji ? <span className="sh-tab__emoji">{emoji}</span> : <Icon name={icon} size={14} />}
        </span>
        <span className="sh-tab__title">{title}</span>
        {leaf.pinned ? (
          <span className="sh-tab__pin" role="img" aria-label="Pinned">
            <Icon name="pin" size={12} weight="fill" />
          </span>
        ) : (
          <button
            type="button"
            className="sh-tab__close"
            tabIndex={-1}
            aria-label={`Close ${title}`}
            onClick={(event) => {
              event.stopPropagation();
              close();
            }}
          >
            <Icon name="x" size={12} />
          </button>
        )}
      </div>
    </ContextMenu>
  );
}
