import { ConfirmBar, ErrorLine, PanelMessage, PanelToolbar, useActiveFile, useAsync, useVaultVersion, type ViewProps } from "@corvane/core";
import { isVaultError, stemName } from "@corvane/shared-types";
import { Button, IconButton, cx } from "@corvane/ui";
import type { Snapshot } from "@corvane/vault-engine";
import { useEffect, useMemo, useState } from "react";
import { holdsUnsavedEditorText } from "../backlinks/editorDirtyRegistry";
import { DiffView } from "./DiffView";
import { lineDiff } from "./lineDiff";
import { diffHint, noVersionsText } from "./recoveryTexts";
import { clockTime, dateAndTime, formatSize, groupSnapshotsByDay, relativeTime } from "./recoveryTimes";
import "./fileRecovery.css";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The file-recovery panel: a note's saved versions by day, compared with its current text and restored safely. */
export function FileRecoveryView({ app, state, setState }: ViewProps) {
  const version = useVaultVersion(app);
  const active = useActiveFile(app);
  const fixed = typeof state.file === "string" && state.file !== "" ? state.file : null;
  const file = fixed ?? active;
  const mode = state.mode === "split" ? "split" : "unified";
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  const [shownFile, setShownFile] = useState(file);
  if (shownFile !== file) {
    setShownFile(file);
    setSelectedId(null);
    setConfirming(false);
  }

  const listing = useAsync(async () => (file === null ? [] : app.vault.listSnapshots(file)), [app.vault, file, version]);
  const snapshots: readonly Snapshot[] = listing.data ?? [];
  useEffect(() => setNow(Date.now()), [listing.data]);
  const selected = snapshots.find((snapshot) => snapshot.id === selectedId) ?? snapshots[0] ?? null;
  const days = useMemo(() => groupSnapshotsByDay(snapshots, now), [snapshots, now]);

  const comparison = useAsync(async () => {
    if (file === null || selected === null) return null;
    const [saved, current] = await Promise.all([
      app.vault.readSnapshot(selected.id),
      app.vault.readNote(file).then(
        (read) => ({ text: read.content, exists: true }),
        (error: unknown) => {
          if (isVaultError(error, "NOT_FOUND")) return { text: "", exists: false };
          throw error;
        },
      ),
    ]);
    return { id: selected.id, exists: current.exists, diff: lineDiff(saved, current.text) };
  }, [app.vault, file, selected?.id, version]);
  const compared = comparison.data !== undefined && comparison.data !== null && comparison.data.id === selected?.id ? comparison.data : null;
  const comparing = selected !== null && (comparison.loading || compared === null) && comparison.error === null;

  if (file === null) {
    return (
      <div className="crp-panel crp-recovery">
        <PanelMessage icon="history" title="No note selected" description="Open a note to browse its saved versions." />
      </div>
    );
  }
  const stem = stemName(file);

  const restore = async () => {
    if (selected === null) return;
    if (holdsUnsavedEditorText(app.vault, file)) {
      app.notices.show(`“${stem}” has unsaved changes in the editor. Save or close it first, then restore.`, { kind: "warning" });
      setConfirming(false);
      return;
    }
    setRestoring(true);
    const when = dateAndTime(selected.takenAt);
    try {
      await app.vault.restoreSnapshot(selected.id);
      app.notices.show(`Restored the version from ${when}. The text it replaced was saved as a version too.`, {
        kind: "success",
        action: { label: "Open", run: () => app.workspace.openFile(file) },
      });
    } catch (error) {
      app.notices.show(`Could not restore that version: ${messageOf(error)}`, { kind: "error" });
    } finally {
      setRestoring(false);
      setConfirming(false);
      listing.reload();
      comparison.reload();
    }
  };

  let comparisonBody = null;
  if (selected !== null) {
    if (comparison.error !== null) comparisonBody = <ErrorLine message={`Could not compare: ${comparison.error.message}`} onRetry={comparison.reload} />;
    else if (compared === null) comparisonBody = <PanelMessage title="Comparing…" />;
    else if (compared.diff.added === 0 && compared.diff.removed === 0) {
      comparisonBody = <PanelMessage icon="check" title="Identical to the current note" description="Restoring this version would not change anything." />;
    } else {
      comparisonBody = (
        <>
          {!compared.exists ? <p className="crp-recovery__hint">This note no longer exists in the vault. Restoring will create it again.</p> : null}
          <p className="crp-recovery__hint">{diffHint(compared.diff)}</p>
          <DiffView key={compared.id} lines={compared.diff.lines} mode={mode} versionLabel={dateAndTime(selected.takenAt)} />
        </>
      );
    }
  }

  return (
    <div className="crp-panel crp-recovery" data-testid="file-recovery-panel">
      <PanelToolbar label="File recovery options">
        <span className="crp-toolbar__title" title={file}>
          {stem}
        </span>
        <span className="crp-toolbar__spacer" />
        <IconButton
          icon={mode === "split" ? "list" : "split-right"}
          size="sm"
          aria-label={mode === "split" ? "Show changes in one column" : "Show changes side by side"}
          disabled={selected === null}
          onClick={() => setState({ mode: mode === "split" ? "unified" : "split" })}
        />
        <Button size="sm" variant="secondary" icon="history" disabled={selected === null || comparing} onClick={() => setConfirming(true)}>
          Restore
        </Button>
      </PanelToolbar>
      {confirming && selected !== null ? (
        <ConfirmBar
          label="Restore this version"
          message={`Replace the current text of “${stem}” with the version from ${dateAndTime(selected.takenAt)}? The current text is saved as a version first, so you can come back to it.`}
          confirmLabel="Restore this version"
          busy={restoring}
          onConfirm={() => void restore()}
          onCancel={() => setConfirming(false)}
        />
      ) : null}
      {listing.error !== null ? <ErrorLine message={`Could not list versions: ${listing.error.message}`} onRetry={listing.reload} /> : null}
      {listing.error === null && listing.data !== undefined && snapshots.length === 0 ? (
        <PanelMessage icon="history" title="No saved versions yet" description={noVersionsText(app.vault.config)} />
      ) : null}
      {snapshots.length > 0 ? (
        <div className="crp-recovery__body">
          <div className="crp-timeline" role="listbox" aria-label="Saved versions">
            {days.map((day) => (
              <div key={day.key} role="group" aria-label={day.label}>
                <div className="crp-timeline__day">{day.label}</div>
                {day.snapshots.map((snapshot) => (
                  <div
                    key={snapshot.id}
                    role="option"
                    tabIndex={0}
                    aria-selected={snapshot.id === selected?.id}
                    className={cx("crp-version", snapshot.id === selected?.id && "is-selected")}
                    onClick={() => setSelectedId(snapshot.id)}
                    onKeyDown={(event) => {
                      if (event.key === "Enter" || event.key === " ") {
                        event.preventDefault();
                        setSelectedId(snapshot.id);
                      }
                    }}
                  >
                    <span className="crp-version__time">{clockTime(snapshot.takenAt)}</span>
                    <span className="crp-version__ago">{relativeTime(snapshot.takenAt, now)}</span>
                    <span className="crp-version__size">{formatSize(snapshot.size)}</span>
                  </div>
                ))}
              </div>
            ))}
          </div>
          <div className="crp-recovery__compare">{comparisonBody}</div>
        </div>
      ) : null}
    </div>
  );
}
