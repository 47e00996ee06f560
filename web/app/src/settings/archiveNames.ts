import { formatDate } from "@corvane/core";
import { sanitizeFileName } from "@corvane/shared-types";

const KB = 1024;
const MB = 1024 * 1024;

/** A size as the data pages show it: "1023 B", "1.5 KB", "2.0 MB". */
export function formatArchiveSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}

/** The file name of a backup made at `createdAt`: "<vault> backup YYYY-MM-DD HH.mm.ss.zip". */
export function backupFileName(vaultName: string, createdAt: number): string {
  return `${sanitizeFileName(vaultName, "vault")} backup ${formatDate(new Date(createdAt), "YYYY-MM-DD HH.mm.ss")}.zip`;
}

/** The file name of an export made on `day`: "<vault> YYYY-MM-DD.zip". */
export function exportFileName(vaultName: string, day: Date): string {
  return `${sanitizeFileName(vaultName, "vault")} ${formatDate(day, "YYYY-MM-DD")}.zip`;
}

/** The file name of a published site: "<title> website.zip". */
export function websiteFileName(title: string): string {
  return `${sanitizeFileName(title, "site")} website.zip`;
}

/** "1 item", "2 items". */
export function itemCount(count: number): string {
  return `${count} item${count === 1 ? "" : "s"}`;
}
