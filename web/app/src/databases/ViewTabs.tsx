import { newViewFor, uniqueViewName, VIEW_KIND_ICONS, VIEW_KIND_LABELS, VIEW_KINDS, type DatabaseDefinition, type DatabaseViewDef } from "@corvane/core";
import { ContextMenu, DropdownMenu, Icon, IconButton, cx, type MenuEntry } from "@corvane/ui";
import { useRef, useState, type KeyboardEvent } from "react";

interface ViewTabsProps {
  readonly def: DatabaseDefinition;
  readonly current: DatabaseViewDef;
  readonly compact: boolean;
  readonly select: (name: string) => void;
  readonly save: (def: DatabaseDefinition, select?: string) => void;
}

/** The row of view tabs: pick, add, rename, re-lay, duplicate, make default and delete views. */
export function ViewTabs({ def, current, compact, select, save }: ViewTabsProps) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const index = def.views.findIndex((view) => view.name === current.name);

  const replace = (name: string, next: DatabaseViewDef) => def.views.map((view) => (view.name === name ? next : view));
  const rename = (view: DatabaseViewDef, text: string) => {
    setRenaming(null);
    const name = text.trim();
    if (name === "" || name === view.name || def.views.some((other) => other !== view && other.name.toLowerCase() === name.toLowerCase())) return;
    const defaultView = def.defaultView.toLowerCase() === view.name.toLowerCase() ? name : def.defaultView;
    save({ ...def, views: replace(view.name, { ...view, name }), defaultView }, view.name === current.name ? name : undefined);
  };
  const menuFor = (view: DatabaseViewDef): MenuEntry[] => [
    { id: "rename", label: "Rename", icon: "edit", onSelect: () => setRenaming(view.name) },
    {
      id: "layout",
      label: "Layout",
      icon: "template",
      items: VIEW_KINDS.map((kind) => ({
        id: `kind:${kind}`,
        label: VIEW_KIND_LABELS[kind],
        checkType: "radio" as const,
        checked: view.kind === kind,
        onSelect: () => {
          const picked = newViewFor(def, kind);
          const next: DatabaseViewDef = {
            ...view,
            kind,
            ...(kind === "board" && view.groupBy === undefined && picked.groupBy !== undefined ? { groupBy: picked.groupBy } : {}),
            ...(kind === "calendar" && view.date === undefined && picked.date !== undefined ? { date: picked.date } : {}),
          };
          save({ ...def, views: replace(view.name, next) });
        },
      })),
    },
    {
      id: "duplicate",
      label: "Duplicate",
      icon: "copy",
      onSelect: () => {
        const copy = { ...view, name: uniqueViewName(def.views, view.name) };
        save({ ...def, views: [...def.views, copy] }, copy.name);
      },
    },
    {
      id: "default",
      label: "Open by default",
      icon: "pin",
      checkType: "checkbox",
      checked: def.defaultView.toLowerCase() === view.name.toLowerCase(),
      onSelect: () => save({ ...def, defaultView: view.name }),
    },
    { type: "separator" },
    {
      id: "delete",
      label: "Delete view",
      icon: "trash",
      danger: true,
      disabled: def.views.length <= 1,
      onSelect: () => {
        const views = def.views.filter((other) => other !== view);
        const wasDefault = def.defaultView.toLowerCase() === view.name.toLowerCase();
        const defaultView = wasDefault ? views[0].name : def.defaultView;
        save({ ...def, views, defaultView }, view.name === current.name ? defaultView : undefined);
      },
    },
  ];
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, position: number) => {
    const last = def.views.length - 1;
    const target =
      event.key === "ArrowRight" ? (position + 1) % def.views.length : event.key === "ArrowLeft" ? (position + last) % def.views.length : event.key === "Home" ? 0 : event.key === "End" ? last : null;
    if (target !== null) {
      event.preventDefault();
      select(def.views[target].name);
      requestAnimationFrame(() => list.current?.querySelectorAll<HTMLElement>('[role="tab"]')[target]?.focus());
    } else if (event.key === "F2") {
      event.preventDefault();
      setRenaming(def.views[position].name);
    }
  };
  const addMenu: MenuEntry[] = VIEW_KINDS.map((kind) => ({
    id: `add:${kind}`,
    label: VIEW_KIND_LABELS[kind],
    icon: VIEW_KIND_ICONS[kind] as "table",
    onSelect: () => {
      const view = newViewFor(def, kind);
      save({ ...def, views: [...def.views, view] }, view.name);
    },
  }));

  return (
    <div className="crdb-tabs">
      <div ref={list} className="crdb-tabs__list" role="tablist" aria-label="Views">
        {def.views.map((view, position) => {
          const selected = position === index;
          if (renaming === view.name) {
            return (
              <input
                key={view.name}
                className="crdb-tabs__rename"
                aria-label="View name"
                autoFocus
                defaultValue={view.name}
                onFocus={(event) => event.currentTarget.select()}
                onBlur={(event) => rename(view, event.currentTarget.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") rename(view, event.currentTarget.value);
                  if (event.key === "Escape") {
                    event.stopPropagation();
                    setRenaming(null);
                  }
                }}
              />
            );
          }
          return (
            <ContextMenu key={view.name} items={menuFor(view)} aria-label={`${view.name} view options`}>
              <button
                type="button"
                role="tab"
                aria-selected={selected}
                tabIndex={selected ? 0 : -1}
                className={cx("crdb-tabs__tab", selected && "is-active")}
                onClick={() => select(view.name)}
                onDoubleClick={() => setRenaming(view.name)}
                onKeyDown={(event) => onKeyDown(event, position)}
              >
                <Icon name={VIEW_KIND_ICONS[view.kind] as "table"} size={14} />
                <span className={cx(compact && !selected && "cr-visually-hidden")}>{view.name}</span>
              </button>
            </ContextMenu>
          );
        })}
      </div>
      <DropdownMenu items={menuFor(current)} aria-label={`${current.name} view options`}>
        <IconButton icon="more" size="sm" aria-label={`${current.name} view options`} />
      </DropdownMenu>
      <DropdownMenu items={addMenu} aria-label="Add a view">
        <IconButton icon="plus" size="sm" aria-label="Add a view" />
      </DropdownMenu>
    </div>
  );
}
