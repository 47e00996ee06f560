import { DialogHost, uiStore } from "@corvane/core";
import { ToastHost } from "@corvane/ui";
import { MobileShell } from "./mobile/MobileShell";
import { Overlays } from "./palette";
import { useUiState } from "./palette/useUiState";
import { useSession } from "./session/SessionProvider";
import { DesktopShell } from "./workspace/DesktopShell";

/** The shell of an open vault: the workspace and the overlays above it. */
export function AppShell() {
  const session = useSession();
  const mobile = useUiState(uiStore, (state) => state.mobileLayout);
  return (
    <div className="sh-app" data-testid="app-shell" data-vault-id={session.ref.id}>
      {mobile ? <MobileShell /> : <DesktopShell />}
      <Overlays />
      <DialogHost />
      <ToastHost />
    </div>
  );
}
