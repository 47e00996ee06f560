// The background fill after an opening: resolving the notes' links, filing
// their lookups, link keys and backlinks, and handing them to the full-text
// library, in slices that leave the page its frames.
import { piecesWaitInCacheTexts, takeOutWaitingPieces } from "./cachedText";
import { WorkSlicer, yieldToEventLoop } from "./concurrency";
import type { EngineCore } from "./engineCore";
import { markStep } from "./timingMarks";

/*
 * The background fill after an opening works in small steps, the slicer
 * deciding after each whether the page's turn has come. A step must stay far
 * below a frame on a slow or busy machine, where one step of a few hundred
 * notes held the page for 100 ms and more; a clock reading per step is cheap.
 */
/** Notes handed to (or taken out of) the full-text library per step. */
const LIBRARY_FILL_BATCH = 1;
/** Notes whose lookups, backlinks or link keys are filed per step. */
const LINK_KEY_FILL_BATCH = 40;
/** Search entries made per step. */
const SEARCH_ENTRY_FILL_BATCH = 20;
/** Notes whose links are resolved per step. */
const RESOLVE_FILL_BATCH = 8;
/** Pieces taken out of the index cache's text per step (a note's text, its lists, ...). */
const TAKE_OUT_FILL_BATCH = 32;

/** A step of the fill that holds the page this long or longer leaves a measure on the page's timeline. */
const LONG_STEP_MS = 20;

/** What the fill does in one step, by the work that is left. */
type FillStep = "entries" | "lookups" | "link-keys" | "links" | "backlinks" | "cache-text" | "library" | "slice";

/**
 * Leaves a User Timing measure "corvane:fill-" + `step` from `start` to `end`
 * (the page's clock), so that a long frame after an opening can be matched to
 * the fill's step that held it.
 */
function measureStep(step: FillStep, start: number, end: number): void {
  const timing = (globalThis as { performance?: { measure?: (name: string, options: { start: number; end: number }) => unknown } }).performance;
  try {
    timing?.measure?.(`corvane:fill-${step}`, { start, end });
  } catch {
    // A timeline that is full or missing is no reason to stop the fill.
  }
}

/** A page whose frames do not come (a hidden one) holds the fill back no longer than this. */
const FRAME_WAIT_LIMIT_MS = 100;

/** Resolves once the change batch pending now has gone out and, in a page, the next frame has drawn it. */
function afterChangeDrawn(core: EngineCore): Promise<void> {
  return new Promise((resolve) => {
    // The batch's timer was set before this one, with no longer a delay: it fires first, and views draw in its turn.
    setTimeout(() => {
      const page = globalThis as { requestAnimationFrame?: (callback: () => void) => number };
      if (typeof page.requestAnimationFrame !== "function") {
        resolve();
        return;
      }
      const limit = setTimeout(resolve, FRAME_WAIT_LIMIT_MS);
      page.requestAnimationFrame(() => {
        clearTimeout(limit);
        resolve();
      });
    }, core.updateBatchMs);
  });
}

/** Resolves the notes' links, files their link keys and backlinks, and hands them to the full-text library, in slices once the vault is open. */
export function startLibraryFill(core: EngineCore): void {
  if (core.libraryFill) return;
  // Started by a change to the open vault: the views showing the change draw it before the fill takes a slice.
  const afterChange = core.opened;
  const fill = async () => {
    if (afterChange) await afterChangeDrawn(core);
    // Never inside the change that started it: saves and renames answer first.
    await yieldToEventLoop();
    const slicer = new WorkSlicer(core.monotonic);
    const store = core.store;
    let lastStep: FillStep | null = null;
    let sliceStarted = core.monotonic();
    while (
      core.openPromise !== null &&
      (store.search.pendingCount > 0 ||
        store.unfiledLookupCount > 0 ||
        store.unfiledLinkKeyCount > 0 ||
        store.unfiledBacklinkCount > 0 ||
        piecesWaitInCacheTexts())
    ) {
      // Search entries first: a search or a panel soon after opening would otherwise make them all at once.
      const step: FillStep =
        store.search.queuedCount > 0
          ? "entries"
          : store.unfiledLookupCount > 0
            ? "lookups"
            : // Link keys before resolutions: with them, the backlinks of one note are found without waiting for the rest.
              store.unfiledLinkKeyCount > 0
              ? "link-keys"
              : store.unresolvedCount > 0
                ? "links"
                : store.unfiledBacklinkCount > 0
                  ? "backlinks"
                  : // Before the library, which reads the notes one at a time: the cache's text, which all that was
                    // read from it holds, goes at once rather than when the last note is read.
                    piecesWaitInCacheTexts()
                    ? "cache-text"
                    : "library";
      if (step !== lastStep) markStep(`fill-${step}`);
      lastStep = step;
      const started = core.monotonic();
      if (step === "entries") store.search.settle(SEARCH_ENTRY_FILL_BATCH);
      else if (step === "lookups") store.fileLookups(LINK_KEY_FILL_BATCH);
      else if (step === "link-keys") store.fileLinkKeys(LINK_KEY_FILL_BATCH);
      else if (step === "links") store.resolvePending(RESOLVE_FILL_BATCH);
      else if (step === "backlinks") store.fileBacklinks(LINK_KEY_FILL_BATCH);
      else if (step === "cache-text") takeOutWaitingPieces(TAKE_OUT_FILL_BATCH);
      else store.search.flushLibrary(LIBRARY_FILL_BATCH);
      const ended = core.monotonic();
      if (ended - started >= LONG_STEP_MS) measureStep(step, started, ended);
      const turn = slicer.yieldIfDue();
      if (turn !== null) {
        if (ended - sliceStarted >= LONG_STEP_MS) measureStep("slice", sliceStarted, ended);
        await turn;
        sliceStarted = core.monotonic();
      }
    }
    markStep("fill-done");
  };
  core.libraryFill = fill().finally(() => {
    core.libraryFill = null;
  });
}

/** Resolves when the full-text library holds every indexed note (searches never need to wait for it). */
export async function whenSearchReady(core: EngineCore): Promise<void> {
  while (core.libraryFill) await core.libraryFill;
  core.store.search.flushLibrary();
}
