import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../boot/appStore";
import { DialogHost } from "@corvane/core";
import { LoadingMark, ToastHost } from "@corvane/ui";
import { OpenErrorScreen } from "./OpenErrorScreen";
import { OpeningScreen } from "./OpeningScreen";
import type { VaultPickerApp } from "./VaultPicker";
import { WelcomeScreen } from "./WelcomeScreen";
import { WelcomeWindowBar } from "./WelcomeWindowBar";
import "./startScreens.css";

/** The screens before a session is ready: starting, opening, the open error and the welcome card. */
export function PhaseScreen({ app }: { app: Omit<VaultPickerApp, "vaults"> }) {
  const { phase, opening, progress, error, vaults, openVaultById, dismissError } = useAppStore(
    useShallow((state) => ({
      phase: state.phase,
      opening: state.opening,
      progress: state.progress,
      error: state.error,
      vaults: state.vaults,
      openVaultById: state.openVaultById,
      dismissError: state.dismissError,
    })),
  );
  return (
    <div className="sh-app sh-start" data-phase={phase}>
      {app.platform.window && <WelcomeWindowBar controls={app.platform.window} />}
      {phase === "booting" && (
        <div className="sh-center sh-phase" data-phase="booting" role="status" aria-label="Starting Corvane">
          <LoadingMark size={48} />
        </div>
      )}
      {phase === "opening" && <OpeningScreen vault={opening} progress={progress} />}
      {phase === "error" && <OpenErrorScreen error={error} onRetry={(id) => void openVaultById(id)} onChooseAnother={dismissError} />}
      {(phase === "welcome" || phase === "ready") && <WelcomeScreen app={{ ...app, vaults }} />}
      <DialogHost />
      <ToastHost />
    </div>
  );
}
