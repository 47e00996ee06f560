/** How long engine work may hold the page before it lets pending events run. */
export const WORK_SLICE_MS = 12;

/**
 * Channels whose message is still on its way. Nothing else refers to them, and
 * a page may collect an unreferenced port with its message undelivered: the
 * yield would then never end, and an opening waiting on it would stall.
 */
const channelsInFlight = new Set<MessageChannel>();
/** How long a yield waits for its channel's message before a timer ends it: far beyond any frame. */
const YIELD_FALLBACK_MS = 250;

/**
 * Lets pending events run: a macrotask scheduler where the platform has one,
 * else a round trip through a message channel, else a zero-delay timer.
 */
export function yieldToEventLoop(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (scheduler && typeof scheduler.yield === "function") return scheduler.yield();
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
    if (this.clock() - this.sliceStart <= this.sliceMs) return;
    await yieldToEventLoop();
    this.sliceStart = this.clock();
  }
}
