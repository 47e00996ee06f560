// The vault engine's door: the engine itself (index, links, search, snapshots,
// trash, renames and archives behind one object) and the read-only records it
// hands out. Everything else in this package is its own business.
export {
  defaultVaultConfig,
  type NewNoteLocation,
  type AttachmentLocation,
  type LinkFormat,
  type VaultConfig,
} from "./vaultConfig";
export { isHiddenPath, isExcludedPath, checkUserPath } from "./enginePaths";
export { type IndexedFile, type NoteRecord } from "./indexRecords";
export {
  type PropertyKindOf,
  type TagSummary,
  type PropertyKeySummary,
  type TreeFolderNode,
  type TreeFileNode,
  type TreeNode,
  type ResolvedLink,
} from "./indexStore";
export { type FormatLinkOptions } from "./linkText";
export { type SuggestLinksOptions } from "./linkSuggestions";
export { type BacklinkMention, type Backlink, type UnlinkedMention, UNLINKED_MENTION_CAP } from "./backlinks";
export { SNAPSHOT_ROOT, type Snapshot } from "./snapshots";
export { isTrashId, TRASH_ROOT, type TrashEntry } from "./trash";
export {
  type TextEdit,
  type RenamePreviewChange,
  type RenamePreviewFile,
  type RenamePreview,
  type RenameResult,
} from "./renameLinks";
export { type SearchOptions, type SearchMatchField, type SearchMatch, type SearchHit } from "./searchIndex";
export { type LinkSuggestion } from "./quickSwitch";
export { type VaultEngineEvents } from "./engineEvents";
export { createVaultEngine, VaultEngine } from "./vaultEngine";
export {
  createNoteParsePool,
  type NoteParsePool,
  type NoteParsePoolOptions,
  type ParseWorkerPort,
} from "./parsePool";
export { portOfWorker, type WorkerLike, type WorkerPort } from "./workerPort";
export {
  answerInflateRequest,
  createPieceInflatePool,
  inflateAnswerTransfer,
  type InflateAnswer,
  type InflatedPiece,
  type InflateRequest,
  type InflateWorkerPort,
  type PieceInflatePool,
  type PieceInflatePoolOptions,
} from "./inflatePool";
export { answerParseRequest, answerParseRequestAsync, type NoteParseRequest, type NoteParseAnswer, type PooledParse } from "./parseWorkerHandler";
export {
  type VaultEngineOptions,
  type CacheCompression,
  type CacheCompressor,
  type QuickSwitchOptions,
  type SaveNoteOptions,
  type SaveNoteResult,
  type CreateNoteOptions,
  type RenameOptions,
  type OutgoingLink,
} from "./engineOptions";
export {
  ARCHIVE_REJECTED_PREFIX,
  buildZip,
  type ZipSourceFile,
  type BackupOptions,
  type BackupResult,
  type ExportTarget,
  type ImportOptions,
  type ImportRename,
  type ImportReport,
  type RestoreMode,
  type RestoreOptions,
  type RestoreResult,
} from "./zip/index";
