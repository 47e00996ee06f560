import {
  ConfirmBar,
  ErrorLine,
  PanelMessage,
  PanelToolbar,
  VirtualList,
  bookmarkDisplayName,
  bookmarkDropTarget,
  bookmarkDropZone,
  bookmarkRows,
  bookmarksFor,
  isBookmarkMissing,
  openModifiers,
  uiStore,
  useActiveFile,
  useRowHeight,
  useTreeKeyboard,
  useVaultVersion,
  type BookmarkDropZone,
  type BookmarkItem,
  type BookmarkRow,
  type GroupBookmark,
  type NewBookmark,
  type OpenEventLike,
  type ViewProps,
  type VirtualListHandle,
} from "@corvane/core";
import { toVaultError } from "@corvane/shared-types";
import { DropdownMenu, IconButton, PopupMenu, type AnchorRect, type MenuEntry } from "@corvane/ui";
import { useCallback, useId, useMemo, useRef, useState, useSyncExternalStore, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";
import { addBookmarkMenu, bookmarkRowMenu, type RowMenuActions } from "./bookmarkMenus";
import { currentSearchQuery } from "./currentSearchQuery";
import { BookmarkRowView } from "./BookmarkRowView";
import "./bookmarks.css";

/** The drag type that carries a bookmark's id. */
export const BOOKMARK_DRAG_TYPE = "application/x-corvane-bookmark";
/** Where a menu opened from the keyboard stands: this far from the row's left edge, at its bottom. */
const KEYBOARD_MENU_OFFSET_X = 24;

type TreeRowOf = BookmarkRow & { key: string };

interface MenuState {
  point: AnchorRect;
  items: readonly MenuEntry[];
}

function newBookmarkFrom(item: BookmarkItem): NewBookmark | null {
  const title = item.title === undefined ? {} : { title: item.title };
  switch (item.type) {
    case "file":
    case "canvas":
    case "folder":
      return { type: item.type, path: item.path, ...title };
    case "heading":
      return { type: "heading", path: item.path, heading: item.heading, ...title };
    case "search":
      return { type: "search", query: item.query, ...title };
    case "group":
      return null;
  }
}

/** The bookmarks panel: groups, files, headings, folders and searches in a tree the keyboard and the mouse can rearrange. */
export function BookmarksView({ app }: ViewProps) {
  const { vault, workspace, notices } = app;
  const store = bookmarksFor(vault);
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const items = useSyncExternalStore(subscribe, () => store.list());
  const loadError = useSyncExternalStore(subscribe, () => store.loadError());
  useVaultVersion(app);
  const activeFile = useActiveFile(app);
  const rowHeight = useRowHeight();
  const baseId = useId();
  const list = useRef<VirtualListHandle | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirmGroup, setConfirmGroup] = useState<GroupBookmark | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [marker, setMarker] = useState<{ id: string; zone: BookmarkDropZone } | null>(null);
  const dragged = useRef<string | null>(null);

  const rows: TreeRowOf[] = useMemo(() => bookmarkRows(items, collapsed).map((row) => ({ ...row, key: row.item.id })), [items, collapsed]);
  const folders = new Set(vault.allFolders());
  const lookups = { entryExists: (path: string) => vault.getEntry(path) !== undefined, hasFolder: (path: string) => folders.has(path) };
  const missingOf = (item: BookmarkItem) => isBookmarkMissing(item, lookups);

  const fail = (error: unknown) => notices.show(`Bookmarks: ${error instanceof Error ? error.message : String(error)}`, { kind: "error" });
  function attempt<T>(operation: Promise<T>): Promise<T | undefined> {
    return operation.catch((error: unknown) => void fail(error));
  }

  const toggle = (row: BookmarkRow, expand?: boolean) => {
    if (!row.hasChildren) return;
    setCollapsed((current) => {
      const next = new Set(current);
      const open = expand ?? next.has(row.item.id);
      if (open) next.delete(row.item.id);
      else next.add(row.item.id);
      return next;
    });
  };

  const openRow = (row: BookmarkRow, event: OpenEventLike | null) => {
    const item = row.item;
    if (item.type === "group") {
      toggle(row);
      return;
    }
    if (missingOf(item)) {
      notices.show(`“${bookmarkDisplayName(item)}” no longer exists in this vault.`, { kind: "warning" });
      return;
    }
    try {
      switch (item.type) {
        case "file":
        case "canvas":
          workspace.openFile(item.path, openModifiers(event));
          break;
        case "heading":
          workspace.openFile(item.path, openModifiers(event, { heading: item.heading }));
          break;
        case "folder":
          workspace.revealInExplorer(item.path);
          break;
        case "search":
          workspace.openView({ type: "search", state: { query: item.query } }, { side: "left" });
          uiStore.requestSearchFocus(item.query);
          break;
      }
      // A folder and a search show in the drawer itself; a note shows in the pane behind it.
      const showsInDrawer = item.type === "folder" || item.type === "search";
      if (uiStore.getState().mobileLayout && !showsInDrawer) uiStore.setMobileDrawer(null);
    } catch (error) {
      notices.show(`“${bookmarkDisplayName(item)}” cannot be opened: ${toVaultError(error).message}`, { kind: "warning" });
    }
  };

  const remove = (row: BookmarkRow) => {
    const item = row.item;
    if (item.type === "group" && item.items.length > 0) {
      setConfirmGroup(item);
      return;
    }
    void attempt(store.remove(item.id)).then((place) => {
      const again = newBookmarkFrom(item);
      if (!place || !again) return;
      notices.show(`Removed bookmark “${bookmarkDisplayName(item)}”`, {
        kind: "info",
        action: { label: "Undo", run: () => void attempt(store.add(again, { groupId: place.groupId, index: place.index })) },
      });
    });
  };

  const actions: RowMenuActions = {
    open: (row, newTab) => openRow(row, newTab ? { ctrlKey: true } : null),
    rename: (row) => setRenaming(row.item.id),
    moveBy: (row, step) => void attempt(store.move(row.item.id, { groupId: row.parentId, index: row.index + step })),
    moveTo: (row, groupId) => void attempt(store.move(row.item.id, { groupId, index: Number.MAX_SAFE_INTEGER })),
    remove,
  };

  const tree = useTreeKeyboard<TreeRowOf>({ rows, listRef: list, onToggle: (row, expand) => toggle(row, expand), onActivate: (row, event) => openRow(row, event) });
  const rowId = (index: number) => `${baseId}-bm-${index}`;

  const openMenuFor = (row: BookmarkRow, point: AnchorRect) => {
    tree.setActiveKey(row.item.id);
    setMenu({ point, items: bookmarkRowMenu(items, row, actions) });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (renaming !== null || confirmGroup !== null) return;
    const row = tree.activeRow;
    if (row) {
      if (event.key === "F2") {
        event.preventDefault();
        setRenaming(row.item.id);
        return;
      }
      if (event.key === "Delete") {
        event.preventDefault();
        remove(row);
        return;
      }
      if (event.altKey && !event.ctrlKey && !event.metaKey && (event.key === "ArrowUp" || event.key === "ArrowDown")) {
        event.preventDefault();
        const step = event.key === "ArrowUp" ? -1 : 1;
        if (row.index + step >= 0 && row.index + step < row.siblings) actions.moveBy(row, step);
        return;
      }
      if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
        event.preventDefault();
        const element = document.getElementById(rowId(tree.activeIndex));
        const box = element?.getBoundingClientRect() ?? list.current?.element?.getBoundingClientRect();
        openMenuFor(row, { x: (box?.left ?? 0) + KEYBOARD_MENU_OFFSET_X, y: box?.bottom ?? 0 });
        return;
      }
    }
    tree.onKeyDown(event);
  };

  const dropAt = (event: DragEvent, row: BookmarkRow) => {
    const id = dragged.current ?? event.dataTransfer.getData(BOOKMARK_DRAG_TYPE);
    if (!id) return null;
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    const zone = bookmarkDropZone(row.item.type === "group", event.clientY - box.top, box.height);
    const target = bookmarkDropTarget(items, id, row.item.id, zone);
    return target ? { id, zone, target } : null;
  };

  const activeNote = activeFile;
  const addMenu = addBookmarkMenu({
    activeFile,
    headings: activeNote !== null ? (vault.getNote(activeNote)?.headings ?? []) : [],
    searchQuery: currentSearchQuery(workspace.getState()),
    isBookmarked: (path, heading) => store.findFor(path, heading) !== undefined,
    add: (item) => void attempt(store.add(item)),
    newGroup: () =>
      void attempt(store.addGroup("New group")).then((group) => {
        if (group) setRenaming(group.id);
      }),
  });

  const activeIndex = tree.activeIndex;
  return (
    <div className="crp-panel crp-bookmark" data-testid="bookmarks">
      <PanelToolbar label="Bookmark options">
        <span className="crp-toolbar__title crp-bookmark__title">Bookmarks</span>
        <DropdownMenu items={addMenu} aria-label="Add bookmark" placement="bottom-end">
          <IconButton icon="plus" size="sm" aria-label="Add bookmark" />
        </DropdownMenu>
      </PanelToolbar>
      {loadError !== null ? <ErrorLine message={`Bookmarks: ${loadError}`} /> : null}
      {confirmGroup !== null ? (
        <ConfirmBar
          label="Remove group"
          message={`Remove the group “${confirmGroup.title}” and the ${countItems(confirmGroup)} bookmark${countItems(confirmGroup) === 1 ? "" : "s"} in it? Your notes are not affected.`}
          confirmLabel="Remove group"
          danger
          onCancel={() => {
            setConfirmGroup(null);
            list.current?.element?.focus({ preventScroll: true });
          }}
          onConfirm={() => {
            const group = confirmGroup;
            setConfirmGroup(null);
            void attempt(store.remove(group.id));
            list.current?.element?.focus({ preventScroll: true });
          }}
        />
      ) : null}
      {rows.length === 0 ? (
        store.isLoaded() ? (
          <PanelMessage
            icon="bookmark"
            title="No bookmarks yet"
            description="Bookmark notes, headings, folders and searches you come back to. Use + to add the current note."
          />
        ) : null
      ) : (
        <VirtualList<TreeRowOf>
          ref={list}
          className="crp-bookmark__tree"
          role="tree"
          aria-label="Bookmarks"
          tabIndex={0}
          aria-activedescendant={activeIndex >= 0 ? rowId(activeIndex) : undefined}
          items={rows}
          rowHeight={() => rowHeight}
          getKey={(row) => row.key}
          onKeyDown={onKeyDown}
          onDragLeave={(event) => {
            const next = event.relatedTarget;
            if (!(next instanceof Node && list.current?.element?.contains(next))) setMarker(null);
          }}
          renderRow={(row, index) => (
            <BookmarkRowView
              row={row}
              id={rowId(index)}
              active={index === activeIndex}
              missing={missingOf(row.item)}
              renaming={renaming === row.item.id}
              drop={marker?.id === row.item.id ? marker.zone : null}
              onRenameDone={(title) => {
                setRenaming(null);
                list.current?.element?.focus({ preventScroll: true });
                if (title !== null) void attempt(store.rename(row.item.id, title));
              }}
              onOpen={(event: MouseEvent) => {
                tree.setActiveKey(row.key);
                list.current?.element?.focus({ preventScroll: true });
                openRow(row, event);
              }}
              onToggle={() => {
                tree.setActiveKey(row.key);
                toggle(row);
              }}
              onMenu={(event: MouseEvent, fromButton) => {
                event.preventDefault();
                event.stopPropagation();
                const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
                openMenuFor(row, fromButton ? { x: box.left, y: box.bottom } : { x: event.clientX, y: event.clientY });
              }}
              onDragStart={(event: DragEvent) => {
                dragged.current = row.item.id;
                event.dataTransfer.setData(BOOKMARK_DRAG_TYPE, row.item.id);
                event.dataTransfer.effectAllowed = "move";
              }}
              onDragOver={(event: DragEvent) => {
                if (!event.dataTransfer.types.includes(BOOKMARK_DRAG_TYPE)) return;
                const found = dropAt(event, row);
                if (!found) {
                  if (marker !== null) setMarker(null);
                  return;
                }
                event.preventDefault();
                event.dataTransfer.dropEffect = "move";
                if (marker?.id !== row.item.id || marker.zone !== found.zone) setMarker({ id: row.item.id, zone: found.zone });
              }}
              onDrop={(event: DragEvent) => {
                const found = dropAt(event, row);
                setMarker(null);
                dragged.current = null;
                if (!found) return;
                event.preventDefault();
                void attempt(store.move(found.id, { groupId: found.target.groupId, index: found.target.index }));
              }}
              onDragEnd={() => {
                dragged.current = null;
                setMarker(null);
              }}
            />
          )}
        />
      )}
      <PopupMenu open={menu !== null} point={menu?.point ?? null} items={menu?.items ?? []} aria-label="Bookmark actions" onClose={() => setMenu(null)} />
    </div>
  );
}

/** How many bookmarks a group holds, its sub-groups' contents included. */
function countItems(group: GroupBookmark): number {
  let count = 0;
  for (const item of group.items) count += item.type === "group" ? 1 + countItems(item) : 1;
  return count;
}
