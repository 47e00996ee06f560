/**
 * Leaves a User Timing mark named "corvane:" + `step`, so the stages of an
 * opening show in the page's timeline (the web inspector, the benchmarks)
 * without a profiler attached. Where the platform has no marks, nothing happens.
 */
export function markStep(step: string): void {
  const timing = (globalThis as { performance?: { mark?: (name: string) => unknown } }).performance;
  try {
    timing?.mark?.(`corvane:${step}`);
  } catch {
    // A timeline that is full or missing is no reason to fail an opening.
  }
}
