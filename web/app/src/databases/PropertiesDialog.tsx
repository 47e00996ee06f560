import {
  COLOR_LABELS,
  isDatabaseNote,
  isPriorityProperty,
  nextOptionColor,
  OPTION_COLORS,
  PROPERTY_TYPE_LABELS,
  PROPERTY_TYPES,
  priorityOptions,
  propertyFromName,
  propertyLabel,
  type DatabaseDefinition,
  type DatabaseProperty,
  type DatabasePropertyType,
  type SessionContext,
} from "@corvane/core";
import { Button, DropdownMenu, IconButton, Modal, Select, TextField, cx } from "@corvane/ui";
import { useState } from "react";
import type { DatabaseActions } from "./databaseActions";

interface DialogProps {
  readonly ctx: SessionContext;
  readonly def: DatabaseDefinition;
  readonly actions: DatabaseActions;
  readonly focusKey: string | null;
  readonly onClose: () => void;
}

/** The other database notes of the vault, by path, for relation targets. */
function otherDatabases(ctx: SessionContext, def: DatabaseDefinition) {
  return ctx.vault
    .allNotes()
    .filter((note) => note.path !== def.path && isDatabaseNote(note))
    .map((note) => ({ path: note.path, title: note.title || note.stem }));
}

/** The property as retyped: options, target and format carried where the new type keeps them. */
function retyped(property: DatabaseProperty, type: DatabasePropertyType, databases: readonly { path: string }[]): DatabaseProperty {
  const next: { -readonly [K in keyof DatabaseProperty]: DatabaseProperty[K] } = { key: property.key, type };
  if (property.label !== undefined) next.label = property.label;
  if (type === "select" || type === "multi-select") {
    const options = property.options ?? [];
    next.options = options.length === 0 && type === "select" && isPriorityProperty({ key: property.key, type }) ? priorityOptions() : options;
  }
  if (type === "relation") {
    const target = property.target ?? databases[0]?.path;
    if (target !== undefined) next.target = target;
  }
  if (type === "number" && property.format !== undefined) next.format = property.format;
  return next;
}

/** The dialog that edits the database's properties and their options. */
export function PropertiesDialog({ ctx, def, actions, focusKey, onClose }: DialogProps) {
  const [name, setName] = useState("");
  const [type, setType] = useState<DatabasePropertyType>("text");
  const [, setVersion] = useState(0);
  const current = actions.def();
  const databases = otherDatabases(ctx, def);
  const replace = (property: DatabaseProperty, next: DatabaseProperty) => {
    const properties = current.properties.map((candidate) => (candidate.key === property.key ? next : candidate));
    void actions.saveDef({ ...current, properties }).then(() => setVersion((v) => v + 1));
  };
  const add = async () => {
    if (name.trim() === "") return;
    if (await actions.addProperty(propertyFromName(name, type, current, databases))) setName("");
    setVersion((v) => v + 1);
  };
  return (
    <Modal open onClose={onClose} title="Properties" description="The columns of this database. Values live in each row note's properties." size="lg" className="crdb-props">
      {current.properties.length === 0 ? <p className="crdb-props__empty">No properties yet. Add the first one below.</p> : null}
      <ul className="crdb-props__list">
        {current.properties.map((property) => (
          <PropertyEditor
            key={property.key}
            ctx={ctx}
            def={current}
            property={property}
            actions={actions}
            databases={databases}
            autoFocus={property.key === focusKey}
            replace={(next) => replace(property, next)}
            changed={() => setVersion((v) => v + 1)}
          />
        ))}
      </ul>
      <form
        className="crdb-props__add"
        onSubmit={(event) => {
          event.preventDefault();
          void add();
        }}
      >
        <TextField label="New property" hideLabel placeholder="e.g. Due date" value={name} onChange={(event) => setName(event.currentTarget.value)} aria-label="New property" />
        <Select aria-label="Type of the new property" value={type} options={PROPERTY_TYPES.map((value) => ({ value, label: PROPERTY_TYPE_LABELS[value] }))} onChange={(value) => setType(value as DatabasePropertyType)} />
        <Button type="submit" variant="primary" icon="plus" disabled={name.trim() === ""}>
          Add property
        </Button>
      </form>
    </Modal>
  );
}

function PropertyEditor({
  def,
  property,
  actions,
  databases,
  autoFocus,
  replace,
  changed,
}: {
  ctx: SessionContext;
  def: DatabaseDefinition;
  property: DatabaseProperty;
  actions: DatabaseActions;
  databases: readonly { path: string; title: string }[];
  autoFocus: boolean;
  replace: (next: DatabaseProperty) => void;
  changed: () => void;
}) {
  const label = propertyLabel(property);
  const [key, setKey] = useState(property.key);
  const [confirming, setConfirming] = useState(false);
  const [option, setOption] = useState("");
  const rename = async () => {
    const trimmed = key.trim();
    if (trimmed === "" || trimmed === property.key) {
      setKey(property.key);
      return;
    }
    if (!(await actions.renameProperty(property.key, trimmed))) setKey(property.key);
    changed();
  };
  const groupsBy = def.views.some((view) => view.kind === "board" && view.groupBy === property.key) && property.type !== "select" && property.type !== "checkbox";
  return (
    <li className="crdb-prop" data-key={property.key}>
      <div className="crdb-prop__line">
        <input
          className="crdb-prop__key"
          aria-label={`Key of ${label}`}
          autoFocus={autoFocus}
          value={key}
          onChange={(event) => setKey(event.currentTarget.value)}
          onBlur={() => void rename()}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void rename();
            }
            if (event.key === "Escape") {
              event.stopPropagation();
              setKey(property.key);
            }
          }}
        />
        <Select
          size="sm"
          aria-label={`Type of ${label}`}
          value={property.type}
          options={PROPERTY_TYPES.map((value) => ({ value, label: PROPERTY_TYPE_LABELS[value] }))}
          onChange={(value) => replace(retyped(property, value as DatabasePropertyType, databases))}
        />
        {property.type === "number" ? (
          <Select
            size="sm"
            aria-label={`Number format of ${label}`}
            value={property.format ?? "plain"}
            options={[
              { value: "plain", label: "Plain" },
              { value: "percent", label: "Percent" },
              { value: "currency", label: "Currency" },
            ]}
            onChange={(value) => replace({ ...property, format: value as "plain" })}
          />
        ) : null}
        {property.type === "relation" ? (
          <Select
            size="sm"
            aria-label={`Target database of ${label}`}
            value={property.target ?? ""}
            options={[{ value: "", label: databases.length > 0 ? "Choose a database…" : "No other database yet", disabled: true }, ...databases.map((db) => ({ value: db.path, label: db.title }))]}
            onChange={(value) => replace({ ...property, target: value })}
          />
        ) : null}
        {confirming ? (
          <span className="crdb-prop__confirm">
            <Button size="sm" variant="danger" onClick={() => void actions.removeProperty(property.key).then(changed)}>
              Remove {label}
            </Button>
            <Button size="sm" onClick={() => setConfirming(false)}>
              Keep
            </Button>
          </span>
        ) : (
          <IconButton icon="trash" size="sm" aria-label={`Remove ${label} from the schema`} tooltip="Remove (row values are kept)" onClick={() => setConfirming(true)} />
        )}
      </div>
      {groupsBy ? <p className="crdb-prop__warn">A board groups by this property; boards need a select or checkbox.</p> : null}
      {isPriorityProperty(property) ? <p className="crdb-prop__note">Priority: Low, Medium, High and Urgent show as coloured flags and sort by severity.</p> : null}
      {property.type === "select" || property.type === "multi-select" ? (
        <div className="crdb-prop__options" role="group" aria-label={`Options of ${label}`}>
          {(property.options ?? []).map((choice) => (
            <span key={choice.value} className="crdb-prop__option">
              <DropdownMenu
                aria-label={`Colour of ${choice.value}`}
                items={OPTION_COLORS.map((color) => ({
                  id: color,
                  label: COLOR_LABELS[color],
                  checkType: "radio" as const,
                  checked: choice.color === color,
                  onSelect: () => replace({ ...property, options: property.options!.map((o) => (o === choice ? { value: o.value, color } : o)) }),
                }))}
              >
                <button type="button" className={cx("crdb-swatch", `crdb-c-${choice.color ?? "gray"}`)} aria-label={`Colour of ${choice.value}: ${COLOR_LABELS[choice.color ?? "gray"]}`} />
              </DropdownMenu>
              <span className={cx("crdb-chip", `crdb-c-${choice.color ?? "gray"}`)}>{choice.value}</span>
              <IconButton icon="x" size="sm" aria-label={`Remove option ${choice.value}`} onClick={() => replace({ ...property, options: property.options!.filter((o) => o !== choice) })} />
            </span>
          ))}
          <form
            className="crdb-prop__newoption"
            onSubmit={(event) => {
              event.preventDefault();
              if (option.trim() === "") return;
              void actions.addOption(property.key, { value: option.trim(), color: nextOptionColor(property.options ?? []) }).then(() => {
                setOption("");
                changed();
              });
            }}
          >
            <input aria-label={`New option for ${label}`} placeholder="New option" value={option} onChange={(event) => setOption(event.currentTarget.value)} />
            <Button type="submit" size="sm" variant="ghost" icon="plus">
              Add option
            </Button>
          </form>
        </div>
      ) : null}
    </li>
  );
}
