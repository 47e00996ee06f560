// One frame of a settled 10,000-note graph at the fit zoom, drawn by the graph
// renderer, against the same links drawn as one path and the nodes as one path
// of arcs on the same canvas.
import { GraphRenderer, mulberry32ForBench, type GraphData, type GraphLink, type GraphNode } from "./graphBench";

const NOTES = 10_000;
const LINKS = 25_000;
const FRAMES = 15;

function seededGraph(): GraphData {
  const random = mulberry32ForBench(7);
  const ids = Array.from({ length: NOTES }, (_, index) => `Notes ${index % 250}/Note ${String(index).padStart(5, "0")}.md`).sort();
  const nodes: GraphNode[] = ids.map((id, index) => ({
    id,
    kind: "note",
    label: `Note ${index} about ${["gardens", "music", "travel", "design"][index % 4]}`,
    folder: id.slice(0, id.lastIndexOf("/")),
    tags: [],
    inDegree: 0,
    outDegree: 0,
    degree: 0,
    size: 3 + Math.round(random() * 90) / 10,
    path: id,
  }));
  const seen = new Set<string>();
  const links: GraphLink[] = [];
  while (links.length < LINKS) {
    const a = Math.floor(random() * NOTES);
    // Links mostly stay near their note, as notes in one folder link each other.
    const b = Math.min(NOTES - 1, Math.max(0, a + Math.floor((random() - 0.5) * 400)));
    const key = `${a}:${b}`;
    if (a === b || seen.has(key)) continue;
    seen.add(key);
    links.push({ source: ids[a], target: ids[b], kind: "link", count: 1, thickness: 1 });
  }
  links.sort((x, y) => (x.source < y.source ? -1 : x.source > y.source ? 1 : x.target < y.target ? -1 : 1));
  return { nodes, links };
}

const nextFrame = () => new Promise<number>((done) => requestAnimationFrame(done));

async function measure(): Promise<{ ours: number[]; plain: number[] }> {
  const canvas = document.getElementById("graph") as HTMLCanvasElement;
  const data = seededGraph();
  const renderer = new GraphRenderer(canvas, { reducedMotion: true });
  renderer.setData(data);
  while (renderer.simulation.active) await nextFrame();
  renderer.fit();
  for (let frame = 0; frame < 5; frame += 1) await nextFrame();

  const ours: number[] = [];
  for (let frame = 0; frame < FRAMES; frame += 1) {
    // Callbacks of one frame run in the order they were asked for: start, the renderer's draw, end.
    let start = 0;
    requestAnimationFrame(() => (start = performance.now()));
    renderer.setTransform(renderer.getTransform());
    const end = await new Promise<number>((done) =>
      requestAnimationFrame(() => {
        // Reading a pixel makes the drawing happen now, as it does for the plain drawing below.
        canvas.getContext("2d")!.getImageData(0, 0, 1, 1);
        done(performance.now());
      }),
    );
    ours.push(end - start);
  }

  const context = canvas.getContext("2d")!;
  const { x, y, k } = renderer.getTransform();
  const positions = renderer.simulation.nodes;
  const index = new Map(data.nodes.map((node, at) => [node.id, at]));
  const plain: number[] = [];
  for (let frame = 0; frame < FRAMES; frame += 1) {
    await nextFrame();
    const start = performance.now();
    context.setTransform(canvas.width / canvas.clientWidth, 0, 0, canvas.height / canvas.clientHeight, 0, 0);
    context.fillStyle = "#121214";
    context.fillRect(0, 0, canvas.clientWidth, canvas.clientHeight);
    context.strokeStyle = "#3a3a41";
    context.lineWidth = 1;
    context.beginPath();
    for (const link of data.links) {
      const a = positions[index.get(link.source)!];
      const b = positions[index.get(link.target)!];
      context.moveTo(a.x * k + x, a.y * k + y);
      context.lineTo(b.x * k + x, b.y * k + y);
    }
    context.stroke();
    context.fillStyle = "#8f8c86";
    context.beginPath();
    data.nodes.forEach((node, at) => {
      const px = positions[at].x * k + x;
      const py = positions[at].y * k + y;
      const r = Math.max(1.6, node.size * Math.pow(k, 0.55));
      context.moveTo(px + r, py);
      context.arc(px, py, r, 0, 2 * Math.PI);
    });
    context.fill();
    // Reading a pixel makes the drawing happen now, as the frame's own painting would.
    context.getImageData(0, 0, 1, 1);
    plain.push(performance.now() - start);
  }
  renderer.dispose();
  return { ours, plain };
}

declare global {
  interface Window {
    benchReady: boolean;
    benchResult: Promise<{ ours: number[]; plain: number[] }>;
  }
}

window.benchResult = measure();
window.benchReady = true;
