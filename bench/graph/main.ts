// Times the graph's data and layout over a seeded vault of 10,000 notes against
// the same run's references: the engine calls the data is made from, and d3-force
// alone with the same forces, settings, start positions and tick count.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation, forceX, forceY, type SimulationLinkDatum, type SimulationNodeDatum } from "d3-force";
import { mulberry32 } from "../../web/core/src/index";
import { GraphSimulation, alphaDecayFor, buildGraphData, type GraphData, type GraphQuery } from "../../web/graph/src/index";
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { generateVault } from "../engine/vault";

/** `--notes N` measures another size (for profiling); the figures are named for 10,000. */
const NOTES = Number(process.argv[process.argv.indexOf("--notes") + 1]) || 10_000;
const DATA_ROUNDS = 7;
const LAYOUT_ROUNDS = 3;
const DATA_TARGET = 1.5;
const LAYOUT_TARGET = 1.1;
const QUERY: GraphQuery = { showTags: false, showAttachments: false, showUnresolved: false, showOrphans: true, colorGroups: [] };

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function time(run: () => unknown): number {
  gc();
  const start = performance.now();
  run();
  return performance.now() - start;
}

function line(name: string, ratio: number, target: number, detail: string): void {
  console.log(`# ${name}: ${detail}`);
  console.log(`${name}: ${ratio.toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
}

interface BenchNode extends SimulationNodeDatum {
  radius: number;
}

/** d3-force alone with the layout's forces for this graph, from the given start positions, for `ticks` ticks. */
function referenceLayout(data: GraphData, start: { x: number; y: number }[], ticks: number): number {
  const index = new Map(data.nodes.map((node, at) => [node.id, at]));
  const seen = new Set<string>();
  const links: SimulationLinkDatum<BenchNode>[] = [];
  const neighbours = new Array<number>(data.nodes.length).fill(0);
  for (const link of data.links) {
    const a = index.get(link.source)!;
    const b = index.get(link.target)!;
    const key = a < b ? `${a}:${b}` : `${b}:${a}`;
    if (a === b || seen.has(key)) continue;
    seen.add(key);
    links.push({ source: a, target: b });
    neighbours[a] += 1;
    neighbours[b] += 1;
  }
  const nodes: BenchNode[] = data.nodes.map((node, at) => ({ x: start[at].x, y: start[at].y, vx: 0, vy: 0, radius: node.size }));
  const large = nodes.length > 2_500;
  const simulation = forceSimulation(nodes).stop().randomSource(mulberry32(1)).alphaMin(0.001).velocityDecay(0.4).alphaDecay(alphaDecayFor(nodes.length)).alpha(1);
  simulation.force(
    "link",
    forceLink(links)
      .distance(42)
      .strength((link) => 1 / Math.max(1, Math.min(neighbours[(link.source as BenchNode).index!], neighbours[(link.target as BenchNode).index!])))
      .iterations(1),
  );
  simulation.force("charge", forceManyBody().strength(-90).theta(large ? 1.3 : 0.9).distanceMax(large ? 280 : 600));
  simulation.force("x", forceX(0).strength(0.08));
  simulation.force("y", forceY(0).strength(0.08));
  simulation.force("center", forceCenter(0, 0));
  if (!large) simulation.force("collide", forceCollide<BenchNode>().radius((node) => node.radius + 1.5).strength(0.7).iterations(1));
  return time(() => {
    for (let tick = 0; tick < ticks; tick += 1) simulation.tick();
  });
}

async function main(): Promise<void> {
  const vault = generateVault({ notes: NOTES });
  const engine = createVaultEngine({ fs: new MemoryVaultFs(vault.files), name: "Bench" });
  await engine.open();

  // Data: buildGraphData against the engine calls it makes.
  const ours: number[] = [];
  const reference: number[] = [];
  let data: GraphData = { nodes: [], links: [] };
  for (let round = 0; round < DATA_ROUNDS; round += 1) {
    reference.push(
      time(() => {
        let count = 0;
        const notes = engine.allNotes();
        count += engine.allFiles().length;
        for (const note of notes) count += engine.getOutgoingLinks(note.path).length;
        return count;
      }),
    );
    ours.push(time(() => (data = buildGraphData(engine, QUERY))));
  }
  line("graph-data-10k", median(ours) / median(reference), DATA_TARGET, `buildGraphData ${median(ours).toFixed(1)} ms, engine calls ${median(reference).toFixed(1)} ms; ${data.nodes.length} nodes, ${data.links.length} links`);

  // Layout: from setData to rest, against d3-force alone over the same start and tick count.
  const layoutOurs: number[] = [];
  const layoutReference: number[] = [];
  let ticks = 0;
  for (let round = 0; round < LAYOUT_ROUNDS; round += 1) {
    gc();
    let start: { x: number; y: number }[] = [];
    const began = performance.now();
    const simulation = new GraphSimulation(data);
    start = simulation.nodes.map((node) => ({ x: node.x, y: node.y }));
    ticks = 0;
    while (simulation.tick()) ticks += 1;
    ticks += 1;
    layoutOurs.push(performance.now() - began);
    simulation.dispose();
    layoutReference.push(referenceLayout(data, start, ticks));
  }
  line("graph-layout-10k", median(layoutOurs) / median(layoutReference), LAYOUT_TARGET, `GraphSimulation ${median(layoutOurs).toFixed(0)} ms, d3-force ${median(layoutReference).toFixed(0)} ms, ${ticks} ticks`);
  await engine.close();
}

declare const process: { argv: string[] };

void main();
