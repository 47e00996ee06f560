// The page's updater without its screens: the client over the update
// commands, the one update state and the operations that move it.
export type {
  InstallResult,
  UpdateCheckResult,
  UpdatePayload,
  UpdatePlatform,
  UpdateProgress,
  UpdateRelease,
  UpdateStatus,
} from "./updateRecords";
export { createUpdateClient, getUpdateClient, setUpdateClient, updateErrorText, updatesAvailable, type UpdateClient } from "./updateClient";
export {
  INITIAL_UPDATE_STATE,
  downloadPercent,
  patchUpdateState,
  resetUpdateState,
  updateStore,
  type UpdatePhase,
  type UpdateUiState,
} from "./updateStore";
export {
  UPDATE_TICK_MS,
  checkForUpdatesNow,
  dismissUpdate,
  dismissUpdatePrompt,
  installUpdate,
  offerUpdate,
  openUpdateInstallSettings,
  runBackgroundCheck,
  setAutoUpdates,
  startUpdater,
  type StartUpdaterOptions,
} from "./updateOperations";
