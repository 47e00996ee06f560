// Open notes: one model per note, its save controller, crash drafts and the conflict listing.
export { normaliseLineEndings, type LineEnding } from "./lineEndings";
export { minimalTextChange, type TextChange } from "./minimalTextChange";
export { DRAFT_FOLDER, deleteDraft, draftPath, readDraft, writeDraft, type NoteDraft } from "./drafts";
export { DEFAULT_DIFF_CELL_LIMIT, lineDiff, type LineDiffEntry } from "./lineDiff";
export { CONFLICT_ROW_LIMIT, changedLinesLabel, conflictListing, type ConflictListing, type ConflictRow } from "./conflictListing";
export { ConflictDiff, type ConflictDiffProps } from "./ConflictDiff";
export {
  DEFAULT_DRAFT_INTERVAL_MS,
  NoteDocumentController,
  type ConflictChoice,
  type DocumentConflict,
  type DocumentHost,
  type DocumentStatus,
  type DocumentVault,
  type NoteDocumentControllerOptions,
  type NoteDocumentState,
  type ReplaceOrigin,
  type SaveState,
} from "./noteDocumentController";
export { NoteDocumentModel, type DocumentViewer, type NoteDocumentModelOptions, type ViewerOrigin } from "./noteDocumentModel";
export {
  acquireNoteDocument,
  flushAllNoteDocuments,
  installFlushOnHide,
  type NoteDocumentHandle,
  type NoteDocumentTiming,
} from "./noteDocumentRegistry";
export { resolutionNotice, saveStatusLabel } from "./documentTexts";
