import type { MoveScope } from "@corvane/core";
import { Button, Modal } from "@corvane/ui";
import { useRef } from "react";
import { showPlannerOverlay } from "./plannerOverlay";

function SeriesMoveDialog({ title, answer }: { title: string; answer: (scope: MoveScope | null) => void }) {
  const thisOne = useRef<HTMLButtonElement | null>(null);
  return (
    <Modal open size="sm" title={`Move "${title}"?`} onClose={() => answer(null)} initialFocus={thisOne}>
      <div className="sh-dialog-message">
        <p className="sh-dialog-message__text">This event repeats. Move only this one, or every event in the series?</p>
        <div className="sh-dialog-message__actions">
          <Button variant="ghost" onClick={() => answer(null)}>
            Cancel
          </Button>
          <Button variant="ghost" onClick={() => answer("series")}>
            All events
          </Button>
          <Button ref={thisOne} variant="primary" onClick={() => answer("this")}>
            This event
          </Button>
        </div>
      </div>
    </Modal>
  );
}

/** Asks whether a move applies to one occurrence of a series or all of it; null when cancelled. */
export function askSeriesMove(title: string): Promise<MoveScope | null> {
  return new Promise((resolve) => {
    showPlannerOverlay((close) => (
      <SeriesMoveDialog
        title={title}
        answer={(scope) => {
          close();
          resolve(scope);
        }}
      />
    ));
  });
}
