// The canvas view in the real window with the seeded 2,000 cards and 3,000 edges, against a static clone of
// its own world layer in the same page: a wheel pan step to the next frame drawn against writing the same
// transform on the clone, and one pointer move dragging a card with 6 edges against moving the clone's
// card and rewriting its 6 paths. Both sides run interleaved in the same window.
import { pageUi } from "../../tests/desktop/support/ui";
import { inBenchVault } from "./benchVault";
import { seededCanvasText } from "./seededCanvas";

const ROUNDS = 15;
const HUB_EDGES = 6;
const TARGETS = { pan: 1.3, move: 1.5 };
const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface SeededRecord {
  id: string;
  fromNode?: string;
  toNode?: string;
  x?: number;
  y?: number;
  [key: string]: unknown;
}

/** The seeded canvas with its first card joined by exactly six edges, still 3,000 in all. */
function windowCanvas(): { text: string; hub: SeededRecord; hubEdges: string[] } {
  const data = JSON.parse(seededCanvasText()) as { nodes: SeededRecord[]; edges: SeededRecord[] };
  const hub = data.nodes[0]!;
  const others = data.edges.filter((edge) => edge.fromNode !== hub.id && edge.toNode !== hub.id);
  const removed = data.edges.length - others.length;
  for (let i = 0; i < removed; i += 1) others.push({ ...others[i]!, id: `extra${i.toString(16).padStart(11, "0")}` });
  for (let i = 0; i < HUB_EDGES; i += 1) others[i] = { ...others[i]!, fromNode: hub.id, toNode: data.nodes[i + 1]!.id };
  data.edges = others;
  return { text: JSON.stringify(data, null, "\t"), hub, hubEdges: others.slice(0, HUB_EDGES).map((edge) => edge.id) };
}

const MEASURE = `
  const [rounds, hubId, hubEdges] = arguments;
  const surface = document.querySelector(".cv-surface");
  const world = surface.querySelector(".cv-world");
  const clone = world.cloneNode(true);
  clone.style.visibility = "hidden";
  surface.appendChild(clone);
  const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  const show = async (real) => {
    world.style.visibility = real ? "" : "hidden";
    clone.style.visibility = real ? "hidden" : "";
    await frame();
    await frame();
  };
  const box = surface.getBoundingClientRect();
  const result = { pan: { real: [], clone: [] }, move: { real: [], clone: [] } };
  window.__benchCanvas = null;
  (async () => {
    for (let round = 0; round < rounds; round += 1) {
      await show(true);
      let start = performance.now();
      surface.dispatchEvent(new WheelEvent("wheel", { deltaX: 0, deltaY: 7.5, deltaMode: 0, clientX: box.left + 300, clientY: box.top + 300, bubbles: true, cancelable: true }));
      await frame();
      result.pan.real.push(performance.now() - start);
      const transform = world.style.transform;
      await show(false);
      start = performance.now();
      clone.style.transform = transform;
      await frame();
      result.pan.clone.push(performance.now() - start);
      window.__benchProgress = "pan " + round;
    }
    await show(true);
    const card = world.querySelector('.cv-node[data-node-id="' + hubId + '"]');
    const cardBox = card.getBoundingClientRect();
    let x = cardBox.left + cardBox.width / 2;
    const y = cardBox.top + 12;
    const pointer = (type, target) => target.dispatchEvent(new PointerEvent(type, {
      pointerId: 7, pointerType: "mouse", isPrimary: true, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y, bubbles: true, cancelable: true,
    }));
    pointer("pointerdown", card);
    x += 12;
    pointer("pointermove", surface);
    await frame();
    const cloneCard = clone.querySelector('.cv-node[data-node-id="' + hubId + '"]');
    const clonePaths = hubEdges.map((id) => clone.querySelector('.cv-edge[data-edge-id="' + id + '"] .cv-edge__line'));
    const realPaths = hubEdges.map((id) => world.querySelector('.cv-edge[data-edge-id="' + id + '"] .cv-edge__line'));
    for (let round = 0; round < rounds; round += 1) {
      await show(true);
      x += 3;
      let start = performance.now();
      pointer("pointermove", surface);
      await frame();
      result.move.real.push(performance.now() - start);
      const shift = card.style.transform;
      const paths = realPaths.map((path) => path.getAttribute("d"));
      await show(false);
      start = performance.now();
      cloneCard.style.transform = shift;
      clonePaths.forEach((path, i) => path.setAttribute("d", paths[i]));
      await frame();
      result.move.clone.push(performance.now() - start);
      window.__benchProgress = "move " + round;
    }
    pointer("pointerup", surface);
    window.__benchCanvas = result;
  })().catch((error) => (window.__benchCanvas = { error: String(error) }));
`;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

async function main(): Promise<void> {
  const { text, hub, hubEdges } = windowCanvas();
  await inBenchVault("corvane-bench-canvas-", { "Bench.canvas": text }, async (app) => {
    const ui = pageUi(app);
    const view = { x: 500 - (hub.x as number), y: 400 - (hub.y as number), zoom: 1 };
    await app.execute(`${SESSION}.workspace.openView({ type: "canvas", state: { file: "Bench.canvas", view: arguments[0] } });`, view);
    await ui.waitUntil("return document.querySelectorAll('.cv-node').length === 2000 && document.querySelectorAll('.cv-edge').length === 3000;", { timeoutMs: 60_000 });
    await sleep(1500);
    await app.execute(MEASURE, ROUNDS, hub.id, hubEdges);
    let result: { pan: { real: number[]; clone: number[] }; move: { real: number[]; clone: number[] }; error?: string } | null = null;
    const deadline = Date.now() + 600_000;
    while (result === null && Date.now() < deadline) {
      await sleep(500);
      result = await app.execute("return window.__benchCanvas;");
    }
    if (result === null || result.error !== undefined) {
      const progress = await app.execute<string | null>("return window.__benchProgress ?? null;");
      throw new Error(`the measurement failed: ${result?.error ?? `timed out after ${progress ?? "no round"}`}`);
    }
    const pan = median(result.pan.real) / median(result.pan.clone);
    const move = median(result.move.real) / median(result.move.clone);
    console.log(`pan ${median(result.pan.real).toFixed(2)} ms vs ${median(result.pan.clone).toFixed(2)} ms; move ${median(result.move.real).toFixed(2)} ms vs ${median(result.move.clone).toFixed(2)} ms`);
    console.log(`canvas-pan-2000: ${pan.toFixed(2)}x (target <= ${TARGETS.pan.toFixed(2)}x)`);
    console.log(`canvas-move-2000: ${move.toFixed(2)}x (target <= ${TARGETS.move.toFixed(2)}x)`);
  });
}

await main();
