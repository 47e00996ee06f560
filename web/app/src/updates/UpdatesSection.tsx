import {
  checkForUpdatesNow,
  getUpdateClient,
  installUpdate,
  setAutoUpdates,
  updateStore,
  updatesAvailable,
  type UpdateStatus,
} from "@corvane/core";
import { Button, Spinner, Toggle } from "@corvane/ui";
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { SettingRow } from "../settings/SettingRow";
import { SettingsSection } from "../settings/SettingsSection";

function lastCheckedText(lastCheckMs: number | null): string {
  if (!lastCheckMs) return "Never checked.";
  return `Last checked ${new Date(lastCheckMs).toLocaleString()}.`;
}

/** The Updates page of the settings: the version, automatic checks, a check now and the release on offer. */
export function UpdatesSection() {
  const state = useSyncExternalStore(updateStore.subscribe, updateStore.get, updateStore.get);
  const available = updatesAvailable();
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Each status request gets a number; only the newest one's answer counts, and none after the page closed.
  const request = useRef(0);

  const reload = useCallback(async () => {
    if (!available) return;
    const mine = ++request.current;
    try {
      const next = await getUpdateClient().status();
      if (mine === request.current && typeof next === "object" && next !== null) setStatus(next);
    } catch {
      // The page keeps what it showed.
    }
  }, [available]);

  useEffect(() => {
    void reload();
  }, [reload, state]);
  useEffect(
    () => () => {
      request.current += 1;
    },
    [],
  );

  if (!available) {
    return (
      <SettingsSection
        title="Updates"
        description="Updates for the Corvane app for Windows and Android happen inside the app. This version is updated by reloading the page."
      />
    );
  }
  if (!status) {
    return (
      <div className="sh-view-loading">
        <Spinner label="Loading" size={20} />
      </div>
    );
  }
  if (!status.supported) {
    return <SettingsSection title="Updates" description={`Corvane ${status.currentVersion}. In-app updates are not available in this build.`} />;
  }

  const downloading = state.phase === "downloading";
  const offered = state.update ?? status.found;
  const changeAuto = async (enabled: boolean) => {
    setBusy(true);
    try {
      await setAutoUpdates(enabled);
      await reload();
    } catch {
      // The switch shows the stored choice again.
    } finally {
      setBusy(false);
    }
  };
  const checkNow = async () => {
    setBusy(true);
    setMessage("Checking…");
    try {
      setMessage(await checkForUpdatesNow());
      await reload();
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsSection
      title="Updates"
      description={`A check downloads one small file from ${status.host ?? "the Corvane website"} and compares version numbers. Nothing about you, this device or your notes is sent: no account, no identifier, no cookies.`}
    >
      <SettingRow label="Version" description={`Corvane ${status.currentVersion}`} />
      <SettingRow
        label="Check for updates automatically"
        description="At startup and once a day (at most one check per 24 hours). When this is off, Corvane checks only when you press the button below."
      >
        {({ labelId }) => (
          <Toggle aria-labelledby={labelId} checked={status.auto === true} disabled={busy} onChange={(on) => void changeAuto(on)} />
        )}
      </SettingRow>
      <SettingRow label="Check for updates now" description={message ?? lastCheckedText(status.lastCheckMs)}>
        <Button size="sm" icon="refresh" disabled={busy || downloading} onClick={() => void checkNow()}>
          Check now
        </Button>
      </SettingRow>
      {offered ? (
        <SettingRow
          label={`Corvane ${offered.version} is available`}
          description={
            state.platform === "android"
              ? "Downloads in the app and opens the Android installer. Your notes are kept."
              : "Downloads, checks the signature and installs over this version. Your notes and settings are kept."
          }
        >
          <Button size="sm" variant="primary" disabled={downloading} onClick={() => void installUpdate()}>
            Update now
          </Button>
        </SettingRow>
      ) : null}
    </SettingsSection>
  );
}
