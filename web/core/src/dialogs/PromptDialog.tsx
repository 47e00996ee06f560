import { Button, Modal, TextField, useBackHandler } from "@corvane/ui";
import { useLayoutEffect, useRef, useState, type FormEvent } from "react";
import type { QueuedPrompt } from "../ui/dialogTypes";

/** A text prompt: answers the text exactly as typed, or null when cancelled. */
export function PromptDialog({ request }: { request: QueuedPrompt }) {
  const { opts, resolve } = request;
  const initial = opts.initialValue ?? "";
  const [text, setText] = useState(initial);
  const [attempted, setAttempted] = useState(false);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const message = opts.validate ? opts.validate(text) : null;
  const shownMessage = message !== null && (attempted || text !== initial) ? message : null;
  const cancel = () => resolve(null);
  useBackHandler(true, cancel);

  useLayoutEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    const [start, end] = opts.selectRange ?? [0, input.value.length];
    input.setSelectionRange(start, end);
    // Select once, when the prompt opens.
  }, []);

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    setAttempted(true);
    if (message === null) resolve(text);
  };

  return (
    <Modal open size="sm" title={opts.title} onClose={cancel} initialFocus={inputRef}>
      <form className="sh-dialog-form" onSubmit={submit} noValidate>
        <TextField
          ref={inputRef}
          label={opts.label ?? opts.title}
          hideLabel={opts.label === undefined}
          placeholder={opts.placeholder}
          value={text}
          onChange={(event) => setText(event.target.value)}
          autoComplete="off"
          autoCorrect="off"
          spellCheck={false}
          error={shownMessage ?? undefined}
        />
        <div className="sh-dialog-form__actions">
          <Button variant="ghost" onClick={cancel}>
            Cancel
          </Button>
          <Button type="submit" variant="primary" disabled={attempted && message !== null}>
            {opts.confirmLabel ?? "OK"}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
