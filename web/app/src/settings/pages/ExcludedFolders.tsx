import { Button, Pill } from "@corvane/ui";
import { useId, useState } from "react";
import { readFolderPath } from "../folderPath";

const ALREADY_EXCLUDED = "That folder is already excluded.";

/** The list of excluded folders: removable pills and a field that adds one. */
export function ExcludedFolders({ folders, onChange }: { folders: readonly string[]; onChange: (folders: string[]) => void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const errorId = useId();
  const add = () => {
    const reading = readFolderPath(text, false);
    if (!reading.ok) {
      setError(reading.message);
      return;
    }
    if (folders.includes(reading.path)) {
      setError(ALREADY_EXCLUDED);
      return;
    }
    setError(null);
    setText("");
    onChange([...folders, reading.path]);
  };
  return (
    <div className="st-excluded">
      {folders.length === 0 ? (
        <p className="st-muted">No folders are excluded.</p>
      ) : (
        <ul className="st-pills" aria-label="Excluded folders">
          {folders.map((folder) => (
            <li key={folder}>
              <Pill icon="folder" removeLabel={`Stop excluding ${folder}`} onRemove={() => onChange(folders.filter((each) => each !== folder))}>
                {folder}
              </Pill>
            </li>
          ))}
        </ul>
      )}
      <div className="st-inline-form">
        <div className="cr-field cr-field--sm" data-invalid={error ? "true" : undefined}>
          <input
            className="cr-field__input"
            aria-label="Folder to exclude"
            placeholder="Folder to exclude"
            aria-invalid={error ? true : undefined}
            aria-describedby={error ? errorId : undefined}
            value={text}
            onChange={(event) => {
              setText(event.target.value);
              setError(null);
            }}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                add();
              }
            }}
          />
        </div>
        <Button size="sm" icon="plus" onClick={add}>
          Add
        </Button>
      </div>
      {error ? (
        <p id={errorId} className="cr-field__error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
