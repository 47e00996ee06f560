import type { SessionContext, ViewDefinition } from "@corvane/core";
import { stemName } from "@corvane/shared-types";
import { FileRecoveryView } from "./FileRecoveryView";

/** The file-recovery panel's view type: it follows the active note unless its state names a file. */
export const fileRecoveryView: ViewDefinition = {
  type: "file-recovery",
  title: (state) => (typeof state.file === "string" && state.file !== "" ? "File recovery: " + stemName(state.file) : "File recovery"),
  icon: "history",
  component: FileRecoveryView,
  placement: "both",
  module: "file-recovery",
};

/** Opens the file-recovery panel for one file in the right sidebar. */
export function openFileRecovery(app: Pick<SessionContext, "workspace">, path: string): void {
  app.workspace.openView({ type: "file-recovery", state: { file: path } }, { side: "right" });
}
