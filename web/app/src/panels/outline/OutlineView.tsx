import {
  Chevron,
  EDITOR_HEADING_EVENT,
  PanelMessage,
  VirtualList,
  openAt,
  useActiveFile,
  useRowHeight,
  useTreeKeyboard,
  useVaultVersion,
  type ViewProps,
  type VirtualListHandle,
} from "@corvane/core";
import { stemName } from "@corvane/shared-types";
import { cx } from "@corvane/ui";
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { TreePanelHeader } from "../TreePanelHeader";
import { buildOutlineTree, collapsibleSlugs, currentHeadingIndex, markedOutlineKey, outlineParents, outlineRows, type OutlineRow } from "./outlineTree";
import "./outline.css";

/** Pixels each nesting level indents a row. */
const INDENT_STEP = 14;
/** The middle mouse button. */
const MIDDLE_BUTTON = 1;

/** The outline panel: the active note's headings as a tree that follows the editor's cursor. */
export function OutlineView({ app }: ViewProps) {
  const version = useVaultVersion(app);
  const path = useActiveFile(app);
  const rowHeight = useRowHeight();
  const listId = useId();
  const list = useRef<VirtualListHandle | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [currentSlug, setCurrentSlug] = useState<string | null>(null);

  // Switching the note resets the collapsed and current marks.
  const [shownPath, setShownPath] = useState(path);
  if (shownPath !== path) {
    setShownPath(path);
    setCollapsed(new Set());
    setCurrentSlug(null);
  }

  // The index version is what changes the headings.
  const note = useMemo(() => (path !== null ? (app.vault.getNote(path) ?? null) : null), [app.vault, path, version]);
  const headings = note?.headings ?? null;
  const roots = useMemo(() => buildOutlineTree(headings ?? []), [headings]);
  const parents = useMemo(() => outlineParents(roots), [roots]);
  const collapsible = useMemo(() => collapsibleSlugs(roots), [roots]);
  const rows = useMemo(() => outlineRows(roots, collapsed), [roots, collapsed]);
  const marked = markedOutlineKey(rows, parents, currentSlug);

  useEffect(() => {
    if (path === null || !headings) return;
    const listener = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail as { path?: unknown; line?: unknown } | null;
      if (!detail || detail.path !== path || typeof detail.line !== "number" || !Number.isFinite(detail.line)) return;
      const index = currentHeadingIndex(headings, detail.line);
      setCurrentSlug(index >= 0 ? headings[index]!.slug : null);
    };
    window.addEventListener(EDITOR_HEADING_EVENT, listener);
    return () => window.removeEventListener(EDITOR_HEADING_EVENT, listener);
  }, [path, headings]);

  const markedIndex = marked !== null ? rows.findIndex((row) => row.key === marked) : -1;
  useEffect(() => {
    if (markedIndex >= 0) list.current?.scrollToIndex(markedIndex);
  }, [markedIndex]);

  const toggle = (row: OutlineRow, open: boolean) =>
    setCollapsed((current) => {
      if (current.has(row.key) === !open) return current;
      const next = new Set(current);
      if (open) next.delete(row.key);
      else next.add(row.key);
      return next;
    });
  const activate = (row: OutlineRow, event: KeyboardEvent | MouseEvent) => {
    setCurrentSlug(row.key);
    if (path !== null) openAt(app, path, { heading: row.node.heading.text, line: row.node.heading.line }, event);
  };
  const keyboard = useTreeKeyboard({ rows, listRef: list, onToggle: toggle, onActivate: activate });

  if (path === null) return <Message title="No active note" description="Open a note to see its headings." />;
  if (!note) return <Message title="No outline" description="Outlines are available for Markdown notes." />;
  if (note.headings.length === 0) return <Message title="No headings" description="Start a line with # to add a heading to this note." />;

  const allCollapsed = collapsible.length > 0 && collapsible.every((slug) => collapsed.has(slug));
  const stem = stemName(path);
  return (
    <div className="crp-panel ol" data-testid="outline-panel">
      <TreePanelHeader
        label="Outline options"
        title={stem}
        titleTooltip={path}
        noun="headings"
        collapses={!allCollapsed}
        disabled={collapsible.length === 0}
        onToggleAll={() => setCollapsed(allCollapsed ? new Set() : new Set(collapsible))}
      />
      <VirtualList
        ref={list}
        id={listId}
        className="ol__tree"
        role="tree"
        aria-label={`Outline of ${stem}`}
        tabIndex={0}
        aria-activedescendant={keyboard.activeIndex >= 0 ? `${listId}-${keyboard.activeIndex}` : undefined}
        onKeyDown={keyboard.onKeyDown}
        items={rows}
        getKey={(row) => row.key}
        rowHeight={() => rowHeight}
        renderRow={(row, index) => (
          <div
            id={`${listId}-${index}`}
            role="treeitem"
            aria-level={row.depth + 1}
            aria-expanded={row.hasChildren ? row.expanded : undefined}
            aria-selected={index === keyboard.activeIndex}
            aria-current={row.key === marked ? "location" : undefined}
            data-level={row.node.heading.level}
            className={cx("ol-row", index === keyboard.activeIndex && "is-active", row.key === marked && "is-current")}
            style={{ paddingLeft: 4 + row.depth * INDENT_STEP }}
            title={`Heading ${row.node.heading.level} · line ${row.node.heading.line + 1}`}
            onMouseDown={(event) => {
              if (event.button !== MIDDLE_BUTTON) event.preventDefault();
            }}
            onClick={(event) => {
              keyboard.setActiveKey(row.key);
              activate(row, event);
            }}
            onAuxClick={(event) => {
              if (event.button === MIDDLE_BUTTON) activate(row, event);
            }}
          >
            <span
              className="ol-row__toggle"
              onClick={(event) => {
                event.stopPropagation();
                keyboard.setActiveKey(row.key);
                if (row.hasChildren) toggle(row, !row.expanded);
              }}
            >
              <Chevron open={row.expanded} hidden={!row.hasChildren} />
            </span>
            <span className="ol-row__text">{row.node.heading.text}</span>
          </div>
        )}
      />
    </div>
  );
}

function Message({ title, description }: { title: string; description: string }) {
  return (
    <div className="crp-panel ol">
      <PanelMessage icon="outline" title={title} description={description} />
    </div>
  );
}
