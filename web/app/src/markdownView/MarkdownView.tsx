import type { ViewProps } from "@corvane/core";
import { Button, EmptyState, Spinner } from "@corvane/ui";
import { useEffect, useState, useSyncExternalStore } from "react";
import { acquireNoteDocument, installFlushOnHide, type NoteDocumentHandle, type NoteDocumentModel } from "../document";
import { MarkdownPane } from "./MarkdownPane";
import "./markdownView.css";

const SPINNER_SIZE = 20;

function useDocumentState(model: NoteDocumentModel) {
  return useSyncExternalStore(
    (listener) => model.controller.subscribe(listener),
    () => model.controller.getState(),
  );
}

/** Holds the note's document for as long as the leaf shows it; a changed file acquires the new one before giving back the old. */
function useNoteDocument(app: ViewProps["app"], file: string): NoteDocumentModel | null {
  const [handle, setHandle] = useState<NoteDocumentHandle | null>(null);
  useEffect(() => {
    installFlushOnHide();
    const acquired = acquireNoteDocument(app.vault, file, () => app.settings.get().editor.autosaveDelayMs);
    setHandle(acquired);
    return () => {
      void acquired.release();
    };
  }, [app, file]);
  return handle?.model ?? null;
}

function DocumentGate(props: ViewProps & { file: string }) {
  const model = useNoteDocument(props.app, props.file);
  if (model === null) return <Opening />;
  return <DocumentBody key={model.id} {...props} model={model} />;
}

function Opening() {
  return (
    <div className="cr-md-loading">
      <Spinner size={SPINNER_SIZE} label="Opening note" />
    </div>
  );
}

function DocumentBody({ app, leafId, state, setState, active, model }: ViewProps & { model: NoteDocumentModel }) {
  const docState = useDocumentState(model);
  if (docState.status === "loading") return <Opening />;
  if (docState.status === "failed") {
    return (
      <EmptyState
        icon="warning"
        title="This note could not be opened"
        description={docState.error ?? "The file could not be read."}
        action={
          <div className="cr-md-failed-actions">
            <Button variant="primary" onClick={() => void model.controller.load()}>
              Try again
            </Button>
            <Button onClick={() => app.workspace.closeLeaf(leafId)}>Close</Button>
          </div>
        }
      />
    );
  }
  return <MarkdownPane ctx={app} leafId={leafId} leafState={state} setLeafState={setState} active={active} model={model} docState={docState} />;
}

/** The view of a note tab: the note's pane, or why there is none. */
export default function MarkdownView(props: ViewProps) {
  const file = Object.prototype.hasOwnProperty.call(props.state, "file") ? props.state.file : undefined;
  if (typeof file !== "string" || file === "") {
    return <EmptyState icon="file-text" title="No note selected" description="Open a note from the file explorer." />;
  }
  return <DocumentGate {...props} file={file} />;
}
