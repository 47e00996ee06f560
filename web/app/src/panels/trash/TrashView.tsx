import { ConfirmBar, ErrorLine, PanelMessage, PanelToolbar, VirtualList, useAsync, useRowHeight, useVaultVersion, type ViewProps } from "@corvane/core";
import { Button, Icon, IconButton } from "@corvane/ui";
import type { TrashEntry } from "@corvane/vault-engine";
import { useEffect, useState } from "react";
import { deleteOneQuestion, emptiedNotice, emptyQuestion, restoredNotice, sortTrash, trashDetail, trashName, trashTitle } from "./trashTexts";
import "./trash.css";

/** Relative times are redrawn this often. */
const CLOCK_TICK_MS = 60_000;
/** Rows hold a second line: this much taller than a plain row. */
const ROW_EXTRA = 18;

type Confirmation = { kind: "empty" } | { kind: "delete"; entry: TrashEntry } | null;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The trash panel: deleted notes and folders, newest first, to restore or delete for good. */
export function TrashView({ app }: ViewProps) {
  const version = useVaultVersion(app);
  const rowHeight = useRowHeight();
  const [events, setEvents] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  const [confirmation, setConfirmation] = useState<Confirmation>(null);
  const [emptying, setEmptying] = useState(false);
  const listing = useAsync(async () => sortTrash(await app.vault.listTrash()), [app.vault, version, events]);

  useEffect(() => {
    const bump = () => setEvents((value) => value + 1);
    const offs = [app.vault.events.on("file-deleted", bump), app.vault.events.on("file-created", bump)];
    return () => offs.forEach((off) => off());
  }, [app.vault]);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  // Each new listing also refreshes the times it is read against.
  useEffect(() => setNow(Date.now()), [listing.data]);

  const entries = listing.data ?? [];
  const setRowBusy = (id: string, on: boolean) =>
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const restore = async (entry: TrashEntry) => {
    setRowBusy(entry.id, true);
    try {
      const target = await app.vault.restoreFromTrash(entry.id);
      app.notices.show(restoredNotice(entry, target), {
        kind: "success",
        ...(entry.kind === "file" ? { action: { label: "Open", run: () => app.workspace.openFile(target) } } : {}),
      });
    } catch (error) {
      app.notices.show(`Could not restore “${trashName(entry)}”: ${messageOf(error)}`, { kind: "error" });
    } finally {
      setRowBusy(entry.id, false);
      listing.reload();
    }
  };
  const deleteOne = async (entry: TrashEntry) => {
    setConfirmation(null);
    setRowBusy(entry.id, true);
    try {
      await app.vault.deleteFromTrash(entry.id);
      app.notices.show(`Deleted “${trashName(entry)}” permanently`, { kind: "info" });
    } catch (error) {
      app.notices.show(`Could not delete “${trashName(entry)}”: ${messageOf(error)}`, { kind: "error" });
    } finally {
      setRowBusy(entry.id, false);
      listing.reload();
    }
  };
  const emptyAll = async () => {
    setEmptying(true);
    try {
      const count = await app.vault.emptyTrash();
      app.notices.show(emptiedNotice(count), { kind: "info" });
    } catch (error) {
      app.notices.show(`Could not empty the trash: ${messageOf(error)}`, { kind: "error" });
    } finally {
      setEmptying(false);
      setConfirmation(null);
      listing.reload();
    }
  };

  let body;
  if (listing.data === undefined && listing.error === null) body = <PanelMessage icon="trash" title="Loading trash…" />;
  else if (listing.error !== null && listing.data === undefined) body = null;
  else if (entries.length === 0) {
    body = <PanelMessage icon="trash" title="Trash is empty" description="Deleted notes and folders wait here until you restore or remove them for good." />;
  } else {
    body = (
      <VirtualList
        className="crp-trash__list"
        aria-label="Deleted items"
        items={entries}
        getKey={(entry) => entry.id}
        rowHeight={() => rowHeight + ROW_EXTRA}
        renderRow={(entry) => {
          const name = trashName(entry);
          const rowBusy = busy.has(entry.id);
          return (
            <div className="crp-trash__row">
              <Icon name={entry.kind === "dir" ? "folder" : "file"} size={16} className="crp-trash__row-icon" />
              <span className="crp-trash__row-text">
                <span className="crp-trash__row-name" title={entry.originalPath}>
                  {name}
                </span>
                <span className="crp-trash__row-detail">{trashDetail(entry, now)}</span>
              </span>
              <Button size="sm" variant="secondary" loading={rowBusy} aria-label={`Restore ${name}`} onClick={() => void restore(entry)}>
                Restore
              </Button>
              <IconButton
                icon="trash"
                size="sm"
                aria-label={`Delete ${name} permanently`}
                disabled={rowBusy}
                onClick={() => setConfirmation({ kind: "delete", entry })}
              />
            </div>
          );
        }}
      />
    );
  }

  const empty = emptyQuestion(entries.length);
  return (
    <div className="crp-panel crp-trash" data-testid="trash-panel">
      <PanelToolbar label="Trash options">
        <span className="crp-toolbar__title">{trashTitle(entries.length)}</span>
        <span className="crp-toolbar__spacer" />
        <IconButton icon="refresh" size="sm" aria-label="Refresh trash" onClick={listing.reload} />
        <Button size="sm" variant="ghost" disabled={entries.length === 0} onClick={() => setConfirmation({ kind: "empty" })}>
          Empty
        </Button>
      </PanelToolbar>
      {confirmation?.kind === "empty" ? (
        <ConfirmBar
          label="Empty trash"
          message={empty.message}
          confirmLabel={empty.confirm}
          danger
          busy={emptying}
          onConfirm={() => void emptyAll()}
          onCancel={() => setConfirmation(null)}
        />
      ) : null}
      {confirmation?.kind === "delete" ? (
        <ConfirmBar
          label="Delete permanently"
          message={deleteOneQuestion(confirmation.entry)}
          confirmLabel="Delete permanently"
          danger
          onConfirm={() => void deleteOne(confirmation.entry)}
          onCancel={() => setConfirmation(null)}
        />
      ) : null}
      {listing.error !== null ? <ErrorLine message={`Could not read the trash: ${listing.error.message}`} onRetry={listing.reload} /> : null}
      {body}
    </div>
  );
}
