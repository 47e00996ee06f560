import { modalDialogs, uiStore } from "@corvane/core";
import { isSyncError, SyncError } from "@corvane/shared-types";
import { Button, Spinner, Toggle } from "@corvane/ui";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useAppStore } from "../boot/appStore";
import { useSession } from "../session/SessionProvider";
import { SettingRow } from "../settings/SettingRow";
import { SettingsSection } from "../settings/SettingsSection";
import { stopVaultSync, syncActivity } from "./syncActivity";
import {
  createSyncClient,
  type AccountStatus,
  type RemoteVaultInfo,
  type ScopeOptions,
  type SyncProgressEvent,
  type VaultSyncStatus,
} from "./syncClient";
import { canSyncVault } from "./syncGate";
import { formatSyncAge, syncStatusLine } from "./syncTexts";
import "./sync.css";

/** How often the ages on the page are brought up to date. */
const CLOCK_TICK_MS = 15_000;

type Busy = "signin" | "signout" | "delete" | "toggle" | "scope" | "now" | "join";

/** The areas of `.corvane` that may sync, in the order shown. */
const SCOPE_AREAS: readonly { key: keyof ScopeOptions; label: string }[] = [
  { key: "config", label: "Vault settings" },
  { key: "themes", label: "Themes" },
  { key: "snippets", label: "CSS snippets" },
  { key: "bookmarks", label: "Bookmarks" },
];

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function fileCount(entry: RemoteVaultInfo, clock: number): string {
  const count = `${entry.files} ${entry.files === 1 ? "file" : "files"}`;
  return entry.updatedMs ? `${count}, updated ${formatSyncAge(entry.updatedMs, clock)}` : count;
}

/**
 * The Sync page of the settings: sign-in, sync on or off for the open vault
 * with its areas and status, the account's other synced vaults to download,
 * and deleting everything stored in Google Drive.
 */
export function SyncSection() {
  const { ref, ctx } = useSession();
  const openVaultById = useAppStore((state) => state.openVaultById);
  const client = useMemo(() => createSyncClient(), []);
  const gate = canSyncVault(ref);
  const [account, setAccount] = useState<AccountStatus | null>(null);
  const [status, setStatus] = useState<VaultSyncStatus | null>(null);
  const [remote, setRemote] = useState<RemoteVaultInfo[] | null>(null);
  const [progress, setProgress] = useState<SyncProgressEvent | null>(null);
  const [busy, setBusy] = useState<Busy | null>(null);
  const [clock, setClock] = useState(() => Date.now());
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    if (!gate) return;
    try {
      const [nextAccount, nextStatus] = await Promise.all([client.accountStatus(), client.vaultStatus(ref.id)]);
      if (!mounted.current) return;
      setAccount(nextAccount);
      setStatus(nextStatus);
      // A failed run sends no final event: once the service says no run is
      // going on, the kept event would hide the run's error behind "Syncing...".
      if (!nextStatus.syncing) setProgress(null);
    } catch {
      // The page keeps what it showed.
    }
  }, [client, gate, ref.id]);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const unsubscribeActivity = syncActivity.subscribe(() => void refresh());
    const timer = setInterval(() => setClock(Date.now()), CLOCK_TICK_MS);
    let unsubscribeProgress: (() => void) | null = null;
    let unmounted = false;
    if (gate) {
      client
        .onProgress((event) => {
          if (event.rootId === ref.id) setProgress(event);
        })
        .then(
          (unsubscribe) => {
            if (unmounted) unsubscribe();
            else unsubscribeProgress = unsubscribe;
          },
          () => undefined,
        );
    }
    return () => {
      unmounted = true;
      mounted.current = false;
      unsubscribeActivity();
      clearInterval(timer);
      unsubscribeProgress?.();
    };
  }, [client, gate, ref.id, refresh]);

  const signedIn = account?.signedIn ?? false;
  const enabled = status?.enabled ?? false;
  useEffect(() => {
    if (!signedIn) {
      setRemote(null);
      return;
    }
    let current = true;
    client.remoteVaults().then(
      (list) => current && setRemote(list),
      () => current && setRemote([]),
    );
    return () => {
      current = false;
    };
  }, [client, signedIn, enabled]);

  const syncAction = async (name: Busy, work: () => Promise<void>) => {
    setBusy(name);
    try {
      await work();
    } catch (error) {
      // The notices are the session's: a failure that ends after the dialog closed is still shown.
      if (!isSyncError(error, "CANCELLED")) ctx.notices.show(failureText(error), { kind: "error" });
    } finally {
      if (mounted.current) setBusy(null);
      await refresh();
      syncActivity.notify();
    }
  };

  const signIn = () =>
    syncAction("signin", async () => {
      const next = await client.signIn();
      if (mounted.current) setAccount(next);
    });
  const signOut = () =>
    syncAction("signout", async () => {
      const confirmed = await modalDialogs.confirm({
        title: "Sign out?",
        message: "Sync stops on this device. Your notes here stay as they are, and the copy in your Google Drive stays too.",
        confirmLabel: "Sign out",
      });
      if (!confirmed) return;
      stopVaultSync();
      await client.signOut();
    });
  const deleteEverything = () =>
    syncAction("delete", async () => {
      const confirmed = await modalDialogs.confirm({
        title: "Delete all synced data?",
        message:
          "This deletes every file Corvane stored in your Google Drive (all synced vaults), removes Corvane's access to your Google account and signs you out. The notes on this device are not touched.",
        confirmLabel: "Delete and sign out",
        destructive: true,
      });
      if (!confirmed) return;
      stopVaultSync();
      const count = await client.deleteEverything();
      ctx.notices.show(`Deleted ${count} synced file${count === 1 ? "" : "s"} from Google Drive and signed out.`, { kind: "success" });
    });
  const switchSync = (on: boolean) =>
    syncAction("toggle", async () => {
      if (on) {
        const next = await client.enableVault(ref.id);
        if (mounted.current) setStatus(next);
        syncActivity.notify();
        return;
      }
      const confirmed = await modalDialogs.confirm({
        title: "Turn off sync for this vault?",
        message: "The files on this device stay as they are. You can also delete this vault\u2019s copy from your Google Drive.",
        confirmLabel: "Turn off",
      });
      if (!confirmed) return;
      const deleteRemote = await modalDialogs.confirm({
        title: "Delete the copy in Google Drive?",
        message: "Other devices keep their own files but will stop syncing this vault.",
        confirmLabel: "Delete the Drive copy",
        cancelLabel: "Keep it",
        destructive: true,
      });
      stopVaultSync();
      await client.disableVault(ref.id, deleteRemote);
    });
  const changeScope = (key: keyof ScopeOptions, value: boolean) =>
    syncAction("scope", async () => {
      if (!status) return;
      const next = await client.enableVault(ref.id, { ...status.scope, [key]: value });
      if (mounted.current) setStatus(next);
    });
  const syncNow = () =>
    syncAction("now", async () => {
      if (syncActivity.activeRootId() === ref.id) {
        // The scheduler keeps no error of its runs; the service records the last one.
        await syncActivity.syncNow();
        const after = await client.vaultStatus(ref.id);
        if (after.lastError) throw new SyncError("LOCAL", after.lastError);
        return;
      }
      const next = await client.syncNow(ref.id);
      if (mounted.current) setStatus(next);
    });
  const download = (entry: RemoteVaultInfo) =>
    syncAction("join", async () => {
      const root = await client.joinVault(entry.syncVaultId, entry.name);
      if (!root) return;
      uiStore.closeSettings();
      await openVaultById(root.rootId);
    });

  if (!gate) {
    return <SettingsSection title="Sync" description="Sync is part of the Corvane app for Windows and Android. It isn't available here." />;
  }
  if (!account || !status) {
    return (
      <div className="sh-view-loading">
        <Spinner label="Loading" size={20} />
      </div>
    );
  }
  if (!account.configured) {
    return <SettingsSection title="Sync" description="Sync isn't set up in this build. Your notes stay on this device, as always." />;
  }

  const disabled = busy !== null;
  const others = (remote ?? []).filter((entry) => entry.syncVaultId !== status.syncVaultId);
  return (
    <div className="st-sync">
      <SettingsSection
        title="Sync"
        description="Optional. Your notes are copied to a hidden Corvane folder in your own Google Drive, so your other devices can get them. Corvane runs no server. Files are stored there as readable Markdown, not encrypted."
      >
        {signedIn ? (
          <>
            <SettingRow label="Signed in" description={account.email ?? "Google account"}>
              <Button size="sm" variant="ghost" loading={busy === "signout"} disabled={disabled} onClick={() => void signOut()}>
                Sign out
              </Button>
            </SettingRow>
            <SettingRow label="This device" description={account.deviceName} />
          </>
        ) : (
          <SettingRow label="Sign in" description="Signing in syncs nothing yet. You choose which vault to sync next.">
            {busy === "signin" ? (
              <Button size="sm" variant="ghost" onClick={() => void client.cancelSignIn().catch(() => undefined)}>
                Cancel
              </Button>
            ) : (
              <Button size="sm" variant="primary" icon="external" disabled={disabled} onClick={() => void signIn()}>
                Continue with Google
              </Button>
            )}
          </SettingRow>
        )}
        {busy === "signin" ? (
          <p className="st-muted st-sync__note" role="status">
            Finish signing in in your browser, then come back here.
          </p>
        ) : null}
      </SettingsSection>

      {signedIn ? (
        <SettingsSection title={`This vault: ${ref.name}`}>
          <SettingRow label="Sync this vault" description="Notes, canvases and attachments. Off by default for every vault.">
            {({ labelId }) => (
              <Toggle aria-labelledby={labelId} checked={status.enabled} disabled={disabled} onChange={(on) => void switchSync(on)} />
            )}
          </SettingRow>
          {status.enabled ? (
            <>
              <SettingRow label="Status" description={syncStatusLine(status, clock, progress)}>
                <Button
                  size="sm"
                  icon="refresh"
                  loading={busy === "now" || status.syncing}
                  disabled={disabled || status.syncing}
                  onClick={() => void syncNow()}
                >
                  Sync now
                </Button>
              </SettingRow>
              {status.conflicts.length > 0 ? (
                <p className="st-muted st-sync__note" role="note">
                  {`Edited on two devices at once, so both versions were kept: ${status.conflicts.join(", ")}`}
                </p>
              ) : null}
              {status.tooLarge.length > 0 ? (
                <p className="st-muted st-sync__note" role="note">
                  {`Not synced (over 100 MB): ${status.tooLarge.join(", ")}`}
                </p>
              ) : null}
              {SCOPE_AREAS.map((area) => (
                <SettingRow key={area.key} label={`Sync ${area.label.toLowerCase()}`}>
                  {({ labelId }) => (
                    <Toggle
                      aria-labelledby={labelId}
                      checked={status.scope[area.key]}
                      disabled={disabled}
                      onChange={(on) => void changeScope(area.key, on)}
                    />
                  )}
                </SettingRow>
              ))}
            </>
          ) : null}
        </SettingsSection>
      ) : null}

      {signedIn && others.length > 0 ? (
        <SettingsSection title="Synced vaults in your Google Drive" description="Download one into a new vault on this device.">
          {others.map((entry) => (
            <SettingRow key={entry.syncVaultId} label={entry.name} description={fileCount(entry, clock)}>
              <Button size="sm" icon="download" loading={busy === "join"} disabled={disabled} onClick={() => void download(entry)}>
                Download
              </Button>
            </SettingRow>
          ))}
        </SettingsSection>
      ) : null}

      {signedIn ? (
        <SettingsSection
          title="Delete synced data"
          description="Removes everything Corvane stored in your Google Drive and Corvane's access to your account. Notes on your devices stay."
        >
          <SettingRow label="Delete all synced data and sign out">
            <Button size="sm" variant="danger" icon="trash" loading={busy === "delete"} disabled={disabled} onClick={() => void deleteEverything()}>
              Delete everything
            </Button>
          </SettingRow>
        </SettingsSection>
      ) : null}
    </div>
  );
}
