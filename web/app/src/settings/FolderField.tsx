import { cx } from "@corvane/ui";
import { useEffect, useId, useState } from "react";
import { readFolderPath } from "./folderPath";

/** Props of `FolderField`. */
export interface FolderFieldProps {
  /** The field's accessible name (not shown). */
  label: string;
  value: string;
  onCommit: (folder: string) => void;
  placeholder?: string;
  disabled?: boolean;
  allowEmpty?: boolean;
}

/** A folder path inside the vault, committed on blur or Enter once the path rules accept it. */
export function FolderField({ label, value, onCommit, placeholder, disabled, allowEmpty = true }: FolderFieldProps) {
  const [text, setText] = useState(value);
  const [error, setError] = useState<string | null>(null);
  const errorId = useId();
  useEffect(() => setText(value), [value]);

  const commit = () => {
    const reading = readFolderPath(text, allowEmpty);
    if (!reading.ok) {
      setError(reading.message);
      return;
    }
    setError(null);
    setText(reading.path);
    if (reading.path !== value) onCommit(reading.path);
  };

  return (
    <div className="st-folder-field">
      <div className={cx("cr-field", "cr-field--sm", disabled && "is-disabled")} data-invalid={error ? "true" : undefined}>
        <input
          className="cr-field__input"
          aria-label={label}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          spellCheck={false}
          autoComplete="off"
          value={text}
          placeholder={placeholder}
          disabled={disabled}
          onChange={(event) => setText(event.target.value)}
          onBlur={commit}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              commit();
            }
          }}
        />
      </div>
      {error ? (
        <p id={errorId} className="cr-field__error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
