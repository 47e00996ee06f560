import {
  defaultCondition,
  filterFromConditions,
  FILTER_OP_LABELS,
  FILTER_OPS_BY_TYPE,
  orderedProperties,
  propertyLabel,
  simpleConditions,
  TITLE_KEY,
  TITLE_LABEL,
  type DatabaseDefinition,
  type DatabaseProperty,
  type DatabaseViewDef,
  type FilterCondition,
  type SortRule,
} from "@corvane/core";
import { Button, IconButton, Popover, Select, cx, type IconName } from "@corvane/ui";
import { useState, type MouseEvent, type ReactNode } from "react";
import type { ViewPatch } from "./layoutProps";

type Panel = "filter" | "sort" | "layout" | "columns";

interface ControlsProps {
  readonly def: DatabaseDefinition;
  readonly view: DatabaseViewDef;
  readonly compact: boolean;
  readonly changeView: (patch: ViewPatch) => void;
}

/** The built-in Name column as a text property, for the editors. */
const NAME_PROPERTY: DatabaseProperty = { key: TITLE_KEY, type: "text", label: TITLE_LABEL };

function countLabel(label: string, count: number): string {
  return count > 0 ? `${label} (${count})` : label;
}

/** The view's toolbar: filter, sort, the layout's property and the shown columns, each in a popover. */
export function ViewControls({ def, view, compact, changeView }: ControlsProps) {
  const [open, setOpen] = useState<Panel | null>(null);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const conditions = simpleConditions(view.filter);
  const filterCount = conditions === null ? 1 : conditions.length;
  const sortCount = view.sort?.length ?? 0;
  const layoutLabel = view.kind === "board" ? "Group" : view.kind === "calendar" ? "Date" : view.kind === "gallery" ? "Cover" : null;
  const control = (panel: Panel, label: string, icon: IconName, set: boolean) => {
    const common = {
      "aria-haspopup": "dialog" as const,
      "aria-expanded": open === panel,
      className: cx("crdb-control", set && "is-active"),
      onClick: (event: MouseEvent<HTMLButtonElement>) => {
        setAnchor(event.currentTarget);
        setOpen(open === panel ? null : panel);
      },
    };
    return compact ? (
      <IconButton key={panel} {...common} icon={icon} size="sm" aria-label={label} />
    ) : (
      <Button key={panel} {...common} icon={icon} size="sm" variant="ghost">
        {label}
      </Button>
    );
  };
  const popover = (panel: Panel, title: string, children: ReactNode) => (
    <Popover open={open === panel} anchor={anchor} onClose={() => setOpen(null)} className={`crdb-pop crdb-pop--${panel}`} aria-label={title}>
      {children}
    </Popover>
  );
  return (
    <div className="crdb-controls" role="toolbar" aria-label="View settings">
      {control("filter", countLabel("Filter", view.filter === undefined ? 0 : filterCount), "filter", view.filter !== undefined)}
      {control("sort", countLabel("Sort", sortCount), "sort", sortCount > 0)}
      {layoutLabel !== null ? control("layout", layoutLabel, view.kind === "calendar" ? "calendar" : view.kind === "gallery" ? "image" : "split-right", false) : null}
      {view.kind !== "calendar" ? control("columns", "Properties", "properties", view.columns !== undefined) : null}
      {popover("filter", "Filter", <FilterPanel def={def} conditions={conditions} changeView={changeView} />)}
      {popover("sort", "Sort by", <SortPanel def={def} view={view} changeView={changeView} />)}
      {popover("layout", layoutLabel ?? "Layout", <LayoutPanel def={def} view={view} changeView={changeView} />)}
      {popover("columns", "Shown properties", <ColumnsPanel def={def} view={view} changeView={changeView} />)}
    </div>
  );
}

function FilterPanel({ def, conditions, changeView }: { def: DatabaseDefinition; conditions: FilterCondition[] | null; changeView: (patch: ViewPatch) => void }) {
  if (conditions === null) {
    return (
      <div className="crdb-pop__panel">
        <h4 className="crdb-pop__title">Filter</h4>
        <p className="crdb-pop__text">This view uses a nested filter written in the note. Edit it there, or clear it here.</p>
        <Button size="sm" variant="danger" onClick={() => changeView({ filter: undefined })}>
          Clear filter
        </Button>
      </div>
    );
  }
  const choices = [NAME_PROPERTY, ...def.properties];
  const propertyOf = (key: string) => choices.find((property) => property.key === key) ?? NAME_PROPERTY;
  const write = (next: FilterCondition[]) => changeView({ filter: filterFromConditions(next) });
  const replace = (index: number, condition: FilterCondition) => write(conditions.map((old, position) => (position === index ? condition : old)));
  return (
    <div className="crdb-pop__panel">
      <div className="crdb-pop__head">
        <h4 className="crdb-pop__title">Show rows where</h4>
        <Button size="sm" variant="ghost" icon="plus" onClick={() => write([...conditions, defaultCondition(def.properties[0] ?? NAME_PROPERTY)])}>
          Add
        </Button>
      </div>
      {conditions.length === 0 ? <p className="crdb-pop__text">No filter: every row of the source folder is shown.</p> : null}
      {conditions.map((condition, index) => {
        const property = propertyOf(condition.property);
        const label = propertyLabel(property);
        return (
          <div key={index} className="crdb-cond">
            <span className="crdb-cond__and">{index === 0 ? "" : "and"}</span>
            <Select
              size="sm"
              aria-label="Filter property"
              value={property.key}
              options={choices.map((choice) => ({ value: choice.key, label: propertyLabel(choice) }))}
              onChange={(key) => replace(index, defaultCondition(propertyOf(key)))}
            />
            {property.type === "checkbox" ? (
              <Select
                size="sm"
                aria-label={`${label} condition`}
                value={condition.value === false ? "false" : "true"}
                options={[
                  { value: "true", label: "is checked" },
                  { value: "false", label: "is not checked" },
                ]}
                onChange={(value) => replace(index, { property: property.key, op: "eq", value: value === "true" })}
              />
            ) : (
              <>
                <Select
                  size="sm"
                  aria-label={`${label} operator`}
                  value={condition.op}
                  options={[...new Set([...FILTER_OPS_BY_TYPE[property.type], condition.op])].map((op) => ({ value: op, label: FILTER_OP_LABELS.get(op) ?? op }))}
                  onChange={(op) =>
                    replace(index, op === "isEmpty" || op === "notEmpty" ? { property: property.key, op } : { property: property.key, op, ...(Object.hasOwn(condition, "value") ? { value: condition.value } : {}) })
                  }
                />
                {condition.op === "isEmpty" || condition.op === "notEmpty" ? null : (
                  <ConditionValue property={property} condition={condition} onChange={(value) => replace(index, { property: property.key, op: condition.op, value })} />
                )}
              </>
            )}
            <IconButton icon="x" size="sm" aria-label="Remove condition" onClick={() => write(conditions.filter((_, position) => position !== index))} />
          </div>
        );
      })}
    </div>
  );
}

function ConditionValue({ property, condition, onChange }: { property: DatabaseProperty; condition: FilterCondition; onChange: (value: unknown) => void }) {
  const label = `${propertyLabel(property)} value`;
  const current = condition.value === undefined || condition.value === null ? "" : String(condition.value);
  if ((property.type === "select" || property.type === "multi-select") && (property.options?.length ?? 0) > 0) {
    return (
      <Select
        size="sm"
        aria-label={label}
        value={current}
        options={[{ value: "", label: "Choose…", disabled: true }, ...property.options!.map((option) => ({ value: option.value, label: option.value }))]}
        onChange={(value) => onChange(value)}
      />
    );
  }
  const type = property.type === "date" || property.type === "date-range" ? "date" : property.type === "number" ? "number" : "text";
  const commit = (text: string) => {
    if (text === current) return;
    const number = Number(text);
    onChange(property.type === "number" && text.trim() !== "" && Number.isFinite(number) ? number : text);
  };
  return (
    <input
      key={current}
      className="crdb-cond__value"
      aria-label={label}
      type={type}
      placeholder={type === "date" ? undefined : "Value"}
      defaultValue={current}
      onBlur={(event) => commit(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") commit(event.currentTarget.value);
      }}
    />
  );
}

function SortPanel({ def, view, changeView }: { def: DatabaseDefinition; view: DatabaseViewDef; changeView: (patch: ViewPatch) => void }) {
  const rules = view.sort ?? [];
  const choices = [NAME_PROPERTY, ...def.properties];
  const free = choices.find((choice) => !rules.some((rule) => rule.property === choice.key));
  const write = (next: SortRule[]) => changeView({ sort: next.length === 0 ? undefined : next });
  return (
    <div className="crdb-pop__panel">
      <div className="crdb-pop__head">
        <h4 className="crdb-pop__title">Sort by</h4>
        {free !== undefined ? (
          <Button size="sm" variant="ghost" icon="plus" onClick={() => write([...rules, { property: free.key, direction: "asc" }])}>
            Add
          </Button>
        ) : null}
      </div>
      {rules.length === 0 ? <p className="crdb-pop__text">Rows are sorted by name.</p> : null}
      {rules.map((rule, index) => (
        <div key={index} className="crdb-cond">
          <Select
            size="sm"
            aria-label="Sort property"
            value={rule.property}
            options={[
              ...choices.map((choice) => ({ value: choice.key, label: propertyLabel(choice) })),
              ...(choices.some((choice) => choice.key === rule.property) ? [] : [{ value: rule.property, label: rule.property }]),
            ]}
            onChange={(property) => write(rules.map((old, position) => (position === index ? { ...old, property } : old)))}
          />
          <Select
            size="sm"
            aria-label="Sort direction"
            value={rule.direction}
            options={[
              { value: "asc", label: "Ascending" },
              { value: "desc", label: "Descending" },
            ]}
            onChange={(direction) => write(rules.map((old, position) => (position === index ? { ...old, direction: direction === "desc" ? "desc" : "asc" } : old)))}
          />
          <IconButton icon="x" size="sm" aria-label="Remove sort" onClick={() => write(rules.filter((_, position) => position !== index))} />
        </div>
      ))}
    </div>
  );
}

function LayoutPanel({ def, view, changeView }: { def: DatabaseDefinition; view: DatabaseViewDef; changeView: (patch: ViewPatch) => void }) {
  const choice = (title: string, label: string, key: "groupBy" | "date" | "cover", candidates: DatabaseProperty[], none: string, placeholder: string, text?: string) => (
    <div className="crdb-pop__panel">
      <h4 className="crdb-pop__title">{title}</h4>
      {text !== undefined ? <p className="crdb-pop__text">{text}</p> : null}
      {candidates.length === 0 && key !== "cover" ? (
        <p className="crdb-pop__text">{none}</p>
      ) : (
        <Select
          size="sm"
          aria-label={label}
          value={view[key] ?? ""}
          options={[{ value: "", label: placeholder, disabled: key !== "cover" }, ...candidates.map((property) => ({ value: property.key, label: propertyLabel(property) }))]}
          onChange={(value) => changeView({ [key]: value === "" ? undefined : value })}
        />
      )}
    </div>
  );
  if (view.kind === "board") {
    return choice("Group cards by", "Group by", "groupBy", def.properties.filter((p) => p.type === "select" || p.type === "checkbox"), "Add a select or checkbox property to group by.", "Choose…");
  }
  if (view.kind === "calendar") {
    return choice("Place rows by", "Date property", "date", def.properties.filter((p) => p.type === "date" || p.type === "date-range"), "Add a date property first.", "Choose…");
  }
  return choice(
    "Card cover",
    "Cover property",
    "cover",
    def.properties.filter((p) => p.type === "text" || p.type === "url"),
    "",
    "Initials",
    "A property holding the path of an image in the vault. Remote images are never loaded.",
  );
}

function ColumnsPanel({ def, view, changeView }: { def: DatabaseDefinition; view: DatabaseViewDef; changeView: (patch: ViewPatch) => void }) {
  const shown = orderedProperties(def.properties, view);
  const hidden = def.properties.filter((property) => !shown.includes(property));
  const keys = shown.map((property) => property.key);
  // A view that names the title column keeps it where it stands.
  const withTitle = (next: string[]) => (view.columns?.includes(TITLE_KEY) ? [TITLE_KEY, ...next] : next);
  if (def.properties.length === 0) return <p className="crdb-pop__text">No properties yet.</p>;
  return (
    <div className="crdb-pop__panel">
      <h4 className="crdb-pop__title">Shown properties</h4>
      <ul className="crdb-cols">
        {[...shown, ...hidden].map((property) => {
          const label = propertyLabel(property);
          const position = keys.indexOf(property.key);
          const isShown = position >= 0;
          const swap = (delta: number) => {
            const next = keys.slice();
            [next[position], next[position + delta]] = [next[position + delta], next[position]];
            changeView({ columns: withTitle(next) });
          };
          return (
            <li key={property.key} className="crdb-cols__item">
              <label>
                <input
                  type="checkbox"
                  checked={isShown}
                  onChange={() => {
                    if (isShown) changeView({ columns: withTitle(keys.filter((key) => key !== property.key)) });
                    else {
                      const order = [...shown, ...hidden].map((candidate) => candidate.key);
                      changeView({ columns: withTitle(order.filter((key) => key === property.key || keys.includes(key))) });
                    }
                  }}
                />
                {label}
              </label>
              {isShown ? (
                <>
                  <IconButton icon="arrow-up" size="sm" aria-label={`Move ${label} up`} disabled={position === 0} onClick={() => swap(-1)} />
                  <IconButton icon="arrow-down" size="sm" aria-label={`Move ${label} down`} disabled={position === keys.length - 1} onClick={() => swap(1)} />
                </>
              ) : null}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
