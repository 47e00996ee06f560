// Decorating text the parser reached away from the screen later. A key pressed
// before the background parser has reached the cursor makes the parser run on
// toward the screen, and the background parser itself goes through the rest
// of the note in long steps; decorating all the text either passed at once
// would make the key, or the frame, wait for blocks nobody sees. Those blocks
// are left for an idle moment instead, and decorated at once should the
// screen come near them.
import { StateEffect, StateField } from "@codemirror/state";
import { type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import type { Span } from "./spans";

/** Where the screen of the editor showing a state was at its last update; from is -1 before any editor showed it. */
export interface ScreenSpan {
  from: number;
  to: number;
}

/**
 * The screen span of the editor showing the state, one object per editor
 * that the editor keeps up to date. Without an editor it stays unknown and
 * everything the parser reaches is decorated at once.
 */
export const screenSpan = StateField.define<ScreenSpan>({
  create: () => ({ from: -1, to: -1 }),
  update: (value) => value,
});

/** Text this close to the screen is decorated at once when the parser reaches it. */
export const SCREEN_MARGIN_CHARS = 20_000;

/** How much deferred text one idle step decorates. */
export const DEFERRED_STEP_CHARS = 60_000;

/**
 * Asks the block decorations to decorate deferred text: all of it near the
 * screen, and further text up to `DEFERRED_STEP_CHARS`.
 */
export const decorateDeferred = StateEffect.define<null>();

/**
 * The part of `span` within `SCREEN_MARGIN_CHARS` of the screen (all of it
 * while the screen is unknown), or null for none. A span that only touches
 * the edge of that margin (as the part left for later after the near part
 * was taken does) is not near.
 */
export function nearScreen(screen: ScreenSpan, span: Span): Span | null {
  if (screen.from < 0) return span;
  const from = Math.max(span.from, screen.from - SCREEN_MARGIN_CHARS);
  const to = Math.min(span.to, screen.to + SCREEN_MARGIN_CHARS);
  return from < to ? { from, to } : null;
}

const IDLE_TIMEOUT_MS = 200;

/**
 * Keeps `screenSpan` current and has the deferred text of `deferredOf(state)`
 * decorated: at once (before the screen is painted) when the screen comes
 * near it, otherwise when the page is idle.
 */
export function deferredBlockDecorator(deferredOf: (view: EditorView) => readonly Span[]) {
  return ViewPlugin.fromClass(
    class {
      private idle: number | null = null;
      private urgent = false;
      private destroyed = false;
      constructor(readonly view: EditorView) {
        this.track(view);
      }
      update(update: ViewUpdate) {
        this.track(update.view);
      }
      private track(view: EditorView) {
        const screen = view.state.field(screenSpan);
        screen.from = view.viewport.from;
        screen.to = view.viewport.to;
        const deferred = deferredOf(view);
        if (deferred.length === 0) return;
        const near = deferred.some((span) => nearScreen(screen, span) !== null);
        if (near && !this.urgent) {
          this.urgent = true;
          queueMicrotask(() => {
            this.urgent = false;
            if (!this.destroyed && deferredOf(this.view).length > 0) this.view.dispatch({ effects: decorateDeferred.of(null) });
          });
        } else if (!near && this.idle === null) {
          this.idle = whenIdle(() => {
            this.idle = null;
            if (!this.destroyed && deferredOf(this.view).length > 0) this.view.dispatch({ effects: decorateDeferred.of(null) });
          });
        }
      }
      destroy() {
        this.destroyed = true;
        if (this.idle !== null) cancelIdle(this.idle);
      }
    },
  );
}

function whenIdle(run: () => void): number {
  return typeof requestIdleCallback === "function" ? requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS }) : (setTimeout(run, 0) as unknown as number);
}

function cancelIdle(handle: number): void {
  if (typeof cancelIdleCallback === "function") cancelIdleCallback(handle);
  else clearTimeout(handle);
}
