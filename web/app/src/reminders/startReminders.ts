import {
  REMIND_KEYS,
  REMINDERS_SETTINGS_FILE,
  REMINDERS_STATE_FILE,
  emptyRemindersState,
  readReminderSettings,
  readRemindersState,
  readVaultJson,
  reminderBody,
  remindersEnabled,
  remindersStateJson,
  writeVaultJson,
  type ReminderEntry,
  type ReminderSettings,
  type RemindersState,
} from "@corvane/core";
import { getNotifier, notificationIdFor, type NotificationPermission, type Notifier, type VaultFs } from "@corvane/shared-types";
import type { VaultEngine } from "@corvane/vault-engine";
import { attachReminders } from "./reminderControls";
import { mountReminderCards, type ReminderCardsUi } from "./reminderCards";
import { createReminderService, type ReminderDelivery, type RemindersStore } from "./reminderService";
import { createReminderSources, reminderTitle } from "./reminderSources";

/** The card that gathers reminders missed while the program was closed. */
export const MISSED_REMINDERS_KEY = "missed-reminders";
/** How many titles the missed card names before it counts the rest. */
const MISSED_TITLES_SHOWN = 3;
/**
 * State files beyond this size are not read: a state holds a week of
 * reminders, so a larger file is damaged or foreign, and the next save
 * replaces it with a clean one.
 */
export const MAX_STATE_FILE_BYTES = 4 * 1024 * 1024;

/** What `startReminders` needs. */
export interface StartRemindersOptions {
  vault: Pick<VaultEngine, "allNotes" | "notesWithFrontmatterKey" | "findFrontmatterKey" | "getNote" | "events">;
  fs: VaultFs;
  openFile(path: string): void;
  android: boolean;
  notifier?: Notifier;
  /** Mounts the cards' host (the window's top by default). */
  mountUi?: () => ReminderCardsUi;
  now?: () => number;
}

async function readSmallJson(fs: VaultFs, path: string): Promise<unknown> {
  try {
    const entry = await fs.stat(path);
    if (!entry || entry.size > MAX_STATE_FILE_BYTES) return undefined;
  } catch {
    return undefined;
  }
  return readVaultJson(fs, path);
}

/** The missed card's texts. */
export function missedTexts(entries: readonly ReminderEntry[], titleOf: (entry: ReminderEntry) => string): { title: string; body: string } {
  const count = entries.length;
  const title = count === 1 ? "You missed 1 reminder" : `You missed ${count} reminders`;
  const named = entries.slice(0, MISSED_TITLES_SHOWN).map(titleOf).join(", ");
  const body = count > MISSED_TITLES_SHOWN ? `${named} and ${count - MISSED_TITLES_SHOWN} more` : named;
  return { title, body };
}

function vaultStore(fs: VaultFs): RemindersStore {
  return {
    async load(): Promise<RemindersState> {
      const raw = await readSmallJson(fs, REMINDERS_STATE_FILE);
      return raw === undefined ? emptyRemindersState() : readRemindersState(raw);
    },
    async save(state) {
      let failure: { error: unknown } | null = null;
      await writeVaultJson(fs, REMINDERS_STATE_FILE, remindersStateJson(state), (error) => {
        failure = { error };
      });
      if (failure) throw (failure as { error: unknown }).error;
    },
  };
}

/**
 * Starts the reminders of an open vault: the service with its state file,
 * the cards in the window, system notifications through the notifier, and a
 * click on one of them opening its note. Answers the function that stops it all.
 */
export async function startReminders(options: StartRemindersOptions): Promise<() => Promise<void>> {
  const { vault, fs, openFile, android } = options;
  const now = options.now ?? Date.now;
  const notifier = options.notifier ?? getNotifier();
  let settings: ReminderSettings = readReminderSettings(await readSmallJson(fs, REMINDERS_SETTINGS_FILE));
  let permission: NotificationPermission = await notifier.permission().catch(() => "unsupported" as const);

  const pathOfNotification = new Map<number, string>();
  const remember = (entry: ReminderEntry) => pathOfNotification.set(notificationIdFor(entry.id), entry.path);
  const titleOf = (entry: ReminderEntry) => reminderTitle(vault, entry);
  const cards = (options.mountUi ?? (() => mountReminderCards()))();
  let stopClicks: (() => void) | undefined;

  const delivery: ReminderDelivery = {
    fire(entry, { delegated }) {
      const title = titleOf(entry);
      const body = reminderBody(entry.occurrenceStart, now());
      cards.show({ key: entry.id, title, body, onOpen: () => openFile(entry.path), onSnooze: () => void service.snooze(entry) });
      if (delegated || permission !== "granted") return;
      remember(entry);
      void notifier.show({ key: entry.id, title, body });
    },
    missed(entries) {
      const only = entries.length === 1 ? entries[0] : undefined;
      cards.show({ key: MISSED_REMINDERS_KEY, ...missedTexts(entries, titleOf), onOpen: only ? () => openFile(only.path) : undefined });
    },
  };
  // Only a notifier with a system scheduler takes the schedule (the Android shell).
  if (notifier.canSchedule) {
    delivery.schedule = async (entries) => {
      if (entries.length > 0 && permission !== "granted") return false;
      for (const entry of entries) remember(entry);
      // Each text reads as of its fire time, when the system shows it.
      const textOf = (entry: ReminderEntry) => ({ key: entry.id, title: titleOf(entry), body: reminderBody(entry.occurrenceStart, entry.fireAt) });
      await notifier.schedule(entries.map((entry) => ({ ...textOf(entry), at: Math.round(entry.fireAt) })));
    };
  }

  const service = createReminderService({
    now,
    store: vaultStore(fs),
    enabled: () => remindersEnabled(settings, android),
    entries: createReminderSources(vault),
    onIndexChange(callback) {
      const stops = [vault.events.on("index-updated", callback), vault.events.on("indexed", callback)];
      return () => stops.forEach((stop) => stop());
    },
    delivery,
    onError: (message, error) => console.warn(message, error),
  });

  try {
    stopClicks = await notifier.onClick((id) => {
      const path = pathOfNotification.get(id);
      if (path !== undefined) openFile(path);
    });
    // The service's first check asks for the notes with a reminder at once:
    // found beforehand in slices, a large vault's notes do not hold the page.
    await vault.findFrontmatterKey(REMIND_KEYS);
    await service.start();
  } catch (error) {
    stopClicks?.();
    await service.stop().catch(() => undefined);
    cards.unmount();
    throw error;
  }

  const detach = attachReminders({
    notifier,
    android,
    settings: () => settings,
    async saveSettings(next) {
      settings = next;
      let failure: { error: unknown } | null = null;
      await writeVaultJson(fs, REMINDERS_SETTINGS_FILE, next, (error) => {
        failure = { error };
      });
      if (failure) throw (failure as { error: unknown }).error;
    },
    permission: () => permission,
    setPermission(next) {
      permission = next;
    },
    refresh: () => service.refresh(),
    cards: () => cards,
  });

  let stopped = false;
  return async () => {
    if (stopped) return;
    stopped = true;
    detach();
    stopClicks?.();
    try {
      await service.stop();
    } finally {
      cards.unmount();
    }
  };
}
