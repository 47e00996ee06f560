/**
 * How long engine work may hold the page before it lets pending events run.
 * A yield costs next to nothing in a page (see `yieldThroughWindow`), while a
 * bridge answer or a frame that arrives during a slice waits for all of it: a
 * command that takes several turns of the page waited up to a slice at each.
 */
export const WORK_SLICE_MS = 4;

/**
 * Channels whose message is still on its way. Nothing else refers to them, and
 * a page may collect an unreferenced port with its message undelivered: the
 * yield would then never end, and an opening waiting on it would stall.
 */
const channelsInFlight = new Set<MessageChannel>();
/** How long a yield waits for its message before a timer ends it: far beyond any frame. */
const YIELD_FALLBACK_MS = 250;

/** The message a page posts to itself to come back after pending events; nothing else sends it. */
const YIELD_MESSAGE = "corvane:yield";

/** The page's window, where the script runs in one (not in a worker, not in Node). */
interface PageWindow {
  postMessage(message: unknown, targetOrigin: string): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

function pageWindow(): PageWindow | null {
  const scope = globalThis as { window?: unknown; document?: unknown };
  if (scope.window !== globalThis || typeof scope.document !== "object") return null;
  const candidate = scope.window as Partial<PageWindow>;
  return typeof candidate.postMessage === "function" && typeof candidate.addEventListener === "function" ? (candidate as PageWindow) : null;
}

/** Yields waiting for their message to come back, oldest first. */
const pageYields: (() => void)[] = [];
let pageListening = false;

/**
 * A yield through a message the page posts to itself. In WebKit this costs a
 * few hundredths of a millisecond, where a fresh message channel costs
 * milliseconds (its ports are set up across processes), and an opening or a
 * background fill yields hundreds of times.
 */
function yieldThroughWindow(page: PageWindow): Promise<void> {
  if (!pageListening) {
    pageListening = true;
    page.addEventListener("message", (event) => {
      // Another sender's copy of the message would only end a yield early, which is harmless.
      if (event.data !== YIELD_MESSAGE) return;
      pageYields.shift()?.();
    });
  }
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(fallback);
      resolve();
    };
    // Should the message never come, a timer ends the yield all the same: an
    // opening waiting on a yield must never stall.
    const fallback = setTimeout(() => {
      const waiting = pageYields.indexOf(done);
      if (waiting >= 0) pageYields.splice(waiting, 1);
      resolve();
    }, YIELD_FALLBACK_MS);
    pageYields.push(done);
    page.postMessage(YIELD_MESSAGE, "*");
  });
}

/**
 * Lets pending events run: a macrotask scheduler where the platform has one,
 * else a message the page posts to itself, else a round trip through a
 * message channel, else a zero-delay timer.
 */
export function yieldToEventLoop(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (scheduler && typeof scheduler.yield === "function") return scheduler.yield();
  const page = pageWindow();
  if (page !== null) return yieldThroughWindow(page);
  if (typeof MessageChannel === "function") {
    return new Promise((resolve) => {
      // A channel of its own each time: Node hands a port every message waiting on it in one turn.
      const channel = new MessageChannel();
      channelsInFlight.add(channel);
      const done = () => {
        clearTimeout(fallback);
        if (!channelsInFlight.delete(channel)) return;
        channel.port1.close();
        resolve();
      };
      // Should the message never come, a timer ends the yield all the same.
      const fallback = setTimeout(done, YIELD_FALLBACK_MS);
      channel.port1.onmessage = done;
      channel.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Runs `fn` over the items with at most `limit` in flight; answers the results
 * in input order. The first failure fails the whole.
 */
export async function mapWithConcurrency<T, R>(
  items: readonly T[],
  limit: number,
  fn: (item: T, index: number) => Promise<R>,
): Promise<R[]> {
  const results: R[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await fn(items[index], index);
    }
  };
  const workers: Promise<void>[] = [];
  for (let i = 0; i < Math.min(Math.max(1, limit), items.length); i++) workers.push(worker());
  await Promise.all(workers);
  return results;
}

/** Yields once `sliceMs` (by default `WORK_SLICE_MS`) of work has passed since the last yield, on the given clock. */
export class WorkSlicer {
  private sliceStart: number;

  constructor(
    private readonly clock: () => number,
    private readonly sliceMs = WORK_SLICE_MS,
  ) {
    this.sliceStart = clock();
  }

  async maybeYield(): Promise<void> {
    await this.yieldIfDue();
  }

  /**
   * As `maybeYield`, but null while the slice lasts: a loop over many small
   * steps awaits only the yields, not a settled promise after every step.
   */
  yieldIfDue(): Promise<void> | null {
    if (this.clock() - this.sliceStart <= this.sliceMs) return null;
    return yieldToEventLoop().then(() => {
      this.sliceStart = this.clock();
    });
  }
}

/** What `settleWithin` answers when the promise did not settle in time. */
export const TIMED_OUT: unique symbol = Symbol("timed out");

/**
 * The promise's outcome, or `TIMED_OUT` once `ms` have passed without one:
 * for a wait on another process that must not hold its caller for ever. A
 * late outcome is dropped.
 */
export function settleWithin<T>(promise: Promise<T>, ms: number): Promise<T | typeof TIMED_OUT> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(TIMED_OUT), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
