import { isModuleEnabled, modalDialogs, noteIcon, uiStore, useActiveFile, useRowHeight, type ViewProps } from "@corvane/core";
import { parentPath } from "@corvane/shared-types";
import type { NoteRecord } from "@corvane/vault-engine";
import { DropdownMenu, PopupMenu, SearchField, cx, type AnchorRect, type MenuEntry } from "@corvane/ui";
import { useEffect, useId, useMemo, useRef, useState, useSyncExternalStore, type DragEvent, type KeyboardEvent, type ReactElement } from "react";
import { showFailure, type ExplorerContext } from "./explorerContext";
import { createFolderIn, createNoteIn } from "./explorerCreate";
import { DRAG_OPEN_DELAY_MS, VAULT_PATH_TYPE, dragPayload, rowFolder } from "./explorerDrag";
import { explorerMenu, type ExplorerMenuActions } from "./explorerMenu";
import { anyFolderExpanded, expandableFolders, explorerRowList, type ExplorerRow } from "./explorerRows";
import { EXPLORER_SORT_MODES } from "./explorerSortModes";
import { explorerStore } from "./explorerStore";
import { ExplorerRowView } from "./ExplorerRowView";
import { addExplorerBookmark } from "./addBookmark";
import { deleteEntry } from "./deleteEntry";
import { openIconPicker } from "../../workspace/iconPicker/openIconPicker";
import { importDroppedFiles } from "./importDroppedFiles";
import { moveEntry, moveWithPicker } from "./moveEntry";
import { commitRename } from "./renameEntry";
import { useExplorerTree } from "./useExplorerTree";
import { useFixedRowWindow } from "./useFixedRowWindow";
import { GlyphButton } from "../PanelGlyph";
import "./explorer.css";

/** Rows PageUp and PageDown move by. */
const PAGE_ROWS = 10;
/** Where a menu opened from the keyboard stands: this far from the row's left edge, at its bottom. */
const KEYBOARD_MENU_OFFSET_X = 24;
/** The middle mouse button. */
const MIDDLE_BUTTON = 1;
/** How long "Path copied." stays. */
const COPY_NOTICE_MS = 1_800;

/** The row element an event's target lies in. */
function rowElement(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>(".ex__row") : null;
}

/**
 * The last reveal request an explorer has shown, for the page: an explorer tab
 * mounted later does not show an old request again.
 */
let handledRevealNonce = 0;

/** What the toolbar's buttons do, as of the latest drawing. */
interface ToolbarActions {
  newNote(): void;
  newFolder(): void;
  toggleFilter(): void;
}

interface MenuState {
  point: AnchorRect;
  items: readonly MenuEntry[];
}

/** The file explorer: the vault as a keyboard-navigable, virtualised tree with its toolbar, filter and menus. */
export function FileExplorerView({ app }: ViewProps) {
  const state = useSyncExternalStore(explorerStore.subscribe, explorerStore.getState);
  const tree = useExplorerTree(app.vault);
  const activeFile = useActiveFile(app);
  const rowHeight = useRowHeight();
  const baseId = useId();
  const scroller = useRef<HTMLDivElement | null>(null);
  const filterInput = useRef<HTMLInputElement | null>(null);
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [dropFolder, setDropFolder] = useState<string | null>(null);
  const hoverTimer = useRef<{ path: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const toolbarActions = useRef<ToolbarActions>(null!);
  const { sortMode, showAttachments, filterOpen } = state;

  const ctx: ExplorerContext = useMemo(
    () => ({ vault: app.vault, workspace: app.workspace, notices: app.notices, dialogs: modalDialogs, store: explorerStore }),
    [app],
  );
  const rows = useMemo(
    () => explorerRowList(tree, state),
    // The list is rebuilt only when the tree or one of the drawing choices changes.
    [tree, state.expanded, state.sortMode, state.showAttachments, state.filter],
  );
  const indexOf = (key: string | null): number => rows.indexOf(key);
  const window = useFixedRowWindow(scroller, rows.length, rowHeight);
  const focusedIndex = indexOf(focusedKey);
  const currentIndex = focusedIndex >= 0 ? focusedIndex : rows.length > 0 ? 0 : -1;
  const current = currentIndex >= 0 ? rows.at(currentIndex) : undefined;
  const filtering = state.filter.trim() !== "";
  const rowId = (index: number) => `${baseId}-row-${index}`;

  const focusRow = (index: number, middle = false) => {
    if (index < 0 || index >= rows.length) return;
    setFocusedKey(rows.at(index).key);
    window.scrollToRow(index, middle);
  };

  // A reveal request: scroll the row to the middle and focus it, once its row exists.
  const focusingRevealed = useRef(false);
  useEffect(() => {
    const target = state.revealTarget;
    if (!target || target.nonce <= handledRevealNonce) return;
    const index = indexOf(target.path);
    if (index < 0) return;
    handledRevealNonce = target.nonce;
    focusRow(index, true);
    if (state.renaming === null && target.focus !== false) {
      // The focus handler must not pick a row of its own: the revealed row is already chosen, though not yet drawn as focused.
      focusingRevealed.current = true;
      scroller.current?.focus({ preventScroll: true });
      focusingRevealed.current = false;
    }
  });

  // The first mount reveals the active file once it is indexed, unless a
  // reveal request (which mounted this tab) is still to be shown.
  const revealedActive = useRef(false);
  const [revealPendingAtMount] = useState(() => (explorerStore.getState().revealTarget?.nonce ?? 0) > handledRevealNonce);
  useEffect(() => {
    if (revealedActive.current || !activeFile) return;
    revealedActive.current = true;
    if (!revealPendingAtMount) explorerStore.reveal(activeFile, { focus: false });
  }, [activeFile, revealPendingAtMount]);

  // "Collapse all folders" of the session raises the UI store's counter.
  useEffect(() => {
    let last = uiStore.getState().collapseAllNonce;
    return uiStore.subscribe((ui) => {
      if (ui.collapseAllNonce === last) return;
      last = ui.collapseAllNonce;
      explorerStore.collapseAll();
    });
  }, []);

  // Files dragged from the desktop and let go outside a drop zone must not make the web view navigate to them.
  useEffect(() => {
    const guard = (event: globalThis.DragEvent) => {
      if (event.dataTransfer?.types.includes("Files")) event.preventDefault();
    };
    globalThis.addEventListener("dragover", guard);
    globalThis.addEventListener("drop", guard);
    return () => {
      globalThis.removeEventListener("dragover", guard);
      globalThis.removeEventListener("drop", guard);
    };
  }, []);

  useEffect(() => () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current.timer);
  }, []);

  const openFile = (path: string, newTab: boolean) => {
    app.workspace.openFile(path, newTab ? { newTab: true } : undefined);
    if (uiStore.getState().mobileLayout) uiStore.setMobileDrawer(null);
  };

  const activate = (row: ExplorerRow, newTab: boolean) => {
    if (row.kind === "folder") explorerStore.toggle(row.path);
    else openFile(row.path, newTab);
  };

  const folderForNew = (): string => (current && focusedIndex >= 0 ? rowFolder(current) : "");

  const actions: ExplorerMenuActions = {
    isModuleEnabled: (id) => isModuleEnabled(app.settings.get(), id),
    openInNewTab: (path) => openFile(path, true),
    openToTheRight: (path) => app.workspace.openFile(path, { split: "right" }),
    rename: (path) => explorerStore.startRename(path),
    setIcon: (path) => openIconPicker(app, path),
    duplicate: (path) => {
      app.vault.duplicate(path).then(
        (copy) => {
          app.workspace.openFile(copy, { newTab: true });
          explorerStore.reveal(copy);
        },
        (error: unknown) => showFailure(ctx, "Could not duplicate", error),
      );
    },
    moveTo: (path) => void moveWithPicker(ctx, path),
    bookmark: (row) => void addExplorerBookmark(ctx, row.path, row.kind),
    copyPath: (path) => {
      Promise.resolve()
        .then(() => navigator.clipboard.writeText(path))
        .then(
          () => app.notices.show("Path copied.", { kind: "success", durationMs: COPY_NOTICE_MS }),
          () => app.notices.show("Could not copy the path.", { kind: "error" }),
        );
    },
    remove: (row) => void deleteEntry(ctx, row.path, row.kind === "folder"),
  };

  const openMenu = (row: ExplorerRow | null, point: AnchorRect) => {
    if (row) setFocusedKey(row.key);
    setMenu({ point, items: explorerMenu(ctx, actions, row) });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (state.renaming !== null || event.target !== event.currentTarget) return;
    const row = current;
    const mod = event.ctrlKey || event.metaKey;
    if (mod && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "n") {
      // Takes the place of the global new-note hotkey while the tree has focus.
      event.preventDefault();
      event.stopPropagation();
      void createNoteIn(ctx, row ? rowFolder(row) : "");
      return;
    }
    if (!row) return;
    const index = currentIndex;
    switch (event.key) {
      case "ArrowDown":
        focusRow(Math.min(rows.length - 1, index + 1));
        break;
      case "ArrowUp":
        focusRow(Math.max(0, index - 1));
        break;
      case "Home":
        focusRow(0);
        break;
      case "End":
        focusRow(rows.length - 1);
        break;
      case "PageDown":
        focusRow(Math.min(rows.length - 1, index + PAGE_ROWS));
        break;
      case "PageUp":
        focusRow(Math.max(0, index - PAGE_ROWS));
        break;
      case "ArrowRight":
        if (row.kind !== "folder") return;
        if (!row.expanded) explorerStore.toggle(row.path, true);
        else if (rows.depthAt(index + 1) > row.depth) focusRow(index + 1);
        break;
      case "ArrowLeft": {
        if (row.kind === "folder" && row.expanded && !filtering) {
          explorerStore.toggle(row.path, false);
          break;
        }
        const parent = indexOf(parentPath(row.path));
        if (parent < 0) return;
        focusRow(parent);
        break;
      }
      case "Enter":
      case " ":
        setFocusedKey(row.key);
        activate(row, mod);
        break;
      case "F2":
        explorerStore.startRename(row.path);
        break;
      case "Delete":
        actions.remove(row);
        break;
      case "F10":
        if (!event.shiftKey) return;
        openRowMenuFromKeyboard(row, index);
        break;
      case "ContextMenu":
        openRowMenuFromKeyboard(row, index);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const openRowMenuFromKeyboard = (row: ExplorerRow, index: number) => {
    focusRow(index);
    const element = scroller.current?.querySelector<HTMLElement>(`#${CSS.escape(rowId(index))}`);
    const box = element?.getBoundingClientRect() ?? scroller.current?.getBoundingClientRect();
    openMenu(row, { x: (box?.left ?? 0) + KEYBOARD_MENU_OFFSET_X, y: box?.bottom ?? 0 });
  };

  // Dragging.
  const stopHover = () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current.timer);
    hoverTimer.current = null;
  };
  const dragOver = (event: DragEvent, row: ExplorerRow | null) => {
    const payload = dragPayload([...event.dataTransfer.types]);
    if (!payload) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = payload === "path" ? "move" : "copy";
    const folder = row ? rowFolder(row) : "";
    if (dropFolder !== folder) setDropFolder(folder);
    if (row && row.kind === "folder" && !row.expanded) {
      if (hoverTimer.current?.path !== row.path) {
        stopHover();
        const path = row.path;
        hoverTimer.current = { path, timer: setTimeout(() => explorerStore.toggle(path, true), DRAG_OPEN_DELAY_MS) };
      }
    } else stopHover();
  };
  const dragLeave = (event: DragEvent) => {
    const next = event.relatedTarget;
    if (next instanceof Node && scroller.current?.contains(next)) return;
    setDropFolder(null);
    stopHover();
  };
  const drop = (event: DragEvent, row: ExplorerRow | null) => {
    const payload = dragPayload([...event.dataTransfer.types]);
    setDropFolder(null);
    stopHover();
    if (!payload) return;
    event.preventDefault();
    event.stopPropagation();
    if (payload === "path") {
      const path = event.dataTransfer.getData(VAULT_PATH_TYPE);
      if (path) void moveEntry(ctx, path, row ? rowFolder(row) : "");
      return;
    }
    const files = [...event.dataTransfer.files];
    // A row stands for its folder (the root for a file at the top); only the empty area means "attachments of the active note".
    if (files.length > 0) void importDroppedFiles(ctx, files, row ? rowFolder(row) : null);
  };

  /** The drawn row holding an event's target. */
  const rowAt = (target: EventTarget | null): ExplorerRow | null => {
    const index = rows.indexOf(rowElement(target)?.dataset.path ?? null);
    return index >= 0 ? rows.at(index) : null;
  };

  // Expanded paths of folders deleted or renamed away stay in the set (and the file); only folders that exist count.
  const anyExpanded = useMemo(() => anyFolderExpanded(tree, state.expanded), [tree, state.expanded]);
  const drawn: ReactElement[] = [];
  for (let index = window.start; index < window.end; index += 1) {
    const row = rows.at(index);
    drawn.push(
      <ExplorerRowView
        key={row.key}
        row={row}
        id={rowId(index)}

        top={index * rowHeight}
        height={rowHeight}
        selected={row.kind === "file" && row.path === activeFile}
        focused={index === focusedIndex}
        dropTarget={dropFolder !== null && dropFolder !== "" && row.kind === "folder" && row.path === dropFolder}
        emoji={row.entry && "frontmatter" in row.entry ? noteIcon((row.entry as NoteRecord).frontmatter) : null}
        renaming={state.renaming === row.path}
        siblingNames={() => rows.siblingNames(index)}
        onRenameDone={(name) => {
          explorerStore.startRename(null);
          scroller.current?.focus({ preventScroll: true });
          if (name !== null && name.trim() !== row.label) void commitRename(ctx, row.path, row.kind, name);
        }}
      />,
    );
  }

  // The toolbar's buttons are kept from one drawing to the next until what
  // they show changes: every button's tooltip and the sort menu hand their
  // element to a state setter, which a button drawn again calls twice.
  toolbarActions.current = {
    newNote: () => void createNoteIn(ctx, folderForNew()),
    newFolder: () => void createFolderIn(ctx, folderForNew()),
    toggleFilter: () => {
      const open = explorerStore.getState().filterOpen;
      explorerStore.setFilterOpen(!open);
      if (!open) requestAnimationFrame(() => filterInput.current?.focus());
    },
  };
  const createButtons = useMemo(
    () => (
      <>
        <GlyphButton glyph="file-plus" aria-label="New note" onClick={() => toolbarActions.current.newNote()} />
        <GlyphButton glyph="folder-plus" aria-label="New folder" onClick={() => toolbarActions.current.newFolder()} />
      </>
    ),
    [],
  );
  const sortMenu = useMemo(
    () => (
      <DropdownMenu
        aria-label="Sort and display options"
        items={[
          { type: "label", label: "Sort order" },
          ...EXPLORER_SORT_MODES.map(
            (mode): MenuEntry => ({
              id: mode.id,
              label: mode.label,
              checkType: "radio",
              checked: sortMode === mode.id,
              onSelect: () => explorerStore.setSortMode(mode.id),
            }),
          ),
          { type: "separator" },
          {
            id: "show-attachments",
            label: "Show attachments",
            checkType: "checkbox",
            checked: showAttachments,
            onSelect: () => explorerStore.setShowAttachments(!showAttachments),
          },
        ]}
      >
        <GlyphButton glyph="sort" aria-label="Change sort order" />
      </DropdownMenu>
    ),
    [sortMode, showAttachments],
  );
  const expandButton = useMemo(
    () => (
      <GlyphButton
        glyph={anyExpanded ? "chevron-up" : "chevron-down"}
        aria-label={anyExpanded ? "Collapse all folders" : "Expand all folders"}
        onClick={() => (anyExpanded ? explorerStore.collapseAll() : explorerStore.expandPaths(expandableFolders(tree)))}
      />
    ),
    [anyExpanded, tree],
  );
  const filterButton = useMemo(
    () => (
      <GlyphButton
        glyph="filter"
        pressedGlyph="filter-fill"
        aria-label="Filter files"
        pressed={filterOpen}
        aria-pressed={filterOpen}
        onClick={() => toolbarActions.current.toggleFilter()}
      />
    ),
    [filterOpen],
  );

  return (
    <div className="crp-panel ex" data-testid="file-explorer">
      <div className="crp-toolbar ex__toolbar" role="toolbar" aria-label="File explorer">
        {createButtons}
        {sortMenu}
        {expandButton}
        {filterButton}
      </div>
      {state.filterOpen ? (
        <div className="ex__filter">
          <SearchField
            ref={filterInput}
            size="sm"
            value={state.filter}
            placeholder="Filter files"
            aria-label="Filter files"
            autoFocus
            onValueChange={(text) => explorerStore.setFilter(text)}
            onKeyDown={(event) => {
              if (event.key === "Escape") {
                event.preventDefault();
                event.stopPropagation();
                explorerStore.setFilterOpen(false);
                scroller.current?.focus({ preventScroll: true });
              } else if (event.key === "ArrowDown" && rows.length > 0) {
                event.preventDefault();
                focusRow(0);
                scroller.current?.focus({ preventScroll: true });
              }
            }}
          />
        </div>
      ) : null}
      <div
        ref={scroller}
        className={cx("ex__scroller", dropFolder === "" && "is-drop-target")}
        role="tree"
        aria-label="Files"
        tabIndex={0}
        aria-activedescendant={focusedIndex >= 0 && focusedIndex >= window.start && focusedIndex < window.end ? rowId(focusedIndex) : undefined}
        onScroll={window.onScroll}
        onKeyDown={onKeyDown}
        onFocus={(event) => {
          if (event.target !== event.currentTarget || focusedIndex >= 0 || rows.length === 0 || focusingRevealed.current) return;
          const active = indexOf(activeFile);
          focusRow(active >= 0 ? active : 0);
        }}
        // The rows' pointer and drag events are handled here, for the row they happened in (if any).
        onClick={(event) => {
          const row = rowAt(event.target);
          if (!row) return;
          setFocusedKey(row.key);
          scroller.current?.focus({ preventScroll: true });
          activate(row, event.ctrlKey || event.metaKey);
        }}
        onAuxClick={(event) => {
          const row = rowAt(event.target);
          if (row && event.button === MIDDLE_BUTTON && row.kind === "file") openFile(row.path, true);
        }}
        onMouseDown={(event) => {
          // A middle press on a row would start the browser's auto-scroll.
          if (event.button === MIDDLE_BUTTON && rowElement(event.target)) event.preventDefault();
        }}
        onContextMenu={(event) => {
          event.preventDefault();
          const row = rowAt(event.target);
          if (row) event.stopPropagation();
          openMenu(row, { x: event.clientX, y: event.clientY });
        }}
        onDragStart={(event) => {
          const row = rowAt(event.target);
          if (!row) return;
          event.dataTransfer.setData(VAULT_PATH_TYPE, row.path);
          event.dataTransfer.setData("text/plain", row.path);
          event.dataTransfer.effectAllowed = "copyMove";
        }}
        onDragOver={(event) => dragOver(event, rowAt(event.target))}
        onDragLeave={dragLeave}
        onDrop={(event) => drop(event, rowAt(event.target))}
      >
        {rows.length === 0 ? (
          <div className="ex__empty" role="presentation">
            {filtering ? "No files match your filter." : "This vault is empty. Create a note with the button above."}
          </div>
        ) : (
          <div className="ex__sizer" role="presentation" style={{ height: rows.length * rowHeight }}>
            {drawn}
          </div>
        )}
      </div>
      <PopupMenu open={menu !== null} point={menu?.point ?? null} items={menu?.items ?? []} aria-label="File actions" onClose={() => setMenu(null)} />
    </div>
  );
}
