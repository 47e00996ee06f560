import { mulberry32 } from "@corvane/core";
import {
  forceCenter,
  forceCollide,
  forceLink,
  forceManyBody,
  forceSimulation,
  forceX,
  forceY,
  type Simulation,
  type SimulationLinkDatum,
  type SimulationNodeDatum,
} from "d3-force";
import type { GraphData } from "./graphData";

/** The forces of the layout; the view may change the first four. */
export interface GraphForces {
  /** Gravity towards the origin, 0 to 1. */
  readonly center: number;
  /** Repulsion between all nodes (the many-body strength is minus this). */
  readonly repel: number;
  readonly linkForce: number;
  readonly linkDistance: number;
  /** Accuracy of the approximated repulsion; larger is coarser. */
  readonly theta: number;
  readonly collide: boolean;
}

/** The forces a layout starts with. */
export const GRAPH_FORCE_DEFAULTS: GraphForces = Object.freeze({ center: 0.08, repel: 90, linkForce: 1, linkDistance: 42, theta: 0.9, collide: true });

/** A node as the simulation moves it. */
export interface SimulationNode extends SimulationNodeDatum {
  readonly id: string;
  index: number;
  x: number;
  y: number;
  vx: number;
  vy: number;
  fx?: number | null;
  fy?: number | null;
  radius: number;
}

/** One undirected link between two simulation nodes, by index. */
export interface SimulationLink extends SimulationLinkDatum<SimulationNode> {
  source: number | SimulationNode;
  target: number | SimulationNode;
}

const REST_ALPHA = 0.001;
const VELOCITY_DECAY = 0.4;
const LARGE_GRAPH_NODES = 2_500;
const LARGE_GRAPH_THETA = 1.3;
const REPEL_REACH = 600;
const LARGE_REPEL_REACH = 280;
const COLLIDE_PADDING = 1.5;
const COLLIDE_STRENGTH = 0.7;
const DRAG_ALPHA_TARGET = 0.3;
const REHEAT_FRESH = 1;
const REHEAT_NEW_NODES = 0.5;
const REHEAT_SAME = 0.3;

/** How many ticks a graph of `count` nodes takes to cool from alpha 1. */
export function coolingTicks(count: number): number {
  if (count <= 1_500) return 300;
  if (count >= 5_000) return 110;
  return Math.round(300 - ((count - 1_500) / 3_500) * 190);
}

/** The alpha decay per tick that cools a graph of `count` nodes in its cooling time. */
export function alphaDecayFor(count: number): number {
  return 1 - Math.pow(REST_ALPHA, 1 / coolingTicks(count));
}

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

/**
 * The graph's force layout: d3-force driven only by `tick` and `advance` (never
 * by a timer of its own), seeded so that the same graph always lands the same way.
 */
export class GraphSimulation {
  #simulation: Simulation<SimulationNode, SimulationLink> | null;
  #forces: GraphForces;
  #random: () => number;
  #nodes: SimulationNode[] = [];
  #nodeIndex = new Map<string, number>();
  #links: SimulationLink[] = [];
  #neighbourCount: number[] = [];
  #dragged = new Set<string>();
  #restListeners = new Set<() => void>();
  #atRest = true;

  constructor(data: GraphData, forces: Partial<GraphForces> = {}, options: { seed?: number } = {}) {
    this.#forces = { ...GRAPH_FORCE_DEFAULTS, ...definedOnly(forces) };
    this.#random = mulberry32(options.seed ?? 1);
    this.#simulation = forceSimulation<SimulationNode, SimulationLink>([])
      .stop()
      .randomSource(this.#random)
      .alphaMin(REST_ALPHA)
      .velocityDecay(VELOCITY_DECAY)
      .alpha(0);
    this.setData(data);
  }

  get nodes(): readonly SimulationNode[] {
    return this.#nodes;
  }

  get links(): readonly SimulationLink[] {
    return this.#links;
  }

  /** The simulation's current energy. */
  get alpha(): number {
    return this.#simulation?.alpha() ?? 0;
  }

  get active(): boolean {
    if (!this.#simulation) return false;
    return this.#dragged.size > 0 || this.#simulation.alpha() >= REST_ALPHA;
  }

  getForces(): GraphForces {
    return this.#forces;
  }

  setData(data: GraphData): void {
    const simulation = this.#simulation;
    if (!simulation) return;
    const previous = new Map(this.#nodes.map((node) => [node.id, node]));
    const hadNodes = this.#nodes.length > 0;
    const indexById = new Map<string, number>();
    data.nodes.forEach((node, index) => indexById.set(node.id, index));

    const neighbours: number[][] = data.nodes.map(() => []);
    const links: SimulationLink[] = [];
    const seen = new Set<string>();
    for (const link of data.links) {
      const a = indexById.get(link.source);
      const b = indexById.get(link.target);
      if (a === undefined || b === undefined || a === b) continue;
      const key = a < b ? `${a}:${b}` : `${b}:${a}`;
      if (seen.has(key)) continue;
      seen.add(key);
      links.push({ source: a, target: b });
      neighbours[a].push(b);
      neighbours[b].push(a);
    }

    const nodes: SimulationNode[] = new Array(data.nodes.length);
    const placed: boolean[] = new Array(data.nodes.length).fill(false);
    data.nodes.forEach((node, index) => {
      const old = previous.get(node.id);
      if (old) {
        nodes[index] = { id: node.id, index, x: old.x, y: old.y, vx: old.vx, vy: old.vy, fx: old.fx ?? null, fy: old.fy ?? null, radius: node.size };
        placed[index] = true;
      }
    });
    let placedNew = false;
    const count = Math.max(data.nodes.length, 1);
    const distance = this.#forces.linkDistance;
    data.nodes.forEach((node, index) => {
      if (placed[index]) return;
      const angle = 2 * Math.PI * this.#random();
      const anchor = neighbours[index].find((other) => placed[other]);
      let x: number;
      let y: number;
      if (anchor !== undefined) {
        const reach = distance * (0.6 + 0.8 * this.#random());
        x = nodes[anchor].x + Math.cos(angle) * reach;
        y = nodes[anchor].y + Math.sin(angle) * reach;
      } else {
        const reach = Math.sqrt(this.#random()) * distance * Math.sqrt(count) * 0.7;
        x = Math.cos(angle) * reach;
        y = Math.sin(angle) * reach;
      }
      nodes[index] = { id: node.id, index, x, y, vx: 0, vy: 0, fx: null, fy: null, radius: node.size };
      placed[index] = true;
      placedNew = true;
    });

    this.#nodes = nodes;
    this.#nodeIndex = indexById;
    this.#links = links;
    this.#neighbourCount = neighbours.map((list) => list.length);
    for (const id of [...this.#dragged]) if (!indexById.has(id)) this.#dragged.delete(id);
    if (this.#dragged.size === 0) simulation.alphaTarget(0);
    simulation.nodes(nodes).alphaDecay(alphaDecayFor(nodes.length));
    this.#applyForces();
    if (nodes.length === 0) {
      simulation.alpha(0);
      this.#settle();
    } else {
      this.#reheat(!hadNodes ? REHEAT_FRESH : placedNew ? REHEAT_NEW_NODES : REHEAT_SAME);
    }
  }

  setForces(forces: Partial<GraphForces>): void {
    if (!this.#simulation) return;
    this.#forces = { ...this.#forces, ...definedOnly(forces) };
    this.#applyForces();
    this.#reheat(REHEAT_SAME);
  }

  /** Runs up to `count` ticks while the layout is active; answers whether it still is. */
  tick(count = 1): boolean {
    const simulation = this.#simulation;
    if (!simulation) return false;
    for (let done = 0; done < count && this.active; done += 1) simulation.tick();
    this.#settle();
    return this.active;
  }

  /** Runs ticks within a time budget (at least one) and a largest number of ticks. */
  advance(budgetMs: number, maxTicks: number, now: () => number = () => performance.now()): boolean {
    const simulation = this.#simulation;
    if (!simulation) return false;
    const start = now();
    for (let done = 0; done < maxTicks && this.active; done += 1) {
      simulation.tick();
      if (now() - start >= budgetMs) break;
    }
    this.#settle();
    return this.active;
  }

  beginDrag(id: string, x: number, y: number): void {
    const node = this.#nodeById(id);
    if (!node || !this.#simulation) return;
    this.#dragged.add(id);
    this.#simulation.alphaTarget(DRAG_ALPHA_TARGET);
    node.fx = x;
    node.fy = y;
    this.#reheat(DRAG_ALPHA_TARGET);
  }

  dragTo(id: string, x: number, y: number): void {
    const node = this.#nodeById(id);
    if (!node || !this.#dragged.has(id)) return;
    node.fx = x;
    node.fy = y;
  }

  endDrag(id: string): void {
    const node = this.#nodeById(id);
    if (!this.#simulation || !this.#dragged.delete(id)) return;
    if (this.#dragged.size === 0) this.#simulation.alphaTarget(0);
    if (node) {
      node.fx = null;
      node.fy = null;
    }
  }

  /** Calls `listener` once each time the layout comes to rest. */
  onEnd(listener: () => void): () => void {
    this.#restListeners.add(listener);
    return () => this.#restListeners.delete(listener);
  }

  dispose(): void {
    this.#simulation?.stop();
    this.#simulation = null;
    this.#nodes = [];
    this.#nodeIndex = new Map();
    this.#links = [];
    this.#restListeners.clear();
    this.#dragged.clear();
  }

  #nodeById(id: string): SimulationNode | undefined {
    const index = this.#nodeIndex.get(id);
    return index === undefined ? undefined : this.#nodes[index];
  }

  #reheat(level: number): void {
    const simulation = this.#simulation;
    if (!simulation) return;
    simulation.alpha(Math.max(simulation.alpha(), Math.min(1, level)));
    this.#atRest = false;
  }

  #settle(): void {
    if (this.active || this.#atRest) return;
    this.#atRest = true;
    for (const listener of [...this.#restListeners]) listener();
  }

  #applyForces(): void {
    const simulation = this.#simulation;
    if (!simulation) return;
    const forces = this.#forces;
    const large = this.#nodes.length > LARGE_GRAPH_NODES;
    const counts = this.#neighbourCount;
    const indexOf = (end: number | SimulationNode) => (typeof end === "number" ? end : end.index);
    simulation.force(
      "link",
      forceLink<SimulationNode, SimulationLink>(this.#links)
        .distance(forces.linkDistance)
        .strength((link) => forces.linkForce / Math.max(1, Math.min(counts[indexOf(link.source)] ?? 0, counts[indexOf(link.target)] ?? 0)))
        .iterations(1),
    );
    simulation.force(
      "charge",
      forceManyBody<SimulationNode>()
        .strength(-Math.max(0, forces.repel))
        .theta(large ? Math.max(forces.theta, LARGE_GRAPH_THETA) : forces.theta)
        .distanceMax(large ? LARGE_REPEL_REACH : REPEL_REACH),
    );
    const gravity = clamp01(forces.center);
    simulation.force("x", forceX<SimulationNode>(0).strength(gravity));
    simulation.force("y", forceY<SimulationNode>(0).strength(gravity));
    simulation.force("center", forceCenter<SimulationNode>(0, 0));
    simulation.force(
      "collide",
      forces.collide && !large
        ? forceCollide<SimulationNode>()
          .radius((node) => node.radius + COLLIDE_PADDING)
          .strength(COLLIDE_STRENGTH)
          .iterations(1)
        : null,
    );
  }
}

function definedOnly<T extends object>(values: Partial<T>): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(values) as (keyof T)[]) {
    if (values[key] !== undefined) out[key] = values[key];
  }
  return out;
}
