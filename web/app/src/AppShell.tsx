import { DialogHost } from "@corvane/core";
import { ToastHost } from "@corvane/ui";
import { Overlays } from "./palette";
import { useSession } from "./session/SessionProvider";
import { DesktopShell } from "./workspace/DesktopShell";

/** The shell of an open vault: the workspace and the overlays above it. */
export function AppShell() {
  const session = useSession();
  return (
    <div className="sh-app" data-testid="app-shell" data-vault-id={session.ref.id}>
      <DesktopShell />
      <Overlays />
      <DialogHost />
      <ToastHost />
    </div>
  );
}
