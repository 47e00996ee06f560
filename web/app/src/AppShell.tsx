import { DialogHost, uiStore } from "@corvane/core";
import { ToastHost } from "@corvane/ui";
import { MobileShell } from "./mobile/MobileShell";
import { Overlays } from "./palette";
import { useUiState } from "./palette/useUiState";
import { useSession } from "./session/SessionProvider";
import { SettingsModal } from "./settings";
import { DesktopShell } from "./workspace/DesktopShell";

/** The shell of an open vault: the workspace and the overlays above it. */
export function AppShell() {
  const session = useSession();
  const mobile = useUiState(uiStore, (state) => state.mobileLayout);
  return (
    <div className="sh-app" data-testid="app-shell" data-vault-id={session.ref.id}>
      {mobile ? <MobileShell /> : <DesktopShell />}
      <Overlays />
      <SettingsModal />
      <DialogHost />
      <ToastHost />
    </div>
  );
}
