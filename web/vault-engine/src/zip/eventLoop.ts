/** How long archive work may hold the page before it lets pending events run. */
export const ARCHIVE_SLICE_MS = 12;

/** Lets pending events (input, painting) run before the work goes on. */
export function yieldToEventLoop(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (scheduler && typeof scheduler.yield === "function") return scheduler.yield();
  if (typeof MessageChannel === "function") {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Yields once at least `ARCHIVE_SLICE_MS` of work has passed since the last yield. */
export class WorkSlicer {
  private sliceStart = performance.now();

  async maybeYield(): Promise<void> {
    if (performance.now() - this.sliceStart < ARCHIVE_SLICE_MS) return;
    await yieldToEventLoop();
    this.sliceStart = performance.now();
  }
}
