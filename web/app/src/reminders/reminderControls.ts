import { remindersEnabled, type ReminderSettings } from "@corvane/core";
import type { NotificationPermission, Notifier } from "@corvane/shared-types";
import type { ReminderCardsUi } from "./reminderCards";

/** What the settings screen shows of the reminders. */
export interface ReminderStatus {
  /** A vault's reminder service runs. */
  readonly attached: boolean;
  readonly enabled: boolean;
  readonly permission: NotificationPermission;
  readonly android: boolean;
  /** Reminders also arrive while the program is closed (Android with a system scheduler). */
  readonly closedAppDelivery: boolean;
}

/** The running service as the controls reach it; made by `startReminders`. */
export interface ReminderAttachment {
  readonly notifier: Notifier;
  readonly android: boolean;
  settings(): ReminderSettings;
  /** Stores new settings; rejects when they could not be written. */
  saveSettings(settings: ReminderSettings): Promise<void>;
  permission(): NotificationPermission;
  setPermission(permission: NotificationPermission): void;
  /** The service checks again. */
  refresh(): Promise<void>;
  cards(): ReminderCardsUi;
}

/** The card and notification of the test. */
export const TEST_REMINDER = { key: "corvane-test", title: "🔔 Test reminder", body: "Reminders are working." } as const;

const SETTINGS_SAVE_FAILED = "[corvane] could not save reminder settings";

let attachment: ReminderAttachment | null = null;
let unattachedPermission: NotificationPermission = "unsupported";
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error("[corvane] reminder status listener threw", error);
    }
  }
}

async function store(settings: ReminderSettings): Promise<void> {
  if (!attachment) return;
  try {
    await attachment.saveSettings(settings);
  } catch (error) {
    console.warn(SETTINGS_SAVE_FAILED, error);
  }
}

/** Makes `current` the attached service; answers the function that detaches it. */
export function attachReminders(current: ReminderAttachment): () => void {
  attachment = current;
  notify();
  return () => {
    if (attachment !== current) return;
    attachment = null;
    notify();
  };
}

/** The reminders as the settings screen drives them. */
export const reminderControls = {
  /** Calls `listener` whenever the status may have changed; answers the unsubscribe function. */
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },

  status(): ReminderStatus {
    if (!attachment) {
      return { attached: false, enabled: remindersEnabled({ defaultReminder: "none" }, false), permission: unattachedPermission, android: false, closedAppDelivery: false };
    }
    return {
      attached: true,
      enabled: remindersEnabled(attachment.settings(), attachment.android),
      permission: attachment.permission(),
      android: attachment.android,
      closedAppDelivery: attachment.android && attachment.notifier.canSchedule,
    };
  },

  /** The vault's reminder settings, or null while no vault is attached. */
  settings(): ReminderSettings | null {
    return attachment ? attachment.settings() : null;
  },

  /** Stores the vault's reminder settings with `patch` applied (nothing while no vault is attached). */
  async updateSettings(patch: Partial<ReminderSettings>): Promise<void> {
    if (!attachment) return;
    await store({ ...attachment.settings(), ...patch });
    notify();
    await attachment.refresh();
  },

  /** Reads the permission again; answers the new status. */
  async refreshPermission(): Promise<ReminderStatus> {
    if (attachment) attachment.setPermission(await attachment.notifier.permission());
    notify();
    return reminderControls.status();
  },

  /** Turns reminders on or off for the vault; answers whether they are on afterwards. */
  async setEnabled(on: boolean): Promise<boolean> {
    const current = attachment;
    if (!current) return reminderControls.status().enabled;
    let enabled = on;
    if (on && current.permission() === "prompt") current.setPermission(await current.notifier.request());
    // Android shows nothing without the permission: reminders stay off without it.
    if (on && current.android && current.permission() !== "granted") enabled = false;
    await store({ ...current.settings(), enabled });
    notify();
    await current.refresh();
    return enabled;
  },

  /** Shows the test card and, with a vault attached, the test notification; answers whether the system showed it. */
  async test(): Promise<boolean> {
    // The cards live with a vault's service: without one there is nowhere to show the test.
    const current = attachment;
    if (!current) return false;
    current.cards().show({ ...TEST_REMINDER });
    if (current.permission() === "prompt") current.setPermission(await current.notifier.request());
    notify();
    if (current.permission() !== "granted") return false;
    return current.notifier.show({ ...TEST_REMINDER });
  },

  /** Opens the system's notification settings; answers whether they opened. */
  async openSystemSettings(): Promise<boolean> {
    const notifier = attachment?.notifier;
    return notifier ? notifier.openSettings() : false;
  },
};

/** The controls' internals, for their tests. */
export const __test = {
  reset() {
    attachment = null;
    unattachedPermission = "unsupported";
    listeners.clear();
  },
};
