/** The file in the reserved folder that remembers which reminders fired. */
export const REMINDERS_STATE_FILE = ".corvane/reminders-fired.json";

/** A reminder as the service keeps it; snoozed ones carry `snoozed`. */
export interface ReminderEntry {
  readonly id: string;
  readonly path: string;
  readonly title: string;
  readonly occurrenceStart: string;
  readonly fireAt: number;
  readonly snoozed?: true;
}

/**
 * What the reminder service remembers across restarts. Ids come from notes
 * and from a file that sync may bring from anywhere, so they live in `Map`s:
 * "__proto__" or "constructor" is an id like any other.
 */
export interface RemindersState {
  version: 1;
  /** Id → when it fired (ms). */
  fired: Map<string, number>;
  /** Id → the fire time handed to the system scheduler (ms). */
  scheduled: Map<string, number>;
  snoozed: ReminderEntry[];
  lastCheckedAt?: number;
}

/** The longest id a state keeps. */
export const MAX_STATE_ID_LENGTH = 2048;

/** An empty state. */
export function emptyRemindersState(): RemindersState {
  return { version: 1, fired: new Map(), scheduled: new Map(), snoozed: [] };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function ownOf(record: Record<string, unknown>, key: string): unknown {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

function isTime(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function timeMap(value: unknown): Map<string, number> {
  const map = new Map<string, number>();
  if (!isObject(value)) return map;
  for (const [id, time] of Object.entries(value)) {
    if (id.length <= MAX_STATE_ID_LENGTH && isTime(time)) map.set(id, time);
  }
  return map;
}

function snoozedEntry(value: unknown): ReminderEntry | null {
  if (!isObject(value)) return null;
  const [id, path, title, occurrenceStart, fireAt] = ["id", "path", "title", "occurrenceStart", "fireAt"].map((key) => ownOf(value, key));
  if (typeof id !== "string" || id.length > MAX_STATE_ID_LENGTH) return null;
  if (typeof path !== "string" || typeof title !== "string" || typeof occurrenceStart !== "string" || !isTime(fireAt)) return null;
  return { id, path, title, occurrenceStart, fireAt, snoozed: true };
}

/** Reads a parsed `reminders-fired.json`: whatever does not fit is left out; anything that is not a state is an empty one. */
export function readRemindersState(raw: unknown): RemindersState {
  const state = emptyRemindersState();
  if (!isObject(raw)) return state;
  state.fired = timeMap(ownOf(raw, "fired"));
  state.scheduled = timeMap(ownOf(raw, "scheduled"));
  const snoozed = ownOf(raw, "snoozed");
  if (Array.isArray(snoozed)) {
    for (const item of snoozed) {
      const entry = snoozedEntry(item);
      if (entry) state.snoozed.push(entry);
    }
  }
  const lastCheckedAt = ownOf(raw, "lastCheckedAt");
  if (isTime(lastCheckedAt)) state.lastCheckedAt = lastCheckedAt;
  return state;
}

/** The state as the JSON value of its file. */
export function remindersStateJson(state: RemindersState): unknown {
  const json: Record<string, unknown> = {
    version: 1,
    // Object.fromEntries defines own properties, so "__proto__" stays an ordinary key.
    fired: Object.fromEntries(state.fired),
    scheduled: Object.fromEntries(state.scheduled),
    snoozed: state.snoozed.map(({ id, path, title, occurrenceStart, fireAt }) => ({ id, path, title, occurrenceStart, fireAt })),
  };
  if (state.lastCheckedAt !== undefined) json.lastCheckedAt = state.lastCheckedAt;
  return json;
}

/** How long entries stay after their time: 7 days. */
export const STATE_KEEP_MS = 604_800_000;

/** Drops entries more than 7 days older than `now`; answers whether anything went. */
export function pruneRemindersState(state: RemindersState, now: number): boolean {
  const limit = now - STATE_KEEP_MS;
  let changed = false;
  for (const map of [state.fired, state.scheduled]) {
    for (const [id, time] of map) {
      if (time < limit) {
        map.delete(id);
        changed = true;
      }
    }
  }
  const kept = state.snoozed.filter((entry) => entry.fireAt >= limit);
  if (kept.length !== state.snoozed.length) {
    state.snoozed = kept;
    changed = true;
  }
  return changed;
}
