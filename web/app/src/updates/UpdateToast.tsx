import {
  dismissUpdate,
  downloadPercent,
  installUpdate,
  openUpdateInstallSettings,
  type UpdateUiState,
} from "@corvane/core";
import { openExternal } from "@corvane/shared-types";
import { Icon } from "@corvane/ui";
import { useId, useState } from "react";

function downloadingDetail(state: UpdateUiState, percent: number | null): string {
  if (percent === null) return "Starting…";
  if (percent === 100) {
    return state.platform === "android" ? "Checking the download…" : "Installing. Corvane restarts when it is done.";
  }
  return `${percent}%`;
}

function titleAndDetail(state: UpdateUiState, version: string, percent: number | null): [string, string | null] {
  switch (state.phase) {
    case "downloading":
      return [`Downloading Corvane ${version}`, downloadingDetail(state, percent)];
    case "needsPermission":
      return [
        "Allow Corvane to install updates",
        'Turn on "Allow from this source" for Corvane, come back, and tap Update now. Your notes are kept.',
      ];
    case "installerOpened":
      return [`Installing Corvane ${version}`, "Confirm in the Android installer. Your notes and settings are kept."];
    case "error":
      return ["The update didn't finish", state.error];
    default:
      return [`Corvane ${version} is ready`, null];
  }
}

/** The toast that offers a newer release and follows its installation. */
export function UpdateToast({ state }: { state: UpdateUiState }) {
  const [notesOpen, setNotesOpen] = useState(false);
  const notesId = useId();
  const release = state.update;
  if (!release || state.phase === "idle") return null;
  const percent = downloadPercent(state);
  const [title, detail] = titleAndDetail(state, release.version, percent);
  const hasNotes = release.notes !== "";
  const offering = state.phase === "available" || state.phase === "error";
  return (
    <div className="cr-toast cr-update-toast" data-kind="info" role="alert">
      <Icon name="refresh" size={18} className="cr-toast__icon" />
      <div className="cr-toast__message">
        <div className="cr-update-toast__title">{title}</div>
        {detail !== null ? <div className="cr-update-toast__detail">{detail}</div> : null}
        {state.phase === "downloading" ? (
          <progress className="cr-update-toast__progress" aria-label="Download progress" max={100} value={percent ?? undefined} />
        ) : null}
        {notesOpen && hasNotes ? (
          <div id={notesId} className="cr-update-toast__detail cr-update-toast__notes">
            {release.notes}
          </div>
        ) : null}
        {state.phase !== "downloading" ? (
          <div className="cr-update-toast__actions">
            {offering && hasNotes ? (
              <button
                type="button"
                className="cr-toast__action"
                aria-expanded={notesOpen}
                aria-controls={notesOpen ? notesId : undefined}
                onClick={() => setNotesOpen((open) => !open)}
              >
                What&apos;s new
              </button>
            ) : null}
            {offering ? (
              <button type="button" className="cr-toast__action" onClick={() => void installUpdate()}>
                {state.phase === "error" ? "Try again" : "Update now"}
              </button>
            ) : null}
            {state.phase === "error" && state.platform === "android" && state.host ? (
              <button
                type="button"
                className="cr-toast__action"
                onClick={() => void openExternal(`https://${state.host}/download`).catch(() => undefined)}
              >
                Download from the website
              </button>
            ) : null}
            {state.phase === "needsPermission" ? (
              <button type="button" className="cr-toast__action" onClick={() => void openUpdateInstallSettings()}>
                Open settings
              </button>
            ) : null}
            {offering || state.phase === "needsPermission" ? (
              <button type="button" className="cr-toast__action" onClick={dismissUpdate}>
                Later
              </button>
            ) : null}
            {state.phase === "installerOpened" ? (
              <button type="button" className="cr-toast__action" onClick={dismissUpdate}>
                Close
              </button>
            ) : null}
          </div>
        ) : null}
      </div>
    </div>
  );
}
