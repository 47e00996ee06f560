import { Button, Select, Toggle } from "@corvane/ui";
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { pageNotices } from "../../boot/appStore";
import { reminderControls, type ReminderStatus } from "../../reminders";
import { errorText } from "../errorText";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";

type DefaultReminder = "none" | "5m" | "10m" | "30m" | "1h";

const REMINDER_CHOICES: readonly { value: DefaultReminder; label: string }[] = [
  { value: "none", label: "None" },
  { value: "5m", label: "5 minutes before" },
  { value: "10m", label: "10 minutes before" },
  { value: "30m", label: "30 minutes before" },
  { value: "1h", label: "1 hour before" },
];

/** What the status row says, in order of what matters most. */
export function reminderStatusText(status: ReminderStatus): string {
  if (!status.attached) return "Open a vault to use reminders.";
  if (status.permission === "denied") return "Notifications are blocked by the system.";
  if (status.enabled && status.permission === "granted") {
    return status.closedAppDelivery ? "On. Reminders for the next 24 hours also arrive when Corvane is closed." : "On. Reminders arrive while Corvane is running.";
  }
  if (status.enabled) return "On. Reminders show inside Corvane.";
  return "Reminders are off.";
}

// The status object changes only when the controls say so; a snapshot per notification keeps React's reads stable.
let snapshot: ReminderStatus | null = null;
const subscribe = (listener: () => void) =>
  reminderControls.subscribe(() => {
    snapshot = null;
    listener();
  });
const currentStatus = () => (snapshot ??= reminderControls.status());

/** The reminders of the open vault: on or off, the default for new events, a test, and the system's answer. */
export function RemindersPage() {
  const status = useSyncExternalStore(subscribe, currentStatus);
  const defaultReminder = (reminderControls.settings()?.defaultReminder ?? "none") as DefaultReminder;
  const [changing, setChanging] = useState(false);
  const [tested, setTested] = useState<boolean | null>(null);
  const refresh = useCallback(() => void reminderControls.refreshPermission(), []);
  useEffect(refresh, [refresh, defaultReminder]);

  const setEnabled = async (on: boolean) => {
    setChanging(true);
    try {
      await reminderControls.setEnabled(on);
      await reminderControls.refreshPermission();
    } catch (error) {
      pageNotices().show(`Could not turn reminders ${on ? "on" : "off"}: ${errorText(error)}`, { kind: "error" });
    } finally {
      setChanging(false);
    }
  };
  const sendTest = async () => {
    try {
      setTested(await reminderControls.test());
    } catch (error) {
      pageNotices().show(`Could not send the test notification: ${errorText(error)}`, { kind: "error" });
    }
  };
  const testDescription =
    tested === null
      ? "Shows a sample reminder now."
      : tested
        ? "Sent. Look for it in the system notifications."
        : "Shown inside Corvane only (system notifications are not available).";

  return (
    <SettingsSection
      title="Reminders"
      description="Notes with a remind: property (for example remind: 10m) notify you before they start. Everything stays on this device: reminders are computed from your notes locally and nothing is sent anywhere."
    >
      <SettingRow
        label="Reminder notifications"
        description={status.android ? "Turning this on asks Android for permission to show notifications." : "System notifications plus a card inside the app with Open and Snooze."}
      >
        {(ids) => (
          <Toggle
            aria-labelledby={ids.labelId}
            aria-describedby={ids.descriptionId}
            checked={status.enabled}
            disabled={changing || !status.attached}
            onChange={(on) => void setEnabled(on)}
          />
        )}
      </SettingRow>
      <SettingRow label="Default reminder for new events" description="Added as remind: to events you create.">
        {(ids) => (
          <Select
            size="sm"
            aria-labelledby={ids.labelId}
            value={defaultReminder}
            options={REMINDER_CHOICES}
            disabled={!status.attached}
            onChange={(value) => void reminderControls.updateSettings({ defaultReminder: value as DefaultReminder })}
          />
        )}
      </SettingRow>
      <SettingRow label="Test notification" description={testDescription}>
        <Button size="sm" disabled={!status.attached} onClick={() => void sendTest()}>
          Send test
        </Button>
      </SettingRow>
      <SettingRow label="Status" description={reminderStatusText(status)}>
        {status.attached && status.permission === "denied" ? (
          <Button size="sm" onClick={() => void reminderControls.openSystemSettings()}>
            Open settings
          </Button>
        ) : null}
      </SettingRow>
    </SettingsSection>
  );
}
