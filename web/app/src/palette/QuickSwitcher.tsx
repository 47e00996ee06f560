import { uiStore, type UiStore } from "@corvane/core";
import { HighlightedText, Icon, Kbd, Listbox, type ListboxHandle } from "@corvane/ui";
import { useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { useSessionContext } from "../session/sessionContext";
import { OVERLAY_LIST_MAX_HEIGHT, keyHintPlatform, type OverlayProps } from "./CommandPalette";
import { createNoteFromQuery } from "./createNoteFromQuery";
import { OverlayPanel } from "./OverlayPanel";
import { LEAST_ROW_HEIGHTS, SWITCHER_RESULT_LIMIT, keepDrawnRows, rowsForKeystroke, rowsInView, switcherRows, type RowHeights, type SwitcherRow } from "./switcherRows";
import { useUiState } from "./useUiState";

/**
 * The least heights of drawn options of one line and of two (with a second
 * text); a kind none of them shows is taken at the least any option can have.
 */
function measureRowHeights(options: ArrayLike<HTMLElement>): RowHeights {
  let oneLine = Infinity;
  let twoLines = Infinity;
  for (let index = 0; index < options.length; index += 1) {
    const option = options[index]!;
    const height = option.offsetHeight;
    if (height <= 0) continue;
    if (option.querySelector(".cr-listbox__secondary")) twoLines = Math.min(twoLines, height);
    else oneLine = Math.min(oneLine, height);
  }
  const least = Math.max(LEAST_ROW_HEIGHTS.oneLine, parseFloat(getComputedStyle(options[0]!).minHeight) || 0);
  if (oneLine === Infinity) oneLine = Math.min(least, twoLines);
  if (twoLines === Infinity) twoLines = oneLine;
  return { oneLine, twoLines };
}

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
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const listRef = useRef<ListboxHandle | null>(null);

  // One engine query per change of the text or of the recent files.
  const results = useMemo(() => vault.quickSwitch(query, { limit: SWITCHER_RESULT_LIMIT, recents }), [vault, query, recents]);
  const platform = keyHintPlatform(ctx.platform.modKey);
  // Rows equal to drawn ones keep their identity, so a keystroke draws only the rows it changes.
  const drawnRows = useRef<readonly SwitcherRow[]>([]);
  const rows = useMemo(() => (drawnRows.current = keepDrawnRows(drawnRows.current, switcherRows(results, query))), [results, query]);
  // A keystroke draws the rows that fit the list at once; the rest follow in a
  // pass of their own right after, which the next keystroke may overtake.
  const settledRows = useDeferredValue(rows);
  const [heights, setHeights] = useState(LEAST_ROW_HEIGHTS);
  const listed = useRef<readonly SwitcherRow[]>([]);
  const firstRows = useMemo(() => rowsForKeystroke(rows, listed.current, rowsInView(rows, heights, OVERLAY_LIST_MAX_HEIGHT)), [rows, heights]);
  const listedRows = settledRows === rows ? rows : firstRows;
  useLayoutEffect(() => {
    listed.current = listedRows;
  }, [listedRows]);
  // Once rows are drawn, their heights tell how many rows can be in view.
  const measured = useRef(false);
  useEffect(() => {
    if (measured.current) return;
    const options = document.querySelectorAll<HTMLElement>("#sh-switcher-list [role=option]");
    if (options.length === 0) return;
    measured.current = true;
    setHeights(measureRowHeights(options));
  }, [listedRows]);
  const renderRow = useCallback(
    (row: SwitcherRow) => (
      <>
        <span className="sh-switcher__glyph" data-glyph={row.icon} aria-hidden="true" />
        <span className="cr-listbox__text">
          <HighlightedText className="cr-listbox__label" text={row.label} ranges={row.highlight} />
          {row.secondary ? <span className="cr-listbox__secondary">{row.secondary}</span> : null}
        </span>
        {row.kind === "create" ? (
          <span className="cr-listbox__meta">
            <Kbd keys="Shift+Enter" platform={platform} />
          </span>
        ) : null}
      </>
    ),
    [platform],
  );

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
  const emptyMessage = useMemo(
    () => (
      <span className="sh-overlay__empty">
        <Icon name="search" size={14} /> Type a name to find a note
      </span>
    ),
    [],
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
    if (event.key === "Enter" && event.shiftKey && !event.ctrlKey && !event.metaKey && query.trim() !== "") {
      event.preventDefault();
      close();
      void createNoteFromQuery(ctx, query);
      return;
    }
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      choose(rows[active], true);
      return;
    }
    if (listRef.current?.handleKeyDown(event)) event.stopPropagation();
  };

  return (
    <OverlayPanel name="switcher" label="Quick switcher" onClose={close}>
      <div className="sh-overlay__search">
        <Icon name="search" size={16} className="sh-overlay__search-icon" />
        <input
          ref={inputRef}
          className="sh-overlay__input"
          value={query}
          placeholder="Find or create a note"
          aria-label="Quick switcher"
          aria-controls="sh-switcher-list"
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            setQuery(event.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
        />
      </div>
      <div className="sh-overlay__results" data-query={query}>
        <Listbox
          ref={listRef}
          id="sh-switcher-list"
          className="sh-overlay__list"
          items={listedRows}
          activeIndex={active}
          onActiveIndexChange={setActive}
          onSelect={(row) => choose(row, false)}
          renderItem={renderRow}
          aria-label="Notes"
          maxHeight={OVERLAY_LIST_MAX_HEIGHT}
          tabbable={false}
          emptyMessage={emptyMessage}
        />
      </div>
      {hints}
    </OverlayPanel>
  );
}
