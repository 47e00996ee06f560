// The background fill after an opening: resolving the notes' links, filing
// their lookups, link keys and backlinks, and handing them to the full-text
// library, in slices that leave the page its frames.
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
    while (
      core.openPromise !== null &&
      (store.search.pendingCount > 0 || store.unfiledLookupCount > 0 || store.unfiledLinkKeyCount > 0 || store.unfiledBacklinkCount > 0)
    ) {
      // Search entries first: a search or a panel soon after opening would otherwise make them all at once.
      if (store.search.queuedCount > 0) store.search.settle(SEARCH_ENTRY_FILL_BATCH);
      else if (store.unfiledLookupCount > 0) store.fileLookups(LINK_KEY_FILL_BATCH);
      // Link keys before resolutions: with them, the backlinks of one note are found without waiting for the rest.
      else if (store.unfiledLinkKeyCount > 0) store.fileLinkKeys(LINK_KEY_FILL_BATCH);
      else if (store.unresolvedCount > 0) store.resolvePending(RESOLVE_FILL_BATCH);
      else if (store.unfiledBacklinkCount > 0) store.fileBacklinks(LINK_KEY_FILL_BATCH);
      else store.search.flushLibrary(LIBRARY_FILL_BATCH);
      await slicer.maybeYield();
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
