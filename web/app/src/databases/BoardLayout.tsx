import { propertyLabel, type BoardGroup, type DatabaseRow } from "@corvane/core";
import { Button, DropdownMenu, IconButton, cx, type MenuEntry } from "@corvane/ui";
import { useState, type DragEvent } from "react";
import { CardValues } from "./CardValues";
import { ChooseProperty } from "./ChooseProperty";
import { DB_ROW_DRAG_TYPE, type LayoutProps } from "./layoutProps";
import { ProgressBadge } from "./ProgressBadge";
import { rowProgress } from "./subtasks";
import { useRowTree } from "./useRowTree";

/** Starts a row drag: its path for drop targets, its title for everything else. */
export function startRowDrag(event: DragEvent, row: DatabaseRow): void {
  event.dataTransfer.setData(DB_ROW_DRAG_TYPE, row.path);
  event.dataTransfer.setData("text/plain", row.title);
  event.dataTransfer.effectAllowed = "move";
}

/** Whether a drag carries a database row. */
export function carriesRow(event: DragEvent): boolean {
  return Array.from(event.dataTransfer.types as ArrayLike<string>).includes(DB_ROW_DRAG_TYPE);
}

const isInteractive = (target: EventTarget) => (target as HTMLElement).closest("button, a, input") !== null;

/** The board layout: one column per group, cards moved by drag, menu or Alt+arrows. */
export function BoardLayout(props: LayoutProps) {
  const { ctx, def, result, actions, properties, compact, phone, changeView, propertyMissing } = props;
  const view = result.view;
  const groupProperty = def.properties.find((property) => property.key === view.groupBy && (property.type === "select" || property.type === "checkbox"));
  const [over, setOver] = useState<string | null>(null);
  const tree = useRowTree(ctx, result.rows);
  if (groupProperty === undefined || result.groups === null || propertyMissing) {
    return (
      <ChooseProperty
        icon="split-right"
        title="Choose how to group the board"
        text="A board shows one column per option of a select or checkbox property."
        noneText="Add a select or checkbox property first; a board shows one column per option."
        choiceLabel="Group by…"
        candidates={def.properties.filter((property) => property.type === "select" || property.type === "checkbox")}
        onChoose={(key) => changeView({ groupBy: key })}
      />
    );
  }
  const groups = result.groups;
  const groupLabel = propertyLabel(groupProperty);
  const shown = properties.filter((property) => property.key !== groupProperty.key);
  const groupOf = (row: DatabaseRow) => groups.findIndex((group) => group.rows.some((candidate) => candidate.path === row.path));
  const move = (row: DatabaseRow, group: BoardGroup) => {
    if (groups[groupOf(row)] === group) return;
    void actions.moveToGroup(row, groupProperty.key, group);
  };
  const nodeOf = (row: DatabaseRow) => tree.visible.find((node) => node.row.path === row.path) ?? { row, depth: 0, children: [] };

  return (
    <div className={cx("crdb-board", compact && "is-compact", phone && "is-phone")} aria-label={`${view.name} board, grouped by ${groupLabel}`} role="region">
      {groups.map((group) => {
        const count = group.rows.length;
        const columnLabel = `${group.label}, ${count} ${count === 1 ? "card" : "cards"}`;
        return (
          <section
            key={group.key}
            className={cx("crdb-col", `crdb-c-${group.color ?? "gray"}`, over === group.key && "is-over")}
            aria-label={columnLabel}
            data-group={group.key}
            onDragOver={(event) => {
              if (!carriesRow(event)) return;
              event.preventDefault();
              event.dataTransfer.dropEffect = "move";
              setOver(group.key);
            }}
            onDragLeave={(event) => {
              if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setOver(null);
            }}
            onDrop={(event) => {
              setOver(null);
              if (!carriesRow(event)) return;
              event.preventDefault();
              const path = event.dataTransfer.getData(DB_ROW_DRAG_TYPE);
              const row = result.rows.find((candidate) => candidate.path === path);
              if (row !== undefined) move(row, group);
            }}
          >
            <header className="crdb-col__head">
              <span className="crdb-col__dot" aria-hidden="true" />
              <span className="crdb-col__label">{group.label}</span>
              <span className="crdb-col__count">{count}</span>
            </header>
            <div className="crdb-col__cards">
              {group.rows.map((row) => {
                const menu: MenuEntry[] = [
                  { type: "label", label: `Move to ${groupLabel}` },
                  ...groups.map((target) => ({
                    id: `move:${target.key}`,
                    label: target.label,
                    checkType: "radio" as const,
                    checked: target === group,
                    onSelect: () => move(row, target),
                  })),
                ];
                return (
                  <article
                    key={row.path}
                    className="crdb-card"
                    tabIndex={0}
                    draggable
                    data-path={row.path}
                    aria-label={row.title}
                    onDragStart={(event) => startRowDrag(event, row)}
                    onClick={(event) => {
                      if (!isInteractive(event.target)) actions.openRow(row.path, { newTab: event.ctrlKey || event.metaKey });
                    }}
                    onKeyDown={(event) => {
                      if (event.target !== event.currentTarget) return;
                      if (event.key === "Enter") {
                        event.preventDefault();
                        actions.openRow(row.path, { newTab: event.ctrlKey || event.metaKey });
                      } else if (event.altKey && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
                        event.preventDefault();
                        const index = groupOf(row) + (event.key === "ArrowRight" ? 1 : -1);
                        if (index >= 0 && index < groups.length) move(row, groups[index]);
                      }
                    }}
                  >
                    <div className="crdb-card__top">
                      <span className="crdb-card__title">{row.title}</span>
                      <ProgressBadge progress={rowProgress(ctx.vault, nodeOf(row))} />
                      <DropdownMenu items={menu} aria-label={`Move ${row.title} to`}>
                        <IconButton icon="more" size="sm" aria-label={`Move ${row.title} to…`} className="crdb-card__menu" />
                      </DropdownMenu>
                    </div>
                    <CardValues ctx={ctx} def={def} row={row} properties={shown} />
                  </article>
                );
              })}
            </div>
            <Button
              variant="ghost"
              size="sm"
              icon="plus"
              className="crdb-col__new"
              onClick={() => void actions.newRow(group.value === null ? undefined : { [groupProperty.key]: group.value })}
            >
              New in {group.label}
            </Button>
          </section>
        );
      })}
    </div>
  );
}
