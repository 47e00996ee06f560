// The reminders of an open vault: the service, the cards in the window, and
// the controls the settings screen drives.
export { startReminders, missedTexts, MISSED_REMINDERS_KEY, MAX_STATE_FILE_BYTES, type StartRemindersOptions } from "./startReminders";
export { reminderControls, TEST_REMINDER, type ReminderStatus } from "./reminderControls";
export {
  createReminderService,
  snoozedId,
  TICK_MS,
  LOOK_AHEAD_MS,
  LATE_LIMIT_MS,
  LOOK_BACK_LIMIT_MS,
  SNOOZE_MS,
  SAVE_INTERVAL_MS,
  INDEX_CHECK_DELAY_MS,
  SNOOZE_MARK,
  type ReminderDelivery,
  type ReminderService,
  type ReminderServiceOptions,
  type RemindersStore,
} from "./reminderService";
export { mountReminderCards, MAX_REMINDER_CARDS, type ReminderCard, type ReminderCardsUi } from "./reminderCards";
export { createReminderSources } from "./reminderSources";
