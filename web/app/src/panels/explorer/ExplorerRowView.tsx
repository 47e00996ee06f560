import { HighlightText } from "@corvane/core";
import { cx } from "@corvane/ui";
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import type { ExplorerRow } from "./explorerRows";
import { validateEntryName } from "./entryName";
import { presentExtension } from "./renameEntry";

/** The type icons the stylesheet draws (explorer.css has one mask per name). */
export type FileIconName = "canvas" | "image" | "pdf" | "audio" | "video" | "file";

const CATEGORY_ICONS: Readonly<Record<string, FileIconName>> = {
  canvas: "canvas",
  image: "image",
  pdf: "pdf",
  audio: "audio",
  video: "video",
};

/** A file row's type icon; notes have none. */
export function fileIcon(row: ExplorerRow): FileIconName | null {
  const category = row.entry?.category ?? "other";
  if (category === "note") return null;
  return CATEGORY_ICONS[category] ?? "file";
}

/** Props of one explorer row. */
export interface ExplorerRowViewProps {
  row: ExplorerRow;
  id: string;
  top: number;
  height: number;
  selected: boolean;
  focused: boolean;
  dropTarget: boolean;
  /** The emoji icon of a note, when it has one. */
  emoji: string | null;
  renaming: boolean;
  siblingNames: () => string[];
  onRenameDone: (name: string | null) => void;
}

/**
 * One row of the file tree: chevron or type icon, label with highlights, count
 * or badge, or the rename box. The chevron is one empty box the stylesheet
 * turns by `aria-expanded`, the count and badge are drawn from `data-count` and
 * `data-badge`, and the type icon is one masked box: every element less per row counts when thousands of
 * rows pass through while expanding or scrolling. The tree handles the rows'
 * pointer and drag events.
 */
export function ExplorerRowView(props: ExplorerRowViewProps) {
  const { row, id, top, height, selected, focused, dropTarget, renaming } = props;
  const icon = row.kind === "file" ? fileIcon(row) : null;
  return (
    <div
      id={id}
      role="treeitem"
      aria-level={row.depth + 1}
      aria-posinset={row.position}
      aria-setsize={row.setSize}
      aria-expanded={row.kind === "folder" ? row.expanded : undefined}
      aria-selected={selected}
      aria-label={row.kind === "file" && row.badge ? `${row.label}.${row.badge}` : row.label}
      title={row.path}
      className={cx("ex__row", focused && "is-focused", selected && "is-selected", dropTarget && "is-drop-target")}
      data-kind={row.kind}
      data-path={row.path}
      data-count={row.kind === "folder" && row.count > 0 && !renaming ? row.count : undefined}
      data-badge={row.badge && !renaming ? row.badge : undefined}
      style={{ top, height, paddingLeft: `calc(var(--ex-indent) + ${row.depth} * var(--ex-step))` }}
      draggable={!renaming}
    >
      {row.kind === "folder" ? <span className="ex__chev" aria-hidden="true" /> : null}
      {icon ? <span className="ex__icon" data-icon={icon} aria-hidden="true" /> : null}
      {props.emoji ? (
        <span className="ex__emoji" aria-hidden="true">
          {props.emoji}
        </span>
      ) : null}
      {renaming ? (
        <RenameBox row={row} messageId={`${id}-message`} siblingNames={props.siblingNames} onDone={props.onRenameDone} />
      ) : (
        row.ranges.length > 0 ? (
          <HighlightText className="ex__label" text={row.label} ranges={row.ranges} />
        ) : (
          <span className="ex__label">{row.label}</span>
        )
      )}
    </div>
  );
}

interface RenameBoxProps {
  row: ExplorerRow;
  messageId: string;
  siblingNames: () => string[];
  onDone: (name: string | null) => void;
}

function RenameBox({ row, messageId, siblingNames, onDone }: RenameBoxProps) {
  const [value, setValue] = useState(row.label);
  const input = useRef<HTMLInputElement | null>(null);
  const finished = useRef(false);
  // Whether the user has pointed or tabbed anywhere since the box opened: a
  // view that takes the focus as it mounts (the new note's editor) does not
  // end the rename; the user does.
  const userMoved = useRef(false);
  const message = validateEntryName(value, presentExtension(row.path, row.kind), siblingNames());
  const finish = (name: string | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(name);
  };
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
    const pointer = () => (userMoved.current = true);
    const key = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Tab") userMoved.current = true;
    };
    document.addEventListener("pointerdown", pointer, true);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("pointerdown", pointer, true);
      document.removeEventListener("keydown", key, true);
    };
  }, []);
  return (
    <span className="ex__rename">
      <input
        ref={input}
        className="ex__rename-input"
        value={value}
        aria-label="New name"
        aria-invalid={message !== null}
        aria-describedby={message ? messageId : undefined}
        spellCheck={false}
        onChange={(event) => setValue(event.target.value)}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          event.stopPropagation();
          if (event.key === "Enter") {
            event.preventDefault();
            if (message === null) finish(value);
          } else if (event.key === "Escape") {
            event.preventDefault();
            finish(null);
          }
        }}
        onBlur={(event) => {
          // The window losing the focus keeps the box open for the user's return.
          if (event.relatedTarget === null && !document.hasFocus()) return;
          if (!userMoved.current && event.relatedTarget !== null) {
            const box = event.currentTarget;
            requestAnimationFrame(() => box.focus());
            return;
          }
          finish(message === null ? value : null);
        }}
      />
      {message ? (
        <span className="ex__rename-message" role="alert" id={messageId}>
          {message}
        </span>
      ) : null}
    </span>
  );
}
