import type { PropertyType } from "@corvane/markdown";
import { IconButton, Pill } from "@corvane/ui";
import { useEffect, useId, useState, type KeyboardEvent } from "react";
import { chipItems, listItems } from "./chipItems";

/** Props of `PropertyValueEditor`. */
export interface PropertyValueEditorProps {
  readonly propertyKey: string;
  readonly value: unknown;
  readonly type: PropertyType;
  readonly disabled: boolean;
  /** Writes a new value. */
  readonly onChange: (value: unknown) => void;
  /** Opens a link value; shown for non-empty link values. */
  readonly onOpenLink: (value: string) => void;
  /** Suggestions for chip inputs (tag names for tags). */
  readonly suggestions: readonly string[];
}

const asText = (value: unknown): string => (value === null || value === undefined ? "" : String(value));
const LEADING_NUMBER = /^\s*[-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/i;
const DATE_TIME_LENGTH = 16;

function leaveOnEnter(event: KeyboardEvent<HTMLInputElement>, restore: () => void): void {
  if (event.key === "Enter") {
    event.preventDefault();
    event.currentTarget.blur();
  } else if (event.key === "Escape") {
    event.preventDefault();
    restore();
  }
}

/** A text field that commits when left, when its text changed. */
function CommitField({ value, label, disabled, inputType, onCommit }: { value: string; label: string; disabled: boolean; inputType: "text" | "number"; onCommit: (text: string) => void }) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  return (
    <input
      className="cr-prop-input"
      type={inputType}
      step={inputType === "number" ? "any" : undefined}
      aria-label={label}
      value={text}
      disabled={disabled}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => leaveOnEnter(event, () => setText(value))}
      onBlur={() => {
        if (text !== value) onCommit(text);
      }}
    />
  );
}

function numberFrom(text: string): unknown {
  if (text.trim() === "") return "";
  const match = LEADING_NUMBER.exec(text);
  const number = match === null ? NaN : Number(match[0]);
  return Number.isFinite(number) ? number : text;
}

function Chips({ propertyKey, value, type, disabled, onChange, suggestions }: PropertyValueEditorProps) {
  const items = listItems(value);
  const [text, setText] = useState("");
  const listId = useId();
  const commit = (typed: string) => {
    const added = chipItems(typed, type, items);
    setText("");
    if (added.length > 0) onChange([...items, ...added]);
  };
  return (
    <div className="cr-prop-chips">
      {items.map((item, index) => (
        <Pill
          key={`${index}:${item}`}
          size="sm"
          tone={type === "tags" ? "accent" : "neutral"}
          onRemove={disabled ? undefined : () => onChange(items.filter((_, at) => at !== index))}
          removeLabel={"Remove " + item}
        >
          {type === "tags" ? "#" + item : item}
        </Pill>
      ))}
      <input
        className="cr-prop-chip-input"
        aria-label={"Add to " + propertyKey}
        placeholder={items.length === 0 ? "Empty" : undefined}
        value={text}
        disabled={disabled}
        list={suggestions.length > 0 ? listId : undefined}
        onChange={(event) => {
          const next = event.target.value;
          if (next.includes(",")) commit(next);
          else setText(next);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            commit(text);
          } else if (event.key === "Escape") {
            setText("");
          } else if (event.key === "Backspace" && text === "" && items.length > 0) {
            event.preventDefault();
            onChange(items.slice(0, -1));
          }
        }}
        onBlur={() => {
          if (text.trim() !== "") commit(text);
        }}
      />
      {suggestions.length > 0 ? (
        <datalist id={listId}>
          {suggestions.map((suggestion) => (
            <option key={suggestion} value={suggestion} />
          ))}
        </datalist>
      ) : null}
    </div>
  );
}

/** The editor of one property's value, by its type. */
export function PropertyValueEditor(props: PropertyValueEditorProps) {
  const { propertyKey, value, type, disabled, onChange } = props;
  const label = "Value of " + propertyKey;
  switch (type) {
    case "checkbox":
      return (
        <input className="cr-prop-check" type="checkbox" aria-label={label} checked={value === true} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
      );
    case "list":
    case "tags":
    case "aliases":
      return <Chips {...props} />;
    case "number":
      return <CommitField value={asText(value)} label={label} disabled={disabled} inputType="number" onCommit={(text) => onChange(numberFrom(text))} />;
    case "date":
      return <input className="cr-prop-input" type="date" aria-label={label} value={asText(value)} disabled={disabled} onChange={(event) => onChange(event.target.value)} />;
    case "datetime":
      return (
        <input
          className="cr-prop-input"
          type="datetime-local"
          aria-label={label}
          value={asText(value).slice(0, DATE_TIME_LENGTH)}
          disabled={disabled}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    case "link": {
      const text = asText(value);
      return (
        <div className="cr-prop-link">
          <CommitField value={text} label={label} disabled={disabled} inputType="text" onCommit={onChange} />
          {text.trim() !== "" ? <IconButton icon="external" size="sm" variant="ghost" aria-label={"Open " + text} onClick={() => props.onOpenLink(text)} /> : null}
        </div>
      );
    }
    case "unknown":
      return (
        <code className="cr-prop-nested" title="Nested values are edited in the source">
          {JSON.stringify(value) ?? ""}
        </code>
      );
    default:
      return <CommitField value={asText(value)} label={label} disabled={disabled} inputType="text" onCommit={onChange} />;
  }
}
