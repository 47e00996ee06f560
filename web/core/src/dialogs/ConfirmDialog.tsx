import { Button, Modal, useBackHandler } from "@corvane/ui";
import { useRef } from "react";
import type { QueuedConfirm } from "../ui/dialogTypes";

/** A confirmation: answers true, or false when cancelled. */
export function ConfirmDialog({ request }: { request: QueuedConfirm }) {
  const { opts, resolve } = request;
  const confirmRef = useRef<HTMLButtonElement | null>(null);
  const cancel = () => resolve(false);
  useBackHandler(true, cancel);
  return (
    <Modal open size="sm" title={opts.title} onClose={cancel} initialFocus={confirmRef}>
      <div className="sh-dialog-message">
        {opts.message ? <p className="sh-dialog-message__text">{opts.message}</p> : null}
        <div className="sh-dialog-message__actions">
          <Button variant="ghost" onClick={cancel}>
            {opts.cancelLabel ?? "Cancel"}
          </Button>
          <Button ref={confirmRef} variant={opts.destructive ? "danger" : "primary"} onClick={() => resolve(true)}>
            {opts.confirmLabel ?? "OK"}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
