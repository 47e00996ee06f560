// Panning by drag in the real window (build/release/corvane under Xvfb), with real input from xdotool: a
// one-second middle-button drag and a one-second Space+drag over a canvas of 3,000 cards and 3,000 edges at
// 100 %, and the same page's sideways wheel pan as the reference. The page records every frame; a gesture's
// figure is the share of its time spent in frames under 50 ms. The 3-card canvas compares the drag's mean
// frame with the wheel's.
import type { DesktopApp } from "../../tests/desktop/support/app";
import { pageUi } from "../../tests/desktop/support/ui";
import { screenInput, xdotool, type ScreenInput } from "../../tests/desktop/support/xdotool";
import { inBenchVault } from "./benchVault";
import { seededCanvasText } from "./seededCanvas";

const LARGE_CARDS = 3000;
/** A frame at least this long is one the user sees as a stall. */
const SLOW_FRAME_MS = 50;
/** Motion steps of a one-second gesture, one per display refresh. */
const STEPS = 60;
const STEP_SECONDS = "0.016";
const TARGETS = { smoothShare: 0.9, smallDragOverWheel: 1.5 };
const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

const SMALL_CANVAS = JSON.stringify({
  nodes: [
    { id: "a", type: "text", text: "First card", x: 0, y: 0, width: 250, height: 60 },
    { id: "b", type: "text", text: "Second card", x: 400, y: 0, width: 250, height: 60 },
    { id: "c", type: "text", text: "Third card", x: 200, y: 200, width: 250, height: 60 },
  ],
  edges: [
    { id: "ab", fromNode: "a", toNode: "b" },
    { id: "bc", fromNode: "b", toNode: "c" },
  ],
}, null, "\t");

// Records the time of every frame and the span of each gesture, from its first input event to its last.
const RECORD = `
  const state = { frames: [], start: null, end: null, events: 0 };
  window.__benchFrames = state;
  const tick = (now) => {
    state.frames.push(now);
    if (window.__benchFrames === state) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const seen = (event) => {
    if (event.type === "pointermove" && event.buttons === 0) return;
    state.start ??= event.timeStamp;
    state.end = event.timeStamp;
    state.events += 1;
  };
  for (const type of ["pointerdown", "pointermove", "pointerup", "wheel"]) window.addEventListener(type, seen, { capture: true, passive: true });
  state.off = () => {
    for (const type of ["pointerdown", "pointermove", "pointerup", "wheel"]) window.removeEventListener(type, seen, { capture: true });
  };
`;

const COLLECT = `
  const state = window.__benchFrames;
  window.__benchFrames = null;
  state.off();
  return { frames: state.frames, start: state.start, end: state.end, events: state.events };
`;

interface Recording {
  frames: number[];
  start: number | null;
  end: number | null;
  events: number;
}

interface GestureFrames {
  /** Milliseconds from the gesture's first input to the first frame after its last. */
  total: number;
  /** The part of `total` spent in frames under the slow-frame limit. */
  smooth: number;
  count: number;
  longest: number;
}

/** The frames that cover a gesture: from the one it started in to the first drawn after it ended. */
function gestureFrames(recording: Recording): GestureFrames {
  const { frames, start, end } = recording;
  if (start === null || end === null) throw new Error("the page saw no input of the gesture");
  const first = Math.max(0, frames.findIndex((at) => at > start) - 1);
  let last = frames.findIndex((at) => at > end);
  if (last < 0) last = frames.length - 1;
  let total = 0;
  let smooth = 0;
  let longest = 0;
  for (let i = first + 1; i <= last; i += 1) {
    const length = frames[i]! - frames[i - 1]!;
    total += length;
    if (length < SLOW_FRAME_MS) smooth += length;
    longest = Math.max(longest, length);
  }
  return { total, smooth, count: last - first, longest };
}

type Gesture = "middle-drag" | "space-drag" | "wheel";

/** One second of real input over the surface's centre. */
async function perform(app: DesktopApp, screen: ScreenInput, gesture: Gesture): Promise<GestureFrames> {
  const ui = pageUi(app);
  const rect = await ui.rect(".cv-surface");
  const centre = screen.toScreen(rect.x + rect.width / 2, rect.y + rect.height / 2);
  await xdotool("mousemove", String(centre.x - 100), String(centre.y));
  await app.execute("document.querySelector('.cv-surface').focus();");
  await sleep(300);
  await app.execute(RECORD);
  await sleep(200);
  const steps: string[] = [];
  for (let i = 0; i < STEPS; i += 1) {
    // xdotool waits its repeat delay (100 ms) after every click unless told otherwise, which would give the
    // wheel a sixth of the drag's input rate and mostly idle frames.
    if (gesture === "wheel") steps.push("click", "--delay", "0", "7", "sleep", STEP_SECONDS);
    else steps.push("mousemove_relative", "--", "-6", "-2", "sleep", STEP_SECONDS);
  }
  if (gesture === "middle-drag") await xdotool("mousedown", "2", ...steps, "mouseup", "2");
  else if (gesture === "space-drag") await xdotool("keydown", "space", "mousedown", "1", ...steps, "mouseup", "1", "keyup", "space");
  else await xdotool(...steps);
  await sleep(800);
  const recording = await app.execute<Recording>(COLLECT);
  if (recording.events < 3) throw new Error(`the page saw only ${recording.events} input events of the ${gesture}`);
  return gestureFrames(recording);
}

async function openCanvas(app: DesktopApp, file: string, view: { x: number; y: number; zoom: number }, cards: number): Promise<void> {
  const ui = pageUi(app);
  await app.execute(`${SESSION}.workspace.openView({ type: "canvas", state: { file: arguments[0], view: arguments[1] } });`, file, view);
  await ui.waitUntil(`return document.querySelectorAll('.cv-node').length === ${cards};`, { timeoutMs: 60_000 });
  await sleep(1500);
}

const share = (frames: GestureFrames) => (frames.total > 0 ? frames.smooth / frames.total : 0);
const mean = (frames: GestureFrames) => frames.total / Math.max(frames.count, 1);
const describe = (name: string, frames: GestureFrames) =>
  `${name}: ${(share(frames) * 100).toFixed(1)} % of ${frames.total.toFixed(0)} ms in frames under ${SLOW_FRAME_MS} ms; ${frames.count} frames, mean ${mean(frames).toFixed(1)} ms, longest ${frames.longest.toFixed(0)} ms`;

async function main(): Promise<void> {
  await inBenchVault("corvane-bench-drag-", { "Large.canvas": seededCanvasText(LARGE_CARDS), "Small.canvas": SMALL_CANVAS }, async (app) => {
    const screen = await screenInput(app);
    // 100 % over the middle of the seeded board, where cards and edges fill the view.
    await openCanvas(app, "Large.canvas", { x: -9300, y: -9500, zoom: 1 }, LARGE_CARDS);
    const largeWheel = await perform(app, screen, "wheel");
    const largeMiddle = await perform(app, screen, "middle-drag");
    const largeSpace = await perform(app, screen, "space-drag");
    await openCanvas(app, "Small.canvas", { x: 300, y: 200, zoom: 1 }, 3);
    const smallWheel = await perform(app, screen, "wheel");
    const smallMiddle = await perform(app, screen, "middle-drag");
    console.log(describe(`wheel pan, ${LARGE_CARDS} cards`, largeWheel));
    console.log(describe(`middle-button drag, ${LARGE_CARDS} cards`, largeMiddle));
    console.log(describe(`Space+drag, ${LARGE_CARDS} cards`, largeSpace));
    console.log(describe("wheel pan, 3 cards", smallWheel));
    console.log(describe("middle-button drag, 3 cards", smallMiddle));
    // The share is a fraction of the gesture's time, so its target is a floor.
    const worstDrag = Math.min(share(largeMiddle), share(largeSpace));
    console.log(`canvas-drag-pan-3000-smooth-share: ${worstDrag.toFixed(2)}x (target >= ${TARGETS.smoothShare.toFixed(2)}x)`);
    console.log(`canvas-drag-pan-3-frame: ${(mean(smallMiddle) / mean(smallWheel)).toFixed(2)}x (target <= ${TARGETS.smallDragOverWheel.toFixed(2)}x)`);
  });
}

await main();
