import { getAppPlatform, installHotkeyDispatcher, trackViewport } from "@corvane/core";
import { shellBridgeGlobal } from "@corvane/shared-types";
import { useEffect, useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import { AppShell } from "./AppShell";
import { appStore, pageNotices, useAppStore } from "./boot/appStore";
import { SessionProvider } from "./session/SessionProvider";
import { PhaseScreen } from "./start/PhaseScreen";
import { VaultManagerModal } from "./start/VaultManagerModal";
import { mountUpdater } from "./updates";
import { preloadWorkspaceFonts } from "./workspace/workspaceFonts";

const APP_TITLE = "Corvane";

/** The page's title: the open vault's name and the program's. */
function useDocumentTitle(vaultName: string | null): void {
  useEffect(() => {
    const title = vaultName ? `${vaultName} - ${APP_TITLE}` : APP_TITLE;
    document.title = title;
    void Promise.resolve(shellBridgeGlobal()?.setTitle?.(title)).catch(() => undefined);
  }, [vaultName]);
}

/** The root of the page: boots once, then shows the start screens or the open vault's shell. */
export function AppRoot() {
  const { phase, session, openOpened, openVaultById, removeVault } = useAppStore(
    useShallow((state) => ({
      phase: state.phase,
      session: state.session,
      openOpened: state.openOpened,
      openVaultById: state.openVaultById,
      removeVault: state.removeVault,
    })),
  );
  useEffect(() => {
    void appStore().getState().boot();
    // Loaded while the start screens show or the vault opens, for the workspace's first frame.
    preloadWorkspaceFonts();
  }, []);
  useEffect(() => trackViewport(), []);
  useEffect(() => mountUpdater(), []);
  useDocumentTitle(session?.ref.name ?? null);
  useEffect(() => (session ? installHotkeyDispatcher({ commands: session.commands }) : undefined), [session]);
  const app = useMemo(
    () => ({ platform: getAppPlatform(), openOpened, openVaultById, removeVault, notices: pageNotices() }),
    [openOpened, openVaultById, removeVault],
  );

  if (session && phase === "ready") {
    return (
      <SessionProvider session={session}>
        <AppShell />
        <VaultManagerModal app={app} />
      </SessionProvider>
    );
  }
  return <PhaseScreen app={app} />;
}
