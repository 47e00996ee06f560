import { pruneRemindersState, type ReminderEntry, type RemindersState } from "@corvane/core";

/** How often the service checks: every minute. */
export const TICK_MS = 60_000;
/** How far ahead a check looks: 24 hours. */
export const LOOK_AHEAD_MS = 86_400_000;
/** How late a reminder may still fire: 15 minutes; the first check looks back as far. */
export const LATE_LIMIT_MS = 900_000;
/** The furthest a check looks back after a long pause: 24 hours. */
export const LOOK_BACK_LIMIT_MS = 86_400_000;
/** How long a snooze lasts: 10 minutes. */
export const SNOOZE_MS = 600_000;
/** The state is saved at least this often while the service runs: 5 minutes. */
export const SAVE_INTERVAL_MS = 300_000;
/** How long index changes gather before a check: 1.5 seconds. */
export const INDEX_CHECK_DELAY_MS = 1_500;
/** The mark between a reminder's id and the time of its snooze. */
export const SNOOZE_MARK = "~snooze@";

/** Where the service's state is kept. */
export interface RemindersStore {
  load(): Promise<RemindersState>;
  save(state: RemindersState): Promise<void>;
}

/** What the service does with reminders that are due. */
export interface ReminderDelivery {
  /** A reminder fires; `delegated` when it was handed to the system scheduler. */
  fire(entry: ReminderEntry, options: { delegated: boolean }): void;
  /** Reminders that came due while nothing ran, announced together. */
  missed(entries: readonly ReminderEntry[]): void;
  /**
   * Hands the upcoming reminders to the system scheduler (Android only); an
   * empty list withdraws them. Answers false when it handed nothing over (no
   * permission): those reminders then stay the service's own to fire or miss.
   */
  schedule?(entries: readonly ReminderEntry[]): Promise<boolean | void> | boolean | void;
}

/** Options of `createReminderService`. */
export interface ReminderServiceOptions {
  now?: () => number;
  store: RemindersStore;
  enabled(): boolean;
  /** The reminders that fire from `from` to `to` (ms). */
  entries(from: number, to: number): readonly ReminderEntry[];
  onIndexChange(callback: () => void): () => void;
  delivery: ReminderDelivery;
  onError?(message: string, error: unknown): void;
}

/** The reminder service of one open vault. */
export interface ReminderService {
  start(): Promise<void>;
  /** Stops every timer and listener, withdraws a schedule and saves; resolves once saved. */
  stop(): Promise<void>;
  /** Checks now. */
  refresh(): Promise<void>;
  /** Fires the reminder again 10 minutes from now. */
  snooze(entry: ReminderEntry): Promise<void>;
  /** The ids that have a timer. */
  pendingIds(): string[];
  /** A copy of the state. */
  state(): RemindersState;
}

const SAVE_FAILED = "[corvane] could not save reminders state";
const CHECK_FAILED = "[corvane] could not compute reminders";

function copyState(state: RemindersState): RemindersState {
  const copy: RemindersState = { version: 1, fired: new Map(state.fired), scheduled: new Map(state.scheduled), snoozed: [...state.snoozed] };
  if (state.lastCheckedAt !== undefined) copy.lastCheckedAt = state.lastCheckedAt;
  return copy;
}

function scheduleKey(entries: readonly ReminderEntry[]): string {
  return JSON.stringify(entries.map((entry) => [entry.id, entry.fireAt]));
}

function localMinuteText(ms: number): string {
  const date = new Date(ms);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** The id a snooze gives a reminder: its own id without an earlier snooze, the mark and the new time. */
export function snoozedId(id: string, fireAt: number): string {
  const mark = id.indexOf(SNOOZE_MARK);
  return `${mark === -1 ? id : id.slice(0, mark)}${SNOOZE_MARK}${localMinuteText(fireAt)}`;
}

/**
 * Creates the service that fires a vault's reminders on time: a check every
 * minute and soon after index changes, a timer per upcoming reminder, missed
 * ones announced once, and the fired ones remembered so that nothing fires twice.
 */
export function createReminderService(options: ReminderServiceOptions): ReminderService {
  const now = options.now ?? Date.now;
  const report = (message: string, error: unknown) => {
    if (options.onError) options.onError(message, error);
    else console.warn(message, error);
  };
  let state: RemindersState = { version: 1, fired: new Map(), scheduled: new Map(), snoozed: [] };
  let running = false;
  let tick: ReturnType<typeof setInterval> | undefined;
  let indexCheck: ReturnType<typeof setTimeout> | undefined;
  let stopListening: (() => void) | undefined;
  const timers = new Map<string, { fireAt: number; handle: ReturnType<typeof setTimeout> }>();
  let lastHandedOver: string | null = null;
  let lastSaveAt = -Infinity;
  let saves: Promise<void> = Promise.resolve();

  const save = (): Promise<void> => {
    lastSaveAt = now();
    const snapshot = copyState(state);
    saves = saves.then(() => options.store.save(snapshot)).catch((error: unknown) => report(SAVE_FAILED, error));
    return saves;
  };
  const saveWhenDue = (changed: boolean) => {
    if (changed || now() - lastSaveAt >= SAVE_INTERVAL_MS) void save();
  };

  const cancelTimer = (id: string) => {
    const timer = timers.get(id);
    if (timer) clearTimeout(timer.handle);
    timers.delete(id);
  };
  const cancelAllTimers = () => {
    for (const id of [...timers.keys()]) cancelTimer(id);
  };

  // Firing checks `fired` first, so a timer and a check that meet on one entry fire it once.
  const fire = (entry: ReminderEntry) => {
    if (!running || state.fired.has(entry.id)) return;
    cancelTimer(entry.id);
    state.fired.set(entry.id, now());
    state.snoozed = state.snoozed.filter((snoozed) => snoozed.id !== entry.id);
    void save();
    try {
      options.delivery.fire(entry, { delegated: state.scheduled.has(entry.id) });
    } catch (error) {
      report("[corvane] a reminder could not be shown", error);
    }
  };

  /** Hands a schedule over when it differs from the last one: "same", "handed" or "refused" (nothing reached the scheduler). */
  const handOver = async (entries: readonly ReminderEntry[]): Promise<"same" | "handed" | "refused"> => {
    const schedule = options.delivery.schedule;
    if (!schedule) return "same";
    const key = scheduleKey(entries);
    if (key === lastHandedOver) return "same";
    if ((await schedule.call(options.delivery, entries)) === false) {
      // Asked again on the next check: the permission may have come by then.
      lastHandedOver = null;
      return "refused";
    }
    lastHandedOver = key;
    return "handed";
  };

  const check = async () => {
    if (!running) return;
    const at = now();
    if (!options.enabled()) {
      cancelAllTimers();
      try {
        await handOver([]);
      } catch (error) {
        report("[corvane] could not withdraw scheduled reminders", error);
      }
      state.lastCheckedAt = at;
      saveWhenDue(false);
      return;
    }
    const from = state.lastCheckedAt === undefined ? at - LATE_LIMIT_MS : Math.max(at - LOOK_BACK_LIMIT_MS, Math.min(state.lastCheckedAt, at - LATE_LIMIT_MS));
    let computed: readonly ReminderEntry[] = [];
    try {
      computed = options.entries(from, at + LOOK_AHEAD_MS);
    } catch (error) {
      report(CHECK_FAILED, error);
    }
    let changed = false;
    const upcoming = new Map<string, ReminderEntry>();
    const fireNow: ReminderEntry[] = [];
    const missed: ReminderEntry[] = [];
    for (const entry of [...computed, ...state.snoozed]) {
      if (state.fired.has(entry.id)) continue;
      if (entry.fireAt > at) upcoming.set(entry.id, entry);
      else if (at - entry.fireAt <= LATE_LIMIT_MS) fireNow.push(entry);
      else if (state.scheduled.has(entry.id)) {
        // The system scheduler showed it while the program was closed.
        state.fired.set(entry.id, at);
        changed = true;
      } else missed.push(entry);
    }
    if (missed.length > 0) {
      for (const entry of missed) state.fired.set(entry.id, at);
      state.snoozed = state.snoozed.filter((entry) => !state.fired.has(entry.id));
      changed = true;
      try {
        options.delivery.missed(missed);
      } catch (error) {
        report("[corvane] missed reminders could not be shown", error);
      }
    }
    for (const entry of fireNow) fire(entry);

    for (const [id, timer] of timers) if (upcoming.get(id)?.fireAt !== timer.fireAt) cancelTimer(id);
    for (const entry of upcoming.values()) {
      if (timers.has(entry.id)) continue;
      const handle = setTimeout(() => fire(entry), Math.max(0, entry.fireAt - now()));
      timers.set(entry.id, { fireAt: entry.fireAt, handle });
    }

    if (options.delivery.schedule) {
      const handed = [...upcoming.values()].filter((entry) => !entry.snoozed);
      try {
        const outcome = await handOver(handed);
        if (outcome !== "same") {
          // Only what the scheduler really took counts as scheduled, so that a
          // reminder due while the program is closed is otherwise reported as missed.
          const kept = new Map([...state.scheduled].filter(([, time]) => time <= now()));
          if (outcome === "handed") for (const entry of handed) kept.set(entry.id, entry.fireAt);
          if (kept.size !== state.scheduled.size || outcome === "handed") changed = true;
          state.scheduled = kept;
        }
      } catch (error) {
        report("[corvane] could not schedule reminders", error);
      }
    }
    if (!running) return;
    if (pruneRemindersState(state, at)) changed = true;
    state.lastCheckedAt = at;
    saveWhenDue(changed);
  };

  // One check at a time: a check asked for while one runs follows it.
  let checking: Promise<void> = Promise.resolve();
  const refresh = () => {
    checking = checking.then(check, check);
    return checking;
  };

  return {
    async start() {
      if (running) return;
      try {
        state = await options.store.load();
      } catch (error) {
        report("[corvane] could not read reminders state", error);
      }
      pruneRemindersState(state, now());
      running = true;
      stopListening = options.onIndexChange(() => {
        if (indexCheck !== undefined) clearTimeout(indexCheck);
        indexCheck = setTimeout(() => {
          indexCheck = undefined;
          void refresh();
        }, INDEX_CHECK_DELAY_MS);
      });
      tick = setInterval(() => void refresh(), TICK_MS);
      await refresh();
    },
    async stop() {
      if (!running) return;
      running = false;
      if (tick !== undefined) clearInterval(tick);
      if (indexCheck !== undefined) clearTimeout(indexCheck);
      tick = indexCheck = undefined;
      stopListening?.();
      stopListening = undefined;
      cancelAllTimers();
      await checking.catch(() => undefined);
      if (options.delivery.schedule && lastHandedOver !== null && lastHandedOver !== scheduleKey([])) {
        const at = now();
        state.scheduled = new Map([...state.scheduled].filter(([, time]) => time <= at));
        try {
          await handOver([]);
        } catch (error) {
          report("[corvane] could not withdraw scheduled reminders", error);
        }
      }
      state.lastCheckedAt = now();
      await save();
    },
    refresh,
    async snooze(entry) {
      const fireAt = now() + SNOOZE_MS;
      const id = snoozedId(entry.id, fireAt);
      const base = id.slice(0, id.indexOf(SNOOZE_MARK));
      state.snoozed = state.snoozed.filter((snoozed) => !snoozed.id.startsWith(base + SNOOZE_MARK));
      for (const timerId of [...timers.keys()]) if (timerId.startsWith(base + SNOOZE_MARK)) cancelTimer(timerId);
      state.snoozed.push({ id, path: entry.path, title: entry.title, occurrenceStart: entry.occurrenceStart, fireAt, snoozed: true });
      await save();
      await refresh();
    },
    pendingIds: () => [...timers.keys()],
    state: () => copyState(state),
  };
}
