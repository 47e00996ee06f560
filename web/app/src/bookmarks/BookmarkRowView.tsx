import { Chevron, bookmarkDisplayName, bookmarkIcon, bookmarkSecondaryText, type BookmarkDropZone, type BookmarkRow } from "@corvane/core";
import { Icon, IconButton, cx, type IconName } from "@corvane/ui";
import { useLayoutEffect, useRef, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";

/** Props of one bookmark row. */
export interface BookmarkRowViewProps {
  row: BookmarkRow;
  id: string;
  active: boolean;
  missing: boolean;
  renaming: boolean;
  drop: BookmarkDropZone | null;
  onRenameDone: (title: string | null) => void;
  onOpen: (event: MouseEvent) => void;
  onToggle: () => void;
  onMenu: (event: MouseEvent, fromButton: boolean) => void;
  onDragStart: (event: DragEvent) => void;
  onDragOver: (event: DragEvent) => void;
  onDrop: (event: DragEvent) => void;
  onDragEnd: () => void;
}

/** The text box that renames a bookmark: Enter or leaving it commits, Escape abandons. */
function RenameBox({ initial, onDone }: { initial: string; onDone: (title: string | null) => void }) {
  const input = useRef<HTMLInputElement | null>(null);
  const done = useRef(false);
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (title: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(title);
  };
  return (
    <input
      ref={input}
      className="crp-bookmark__rename"
      aria-label="Bookmark name"
      defaultValue={initial}
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
        event.stopPropagation();
        if (event.key === "Enter") {
          event.preventDefault();
          finish(event.currentTarget.value);
        } else if (event.key === "Escape") {
          event.preventDefault();
          finish(null);
        }
      }}
      onBlur={(event) => finish(event.currentTarget.value)}
    />
  );
}

/** One row of the bookmarks tree: chevron, icon, name, where it lies, the missing mark and its options button. */
export function BookmarkRowView(props: BookmarkRowViewProps) {
  const { row, id, active, missing, renaming, drop } = props;
  const item = row.item;
  const name = bookmarkDisplayName(item);
  const secondary = bookmarkSecondaryText(item);
  const isGroup = item.type === "group";
  const tooltip = [name || "Group", secondary].filter((part) => part !== "").join(" · ") + (missing ? " (missing)" : "");
  return (
    <div
      id={id}
      role="treeitem"
      aria-level={row.depth + 1}
      aria-posinset={row.index + 1}
      aria-setsize={row.siblings}
      aria-expanded={isGroup ? row.expanded : undefined}
      aria-selected={active}
      title={tooltip}
      className={cx("crp-bookmark__row", active && "is-active", missing && "is-missing")}
      data-drop={drop ?? undefined}
      data-type={item.type}
      style={{ paddingLeft: `calc(var(--crp-bm-indent) + ${row.depth} * var(--crp-bm-step))` }}
      draggable={!renaming}
      onClick={props.onOpen}
      onAuxClick={(event) => {
        if (event.button === 1) props.onOpen(event);
      }}
      onContextMenu={(event) => props.onMenu(event, false)}
      onDragStart={props.onDragStart}
      onDragOver={props.onDragOver}
      onDrop={props.onDrop}
      onDragEnd={props.onDragEnd}
    >
      <span
        className="crp-bookmark__chevron"
        onClick={(event) => {
          if (!isGroup) return;
          event.stopPropagation();
          props.onToggle();
        }}
      >
        <Chevron open={row.expanded} hidden={!row.hasChildren} />
      </span>
      <Icon name={bookmarkIcon(item, row.expanded) as IconName} size={15} className="crp-bookmark__icon" />
      {renaming ? (
        <RenameBox initial={name} onDone={props.onRenameDone} />
      ) : (
        <>
          <span className={cx("crp-bookmark__name", isGroup && name === "" && "is-untitled")}>{name || "Untitled group"}</span>
          {secondary !== "" ? <span className="crp-bookmark__secondary">{secondary}</span> : null}
          {missing ? <span className="crp-bookmark__missing">Missing</span> : null}
          <IconButton
            icon="more"
            size="sm"
            aria-label="Bookmark actions"
            tooltip={false}
            tabIndex={-1}
            className="crp-bookmark__more"
            onClick={(event) => {
              event.stopPropagation();
              props.onMenu(event, true);
            }}
          />
        </>
      )}
    </div>
  );
}
