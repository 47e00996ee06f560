/** The file in the reserved folder with the vault's reminder settings. */
export const REMINDERS_SETTINGS_FILE = ".corvane/reminders.json";

/** The reminder added to new events, if any. */
export type DefaultReminder = "none" | "5m" | "10m" | "30m" | "1h";

/** The choices of the default reminder, in the order the settings offer them. */
export const DEFAULT_REMINDER_CHOICES: readonly DefaultReminder[] = ["none", "5m", "10m", "30m", "1h"];

/** The vault's reminder settings. */
export interface ReminderSettings {
  readonly defaultReminder: DefaultReminder;
  /** Absent: the platform's default (on, except on Android). */
  readonly enabled?: boolean;
}

/** Reads a parsed `reminders.json`; anything unreadable gives the defaults. */
export function readReminderSettings(raw: unknown): ReminderSettings {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return { defaultReminder: "none" };
  const record = raw as Record<string, unknown>;
  const stored = Object.hasOwn(record, "defaultReminder") ? record.defaultReminder : undefined;
  const defaultReminder = DEFAULT_REMINDER_CHOICES.find((choice) => choice === stored) ?? "none";
  const enabled = Object.hasOwn(record, "enabled") ? record.enabled : undefined;
  return typeof enabled === "boolean" ? { defaultReminder, enabled } : { defaultReminder };
}

/** Whether reminders run: the stored choice, else on everywhere but Android. */
export function remindersEnabled(settings: ReminderSettings, android: boolean): boolean {
  return settings.enabled ?? !android;
}
