// Archives: the checked ZIP reader and the import plan, the writer, and the
// engine's backup, restore, export and import operations built on them.
export { ARCHIVE_REJECTED_PREFIX } from "./archiveRejected";
export { crc32 } from "./crc32";
export { readZipCentralDir, type ZipCentralDirEntry } from "./centralDirectory";
export { dosDateTime } from "./dosDateTime";
export { sanitizeImportPath } from "./sanitizeImportPath";
export { planZipImport, type ZipImportPlan, type ZipPlanFile } from "./zipImportPlan";
export { buildZip, isStoredExtension, type BuildZipOptions, type ZipSourceFile, type ZipSourceReader } from "./zipWriter";
export { DEFAULT_ZIP_LIMITS, resolveZipLimits, type ZipLimits } from "./zipLimits";
export type {
  ArchiveEngine,
  ArchiveOutgoingLink,
  ArchiveReconcileOptions,
  BackupResult,
  ImportOptions,
  ImportRename,
  ImportReport,
  RestoreMode,
  RestoreResult,
} from "./archiveEngine";
export { backupPath } from "./backupNames";
export { collectBackup, createBackup, type BackupOptions } from "./backup";
export { restoreBackup, type RestoreOptions } from "./restoreBackup";
export { exportSelectionZip, exportZip, type ExportTarget } from "./exportSelection";
export { importFromFs, importZip, importedName, type ImportSource, type ImportSourceFile } from "./importIntoVault";
