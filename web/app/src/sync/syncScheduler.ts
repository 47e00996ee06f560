/** Waiting time after the last local edit before a run. */
export const SYNC_SETTLE_MS = 5000;
/** Time between two scheduled runs. */
export const SYNC_INTERVAL_MS = 60_000;
/**
 * Edits this soon after a run ended are taken for the run's own writes (a
 * download lands in the vault and the watcher reports it), not the user's.
 */
export const SYNC_QUIET_AFTER_RUN_MS = 3000;

type TimerId = ReturnType<typeof setTimeout>;
type IntervalId = ReturnType<typeof setInterval>;

/** What a scheduler needs: one sync run, its times, and the timers and clock it runs on. */
export interface SyncSchedulerOptions {
  run: () => Promise<unknown>;
  settleMs?: number;
  intervalMs?: number;
  setTimeout: (handler: () => void, ms: number) => TimerId;
  clearTimeout: (id: TimerId) => void;
  setInterval: (handler: () => void, ms: number) => IntervalId;
  clearInterval: (id: IntervalId) => void;
  now: () => number;
}

/** Keeps one vault in step: runs never overlap, and requests during a run add exactly one run after it. */
export interface SyncScheduler {
  /** Runs at once and then every interval; only from the stopped state. */
  start(): void;
  /** A local edit: a run follows the settle time after the last of a burst. */
  localChange(): void;
  /** Requests a run; resolves when it (and a follow-up it caused) ended. */
  now(): Promise<void>;
  /** Cancels the timers; a run in progress finishes without a follow-up. */
  stop(): void;
}

/** Makes a stopped scheduler around `options.run`. */
export function createSyncScheduler(options: SyncSchedulerOptions): SyncScheduler {
  const settleMs = options.settleMs ?? SYNC_SETTLE_MS;
  const intervalMs = options.intervalMs ?? SYNC_INTERVAL_MS;
  let settleTimer: TimerId | null = null;
  let intervalTimer: IntervalId | null = null;
  let running: Promise<void> | null = null;
  let followUp = false;
  let stopped = true;
  let lastEnd = Number.NEGATIVE_INFINITY;

  async function runOnce(): Promise<void> {
    try {
      await options.run();
    } catch {
      // A failed run's message is in the vault's status; the scheduler keeps none.
    }
  }

  function request(): Promise<void> {
    if (stopped) return Promise.resolve();
    if (running) {
      followUp = true;
      return running;
    }
    const current = runOnce().then(async () => {
      lastEnd = options.now();
      running = null;
      if (followUp && !stopped) {
        followUp = false;
        await request();
      }
    });
    running = current;
    return current;
  }

  function clearSettle(): void {
    if (settleTimer !== null) options.clearTimeout(settleTimer);
    settleTimer = null;
  }

  return {
    start() {
      if (!stopped) return;
      stopped = false;
      void request();
      intervalTimer = options.setInterval(() => void request(), intervalMs);
    },
    localChange() {
      if (stopped || running) return;
      if (options.now() - lastEnd < SYNC_QUIET_AFTER_RUN_MS) return;
      clearSettle();
      settleTimer = options.setTimeout(() => {
        settleTimer = null;
        void request();
      }, settleMs);
    },
    now: () => request(),
    stop() {
      stopped = true;
      followUp = false;
      clearSettle();
      if (intervalTimer !== null) options.clearInterval(intervalTimer);
      intervalTimer = null;
    },
  };
}
