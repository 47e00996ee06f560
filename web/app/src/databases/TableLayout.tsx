import {
  gridMove,
  orderedProperties,
  propertyLabel,
  PROPERTY_TYPE_ICONS,
  TITLE_KEY,
  TITLE_LABEL,
  type DatabaseProperty,
  type GridCell,
} from "@corvane/core";
import { Button, DropdownMenu, Icon, IconButton, cx, isIconName, type MenuEntry } from "@corvane/ui";
import { memo, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type FocusEvent, type KeyboardEvent } from "react";
import { CellEditor } from "./CellEditor";
import { CellValue } from "./CellValue";
import type { LayoutProps } from "./layoutProps";
import { ProgressBadge } from "./ProgressBadge";
import { rowProgress, type TreeRow } from "./subtasks";
import { useRowTree } from "./useRowTree";
import { useRowWindow } from "./useRowWindow";

/** Pixels a nested row is indented per level. */
const INDENT_PX = 18;

interface Editing {
  readonly path: string;
  readonly col: number;
}

/**
 * The table layout: a grid of rows edited in place, with the subtask tree in
 * its Name column. Only the rows in view are drawn; the grid still tells
 * assistive technology every row's place (`aria-rowcount`, `aria-rowindex`),
 * and the keys move through all rows, scrolling the current one into view.
 */
export function TableLayout(props: LayoutProps) {
  const { ctx, def, result, actions, properties, compact, phone, changeView, openProperties } = props;
  const view = result.view;
  const { visible, expanded, setOpen, parentOf, isTree } = useRowTree(ctx, result.rows);
  const [current, setCurrent] = useState<GridCell>({ row: 0, col: 0 });
  const [editing, setEditing] = useState<Editing | null>(null);
  const grid = useRef<HTMLDivElement | null>(null);
  const header = useRef<HTMLDivElement | null>(null);
  const topSpacer = useRef<HTMLDivElement | null>(null);
  const { drawn, reveal } = useRowWindow(grid, { header, topSpacer }, visible.length);
  // Whether the focus is in the grid: a focused row that scrolls out of the drawn range hands it to the grid.
  const focusInGrid = useRef(false);
  const focusWanted = useRef(false);
  const revealed = useRef(-1);
  const pendingSubtask = useRef<string | null>(null);
  const handlers = useRef<RowHandlers>({} as RowHandlers);
  const cols = properties.length + 1;
  const rowIndex = Math.min(current.row, Math.max(visible.length - 1, 0));
  const colIndex = Math.min(current.col, cols - 1);

  useEffect(() => {
    if (!focusWanted.current) return;
    const path = visible[rowIndex]?.row.path;
    const target = path === undefined ? null : grid.current?.querySelector<HTMLElement>(`.crdb-table__row[data-path="${CSS.escape(path)}"] [data-col="${colIndex}"]`);
    if (target === null || target === undefined) {
      // The row is not drawn yet: draw it, then focus it on the next pass (once).
      if (path !== undefined && revealed.current !== rowIndex) {
        revealed.current = rowIndex;
        reveal(rowIndex);
        return;
      }
    } else {
      target.focus();
    }
    focusWanted.current = false;
    revealed.current = -1;
  });

  useLayoutEffect(() => {
    const active = document.activeElement;
    if (focusInGrid.current && (active === null || active === document.body)) grid.current?.focus({ preventScroll: true });
  });
  const onFocus = () => {
    focusInGrid.current = true;
  };
  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    const next = event.relatedTarget as Node | null;
    if (next !== null && grid.current?.contains(next)) return;
    const left = event.target;
    // A cell taken out of the document (its row scrolled out of the drawn range) does not count as leaving.
    queueMicrotask(() => {
      if (next !== null || left.isConnected) focusInGrid.current = false;
    });
  };

  // A subtask made with Alt+Enter is edited as soon as its row shows.
  useEffect(() => {
    const path = pendingSubtask.current;
    if (path === null) return;
    const index = visible.findIndex((node) => node.row.path === path);
    if (index < 0) return;
    pendingSubtask.current = null;
    reveal(index);
    setCurrent({ row: index, col: 0 });
    setEditing({ path, col: 0 });
  }, [visible, reveal]);

  const propertyAt = (col: number): DatabaseProperty | null => (col === 0 ? null : properties[col - 1]);
  const endEdit = () => {
    setEditing(null);
    focusWanted.current = true;
  };
  const toggle = (node: TreeRow, property: DatabaseProperty) => {
    void actions.setValues(node.row, { [property.key]: node.row.values.get(property.key) !== true });
  };
  const addSubtask = async (node: TreeRow) => {
    setOpen(node.row.path, true);
    const path = await actions.addSubtask(node.row);
    if (path !== null) pendingSubtask.current = path;
  };
  const activate = (node: TreeRow, col: number, newTab: boolean) => {
    const property = propertyAt(col);
    if (property === null) actions.openRow(node.row.path, { newTab });
    else if (property.type === "checkbox") toggle(node, property);
    else setEditing({ path: node.row.path, col });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (editing !== null || visible.length === 0) return;
    const onGrid = event.target === grid.current;
    if (!onGrid && (event.target as HTMLElement).closest("[data-col]") === null) return;
    // Keys pressed while the current row is scrolled away act on it, and bring it back into view.
    if (onGrid && (rowIndex < drawn.start || rowIndex >= drawn.end)) {
      reveal(rowIndex);
      focusWanted.current = true;
    }
    const node = visible[rowIndex];
    const property = propertyAt(colIndex);
    const plain = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    if (colIndex === 0 && plain && event.key === "ArrowRight" && node.children.length > 0 && !expanded.has(node.row.path)) {
      event.preventDefault();
      setOpen(node.row.path, true);
      return;
    }
    if (colIndex === 0 && plain && event.key === "ArrowLeft") {
      if (node.children.length > 0 && expanded.has(node.row.path)) {
        event.preventDefault();
        setOpen(node.row.path, false);
        return;
      }
      const parent = parentOf.get(node.row.path);
      if (parent !== undefined) {
        event.preventDefault();
        const parentIndex = visible.findIndex((candidate) => candidate.row.path === parent.row.path);
        reveal(parentIndex);
        focusWanted.current = true;
        setCurrent({ row: parentIndex, col: 0 });
        return;
      }
    }
    if (event.key === "Enter" && event.altKey) {
      event.preventDefault();
      void addSubtask(node);
      return;
    }
    const moved = event.altKey ? null : gridMove({ row: rowIndex, col: colIndex }, event.key, visible.length, cols, event.ctrlKey || event.metaKey);
    if (moved !== null) {
      event.preventDefault();
      reveal(moved.row);
      focusWanted.current = true;
      setCurrent(moved);
      return;
    }
    if (event.key === "Enter") {
      event.preventDefault();
      activate(node, colIndex, event.ctrlKey || event.metaKey);
    } else if (event.key === "F2") {
      event.preventDefault();
      if (property?.type === "checkbox") toggle(node, property);
      else setEditing({ path: node.row.path, col: colIndex });
    } else if (event.key === " " && property?.type === "checkbox") {
      event.preventDefault();
      toggle(node, property);
    } else if ((event.key === "Delete" || event.key === "Backspace") && property !== null) {
      event.preventDefault();
      void actions.setValues(node.row, { [property.key]: property.type === "checkbox" ? false : null });
    }
  };

  const firstSort = view.sort?.[0];
  const headerMenu = (key: string, property: DatabaseProperty | null): MenuEntry[] => {
    const entries: MenuEntry[] = [
      {
        id: "asc",
        label: "Sort ascending",
        icon: "arrow-up",
        checked: firstSort?.property === key && firstSort.direction === "asc",
        onSelect: () => changeView({ sort: [{ property: key, direction: "asc" }] }),
      },
      {
        id: "desc",
        label: "Sort descending",
        icon: "arrow-down",
        checked: firstSort?.property === key && firstSort.direction === "desc",
        onSelect: () => changeView({ sort: [{ property: key, direction: "desc" }] }),
      },
    ];
    if (property !== null) {
      entries.push(
        { type: "separator" },
        { id: "edit", label: "Edit property…", icon: "edit", onSelect: () => openProperties(property.key) },
        {
          id: "hide",
          label: "Hide in this view",
          icon: "eye-off",
          onSelect: () => changeView({ columns: orderedProperties(def.properties, view).map((shown) => shown.key).filter((shown) => shown !== property.key) }),
        },
      );
    }
    return entries;
  };
  const sortState = (key: string): "ascending" | "descending" | "none" =>
    firstSort?.property === key ? (firstSort.direction === "asc" ? "ascending" : "descending") : "none";

  // One stable object whose functions see this render's state, so unchanged rows need not draw again.
  handlers.current.ctx = ctx;
  handlers.current.dbPath = def.path;
  handlers.current.actions = actions;
  handlers.current.select = (path, col) => setCurrent({ row: Math.max(visible.findIndex((candidate) => candidate.row.path === path), 0), col });
  handlers.current.setOpen = setOpen;
  handlers.current.toggle = toggle;
  handlers.current.addSubtask = (node) => void addSubtask(node);
  handlers.current.edit = (path, col) => setEditing({ path, col });
  handlers.current.endEdit = endEdit;

  // The table is compact in a sidebar and on the phone layout alike.
  const dense = compact || phone;
  const template = `minmax(${dense ? 140 : 200}px, 1.6fr) ${properties.map(() => `minmax(${dense ? 110 : 140}px, 1fr)`).join(" ")}`;
  const below = visible.length - drawn.end;
  return (
    <div className="crdb-table-wrap">
      <div
        ref={grid}
        className={cx("crdb-table", dense && "is-compact")}
        role={isTree ? "treegrid" : "grid"}
        aria-label={`${view.name} table`}
        aria-keyshortcuts="Alt+Enter"
        aria-rowcount={visible.length + 1}
        tabIndex={-1}
        style={{ "--crdb-cols": template } as CSSProperties}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
        onBlur={onBlur}
      >
        <div ref={header} className="crdb-table__row crdb-table__head" role="row" aria-rowindex={1}>
          {[null, ...properties].map((property) => {
            const key = property?.key ?? TITLE_KEY;
            const label = property === null ? TITLE_LABEL : propertyLabel(property);
            const icon = property === null ? "file" : PROPERTY_TYPE_ICONS[property.type];
            return (
              <div key={key} className="crdb-table__th" role="columnheader" aria-sort={sortState(key)}>
                <Icon name={isIconName(icon) ? icon : "text"} size={13} />
                <span className="crdb-table__label">{label}</span>
                <DropdownMenu items={headerMenu(key, property)} aria-label={`${label} column`}>
                  <IconButton icon="chevron-down" size="sm" aria-label={`${label} column options`} tooltip={false} className="crdb-table__menu" />
                </DropdownMenu>
              </div>
            );
          })}
        </div>
        <div ref={topSpacer} className="crdb-table__spacer" aria-hidden="true" style={{ height: drawn.start * drawn.rowHeight }} />
        {visible.slice(drawn.start, drawn.end).map((node, offset) => {
          const index = drawn.start + offset;
          const progress = rowProgress(ctx.vault, node);
          return (
            <TableRow
              key={node.row.path}
              node={node}
              rowIndex={index + 2}
              isTree={isTree}
              expanded={expanded.has(node.row.path)}
              currentCol={index === rowIndex ? colIndex : -1}
              editingCol={editing !== null && editing.path === node.row.path ? editing.col : -1}
              properties={properties}
              progressDone={progress.done}
              progressTotal={progress.total}
              phone={phone}
              handlers={handlers.current}
            />
          );
        })}
        {below > 0 ? <div className="crdb-table__spacer" aria-hidden="true" style={{ height: below * drawn.rowHeight }} /> : null}
      </div>
      {visible.length === 0 ? <p className="crdb-empty-line">No rows match this view.</p> : null}
      <Button variant="ghost" size="sm" icon="plus" className="crdb-newrow" onClick={() => void actions.newRow()}>
        New row
      </Button>
    </div>
  );
}

/** What a table row calls back; one object for the table's life, its functions renewed on every drawing. */
interface RowHandlers {
  ctx: LayoutProps["ctx"];
  dbPath: string;
  actions: LayoutProps["actions"];
  select(path: string, col: number): void;
  setOpen(path: string, open: boolean): void;
  toggle(node: TreeRow, property: DatabaseProperty): void;
  addSubtask(node: TreeRow): void;
  edit(path: string, col: number): void;
  endEdit(): void;
}

interface TableRowProps {
  readonly node: TreeRow;
  /** The row's place in the grid, counting the header row as 1. */
  readonly rowIndex: number;
  readonly isTree: boolean;
  readonly expanded: boolean;
  /** The current cell's column when this row holds it, else -1. */
  readonly currentCol: number;
  readonly editingCol: number;
  readonly properties: readonly DatabaseProperty[];
  readonly progressDone: number;
  readonly progressTotal: number;
  readonly phone: boolean;
  readonly handlers: RowHandlers;
}

function sameRow(a: TreeRow, b: TreeRow): boolean {
  if (a === b) return true;
  if (a.row.title !== b.row.title || a.depth !== b.depth || a.children.length !== b.children.length) return false;
  if (a.row.values.size !== b.row.values.size) return false;
  for (const [key, value] of a.row.values) if (!Object.is(value, b.row.values.get(key))) return false;
  return true;
}

function sameRowProps(previous: TableRowProps, next: TableRowProps): boolean {
  const keys = Object.keys(next) as (keyof TableRowProps)[];
  for (const key of keys) if (key !== "node" && !Object.is(previous[key], next[key])) return false;
  return sameRow(previous.node, next.node);
}

/** One row of the table; drawn again only when what it shows changed. */
const TableRow = memo(function TableRow(props: TableRowProps) {
  const { node, rowIndex, isTree, expanded: expandedRow, currentCol, editingCol, properties, progressDone, progressTotal, phone, handlers } = props;
  const { ctx, actions } = handlers;
  const title = node.row.title;
  const setOpen = handlers.setOpen;
  const toggle = handlers.toggle;
  return (
    <div
      key={node.row.path}
      className={cx("crdb-table__row", node.depth > 0 && "is-subtask")}
      role="row"
      aria-rowindex={rowIndex}
      aria-level={isTree ? node.depth + 1 : undefined}
      aria-expanded={isTree && node.children.length > 0 ? expandedRow : undefined}
      data-path={node.row.path}
    >
      {[null, ...properties].map((property, col) => {
        const isCurrent = col === currentCol;
        const isEditing = col === editingCol;
        const value = property === null ? null : (node.row.values.get(property.key) ?? null);
        return (
          <div
            key={property?.key ?? TITLE_KEY}
            role="gridcell"
            data-col={col}
            data-key={property?.key ?? TITLE_KEY}
            tabIndex={isCurrent ? 0 : -1}
            className={cx("crdb-table__td", col === 0 && "crdb-table__name", isCurrent && "is-current", isEditing && "is-editing")}
            style={col === 0 ? { paddingInlineStart: 8 + node.depth * INDENT_PX } : undefined}
            onClick={(event) => {
              if (!isEditing) event.currentTarget.focus();
              handlers.select(node.row.path, col);
              if (property?.type === "checkbox" && !isEditing && (event.target as HTMLElement).closest("button") === null) toggle(node, property);
            }}
            onDoubleClick={(event) => {
              if ((event.target as HTMLElement).closest("button, input") !== null) return;
              if (property === null) actions.openRow(node.row.path, { newTab: event.ctrlKey || event.metaKey });
              else if (property.type !== "checkbox") handlers.edit(node.row.path, col);
            }}
          >
            {isEditing ? (
              <CellEditor ctx={ctx} actions={actions} property={property} target={{ row: node.row, key: property?.key ?? TITLE_KEY, value }} onDone={handlers.endEdit} />
            ) : property === null ? (
              <>
                {node.children.length > 0 ? (
                  <button
                    type="button"
                    className="crdb-expand"
                    tabIndex={-1}
                    aria-label={`${expandedRow ? "Collapse" : "Expand"} subtasks of ${title}`}
                    onClick={(event) => {
                      event.stopPropagation();
                      setOpen(node.row.path, !expandedRow);
                    }}
                  >
                    <Icon name={expandedRow ? "chevron-down" : "chevron-right"} size={12} />
                  </button>
                ) : isTree ? (
                  <span className="crdb-expand" aria-hidden="true" />
                ) : null}
                <button
                  type="button"
                  className="crdb-title"
                  tabIndex={-1}
                  title={`Open ${title}`}
                  onClick={(event) => {
                    event.stopPropagation();
                    actions.openRow(node.row.path, { newTab: event.ctrlKey || event.metaKey });
                  }}
                >
                  {title}
                </button>
                <ProgressBadge progress={{ done: progressDone, total: progressTotal }} />
                <button
                  type="button"
                  tabIndex={-1}
                  className={cx("crdb-addsub", phone && "is-phone")}
                  aria-label={`Add subtask to ${title}`}
                  title="Add subtask (Alt+Enter)"
                  onClick={(event) => {
                    event.stopPropagation();
                    handlers.addSubtask(node);
                  }}
                >
                  <Icon name="plus" size={13} />
                </button>
              </>
            ) : (
              <CellValue ctx={ctx} property={property} value={value} dbPath={handlers.dbPath} />
            )}
          </div>
        );
      })}
    </div>
  );
}, sameRowProps);
