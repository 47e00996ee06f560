import {
  PanelMessage,
  openModifiers,
  useActiveFile,
  useRowHeight,
  useVaultVersion,
  type ViewProps,
  type VirtualListHandle,
} from "@corvane/core";
import { parentPath } from "@corvane/shared-types";
import { Button, Icon, IconButton, Popover, SearchField, Tooltip } from "@corvane/ui";
import type { SearchHit } from "@corvane/vault-engine";
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { countLabel } from "../fileProperties/formats";
import { clearRecentSearches, pageStorage, readRecentSearches, rememberSearch } from "./recentSearches";
import { SEARCH_LIMIT, listedMatchCount, searchResultsText, searchRows, searchSummary, showsLine, type SearchRow } from "./searchRows";
import { SEARCH_SYNTAX_HELP } from "./searchSyntax";
import { ResultList } from "./ResultList";
import "./search.css";

/** How long typing rests before the query is searched. */
export const SEARCH_TYPING_DELAY_MS = 120;
/** Rows Page Up and Page Down move by. */
const PAGE_ROWS = 8;

const NOTHING_COLLAPSED: ReadonlySet<string> = new Set();

/**
 * The result list's height when the browser last reported it: a list drawn
 * anew (results after none, the panel shown again) starts with the rows that
 * fit it instead of drawing the list a second time once it is measured.
 */
let lastResultsHeight = 0;

/** Remembers the list's height as the browser reports it (never forcing a layout). */
function rememberResultsHeight(height: number): void {
  lastResultsHeight = height;
}

/** The collapsed files and the active row, and the results they were chosen in. */
interface Picked {
  readonly results: object;
  readonly collapsed: ReadonlySet<string>;
  readonly activeKey: string | null;
}

type SearchResult = { hits: readonly SearchHit[]; error: null } | { hits: readonly SearchHit[]; error: string };

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The search panel: a query box over the vault's full-text search, with grouped, highlighted results. */
export function SearchView({ app, state, setState, inSidebar }: ViewProps) {
  const stateQuery = textOf(state.query);
  const caseSensitive = state.caseSensitive === true;
  const scopeFolder = textOf(state.scopeFolder);
  const focusSeq = typeof state.focusSeq === "number" ? state.focusSeq : 0;
  const version = useVaultVersion(app);
  const activeFile = useActiveFile(app);
  const rowHeight = useRowHeight();
  const listId = useId();
  const storage = useMemo(() => pageStorage(), []);
  const vaultName = app.vault.name;

  const [draft, setDraft] = useState(stateQuery);
  const [committed, setCommitted] = useState(stateQuery);
  const [recent, setRecent] = useState(() => readRecentSearches(storage, vaultName));
  const [helpOpen, setHelpOpen] = useState(false);
  const box = useRef<HTMLInputElement | null>(null);
  const helpButton = useRef<HTMLButtonElement | null>(null);
  const list = useRef<VirtualListHandle | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => setRecent(readRecentSearches(storage, vaultName)), [storage, vaultName]);

  // Queries this panel wrote into the view state and has not yet seen come back.
  const written = useRef<string[]>([]);
  const commit = useCallback(
    (text: string) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      setCommitted(text);
      written.current.push(text);
      setState({ query: text === "" ? undefined : text });
    },
    [setState],
  );
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  // A query set from outside (another panel opening a search) replaces the
  // draft; the view state coming back with one this panel wrote does not, even
  // when typing has gone on since.
  const lastStateQuery = useRef(stateQuery);
  useEffect(() => {
    if (stateQuery === lastStateQuery.current) return;
    lastStateQuery.current = stateQuery;
    const own = written.current.indexOf(stateQuery);
    if (own >= 0) {
      written.current.splice(0, own + 1);
      return;
    }
    if (stateQuery === committed) return;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setDraft(stateQuery);
    setCommitted(stateQuery);
  }, [stateQuery, committed]);

  // A new query, case switch or scope starts with everything open and no active
  // row: the collapsed files and the active row are kept for the results they
  // were chosen in, so the first drawing of new results already has none.
  const resultsKey = `${caseSensitive ? "Aa" : "aa"}\u0000${scopeFolder}\u0000${committed}`;
  const results = useMemo(() => ({ key: resultsKey }), [resultsKey]);
  const [picked, setPicked] = useState<Picked>(() => ({ results, collapsed: NOTHING_COLLAPSED, activeKey: null }));
  const fresh = picked.results === results;
  const collapsed = fresh ? picked.collapsed : NOTHING_COLLAPSED;
  const activeKey = fresh ? picked.activeKey : null;
  const setCollapsed = (update: (current: ReadonlySet<string>) => ReadonlySet<string>) =>
    setPicked((prev) => {
      const same = prev.results === results;
      const next = update(same ? prev.collapsed : NOTHING_COLLAPSED);
      return same && next === prev.collapsed ? prev : { results, collapsed: next, activeKey: same ? prev.activeKey : null };
    });
  const setActiveKey = (key: string | null) =>
    setPicked((prev) => {
      const same = prev.results === results;
      return same && key === prev.activeKey ? prev : { results, collapsed: same ? prev.collapsed : NOTHING_COLLAPSED, activeKey: key };
    });

  // Focus on mount and whenever focusSeq grows.
  const lastFocusSeq = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (lastFocusSeq.current !== null && focusSeq <= lastFocusSeq.current) return;
    lastFocusSeq.current = focusSeq;
    if (!inSidebar || focusSeq > 0) {
      box.current?.focus();
      if (focusSeq > 0) box.current?.select();
    }
  }, [focusSeq, inSidebar]);

  const result: SearchResult = useMemo(() => {
    if (committed.trim() === "") return { hits: [], error: null };
    try {
      // The snippets are built as their rows are drawn.
      return { hits: app.vault.search(committed, { limit: SEARCH_LIMIT, caseSensitive, scopeFolder, matchesOnDemand: true }), error: null };
    } catch (error) {
      return { hits: [], error: error instanceof Error ? error.message : String(error) };
    }
    // The index version re-runs the search when notes change.
  }, [app.vault, committed, caseSensitive, scopeFolder, version]);

  const rows = useMemo(() => searchRows(result.hits, collapsed), [result.hits, collapsed]);
  const found = activeKey === null ? -1 : rows.findIndex((row) => row.key === activeKey);
  const activeIndex = found;
  const activeRow = found >= 0 ? rows[found] : undefined;
  const summary = useMemo(() => searchSummary(result.hits), [result.hits]);
  const foldable = summary.foldable;
  const allCollapsed = foldable.length > 0 && collapsed.size >= foldable.length && foldable.every((path) => collapsed.has(path));
  const blank = committed.trim() === "";
  const showsList = result.error === null && !blank && result.hits.length > 0;

  // The page's storage is written after the key or click that asks for it:
  // the results, or the note opened, come first.
  const remember = (query: string) => {
    setTimeout(() => setRecent(rememberSearch(storage, vaultName, query)), 0);
  };

  const openRow = (row: SearchRow, event: { ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean; button?: number } | null) => {
    remember(committed);
    const options = openModifiers(event);
    if (row.kind === "match" && showsLine(row.match)) options.line = row.match.line;
    app.workspace.openFile(row.hit.path, options);
  };

  const moveActive = (index: number) => {
    if (rows.length === 0) return;
    const target = Math.max(0, Math.min(rows.length - 1, index));
    setActiveKey(rows[target]!.key);
    list.current?.scrollToIndex(target);
  };

  const setFileCollapsed = (path: string, collapse: boolean) => {
    setCollapsed((current) => {
      if (current.has(path) === collapse) return current;
      const next = new Set(current);
      if (collapse) next.add(path);
      else next.delete(path);
      return next;
    });
  };

  const onBoxKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    switch (event.key) {
      case "ArrowDown":
        moveActive(activeIndex + 1);
        break;
      case "ArrowUp":
        moveActive(activeIndex - 1);
        break;
      case "PageDown":
        moveActive(activeIndex + PAGE_ROWS);
        break;
      case "PageUp":
        moveActive(activeIndex - PAGE_ROWS);
        break;
      case "ArrowLeft":
      case "ArrowRight":
        if (!event.altKey || !activeRow) return;
        if (listedMatchCount(activeRow.hit) === 0) return;
        setFileCollapsed(activeRow.hit.path, event.key === "ArrowLeft");
        if (event.key === "ArrowLeft") setActiveKey("f:" + activeRow.hit.path);
        break;
      case "Enter":
        if (draft !== committed) {
          commit(draft);
          remember(draft);
        } else if (activeRow) openRow(activeRow, event);
        else remember(committed);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const copyResults = () => {
    Promise.resolve()
      .then(() => navigator.clipboard.writeText(searchResultsText(committed, result.hits)))
      .then(
        () => app.notices.show(`Copied ${countLabel(result.hits.length, "result")}`, { kind: "success" }),
        () => app.notices.show("Could not copy to the clipboard", { kind: "error" }),
      );
  };
  const toggleAll = () => setCollapsed(() => (allCollapsed ? new Set() : new Set(foldable)));
  // The toolbar's buttons act on the results of the latest drawing; the
  // toolbar itself is drawn again only when what it shows changes.
  const actions = useRef({ copyResults, toggleAll });
  actions.current = { copyResults, toggleAll };

  const activeFolder = activeFile !== null ? parentPath(activeFile) : "";
  const noFoldable = foldable.length === 0;
  const noHits = result.hits.length === 0;

  // The parts of the panel a new result leaves as they are, made once for what they show.
  const boxTrailing = useMemo(
    () => (
      <>
        <Tooltip content={caseSensitive ? "Match case: on" : "Match case: off"}>
          <button
            type="button"
            className="crp-search__case"
            aria-pressed={caseSensitive}
            aria-label={caseSensitive ? "Match case: on" : "Match case: off"}
            onClick={() => setState({ caseSensitive: caseSensitive ? undefined : true })}
          >
            Aa
          </button>
        </Tooltip>
        <IconButton ref={helpButton} icon="question" size="sm" aria-label="Search syntax help" aria-expanded={helpOpen} onClick={() => setHelpOpen(!helpOpen)} />
      </>
    ),
    [caseSensitive, helpOpen, setState],
  );
  const scopeButton = useMemo(
    () =>
      scopeFolder !== "" ? (
        <Tooltip content={`Only searching in ${scopeFolder}`}>
          <Button size="sm" variant="ghost" className="crp-scope is-set" onClick={() => setState({ scopeFolder: undefined })}>
            <span className="crp-scope__text">{scopeFolder}/</span>
            <Icon name="x" size={12} />
          </Button>
        </Tooltip>
      ) : (
        <Tooltip content="Limit results to the folder of the current note">
          <Button size="sm" variant="ghost" className="crp-scope" disabled={activeFolder === ""} onClick={() => setState({ scopeFolder: activeFolder })}>
            Search in current folder
          </Button>
        </Tooltip>
      ),
    [scopeFolder, activeFolder, setState],
  );
  const resultButtons = useMemo(
    () => (
      <>
        <IconButton
          icon={allCollapsed ? "chevron-down" : "chevron-up"}
          size="sm"
          aria-label={allCollapsed ? "Expand all results" : "Collapse all results"}
          disabled={noFoldable}
          onClick={() => actions.current.toggleAll()}
        />
        <IconButton icon="copy" size="sm" aria-label="Copy results" disabled={noHits} onClick={() => actions.current.copyResults()} />
      </>
    ),
    [allCollapsed, noFoldable, noHits],
  );
  const help = useMemo(
    () => (
      <Popover open={helpOpen} anchor={helpButton.current} onClose={() => setHelpOpen(false)} placement="bottom-end" className="crp-help" aria-label="Search syntax">
        <div className="crp-help__title">Search syntax</div>
        <dl className="crp-help__list">
          {SEARCH_SYNTAX_HELP.map((entry) => (
            <div key={entry.syntax} className="crp-help__entry">
              <dt>
                <code>{entry.syntax}</code>
              </dt>
              <dd>{entry.description}</dd>
            </div>
          ))}
        </dl>
      </Popover>
    ),
    [helpOpen],
  );

  // The recent searches are drawn again only when they change: a search hides them as they are.
  const recentItems = useMemo(
    () => (
      <>
        <div className="crp-section__head">
          <span className="crp-section__header" id={`${listId}-recent`}>
            Recent searches
          </span>
          <Button size="sm" variant="ghost" onClick={() => {
            clearRecentSearches(storage, vaultName);
            setRecent([]);
          }}>
            Clear
          </Button>
        </div>
        <ul className="crp-list" aria-labelledby={`${listId}-recent`}>
          {recent.map((query) => (
            <li key={query}>
              <button
                type="button"
                className="crp-recent__item"
                onClick={() => {
                  setDraft(query);
                  commit(query);
                  box.current?.focus();
                }}
              >
                <Icon name="history" size={14} />
                <span>{query}</span>
              </button>
            </li>
          ))}
        </ul>
      </>
    ),
    [recent, listId, storage, vaultName, commit],
  );

  /** The row an event happened in, and whether it was on the row's chevron. */
  const rowAt = (target: EventTarget | null): { row: SearchRow; onToggle: boolean } | null => {
    const element = target instanceof Element ? target.closest<HTMLElement>(".crp-search__row") : null;
    const row = element ? rows[Number(element.dataset.index)] : undefined;
    return row ? { row, onToggle: (target as Element).closest(".crp-chevron") !== null } : null;
  };
  // The rows' pointer events are handled by the list, for the row they happened in.
  const onListClick = (event: MouseEvent) => {
    const hit = rowAt(event.target);
    if (!hit) return;
    const { row } = hit;
    if (hit.onToggle && row.kind === "file") {
      if (row.count > 0) setFileCollapsed(row.hit.path, !row.collapsed);
      return;
    }
    setActiveKey(row.key);
    openRow(row, event);
  };
  const onListAuxClick = (event: MouseEvent) => {
    const hit = rowAt(event.target);
    if (hit && event.button === 1) openRow(hit.row, event);
  };
  const onListMouseDown = (event: MouseEvent) => {
    if (rowAt(event.target)) event.preventDefault();
  };
  // A middle button released over a row opens it in a new tab; where the system
  // pastes its selection on that release, the text would land in the search box.
  const onListMouseUp = (event: MouseEvent) => {
    if (event.button === 1 && rowAt(event.target)) event.preventDefault();
  };

  return (
    <div className="crp-panel crp-search" data-testid="search-panel">
      <div className="crp-search__query">
        <SearchField
          ref={box}
          size="sm"
          value={draft}
          placeholder="Search"
          aria-label="Search the vault"
          role="combobox"
          aria-expanded={rows.length > 0}
          aria-controls={listId}
          aria-activedescendant={activeIndex >= 0 ? `${listId}-row-${activeIndex}` : undefined}
          onValueChange={(text) => {
            setDraft(text);
            if (timer.current !== null) clearTimeout(timer.current);
            timer.current = null;
            if (text.trim() === "") commit(text);
            else timer.current = setTimeout(() => commit(text), SEARCH_TYPING_DELAY_MS);
          }}
          onKeyDown={onBoxKeyDown}
          trailing={boxTrailing}
        />
      </div>
      <div className="crp-toolbar crp-search__toolbar" role="toolbar" aria-label="Search options">
        {scopeButton}
        <span className="crp-toolbar__spacer" />
        {resultButtons}
      </div>
      {!blank && result.error === null ? <div className="crp-status crp-search__status">{summary.status}</div> : null}
      {/* The recent searches stay in the page, hidden while a query is searched: a search from an empty box hides them rather than removes them. */}
      {recent.length > 0 ? (
        <div className="crp-recent" hidden={!blank || result.error !== null}>
          {recentItems}
        </div>
      ) : null}
      {result.error !== null ? (
        <div className="crp-error" role="alert">
          <Icon name="warning" size={14} />
          <span className="crp-error__message">That search could not be run: {result.error}</span>
        </div>
      ) : blank ? (
        recent.length > 0 ? null : (
          <PanelMessage icon="search" title="Search your vault" description="Try a word, “a phrase”, tag:#project or path:Daily. Use ? for all operators." />
        )
      ) : result.hits.length === 0 ? (
        <PanelMessage
          icon="search"
          title={`No results for “${committed}”`}
          description={scopeFolder !== "" ? `Nothing in ${scopeFolder}/. Clear the folder filter to search everywhere.` : "Check the spelling or try fewer words."}
        />
      ) : null}
      {/* The list stays in the page, hidden, while there are no results: results after none draw into it rather than mount it. */}
      <ResultList
        ref={list}
        hidden={!showsList}
        id={listId}
        className="crp-search__results"
        role="listbox"
        aria-label="Search results"
        rows={rows}
        rowHeight={rowHeight}
        activeIndex={activeIndex}
        idPrefix={listId}
        fallbackViewport={lastResultsHeight > 0 ? lastResultsHeight : undefined}
        onViewportHeight={rememberResultsHeight}
        onClick={onListClick}
        onAuxClick={onListAuxClick}
        onMouseDown={onListMouseDown}
        onMouseUp={onListMouseUp}
      />
      {help}
    </div>
  );
}
