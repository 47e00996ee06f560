import { uiStore, type UiStore } from "@corvane/core";
import { Icon, Kbd } from "@corvane/ui";
import { useCallback, useLayoutEffect, useMemo, useRef, useSyncExternalStore, type KeyboardEvent } from "react";
import { useSessionContext } from "../session/sessionContext";
import { OVERLAY_LIST_MAX_HEIGHT, keyHintPlatform, type OverlayProps } from "./CommandPalette";
import { createNoteFromQuery } from "./createNoteFromQuery";
import { OverlayPanel } from "./OverlayPanel";
import { SwitcherList } from "./switcherList";
import { SWITCHER_RESULT_LIMIT, switcherRows, type SwitcherRow } from "./switcherRows";
import { useUiState } from "./useUiState";

/** The quick switcher, shown while the UI store's `switcherOpen` is set. */
export function QuickSwitcher({ store = uiStore }: OverlayProps) {
  const open = useUiState(store, (state) => state.switcherOpen);
  return open ? <QuickSwitcherBody store={store} /> : null;
}

function QuickSwitcherBody({ store }: { store: UiStore }) {
  const ctx = useSessionContext();
  const { vault, workspace } = ctx;
  const subscribeWorkspace = useCallback((onChange: () => void) => workspace.subscribe(onChange), [workspace]);
  const recents = useSyncExternalStore(subscribeWorkspace, () => workspace.getState().recentFiles);
  const platform = keyHintPlatform(ctx.platform.modKey);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const emptyRef = useRef<HTMLDivElement | null>(null);
  const resultsRef = useRef<HTMLDivElement | null>(null);
  const switcher = useRef<SwitcherList | null>(null);
  // The rows below the view follow each keystroke in a task of their own,
  // which a later keystroke may overtake; one such task waits at a time.
  const settling = useRef<ReturnType<typeof setTimeout> | null>(null);

  // A keystroke ranks the text and writes the rows in view itself: no render
  // runs between the input and the drawn rows.
  const rank = useRef(recents);
  rank.current = recents;
  const showRows = useCallback(() => {
    const list = switcher.current;
    const query = inputRef.current?.value ?? "";
    if (!list) return;
    const results = vault.quickSwitch(query, { limit: SWITCHER_RESULT_LIMIT, recents: rank.current });
    list.show(switcherRows(results, query), query);
    if (settling.current === null) {
      settling.current = setTimeout(() => {
        settling.current = null;
        switcher.current?.settle();
      }, 0);
    }
  }, [vault]);

  useLayoutEffect(() => {
    const input = inputRef.current!;
    const parts = { list: listRef.current!, empty: emptyRef.current!, results: resultsRef.current! };
    switcher.current = new SwitcherList({ ...parts, viewHeight: OVERLAY_LIST_MAX_HEIGHT, platform });
    input.addEventListener("input", showRows);
    return () => {
      input.removeEventListener("input", showRows);
      if (settling.current !== null) clearTimeout(settling.current);
      settling.current = null;
      switcher.current?.dispose();
      switcher.current = null;
    };
  }, [showRows, platform]);
  // The first rows, and the rows again when the recent files change.
  useLayoutEffect(() => showRows(), [showRows, recents]);

  // What stays the same while typing is made once.
  const hints = useMemo(
    () => (
      <div className="sh-overlay__hints" aria-hidden="true">
        <span><Kbd keys="Enter" platform={platform} /> open</span>
        <span><Kbd keys="Mod+Enter" platform={platform} /> new tab</span>
        <span><Kbd keys="Shift+Enter" platform={platform} /> create</span>
      </div>
    ),
    [platform],
  );

  useLayoutEffect(() => inputRef.current?.focus({ preventScroll: true }), []);

  const close = () => store.setSwitcher(false);
  const openPath = (path: string, newTab: boolean) => {
    try {
      workspace.openFile(path, { newTab });
    } catch (error) {
      ctx.notices.show(`Could not open "${path}": ${error instanceof Error ? error.message : String(error)}`, { kind: "error" });
    }
  };
  const choose = (row: SwitcherRow | undefined, newTab: boolean) => {
    if (!row) return;
    close();
    if (row.kind === "create") void createNoteFromQuery(ctx, row.query, { newTab });
    else if (row.path !== "") openPath(row.path, newTab);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const list = switcher.current;
    if (!list) return;
    const query = event.currentTarget.value;
    if (event.key === "Enter" && event.shiftKey && !event.ctrlKey && !event.metaKey && query.trim() !== "") {
      event.preventDefault();
      close();
      void createNoteFromQuery(ctx, query);
      return;
    }
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      choose(list.activeRow(), true);
      return;
    }
    if (list.handleKey(event, (row) => choose(row, false))) event.stopPropagation();
  };

  // The options' pointer events, for the option they happen in; an option takes what it shows.
  const optionAt = (event: { target: EventTarget | null }) => switcher.current?.optionIndexAt(event.target) ?? -1;

  return (
    <OverlayPanel name="switcher" label="Quick switcher" onClose={close}>
      <div className="sh-overlay__search">
        <Icon name="search" size={16} className="sh-overlay__search-icon" />
        <input
          ref={inputRef}
          className="sh-overlay__input"
          placeholder="Find or create a note"
          aria-label="Quick switcher"
          aria-controls="sh-switcher-list"
          autoComplete="off"
          spellCheck={false}
          onKeyDown={onKeyDown}
        />
      </div>
      <div ref={resultsRef} className="sh-overlay__results">
        <div
          ref={listRef}
          id="sh-switcher-list"
          role="listbox"
          aria-label="Notes"
          tabIndex={-1}
          className="cr-listbox sh-overlay__list"
          style={{ maxHeight: OVERLAY_LIST_MAX_HEIGHT, overflowY: "auto" }}
          onMouseDown={(event) => {
            if (optionAt(event) >= 0) event.preventDefault();
          }}
          onPointerMove={(event) => {
            const index = optionAt(event);
            if (index >= 0) switcher.current?.pointAt(index, event);
          }}
          onClick={(event) => {
            const index = optionAt(event);
            if (index >= 0) choose(switcher.current?.rowAt(index), false);
          }}
          // The list takes keys itself when a click on its edge focused it.
          onKeyDown={(event) => {
            if (switcher.current?.handleKey(event, (row) => choose(row, false))) event.stopPropagation();
          }}
        >
          <div ref={emptyRef} className="cr-listbox__empty">
            <span className="sh-overlay__empty">
              <Icon name="search" size={14} /> Type a name to find a note
            </span>
          </div>
        </div>
      </div>
      {hints}
    </OverlayPanel>
  );
}
