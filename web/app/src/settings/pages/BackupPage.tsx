import { modalDialogs } from "@corvane/core";
import type { RestoreMode, TrashEntry } from "@corvane/vault-engine";
import { Button, EmptyState, Icon, Select } from "@corvane/ui";
import { useCallback, useEffect, useState } from "react";
import { useSession } from "../../session/SessionProvider";
import { backupFileName, formatArchiveSize, itemCount } from "../archiveNames";
import { errorText } from "../errorText";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useActionRunner } from "../useActionRunner";

const BACKUPS_FOLDER = ".corvane/backups";
const ZIP_TYPE = "application/zip";
const RESTORE_MODES: readonly { value: RestoreMode; label: string }[] = [
  { value: "subfolder", label: "Into a new folder (safest)" },
  { value: "skip-existing", label: "Add missing files only" },
  { value: "overwrite", label: "Overwrite matching files" },
];
const trashDate = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });

/** The busy key of a trash entry's button, so only that button spins. */
function entryKey(action: "restore" | "delete", entry: TrashEntry): string {
  return `${action}:${entry.id}`;
}

/** Backups of the vault, restoring one, and the trash. */
export function BackupSection() {
  const { vault, platform, ctx } = useSession();
  const { busy, run } = useActionRunner();
  const [mode, setMode] = useState<RestoreMode>("subfolder");
  const [trash, setTrash] = useState<TrashEntry[] | null>(null);

  const listTrash = useCallback(async () => {
    try {
      const entries = await vault.listTrash();
      setTrash([...entries].sort((a, b) => b.trashedAt - a.trashedAt));
    } catch (error) {
      ctx.notices.show(`Could not read the trash: ${errorText(error)}`, { kind: "error" });
      setTrash([]);
    }
  }, [vault, ctx]);
  useEffect(() => {
    void listTrash();
  }, [listTrash]);

  const backup = () =>
    run("Backup", async () => {
      const result = await vault.createBackup();
      const name = backupFileName(vault.name, result.createdAt);
      await vault.fs.writeBytes(`${BACKUPS_FOLDER}/${name}`, result.data);
      const saved = await platform.saveFile(name, result.data, ZIP_TYPE).catch(() => false);
      ctx.notices.show(
        `Backup of ${result.fileCount} files (${formatArchiveSize(result.data.length)}) ${saved ? "created" : "kept in .corvane/backups"}.`,
        { kind: "success" },
      );
    });
  const restore = () =>
    run("Restore", async () => {
      const picked = await platform.pickZipFile();
      if (!picked) return;
      if (mode === "overwrite") {
        const confirmed = await modalDialogs.confirm({
          title: "Overwrite files?",
          message: `Files from "${picked.label}" will replace files with the same name in this vault. Every replaced file is saved as a recovery snapshot first.`,
          confirmLabel: "Restore and overwrite",
          destructive: true,
        });
        if (!confirmed) return;
      }
      const result = await vault.restoreBackup(picked.data, { mode });
      ctx.notices.show(`Restored ${result.restored} files${result.destination ? ` into "${result.destination}"` : ""}.`, { kind: "success" });
    });
  const restoreEntry = (entry: TrashEntry) =>
    run("Restore", async () => {
      const path = await vault.restoreFromTrash(entry.id);
      ctx.notices.show(`Restored "${path}".`, { kind: "success" });
      await listTrash();
    }, entryKey("restore", entry));
  const deleteEntry = (entry: TrashEntry) =>
    run("Delete", async () => {
      const confirmed = await modalDialogs.confirm({
        title: "Delete permanently?",
        message: `"${entry.originalPath}" will be gone for good.`,
        confirmLabel: "Delete permanently",
        destructive: true,
      });
      if (!confirmed) return;
      await vault.deleteFromTrash(entry.id);
      await listTrash();
    }, entryKey("delete", entry));
  const emptyTrash = () =>
    run("Empty trash", async () => {
      const count = trash?.length ?? 0;
      const confirmed = await modalDialogs.confirm({
        title: "Empty trash?",
        message: `Permanently delete ${itemCount(count)}? This cannot be undone.`,
        confirmLabel: "Delete permanently",
        destructive: true,
      });
      if (!confirmed) return;
      const deleted = await vault.emptyTrash();
      ctx.notices.show(`Deleted ${itemCount(deleted)} permanently.`, { kind: "info" });
      await listTrash();
    });

  const disabled = busy !== null;
  return (
    <>
      <SettingsSection title="Backup" description="A backup is a single .zip of your vault's notes and attachments in their original folders.">
        <SettingRow label="Create a backup" description="Saves a .zip and keeps a copy in the vault's .corvane/backups folder.">
          <Button size="sm" icon="archive" loading={busy === "Backup"} disabled={disabled} onClick={() => void backup()}>
            Create backup
          </Button>
        </SettingRow>
        <SettingRow label="Restore from a backup" stacked description="Choose how files from the backup are added.">
          <Select size="sm" aria-label="Restore mode" value={mode} options={RESTORE_MODES} onChange={(next) => setMode(next as RestoreMode)} />
          <Button size="sm" loading={busy === "Restore"} disabled={disabled} onClick={() => void restore()}>
            Choose backup...
          </Button>
        </SettingRow>
      </SettingsSection>
      <SettingsSection title="Trash" description="Deleted files are moved here first. They stay until you empty the trash.">
        {trash === null ? (
          <SettingRow label="Loading..." />
        ) : trash.length === 0 ? (
          <EmptyState compact icon="trash" title="The trash is empty" />
        ) : (
          <ul className="st-list" aria-label="Trash">
            {trash.map((entry) => (
              <li key={entry.id} className="st-list__row">
                <Icon name={entry.kind === "dir" ? "folder" : "file"} size={16} />
                <span className="st-list__label" title={entry.originalPath}>
                  {entry.originalPath}
                  <span className="st-list__meta">{` - ${trashDate.format(new Date(entry.trashedAt))}`}</span>
                </span>
                <span className="st-list__actions">
                  <Button size="sm" variant="ghost" loading={busy === entryKey("restore", entry)} disabled={disabled} onClick={() => void restoreEntry(entry)}>
                    Restore
                  </Button>
                  <Button size="sm" variant="ghost" loading={busy === entryKey("delete", entry)} disabled={disabled} onClick={() => void deleteEntry(entry)}>
                    Delete
                  </Button>
                </span>
              </li>
            ))}
          </ul>
        )}
        {trash && trash.length > 0 ? (
          <SettingRow label="Empty trash" danger description="Permanently deletes everything in the trash.">
            <Button size="sm" variant="danger" loading={busy === "Empty trash"} disabled={disabled} onClick={() => void emptyTrash()}>
              Empty trash
            </Button>
          </SettingRow>
        ) : null}
      </SettingsSection>
    </>
  );
}
