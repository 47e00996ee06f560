// Slicing the background work that follows an opening so that the page keeps
// drawing. A yield lets pending events run, but in WebKit a page that always
// has another task waiting may put off drawing: a busy machine showed the
// background fill's 4 ms slices, each followed by a yield, running back to back
// for hundreds of milliseconds without a frame.
import { WORK_SLICE_MS, yieldToEventLoop } from "./concurrency";

/** Work that has gone on this long since the page last drew waits for it to draw. */
const FRAME_DUE_MS = 24;
/** A frame that does not come this soon (a hidden page draws none) is not waited for any longer. */
const FRAME_WAIT_MAX_MS = 100;
/** The watch on the page's frames ends once no slicer has yielded for this long. */
const WATCH_IDLE_MS = 250;

interface FramePage {
  requestAnimationFrame(callback: () => void): number;
  document: { visibilityState: string };
  performance: { now(): number };
}

/** The page, where the work runs in a visible one (not in a worker, not in Node). */
function visiblePage(): FramePage | null {
  const scope = globalThis as Partial<FramePage> & { window?: unknown };
  if (scope.window !== globalThis || typeof scope.requestAnimationFrame !== "function") return null;
  if (scope.document?.visibilityState !== "visible" || typeof scope.performance?.now !== "function") return null;
  return scope as FramePage;
}

/** When the page last drew, watched while slicers run. */
let lastFrameAt = Number.NEGATIVE_INFINITY;
let lastYieldAt = Number.NEGATIVE_INFINITY;
let watching = false;

function watchFrames(page: FramePage): void {
  lastYieldAt = page.performance.now();
  if (watching) return;
  watching = true;
  lastFrameAt = lastYieldAt;
  const onFrame = () => {
    const now = page.performance.now();
    lastFrameAt = now;
    if (now - lastYieldAt > WATCH_IDLE_MS) watching = false;
    else page.requestAnimationFrame(onFrame);
  };
  page.requestAnimationFrame(onFrame);
}

/** Resolves once the page has drawn its next frame and handled what waited, or after the longest wait. */
function afterNextFrame(page: FramePage): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(fallback);
      resolve();
    };
    const fallback = setTimeout(finish, FRAME_WAIT_MAX_MS);
    // The frame's callbacks run before it is drawn: the work goes on in a task after it.
    page.requestAnimationFrame(() => void yieldToEventLoop().then(finish));
  });
}

/**
 * Yields once `sliceMs` of work has passed since the last yield (as
 * `WorkSlicer` does); in a visible page, a yield that finds the page has not
 * drawn for a while waits until it has.
 */
export class FrameSlicer {
  private sliceStart: number;

  constructor(
    private readonly clock: () => number,
    private readonly sliceMs = WORK_SLICE_MS,
  ) {
    this.sliceStart = clock();
  }

  async maybeYield(): Promise<void> {
    if (this.clock() - this.sliceStart <= this.sliceMs) return;
    const page = visiblePage();
    if (page === null) await yieldToEventLoop();
    else {
      watchFrames(page);
      if (page.performance.now() - lastFrameAt > FRAME_DUE_MS) await afterNextFrame(page);
      else await yieldToEventLoop();
    }
    this.sliceStart = this.clock();
  }
}
