import {
  isPriorityProperty,
  nextOptionColor,
  optionFor,
  parseDateRange,
  priorityColor,
  propertyLabel,
  relationChoices,
  TITLE_KEY,
  type DatabaseProperty,
  type DateRangeValue,
  type PropertyValue,
  type SessionContext,
} from "@corvane/core";
import { Icon, cx } from "@corvane/ui";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { DatabaseActions } from "./databaseActions";

/** What an editor works on: the row, the column and the value at opening. */
export interface CellEditTarget {
  readonly row: { readonly path: string; readonly title: string };
  readonly key: string;
  readonly value: PropertyValue;
}

interface EditorProps {
  readonly ctx: SessionContext;
  readonly actions: DatabaseActions;
  readonly property: DatabaseProperty | null;
  readonly target: CellEditTarget;
  readonly onDone: () => void;
}

/** The editor of one cell: a picker for choices, a range editor, or a single field. */
export function CellEditor(props: EditorProps) {
  const { property } = props;
  if (property === null) return <NameEditor {...props} />;
  if (property.type === "select" || property.type === "multi-select" || property.type === "relation") return <OptionPicker {...props} property={property} />;
  if (property.type === "date-range") return <RangeEditor {...props} property={property} />;
  return <FieldEditor {...props} property={property} />;
}

function NameEditor({ actions, target, onDone }: EditorProps) {
  const [text, setText] = useState(target.row.title);
  const finished = useRef(false);
  const commit = () => {
    if (finished.current) return;
    finished.current = true;
    const trimmed = text.trim();
    if (trimmed !== "" && trimmed !== target.row.title) void actions.setValues(target.row, { [TITLE_KEY]: trimmed });
    onDone();
  };
  return (
    <input
      className="crdb-edit__field"
      aria-label="Name"
      autoFocus
      value={text}
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setText(event.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") commit();
        if (event.key === "Escape") {
          finished.current = true;
          onDone();
        }
      }}
    />
  );
}

function fieldText(property: DatabaseProperty, value: PropertyValue): string {
  if (value === null || value === undefined) return "";
  if (property.type === "number") return typeof value === "number" ? String(value) : "";
  return typeof value === "string" ? value : String(value);
}

/**
 * The number a number field's text stands for: null for an empty field,
 * undefined when the text is not a number. A number field whose text the
 * browser cannot read reports an empty value with `badInput` set.
 */
function typedNumber(trimmed: string, badInput: boolean): number | null | undefined {
  if (badInput) return undefined;
  if (trimmed === "") return null;
  const number = Number(trimmed);
  return Number.isFinite(number) ? number : undefined;
}

function FieldEditor({ ctx, actions, property, target, onDone }: EditorProps & { property: DatabaseProperty }) {
  const initial = fieldText(property, target.value);
  const [text, setText] = useState(initial);
  const field = useRef<HTMLInputElement | null>(null);
  const finished = useRef(false);
  const timed = property.type === "date" && initial.includes("T");
  const label = propertyLabel(property);
  const commit = () => {
    if (finished.current) return;
    finished.current = true;
    const trimmed = text.trim();
    if (property.type === "number") {
      // Letters typed into a number field must not clear the cell: they are refused and the value stays.
      const number = typedNumber(trimmed, field.current?.validity.badInput === true);
      if (number === undefined) ctx.notices.show(`"${label}" takes a number: the cell keeps its value.`, { kind: "warning" });
      else if (trimmed !== initial.trim()) void actions.setValues(target.row, { [property.key]: number });
    } else if (trimmed !== initial.trim()) {
      void actions.setValues(target.row, { [property.key]: trimmed === "" ? null : trimmed });
    }
    onDone();
  };
  const type = property.type === "number" ? "number" : property.type === "date" ? (timed ? "datetime-local" : "date") : property.type === "url" ? "url" : "text";
  return (
    <input
      ref={field}
      className="crdb-edit__field"
      aria-label={label}
      autoFocus
      type={type}
      step={property.type === "number" ? "any" : undefined}
      inputMode={property.type === "number" ? "decimal" : undefined}
      value={text}
      onFocus={(event) => {
        if (type === "text" || type === "url") event.currentTarget.select();
      }}
      onChange={(event) => setText(event.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") commit();
        if (event.key === "Escape") {
          finished.current = true;
          onDone();
        }
      }}
    />
  );
}

const WITHOUT_TIME = (text: string) => text.slice(0, 10);

function RangeEditor({ actions, property, target, onDone }: EditorProps & { property: DatabaseProperty }) {
  const initial = (target.value as DateRangeValue | null) ?? null;
  const label = propertyLabel(property);
  // "All day" starts on only for a stored start without a time; an empty cell opens with times.
  const [allDay, setAllDay] = useState(initial !== null && !initial.start.includes("T"));
  const [start, setStart] = useState(initial?.start ?? "");
  const [end, setEnd] = useState(initial?.end ?? "");
  const box = useRef<HTMLDivElement | null>(null);
  const finished = useRef(false);
  const commit = () => {
    if (finished.current) return;
    finished.current = true;
    if (start.trim() === "") {
      if (initial !== null) void actions.setValues(target.row, { [property.key]: null });
    } else {
      const range = parseDateRange(end.trim() === "" ? [start] : [start, end]);
      if (JSON.stringify(range) !== JSON.stringify(initial)) void actions.setValues(target.row, { [property.key]: range });
    }
    onDone();
  };
  const keys = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === "Enter") commit();
    if (event.key === "Escape") {
      finished.current = true;
      onDone();
    }
  };
  const toggleAllDay = (on: boolean) => {
    setAllDay(on);
    if (on) {
      setStart((value) => WITHOUT_TIME(value));
      setEnd((value) => WITHOUT_TIME(value));
    } else {
      setStart((value) => (value !== "" && !value.includes("T") ? `${value}T09:00` : value));
      setEnd((value) => (value !== "" && !value.includes("T") ? `${value}T10:00` : value));
    }
  };
  return (
    <div
      ref={box}
      className="crdb-edit crdb-edit--range"
      role="group"
      aria-label={`${label}: start and end`}
      onBlur={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) commit();
      }}
      onKeyDown={keys}
    >
      <input autoFocus type={allDay ? "date" : "datetime-local"} aria-label={`${label} start`} value={start} onChange={(event) => setStart(event.currentTarget.value)} />
      <span aria-hidden="true">–</span>
      <input type={allDay ? "date" : "datetime-local"} aria-label={`${label} end (optional)`} value={end} onChange={(event) => setEnd(event.currentTarget.value)} />
      <label className="crdb-edit__allday">
        <input type="checkbox" checked={allDay} onChange={(event) => toggleAllDay(event.currentTarget.checked)} /> All day
      </label>
    </div>
  );
}

function OptionPicker({ ctx, actions, property, target, onDone }: EditorProps & { property: DatabaseProperty }) {
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const [selected, setSelected] = useState<string[]>(() => {
    const value = target.value;
    if (value === null || value === undefined) return [];
    return Array.isArray(value) ? (value as string[]).slice() : [String(value)];
  });
  const box = useRef<HTMLDivElement | null>(null);
  const multiple = property.type !== "select";
  const creatable = property.type !== "relation";
  const choices = useMemo(
    () => (property.type === "relation" ? relationChoices(property, ctx.vault.allNotes()) : (property.options ?? []).map((option) => option.value)),
    [ctx.vault, property],
  );
  const lower = search.trim().toLowerCase();
  const shown = choices.filter((choice) => choice.toLowerCase().includes(lower));
  const canCreate = creatable && lower !== "" && !choices.some((choice) => choice.toLowerCase() === lower);
  const entries: { kind: "choice" | "create"; value: string }[] = [
    ...shown.map((value) => ({ kind: "choice" as const, value })),
    ...(canCreate ? [{ kind: "create" as const, value: search.trim() }] : []),
  ];
  const activeIndex = entries.length === 0 ? -1 : Math.min(active, entries.length - 1);
  const isSelected = (value: string) => selected.some((item) => item.toLowerCase() === value.toLowerCase());

  const write = (values: string[]) => {
    setSelected(values);
    void actions.setValues(target.row, { [property.key]: multiple ? values : (values[0] ?? null) });
  };
  const pick = async (entry: { kind: "choice" | "create"; value: string }) => {
    if (entry.kind === "create") {
      const ok = await actions.addOption(property.key, { value: entry.value, color: nextOptionColor(property.options ?? []) });
      if (!ok) return;
      setSearch("");
    }
    const value = entry.value;
    if (!multiple) {
      write(isSelected(value) && entry.kind === "choice" ? [] : [value]);
      onDone();
      return;
    }
    write(isSelected(value) ? selected.filter((item) => item.toLowerCase() !== value.toLowerCase()) : [...selected, value]);
  };
  const colorOf = (value: string) => {
    if (property.type === "relation") return undefined;
    return isPriorityProperty(property) ? priorityColor(property, value) : optionFor(property, value).color ?? "gray";
  };
  useEffect(() => setActive(0), [search]);

  const empty =
    choices.length > 0
      ? "Nothing matches the search"
      : property.type === "relation"
        ? property.target
          ? "The target database has no rows"
          : "No target database set"
        : "No options yet: type to create one";
  return (
    <div
      ref={box}
      className="crdb-picker"
      onBlur={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) onDone();
      }}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape") onDone();
      }}
    >
      <input
        className="crdb-picker__search"
        autoFocus
        role="combobox"
        aria-expanded="true"
        aria-label={propertyLabel(property)}
        aria-controls={`crdb-picker-${property.key}`}
        placeholder={creatable ? "Search or create…" : "Search…"}
        value={search}
        onChange={(event) => setSearch(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "ArrowDown" || event.key === "ArrowUp") {
            event.preventDefault();
            if (entries.length > 0) setActive((activeIndex + (event.key === "ArrowDown" ? 1 : -1) + entries.length) % entries.length);
          } else if (event.key === "Enter") {
            event.preventDefault();
            if (activeIndex >= 0) void pick(entries[activeIndex]);
          } else if (event.key === "Backspace" && search === "" && multiple && selected.length > 0) {
            write(selected.slice(0, -1));
          }
        }}
      />
      <ul className="crdb-picker__list" role="listbox" id={`crdb-picker-${property.key}`} aria-multiselectable={multiple}>
        {entries.length === 0 ? <li className="crdb-picker__empty">{empty}</li> : null}
        {entries.map((entry, index) => (
          <li
            key={`${entry.kind}:${entry.value}`}
            role="option"
            aria-selected={entry.kind === "choice" && isSelected(entry.value)}
            className={cx("crdb-picker__item", index === activeIndex && "is-active")}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => void pick(entry)}
          >
            {entry.kind === "create" ? (
              <>
                <Icon name="plus" size={12} /> Create <span className={cx("crdb-chip", `crdb-c-${nextOptionColor(property.options ?? [])}`)}>{entry.value}</span>
              </>
            ) : (
              <>
                <span className="crdb-picker__tick">{isSelected(entry.value) ? <Icon name="check" size={12} /> : null}</span>
                <span className={cx(property.type === "relation" ? "crdb-rel" : "crdb-chip", colorOf(entry.value) && `crdb-c-${colorOf(entry.value)}`)}>{entry.value}</span>
              </>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
