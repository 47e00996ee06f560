import {
  ErrorLine,
  PanelMessage,
  PanelToolbar,
  Snippet,
  VirtualList,
  openAt,
  useActiveFile,
  useRowHeight,
  useVaultVersion,
  type ViewProps,
} from "@corvane/core";
import { stemName } from "@corvane/shared-types";
import { Button, DropdownMenu, IconButton, SearchField, type TextRange } from "@corvane/ui";
import type { UnlinkedMention } from "@corvane/vault-engine";
import { useMemo, useState, type MouseEvent } from "react";
import { backlinkRows, type BacklinkRow } from "./backlinkRows";
import { BACKLINK_SORTS, backlinkSortOf } from "./backlinkSorts";
import { linkMention } from "./linkMention";
import { nthNameMatch, nthOccurrence } from "./mentionHighlights";
import { mentionNames } from "./mentionNames";
import { useUnlinkedMentions } from "./useUnlinkedMentions";
import { GlyphButton, PanelGlyph, RowChevron } from "../PanelGlyph";
import "./backlinks.css";

/** Snippets of mention rows are cut to this many characters. */
const SNIPPET_CHARS = 120;
/** The middle mouse button. */
const MIDDLE_BUTTON = 1;

const rowKey = (row: BacklinkRow) => row.key;
const rowHeightOf = (row: BacklinkRow) => row.height;

function toggled(set: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

/** The backlinks panel: the notes that link to the active note and those that name it without a link. */
export function BacklinksView({ app, state, setState }: ViewProps) {
  const version = useVaultVersion(app);
  const path = useActiveFile(app);
  const rowHeight = useRowHeight();
  const sort = backlinkSortOf(state.sort);
  const showFilter = state.showFilter === true;
  const [filter, setFilter] = useState("");
  const [linkedOpen, setLinkedOpen] = useState(true);
  const [unlinkedOpen, setUnlinkedOpen] = useState(false);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [linking, setLinking] = useState<ReadonlySet<string>>(() => new Set());
  const unlinked = useUnlinkedMentions(app.vault, path, version);

  // The index version is what changes the links.
  const backlinks = useMemo(() => (path !== null ? app.vault.getBacklinks(path) : []), [app.vault, path, version]);
  const names = useMemo(() => {
    const note = path !== null ? app.vault.getNote(path) : undefined;
    return note ? mentionNames(note) : [];
  }, [app.vault, path, version]);
  const rows = useMemo(
    () =>
      backlinkRows({
        backlinks,
        unlinked: unlinked.mentions,
        pending: unlinked.pending,
        filter,
        sort,
        linkedOpen,
        unlinkedOpen,
        collapsed,
        mtimeOf: (source) => app.vault.getEntry(source)?.mtimeMs ?? 0,
        rowHeight,
      }),
    [backlinks, unlinked.mentions, unlinked.pending, filter, sort, linkedOpen, unlinkedOpen, collapsed, rowHeight, app.vault, version],
  );

  if (path === null) {
    return (
      <div className="crp-panel crp-link">
        <PanelMessage icon="backlink" title="No active note" description="Open a note to see the notes that link to it." />
      </div>
    );
  }

  const fileKeys: string[] = [];
  let allCollapsed = true;
  for (const row of rows) {
    if (row.kind !== "file") continue;
    fileKeys.push(row.key);
    if (!row.collapsed) allCollapsed = false;
  }
  allCollapsed &&= fileKeys.length > 0;
  const openSource = (source: string, line: number | undefined, event?: MouseEvent) => openAt(app, source, line === undefined ? {} : { line }, event);

  /** A mention's line, with `ranges` marked, as a button that opens its note at that line. */
  const mentionButton = (source: string, mention: { line: number; context: string }, ranges: readonly TextRange[]) => (
    <button
      type="button"
      className="crp-link__mention"
      title={`Open ${source} at line ${mention.line + 1}`}
      onClick={(event) => openSource(source, mention.line, event)}
      onAuxClick={(event) => event.button === MIDDLE_BUTTON && openSource(source, mention.line, event)}
    >
      <Snippet text={mention.context} line={mention.line + 1} maxChars={SNIPPET_CHARS} ranges={ranges} />
    </button>
  );

  const runLink = async (mention: UnlinkedMention, key: string, title: string) => {
    setLinking((current) => new Set(current).add(key));
    try {
      const answer = await linkMention(app.vault, path, mention);
      if (answer.ok) {
        app.notices.show(`Linked “${answer.before}” in ${title}`, {
          kind: "success",
          action: { label: "Open", run: () => openSource(answer.path, answer.line) },
        });
      } else {
        app.notices.show(answer.message, { kind: answer.reason === "stale" ? "info" : "warning" });
        if (answer.reason === "stale") unlinked.retry();
      }
    } finally {
      setLinking((current) => {
        const next = new Set(current);
        next.delete(key);
        return next;
      });
    }
  };

  const renderRow = (row: BacklinkRow) => {
    switch (row.kind) {
      case "section":
        return (
          <button
            type="button"
            className="crp-link__section"
            aria-expanded={row.open}
            onClick={() => (row.section === "linked" ? setLinkedOpen(!row.open) : setUnlinkedOpen(!row.open))}
          >
            <RowChevron open={row.open} />
            <span className="crp-link__section-label">{row.label}</span>
            <span className="crp-count">{row.count === null ? "…" : row.count}</span>
          </button>
        );
      case "file":
        return (
          <div className="crp-link__file">
            <button type="button" className="crp-link__file-toggle" aria-expanded={!row.collapsed} onClick={() => setCollapsed((current) => toggled(current, row.key))}>
              <RowChevron open={!row.collapsed} />
              <PanelGlyph name="file-text" className="crp-link__file-icon" />
              <span className="crp-link__file-title">{row.title}</span>
              <span className="crp-count">{row.count}</span>
            </button>
            <GlyphButton
              glyph="external"
              aria-label={`Open ${row.title}`}
              onClick={(event) => openSource(row.source, undefined, event)}
              onAuxClick={(event) => event.button === MIDDLE_BUTTON && openSource(row.source, undefined, event)}
            />
          </div>
        );
      case "linked":
        return mentionButton(row.source, row.mention, nthOccurrence(row.mention.context, row.mention.link.raw, row.occurrence));
      case "unlinked":
        return (
          <div className="crp-link__unlinked">
            {mentionButton(row.source, row.mention, nthNameMatch(row.mention.context, names, row.occurrence))}
            <Button
              size="sm"
              variant="secondary"
              icon="link"
              loading={linking.has(row.key)}
              aria-label={`Link mention in ${row.title}, line ${row.mention.line + 1}`}
              onClick={() => void runLink(row.mention, row.key, row.title)}
            >
              Link
            </Button>
          </div>
        );
      case "note":
        return <div className="crp-link__note">{row.text}</div>;
    }
  };

  return (
    <div className="crp-panel crp-link" data-testid="backlinks-panel">
      <PanelToolbar label="Backlinks options">
        <span className="crp-toolbar__title" title={path}>
          {stemName(path)}
        </span>
        <span className="crp-toolbar__spacer" />
        <IconButton
          icon="chevron-updown"
          size="sm"
          aria-label={allCollapsed ? "Expand all" : "Collapse all"}
          disabled={fileKeys.length === 0}
          onClick={() => setCollapsed(allCollapsed ? new Set() : new Set([...collapsed, ...fileKeys]))}
        />
        <DropdownMenu
          aria-label="Sort backlinks"
          items={BACKLINK_SORTS.map((mode) => ({
            id: mode.id,
            label: mode.label,
            checkType: "radio" as const,
            checked: sort === mode.id,
            onSelect: () => setState({ sort: mode.id }),
          }))}
        >
          <IconButton icon="sort" size="sm" aria-label="Sort backlinks" />
        </DropdownMenu>
        <IconButton
          icon="search"
          size="sm"
          aria-label="Filter backlinks"
          pressed={showFilter}
          onClick={() => {
            if (showFilter) setFilter("");
            setState({ showFilter: showFilter ? undefined : true });
          }}
        />
      </PanelToolbar>
      {showFilter ? (
        <div className="crp-filter">
          <SearchField size="sm" autoFocus value={filter} onValueChange={setFilter} placeholder="Filter mentions" aria-label="Filter mentions" />
        </div>
      ) : null}
      {unlinked.error !== null ? <ErrorLine message={`Could not look for unlinked mentions: ${unlinked.error}`} onRetry={unlinked.retry} /> : null}
      <VirtualList className="crp-link__list" aria-label="Backlinks" items={rows} getKey={rowKey} rowHeight={rowHeightOf} renderRow={renderRow} />
    </div>
  );
}
