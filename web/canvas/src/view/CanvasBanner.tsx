import { Button } from "@corvane/ui";
import { useState } from "react";
import type { CanvasController } from "../canvasController";
import type { CanvasSyncState } from "../canvasFileSync";

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** The banner over the canvas: a conflict, a deleted file, a failed save, or repairs made while reading. */
export function CanvasBanner({ controller, sync, warnings, dismissed, onDismiss, notify }: {
  controller: CanvasController;
  sync: CanvasSyncState | null;
  warnings: readonly string[];
  dismissed: boolean;
  onDismiss: () => void;
  notify: (message: string, kind: "info" | "success" | "warning" | "error") => void;
}) {
  const [busy, setBusy] = useState(false);
  const run = (action: () => Promise<string | null | void>, success: (result: string | null | void) => string) => async () => {
    setBusy(true);
    try {
      notify(success(await action()), "success");
    } catch (error) {
      notify(`That did not work: ${messageOf(error)}`, "error");
    } finally {
      setBusy(false);
    }
  };
  if (sync?.conflict) {
    return (
      <div className="cv-banner" data-tone="warning" role="alert" data-cv-ui="">
        <p>
          <strong>This canvas was changed outside Corvane</strong>
          {" while you had unsaved edits. Nothing was overwritten. Choose which version to keep; the other one is saved as a copy next to the file."}
        </p>
        <div className="cv-banner__actions">
          <Button size="sm" variant="primary" disabled={busy} onClick={run(() => controller.resolveConflictWithMine(), (copy) =>
            typeof copy === "string" ? `Kept your version. The other version is saved as "${copy}".` : "Kept your version.")}>Keep my version</Button>
          <Button size="sm" disabled={busy} onClick={run(() => controller.resolveConflictWithDisk(), (copy) =>
            typeof copy === "string" ? `Loaded the version on disk. Your version is saved as "${copy}".` : "Loaded the version on disk.")}>Use the version on disk</Button>
        </div>
      </div>
    );
  }
  if (sync?.deleted) {
    return (
      <div className="cv-banner" data-tone="warning" role="alert" data-cv-ui="">
        <p><strong>This file was deleted or moved.</strong> Your canvas is still open here but it is not saved anywhere.</p>
        <div className="cv-banner__actions">
          <Button size="sm" variant="primary" disabled={busy} onClick={run(() => controller.recreateFile(), () => "Saved the canvas again.")}>Save it again</Button>
        </div>
      </div>
    );
  }
  if (sync?.error) {
    return (
      <div className="cv-banner" data-tone="error" role="alert" data-cv-ui="">
        <p><strong>Could not save.</strong> {sync.error}</p>
        <div className="cv-banner__actions">
          <Button size="sm" variant="primary" disabled={busy} onClick={run(() => controller.retrySave(), () => "Saved.")}>Try again</Button>
        </div>
      </div>
    );
  }
  if (warnings.length > 0 && !dismissed) {
    const count = warnings.length === 1 ? "a repair" : `${warnings.length} repairs`;
    const more = warnings.length > 1 ? ` (and ${warnings.length - 1} more)` : "";
    return (
      <div className="cv-banner" data-tone="info" role="status" data-cv-ui="">
        <p>{`This file needed ${count}. ${warnings[0]}${more}. The file on disk is unchanged until you edit the canvas.`}</p>
        <div className="cv-banner__actions">
          <Button size="sm" onClick={onDismiss}>Dismiss</Button>
        </div>
      </div>
    );
  }
  return null;
}
