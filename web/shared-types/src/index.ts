// Records and helpers shared by every package: the platform layer (where the
// page runs, the bridge to the native half, errors, events, vault paths and
// their rules, the vault back ends) and the engine's small helpers with fixed
// vectors (path hashes, fuzzy name matching).
export { detectPlatform, isDesktopShell, type PlatformInfo } from "./platform/platformInfo";
export { shellBridgeGlobal, type ShellBridgeGlobal, SHELL_BRIDGE_GLOBAL } from "./platform/shellGlobal";
export { type AnswerBytesListener, type EncodedAnswer, type InvokeOptions, type InvokeArgs, type IpcBridge, defaultIpcBridge } from "./platform/ipcBridge";
export {
  isVaultErrorCode,
  isVaultError,
  toVaultError,
  VAULT_ERROR_CODES,
  type VaultErrorCode,
  type VaultErrorRecord,
  type VaultErrorOptions,
  VaultError,
  STORAGE_FULL_MESSAGE,
} from "./platform/vaultError";
export { isSyncError, toSyncError, SYNC_ERROR_CODES, type SyncErrorCode, SyncError } from "./platform/syncError";
export {
  isUpdateError,
  toUpdateError,
  UPDATE_ERROR_CODES,
  type UpdateErrorCode,
  UpdateError,
} from "./platform/updateError";
export { type Listener, Emitter } from "./platform/emitter";
export {
  normalizeVaultPath,
  joinVaultPath,
  parentPath,
  baseName,
  extName,
  stemName,
  isSameOrInside,
  rebasePath,
  isHiddenName,
  isHiddenTopLevel,
  fileCategory,
  isNotePath,
  comparePathNames,
  compareCodeUnits,
  RESERVED_FOLDER,
  type FileCategory,
} from "./platform/vaultPath";
export { relativeLinkPath, resolveRelativePath } from "./platform/relativePath";
export { sanitizeFileName } from "./platform/fileName";
export { validateVaultPath, validateUserPath, isValidVaultPath } from "./platform/pathRules";
export { checkEnginePath, checkEngineEntryPath } from "./platform/enginePathRules";
export { validateExternalLink, openExternal } from "./platform/externalLink";
export {
  minimizeWindow,
  toggleMaximizeWindow,
  closeWindow,
  isWindowMaximized,
  onWindowMaximizedChange,
} from "./platform/windowControls";
export { encodeUtf8, decodeUtf8Strict, decodeFileText, NOT_UTF8_MESSAGE } from "./platform/utf8";
export {
  type FileEntry,
  type WriteOptions,
  type Expect,
  type FsChangeKind,
  type FsChange,
  type FsChangeBatch,
  type VaultRoot,
  type WatchListener,
  type ListOptions,
  type RemoveOptions,
  type VaultFsId,
  type VaultFs,
  type TextRead,
} from "./platform/vaultFs";
export { type MemoryVaultFiles, type MemoryVaultFsOptions, MemoryVaultFs } from "./platform/memoryVaultFs";
export { VAULT_FS_EVENT, ShellVaultFs } from "./platform/shellVaultFs";
export {
  createShellAppConfigStore,
  createBrowserAppConfigStore,
  APP_CONFIG_KEYS,
  type AppConfigKey,
  type AppConfigStore,
  BROWSER_CONFIG_PREFIX,
  appConfig,
} from "./platform/appConfig";
export { notificationIdFor } from "./platform/notificationId";
export {
  createShellNotifier,
  createBrowserNotifier,
  getNotifier,
  type NotificationPermission,
  type NotificationRequest,
  type ScheduledNotification,
  type NotificationClick,
  type Notifier,
  NOTIFY_CLICK_EVENT,
  type BrowserNotificationApi,
} from "./platform/notifier";
export { mediaTypeOf } from "./platform/mediaType";
export {
  BROWSER_VAULTS_DB,
  type BrowserVaultRecord,
  type BrowserFileRecord,
  type BrowserVaultChanges,
  type BrowserVaultStoreOptions,
  BrowserVaultStore,
} from "./platform/browserVaultStore";
export { DEFAULT_FLUSH_DELAY_MS, type PersistStatus, type WebVaultFsOptions, WebVaultFs } from "./platform/webVaultFs";
export {
  type FsaFileHandle,
  type FsaDirectoryHandle,
  type FsaHandle,
  FsAccessVaultFs,
} from "./platform/fsAccessVaultFs";
export { cyrb53, hashPath } from "./engine/hashPath";
export { fuzzyScoreTerm, fuzzyScore, fuzzyScoreLowered, fuzzyScoreBound, type MatchRange, type FuzzyMatch } from "./engine/fuzzyMatch";
