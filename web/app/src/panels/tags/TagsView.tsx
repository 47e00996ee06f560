import { Chevron, PanelMessage, VirtualList, useRowHeight, useTreeKeyboard, useVaultVersion, type ViewProps, type VirtualListHandle } from "@corvane/core";
import { DropdownMenu, Icon, IconButton, SearchField, cx } from "@corvane/ui";
import { useId, useMemo, useRef, useState } from "react";
import { tagSearchQuery } from "../search/searchRows";
import { TreePanelHeader } from "../TreePanelHeader";
import { buildTagTree, parentTags, tagRows, type TagRow, type TagSort } from "./tagTree";
import "./tags.css";

/** Pixels each nesting level indents a row. */
const INDENT_STEP = 14;

/** The tags panel: the vault's tags as a tree split at "/", with counts, a sort switch and a filter. */
export function TagsView({ app, state, setState }: ViewProps) {
  const version = useVaultVersion(app);
  const rowHeight = useRowHeight();
  const sort: TagSort = state.sort === "count" ? "count" : "name";
  const [filter, setFilter] = useState("");
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const list = useRef<VirtualListHandle | null>(null);
  const listId = useId();

  // The index version is what changes the tags.
  const roots = useMemo(() => buildTagTree(app.vault.allTags()), [app.vault, version]);
  const expandable = useMemo(() => parentTags(roots), [roots]);
  const rows = useMemo(() => tagRows(roots, { sort, filter, expanded }), [roots, sort, filter, expanded]);

  const toggle = (row: TagRow, open: boolean) =>
    setExpanded((current) => {
      if (current.has(row.key) === open) return current;
      const next = new Set(current);
      if (open) next.add(row.key);
      else next.delete(row.key);
      return next;
    });
  const openTag = (tag: string) => {
    app.workspace.openView({ type: "search", state: { query: tagSearchQuery(tag) } }, { side: "left" });
  };
  const keyboard = useTreeKeyboard({ rows, listRef: list, onToggle: toggle, onActivate: (row) => openTag(row.key) });

  if (roots.length === 0) {
    return (
      <div className="crp-panel tg">
        <PanelMessage icon="tag" title="No tags yet" description="Add #tags to a note, or a tags: list to its properties, and they will appear here." />
      </div>
    );
  }
  const anyExpanded = expanded.size > 0;
  return (
    <div className="crp-panel tg" data-testid="tags-panel">
      <TreePanelHeader
        label="Tag options"
        title="Tags"
        noun="tags"
        collapses={anyExpanded}
        disabled={expandable.length === 0}
        onToggleAll={() => setExpanded(anyExpanded ? new Set() : new Set(expandable))}
      >
        <DropdownMenu
          aria-label="Sort tags"
          items={[
            { id: "name", label: "Name (A to Z)", checkType: "radio", checked: sort === "name", onSelect: () => setState({ sort: "name" }) },
            { id: "count", label: "Most used first", checkType: "radio", checked: sort === "count", onSelect: () => setState({ sort: "count" }) },
          ]}
        >
          <IconButton icon="sort" size="sm" aria-label="Sort tags" />
        </DropdownMenu>
      </TreePanelHeader>
      <div className="tg__filter">
        <SearchField size="sm" value={filter} onValueChange={setFilter} placeholder="Filter tags" aria-label="Filter tags" />
      </div>
      {rows.length === 0 ? (
        <PanelMessage title="No matching tags" description={`Nothing matches “${filter}”.`} />
      ) : (
        <VirtualList
          ref={list}
          id={listId}
          className="tg__tree"
          role="tree"
          aria-label="Tags"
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
              className={cx("tg-row", index === keyboard.activeIndex && "is-active")}
              style={{ paddingLeft: 4 + row.depth * INDENT_STEP }}
              title={"#" + row.key}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => {
                keyboard.setActiveKey(row.key);
                openTag(row.key);
              }}
            >
              <span
                className="tg-row__toggle"
                onClick={(event) => {
                  event.stopPropagation();
                  keyboard.setActiveKey(row.key);
                  if (row.hasChildren) toggle(row, !row.expanded);
                }}
              >
                <Chevron open={row.expanded} hidden={!row.hasChildren} />
              </span>
              <Icon name="hash" size={14} className="tg-row__icon" />
              <span className="tg-row__name">{row.node.name}</span>
              <span className="crp-count" aria-label={`${row.node.total} notes`}>
                {row.node.total}
              </span>
            </div>
          )}
        />
      )}
    </div>
  );
}
