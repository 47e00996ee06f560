// The reminder rules: what a note's `remind` value asks for, which reminders
// fall into a window, the texts they show, and the state and settings files.
export { parseReminders, MAX_REMINDER_PARTS, type ReminderSpec, type ParsedReminders } from "./reminderSpecs";
export { reminderOccurrences, createReminderCache, remindValue, hasRemindKey, REMIND_KEYS, type ReminderCache, type ReminderOccurrence } from "./reminderOccurrences";
export { reminderBody, FALLBACK_REMINDER_BODY } from "./reminderText";
export {
  REMINDERS_STATE_FILE,
  MAX_STATE_ID_LENGTH,
  STATE_KEEP_MS,
  emptyRemindersState,
  readRemindersState,
  remindersStateJson,
  pruneRemindersState,
  type ReminderEntry,
  type RemindersState,
} from "./remindersState";
export {
  REMINDERS_SETTINGS_FILE,
  DEFAULT_REMINDER_CHOICES,
  readReminderSettings,
  remindersEnabled,
  type DefaultReminder,
  type ReminderSettings,
} from "./reminderSettings";
