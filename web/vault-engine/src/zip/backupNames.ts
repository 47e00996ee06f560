import { sanitizeFileName } from "@corvane/shared-types";

const pad = (value: number) => String(value).padStart(2, "0");

/** The folder backup archives are kept in. */
export const BACKUP_FOLDER = ".corvane/backups";

/**
 * Where a backup made at `ms` is stored: the backup folder, the vault's name as
 * a safe file name, " backup " and the local date and time.
 */
export function backupPath(vaultName: string, ms: number): string {
  const date = new Date(ms);
  const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  const time = `${pad(date.getHours())}.${pad(date.getMinutes())}.${pad(date.getSeconds())}`;
  return `${BACKUP_FOLDER}/${sanitizeFileName(vaultName, "vault")} backup ${day} ${time}.zip`;
}
