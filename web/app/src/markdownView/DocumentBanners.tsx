import { Button } from "@corvane/ui";
import { useState, type ReactNode } from "react";
import { ConflictDiff, type ConflictChoice, type NoteDocumentModel, type NoteDocumentState } from "../document";

/** Props of `DocumentBanners`. */
export interface DocumentBannersProps {
  readonly model: NoteDocumentModel;
  readonly state: NoteDocumentState;
  /** Resolves the conflict; the pane shows the notice and opens the copy. */
  readonly onResolve: (choice: ConflictChoice) => void;
  readonly onClose: () => void;
}

const DRAFT_TIME = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });

type BannerKind = "danger" | "warning" | "info";

function Banner({ kind, label, children, actions }: { kind: BannerKind; label: string; children: ReactNode; actions: ReactNode }) {
  return (
    <div className={`cr-banner cr-banner-${kind}`} role={kind === "info" ? "status" : "alert"} aria-label={label}>
      <div className="cr-banner-text">{children}</div>
      <div className="cr-banner-actions">{actions}</div>
    </div>
  );
}

/** The banners of a note: missing, then conflict or error, then the crash draft. */
export function DocumentBanners({ model, state, onResolve, onClose }: DocumentBannersProps) {
  const [showDiff, setShowDiff] = useState(false);
  const controller = model.controller;
  const banners: ReactNode[] = [];
  if (state.status === "missing") {
    banners.push(
      <Banner
        key="missing"
        kind="danger"
        label="File was deleted"
        actions={
          <>
            <Button size="sm" variant="primary" onClick={() => void controller.recreate()}>
              Recreate
            </Button>
            <Button size="sm" onClick={onClose}>
              Close
            </Button>
          </>
        }
      >
        <strong>File was deleted.</strong> Your text is still here. Recreate the file to keep it, or close this tab.
      </Banner>,
    );
  }
  if (state.conflict !== null) {
    const conflict = state.conflict;
    banners.push(
      <Banner
        key="conflict"
        kind="warning"
        label="Conflict"
        actions={
          <>
            <Button size="sm" variant="ghost" className="cr-banner-link" aria-expanded={showDiff} onClick={() => setShowDiff((shown) => !shown)}>
              {showDiff ? "Hide differences" : "Show differences"}
            </Button>
            <Button size="sm" variant="primary" title="Overwrite the file with your text. The disk version is kept as a conflict copy." onClick={() => onResolve("keep-mine")}>
              Keep my version
            </Button>
            <Button size="sm" title="Replace your text with the file on disk. Your text is saved as a conflict copy first." onClick={() => onResolve("load-disk")}>
              Load disk version
            </Button>
            <Button size="sm" title="Save your text as a conflict copy, load the disk version and open the copy." onClick={() => onResolve("keep-both")}>
              Keep both
            </Button>
          </>
        }
      >
        <strong>This note changed on disk while you were editing.</strong>
        {" Nothing has been overwritten. Choose what to keep; the other version is always saved as a copy first."}
        {showDiff ? <ConflictDiff disk={conflict.diskText} mine={model.serialize()} /> : null}
      </Banner>,
    );
  } else if (state.error !== null && state.status !== "failed") {
    banners.push(
      <Banner
        key="error"
        kind="danger"
        label="Changes are not saved"
        actions={
          <Button size="sm" variant="primary" onClick={() => void controller.retry()}>
            Retry
          </Button>
        }
      >
        <strong>Changes are not saved.</strong> {state.error} Your text is kept in the editor.
      </Banner>,
    );
  }
  if (state.draft !== null) {
    banners.push(
      <Banner
        key="draft"
        kind="info"
        label="Unsaved changes found"
        actions={
          <>
            <Button size="sm" variant="primary" onClick={() => void controller.recoverDraft()}>
              Recover unsaved changes
            </Button>
            <Button size="sm" onClick={() => controller.discardDraft()}>
              Discard
            </Button>
          </>
        }
      >
        <strong>Unsaved changes from {DRAFT_TIME.format(new Date(state.draft.savedAt))} were found.</strong> The app closed before they were written to the file.
        {state.draftError !== null ? (
          <span className="cr-banner-detail" role="alert">
            {` They were not recovered: the version on disk could not be kept as a copy first (${state.draftError}). Nothing was changed; try again, or discard them.`}
          </span>
        ) : null}
      </Banner>,
    );
  }
  if (banners.length === 0) return null;
  return <div className="cr-banners">{banners}</div>;
}
