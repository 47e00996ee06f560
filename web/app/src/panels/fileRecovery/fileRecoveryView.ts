import { isModuleEnabled, viewRegistry, type Settings, type ViewDefinition, type WorkspaceStore } from "@corvane/core";
import { stemName } from "@corvane/shared-types";
import { FileRecoveryView } from "./FileRecoveryView";

/** The file-recovery panel's view type and the core module that switches it. */
const FILE_RECOVERY = "file-recovery";

/** The file-recovery panel's view type: it follows the active note unless its state names a file. */
export const fileRecoveryView: ViewDefinition = {
  type: FILE_RECOVERY,
  title: (state) => (typeof state.file === "string" && state.file !== "" ? "File recovery: " + stemName(state.file) : "File recovery"),
  icon: "history",
  component: FileRecoveryView,
  placement: "both",
  module: FILE_RECOVERY,
};

/**
 * Whether menus offer the file-recovery panel: its view type is registered and
 * the core module that switches it is on.
 */
export function fileRecoveryOffered(settings: Pick<Settings, "modules">): boolean {
  return viewRegistry.get(FILE_RECOVERY) !== undefined && isModuleEnabled(settings, FILE_RECOVERY);
}

/**
 * Opens the file-recovery panel for one file: in a new main tab when the
 * registered view belongs to the main area, else in the right sidebar (whose
 * file-recovery tab, when it has one, switches to this file).
 */
export function openFileRecovery(workspace: Pick<WorkspaceStore, "openView">, path: string): void {
  const inMain = viewRegistry.get(FILE_RECOVERY)?.placement === "main";
  workspace.openView({ type: FILE_RECOVERY, state: { file: path } }, inMain ? { newTab: true } : { side: "right" });
}
