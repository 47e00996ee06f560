import { useState, type KeyboardEvent, type RefObject } from "react";
import type { VirtualListHandle } from "./VirtualList";

/** A row as tree keyboard handling sees it. */
export interface TreeRow {
  key: string;
  depth: number;
  hasChildren: boolean;
  expanded: boolean;
}

/** Options of `useTreeKeyboard`. */
export interface TreeKeyboardOptions<R extends TreeRow> {
  rows: readonly R[];
  listRef?: RefObject<VirtualListHandle | null>;
  onToggle: (row: R, expand: boolean) => void;
  onActivate: (row: R, event: KeyboardEvent) => void;
}

/** What `useTreeKeyboard` answers. */
export interface TreeKeyboard<R extends TreeRow> {
  activeKey: string | null;
  activeIndex: number;
  activeRow: R | undefined;
  setActiveKey: (key: string | null) => void;
  moveTo: (index: number) => void;
  onKeyDown: (event: KeyboardEvent) => void;
}

/**
 * Arrow, Home, End, Enter and Space over a flat list of tree rows: arrows
 * move, ArrowRight expands or steps in, ArrowLeft collapses or goes to the
 * parent, Enter and Space activate. Keys with Alt, Ctrl or Meta are left alone.
 */
export function useTreeKeyboard<R extends TreeRow>({ rows, listRef, onToggle, onActivate }: TreeKeyboardOptions<R>): TreeKeyboard<R> {
  const [activeKey, setActiveKey] = useState<string | null>(null);
  const found = rows.findIndex((row) => row.key === activeKey);
  const activeIndex = found >= 0 ? found : rows.length ? 0 : -1;
  const activeRow = rows[activeIndex];

  const moveTo = (index: number) => {
    if (rows.length === 0) return;
    const target = Math.max(0, Math.min(rows.length - 1, index));
    setActiveKey(rows[target]!.key);
    listRef?.current?.scrollToIndex(target);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey || !activeRow) return;
    switch (event.key) {
      case "ArrowDown":
        moveTo(activeIndex + 1);
        break;
      case "ArrowUp":
        moveTo(activeIndex - 1);
        break;
      case "Home":
        moveTo(0);
        break;
      case "End":
        moveTo(rows.length - 1);
        break;
      case "ArrowRight":
        if (activeRow.hasChildren && !activeRow.expanded) onToggle(activeRow, true);
        else if (activeRow.expanded) moveTo(activeIndex + 1);
        else return;
        break;
      case "ArrowLeft":
        if (activeRow.hasChildren && activeRow.expanded) onToggle(activeRow, false);
        else {
          let parent = activeIndex - 1;
          while (parent >= 0 && rows[parent]!.depth >= activeRow.depth) parent -= 1;
          if (parent < 0) return;
          moveTo(parent);
        }
        break;
      case "Enter":
      case " ":
        onActivate(activeRow, event);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  return { activeKey, activeIndex, activeRow, setActiveKey, moveTo, onKeyDown };
}
