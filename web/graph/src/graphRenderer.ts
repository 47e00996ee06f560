import { fadeColor, isTransparent, mixColors } from "./graphColors";
import type { GraphData, GraphNode } from "./graphData";
import { labelText } from "./graphLabels";
import { GraphSimulation, type GraphForces } from "./graphSimulation";
import { readGraphTheme, type GraphTheme } from "./graphTheme";
import { NodeQuadtree } from "./nodeQuadtree";

/** Where the graph sits on the canvas: a graph point p is drawn at p × k + (x, y), in CSS pixels. */
export interface GraphTransform {
  readonly x: number;
  readonly y: number;
  readonly k: number;
}

/** The renderer's display options that the view may change. */
export interface GraphDisplayOptions {
  readonly nodeScale: number;
  readonly linkThickness: number;
  readonly showArrows: boolean;
  readonly labelThreshold: number;
}

/** How a renderer is made. */
export interface GraphRendererOptions extends Partial<GraphDisplayOptions> {
  /** Jump instead of animating, and take more ticks per frame; the system's preference when absent. */
  readonly reducedMotion?: boolean;
  readonly forces?: Partial<GraphForces>;
  readonly seed?: number;
}

/** The events a renderer reports. */
export type GraphEventName = "hover" | "select" | "open";

/** What a renderer's events carry; `id` and `node` are null for empty space. */
export interface GraphPointerEvent {
  readonly id: string | null;
  readonly node: GraphNode | null;
  readonly clientX: number;
  readonly clientY: number;
  /** Relative to the canvas. */
  readonly x: number;
  readonly y: number;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly shiftKey: boolean;
  readonly altKey: boolean;
}

type Gesture = "none" | "press" | "pan" | "dragNode" | "pinch";

/** Where an event happened and with which modifier keys. */
interface EventSource {
  readonly clientX: number;
  readonly clientY: number;
  readonly ctrlKey?: boolean;
  readonly metaKey?: boolean;
  readonly shiftKey?: boolean;
  readonly altKey?: boolean;
}

interface Animation {
  readonly from: GraphTransform;
  readonly to: GraphTransform;
  readonly start: number;
}

interface PointerRecord {
  x: number;
  y: number;
  type: string;
}

/** Zoom bounds everywhere, and the fit's own ceiling. */
export const GRAPH_MIN_ZOOM = 0.03;
export const GRAPH_MAX_ZOOM = 8;
const FIT_MAX_ZOOM = 2;
const FIT_PADDING = 48;
const WARM_UP_TICKS = 40;
const WARM_UP_MAX_NODES = 1_500;
const BUSY_GRAPH_NODES = 1_500;
const TICKS_PER_FRAME = 3;
const REDUCED_MOTION_TICKS_PER_FRAME = 12;
const STEP_BUDGET_MS = 4;
const LARGE_STEP_BUDGET_MS = 6;
const SLOW_STEP_MS = 24;
const SLOW_STEP_BACKOFF = 1.5;
const WHEEL_BUSY_MS = 140;
const FOLLOW_FIT_SHARE = 0.12;
const ANIMATION_MS = 350;
const DIM_STEP = 0.2;
const DIMMED_FADE = 0.86;
const CULL_PADDING = 24;
const MIN_SCREEN_RADIUS = 1.6;
const SQUARE_BELOW_RADIUS = 2.4;
const MAX_ARROWS = 6_000;
const ARROW_MIN_ZOOM = 0.7;
const LABEL_FONT_PX = 11.5;
const LABEL_BOX_HEIGHT = 13.5;
const LABEL_GAP = 3;
const LABEL_CELL_WIDTH = 28;
const LABEL_CELL_HEIGHT = 12;
const LABEL_MARGIN_X = 80;
const LABEL_MARGIN_Y = 20;
const MAX_LABELS = 350;
const MAX_FOCUS_NEIGHBOUR_LABELS = 80;
const LABEL_FADE_SPAN = 0.45;
const LABEL_CACHE_LIMIT = 5_000;
const MOUSE_SLOP = 3;
const TOUCH_SLOP = 10;
const MOUSE_DRAG_START = 4;
const TOUCH_DRAG_START = 8;
const LONG_PRESS_MS = 550;
const DOUBLE_TAP_MS = 320;
const DOUBLE_TAP_DISTANCE = 24;
const KEY_ZOOM = 1.3;
const KEY_PAN = 60;
const KEY_PAN_FAST = 240;
const FRAME_FALLBACK_MS = 16;

function clampZoom(k: number): number {
  return Math.min(GRAPH_MAX_ZOOM, Math.max(GRAPH_MIN_ZOOM, k));
}

function smoothstep(edge0: number, edge1: number, value: number): number {
  const t = Math.min(1, Math.max(0, (value - edge0) / (edge1 - edge0)));
  return t * t * (3 - 2 * t);
}

function systemReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/**
 * Draws the note graph on a 2-D canvas and handles pointer, wheel and keys on
 * it. It owns the layout and steps it from animation frames within a time
 * budget, so panning and hovering never wait for the layout.
 */
export class GraphRenderer {
  readonly #canvas: HTMLCanvasElement;
  readonly #context: CanvasRenderingContext2D | null;
  readonly #simulation: GraphSimulation;
  readonly #listeners = new Map<GraphEventName, Set<(event: GraphPointerEvent) => void>>();
  readonly #cleanups: (() => void)[] = [];
  #options: GraphDisplayOptions;
  readonly #reducedMotion: boolean;
  #theme: GraphTheme;
  #themeOverrides: Partial<GraphTheme> = {};
  #data: GraphData = { nodes: [], links: [] };
  #indexById = new Map<string, number>();
  #linkSources: Int32Array = new Int32Array(0);
  #linkTargets: Int32Array = new Int32Array(0);
  #buckets: { thickness: number; links: number[] }[] = [];
  #radius: Float64Array = new Float64Array(0);
  #largestRadius = 0;
  #importance: Float64Array = new Float64Array(0);
  #labelOrder: number[] = [];
  #fills: string[] = [];
  #hot: Uint8Array = new Uint8Array(0);
  #neighbours: number[][] = [];
  #highlight = new Set<string>();
  #quadtree: NodeQuadtree | null = null;
  #transform: GraphTransform = { x: 0, y: 0, k: 1 };
  #width = 0;
  #height = 0;
  #ratio = 1;
  #hovered = -1;
  #selected = -1;
  #dim = 0;
  #dimTarget = 0;
  #gesture: Gesture = "none";
  #pointers = new Map<number, PointerRecord>();
  #press: { id: number; x: number; y: number; node: number; type: string } | null = null;
  #pinch: { distance: number; k: number; graphX: number; graphY: number } | null = null;
  #lastTap: { time: number; x: number; y: number } | null = null;
  #longPress: ReturnType<typeof setTimeout> | null = null;
  #wheelBusyUntil = 0;
  #nextStepAt = 0;
  #userMoved = false;
  #animation: Animation | null = null;
  #frame: number | null = null;
  #frameIsTimeout = false;
  #dirty = true;
  #labelWidths = new Map<string, number>();
  #disposed = false;

  constructor(canvas: HTMLCanvasElement, options: GraphRendererOptions = {}) {
    this.#canvas = canvas;
    this.#context = canvas.getContext("2d");
    this.#options = {
      nodeScale: options.nodeScale ?? 1,
      linkThickness: options.linkThickness ?? 1,
      showArrows: options.showArrows ?? false,
      labelThreshold: options.labelThreshold ?? 1.1,
    };
    this.#reducedMotion = options.reducedMotion ?? systemReducedMotion();
    this.#simulation = new GraphSimulation(this.#data, options.forces, { seed: options.seed });
    this.#theme = readGraphTheme(canvas);
    canvas.style.touchAction = "none";
    if (canvas.tabIndex < 0) canvas.tabIndex = 0;
    if (!canvas.getAttribute("aria-label")) canvas.setAttribute("aria-label", "Knowledge graph");
    this.#cleanups.push(this.#simulation.onEnd(() => this.#onRest()));
    this.#listen();
    this.#observeSize();
    this.#observeTheme();
    this.#measure();
  }

  /** Listens to "hover", "select" or "open"; answers the function that stops listening. */
  on(event: GraphEventName, listener: (event: GraphPointerEvent) => void): () => void {
    let set = this.#listeners.get(event);
    if (!set) this.#listeners.set(event, (set = new Set()));
    set.add(listener);
    return () => set.delete(listener);
  }

  setData(data: GraphData): void {
    if (this.#disposed) return;
    const hoveredId = this.#idAt(this.#hovered);
    const selectedId = this.#idAt(this.#selected);
    const hadNodes = this.#data.nodes.length > 0;
    this.#data = data;
    this.#simulation.setData(data);
    this.#rebuild();
    this.#hovered = hoveredId === null ? -1 : this.#indexById.get(hoveredId) ?? -1;
    this.#selected = selectedId === null ? -1 : this.#indexById.get(selectedId) ?? -1;
    this.#updateDimTarget();
    if (!hadNodes && data.nodes.length > 0) {
      if (data.nodes.length <= WARM_UP_MAX_NODES) this.#simulation.tick(WARM_UP_TICKS);
      this.#userMoved = false;
      this.#animation = null;
      if (this.#width > 0 && this.#height > 0) this.#transform = this.#fitTransform();
    }
    this.#quadtree = null;
    this.#invalidate();
  }

  setOptions(options: Partial<GraphDisplayOptions>): void {
    const next = { ...this.#options };
    for (const [key, value] of Object.entries(options) as [keyof GraphDisplayOptions, unknown][]) {
      if (value !== undefined) (next as Record<string, unknown>)[key] = value;
    }
    const scaleChanged = next.nodeScale !== this.#options.nodeScale;
    this.#options = next;
    if (scaleChanged) this.#rebuild();
    this.#invalidate();
  }

  setForces(forces: Partial<GraphForces>): void {
    this.#simulation.setForces(forces);
    this.#invalidate();
  }

  /** Marks nodes as hot (drawn in the highlight colour). */
  setHighlight(ids: Iterable<string>): void {
    this.#highlight = new Set(ids);
    this.#rebuildHot();
    this.#invalidate();
  }

  /** Reads the theme's colours again, with the given overrides. */
  setTheme(overrides?: Partial<GraphTheme>): void {
    if (overrides) this.#themeOverrides = overrides;
    this.#theme = readGraphTheme(this.#canvas, this.#themeOverrides);
    this.#labelWidths.clear();
    this.#rebuildFills();
    this.#invalidate();
  }

  /** Animates to the view that shows the whole graph, and lets the view follow the layout again. */
  fit(): void {
    this.#userMoved = false;
    this.#animateTo(this.#fitTransform());
  }

  /** Zooms by `factor` around the canvas's centre, at once. */
  zoomBy(factor: number): void {
    this.#animation = null;
    this.#zoomAround(factor, this.#width / 2, this.#height / 2, false);
  }

  getTransform(): GraphTransform {
    return this.#transform;
  }

  setTransform(transform: GraphTransform): void {
    this.#animation = null;
    this.#transform = { x: transform.x, y: transform.y, k: clampZoom(transform.k) };
    this.#invalidate();
  }

  /** The simulation behind the drawing, for the view's counts and for tests. */
  get simulation(): GraphSimulation {
    return this.#simulation;
  }

  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#cancelFrame();
    this.#clearLongPress();
    for (const cleanup of this.#cleanups.splice(0)) cleanup();
    this.#simulation.dispose();
    this.#listeners.clear();
  }

  // ---- data ----

  #idAt(index: number): string | null {
    return index >= 0 && index < this.#data.nodes.length ? this.#data.nodes[index].id : null;
  }

  #rebuild(): void {
    const nodes = this.#data.nodes;
    const count = nodes.length;
    this.#indexById = new Map(nodes.map((node, index) => [node.id, index]));
    const sources: number[] = [];
    const targets: number[] = [];
    const byThickness = new Map<number, number[]>();
    this.#neighbours = nodes.map(() => []);
    for (const link of this.#data.links) {
      const source = this.#indexById.get(link.source);
      const target = this.#indexById.get(link.target);
      if (source === undefined || target === undefined || source === target) continue;
      const at = sources.length;
      sources.push(source);
      targets.push(target);
      this.#neighbours[source].push(target);
      this.#neighbours[target].push(source);
      const thickness = Math.round(link.thickness * 10) / 10;
      let bucket = byThickness.get(thickness);
      if (!bucket) byThickness.set(thickness, (bucket = []));
      bucket.push(at);
    }
    this.#linkSources = Int32Array.from(sources);
    this.#linkTargets = Int32Array.from(targets);
    this.#buckets = [...byThickness.entries()].sort((a, b) => a[0] - b[0]).map(([thickness, links]) => ({ thickness, links }));
    this.#radius = new Float64Array(count);
    this.#importance = new Float64Array(count);
    let smallest = Infinity;
    let largest = -Infinity;
    for (const node of nodes) {
      smallest = Math.min(smallest, node.size);
      largest = Math.max(largest, node.size);
    }
    this.#largestRadius = largest === -Infinity ? 0 : largest * this.#options.nodeScale;
    nodes.forEach((node, index) => {
      this.#radius[index] = node.size * this.#options.nodeScale;
      this.#importance[index] = largest > smallest ? (node.size - smallest) / (largest - smallest) : 0.5;
    });
    this.#labelOrder = nodes
      .map((_, index) => index)
      .sort((a, b) => nodes[b].size - nodes[a].size || nodes[b].degree - nodes[a].degree || a - b);
    this.#rebuildFills();
    this.#rebuildHot();
  }

  #rebuildFills(): void {
    const theme = this.#theme;
    const ghost = fadeColor(theme.node, 0.45);
    const tag = mixColors(theme.node, theme.accent, 0.55);
    const levels = [0, 1, 2, 3, 4, 5].map((level) => (level === 0 ? theme.node : mixColors(theme.node, theme.hub, level / 5)));
    this.#fills = this.#data.nodes.map((node, index) => {
      if (node.color) return node.color;
      if (node.kind === "ghost") return ghost;
      if (node.kind === "tag") return tag;
      return levels[Math.round(Math.pow(this.#importance[index] ?? 0, 1.3) * 5)];
    });
  }

  #rebuildHot(): void {
    const hot = new Uint8Array(this.#data.nodes.length);
    this.#data.nodes.forEach((node, index) => {
      if (node.centre || this.#highlight.has(node.id)) hot[index] = 1;
    });
    this.#hot = hot;
  }

  // ---- geometry ----

  #screenRadius(index: number): number {
    return Math.max(MIN_SCREEN_RADIUS, this.#radius[index] * Math.pow(this.#transform.k, 0.55));
  }

  #fitTransform(indices?: readonly number[]): GraphTransform {
    const nodes = this.#simulation.nodes;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    let biggest = 0;
    const take = (index: number) => {
      const node = nodes[index];
      if (!node || !Number.isFinite(node.x) || !Number.isFinite(node.y)) return;
      x0 = Math.min(x0, node.x);
      y0 = Math.min(y0, node.y);
      x1 = Math.max(x1, node.x);
      y1 = Math.max(y1, node.y);
      biggest = Math.max(biggest, this.#radius[index] ?? 0);
    };
    if (indices) indices.forEach(take);
    else for (let index = 0; index < nodes.length; index += 1) take(index);
    if (x0 === Infinity) return { x: this.#width / 2, y: this.#height / 2, k: 1 };
    const pad = FIT_PADDING + biggest;
    x0 -= pad;
    y0 -= pad;
    x1 += pad;
    y1 += pad;
    const width = Math.max(1, this.#width);
    const height = Math.max(1, this.#height);
    const k = Math.min(FIT_MAX_ZOOM, Math.max(GRAPH_MIN_ZOOM, Math.min(width / Math.max(1e-6, x1 - x0), height / Math.max(1e-6, y1 - y0))));
    return { x: width / 2 - ((x0 + x1) / 2) * k, y: height / 2 - ((y0 + y1) / 2) * k, k };
  }

  #toGraph(x: number, y: number): { x: number; y: number } {
    const { x: tx, y: ty, k } = this.#transform;
    return { x: (x - tx) / k, y: (y - ty) / k };
  }

  #zoomAround(factor: number, x: number, y: number, animate: boolean): void {
    const from = this.#animation?.to ?? this.#transform;
    const k = clampZoom(from.k * factor);
    const gx = (x - from.x) / from.k;
    const gy = (y - from.y) / from.k;
    const to = { x: x - gx * k, y: y - gy * k, k };
    this.#userMoved = true;
    if (animate) this.#animateTo(to);
    else this.setTransform(to);
  }

  #panBy(dx: number, dy: number): void {
    const { x, y, k } = this.#transform;
    this.#userMoved = true;
    this.setTransform({ x: x + dx, y: y + dy, k });
  }

  #animateTo(to: GraphTransform): void {
    const target = { x: to.x, y: to.y, k: clampZoom(to.k) };
    if (this.#reducedMotion) {
      this.#animation = null;
      this.#transform = target;
    } else {
      this.#animation = { from: this.#transform, to: target, start: this.#now() };
    }
    this.#invalidate();
  }

  #hitTest(x: number, y: number, slop: number): number {
    const nodes = this.#simulation.nodes;
    if (nodes.length === 0) return -1;
    if (!this.#quadtree) {
      const xs = new Float64Array(nodes.length);
      const ys = new Float64Array(nodes.length);
      nodes.forEach((node, index) => {
        xs[index] = node.x;
        ys[index] = node.y;
      });
      this.#quadtree = new NodeQuadtree(xs, ys);
    }
    const k = this.#transform.k;
    const point = this.#toGraph(x, y);
    const reach = (Math.max(MIN_SCREEN_RADIUS, this.#largestRadius * Math.pow(k, 0.55)) + slop) / k;
    let best = -1;
    let bestRatio = Infinity;
    this.#quadtree.near(point.x, point.y, reach, (index) => {
      const node = nodes[index];
      const dx = (node.x - point.x) * k;
      const dy = (node.y - point.y) * k;
      const hit = this.#screenRadius(index) + slop;
      const ratio = (dx * dx + dy * dy) / (hit * hit);
      if (ratio > 1) return;
      if (ratio < bestRatio || (ratio === bestRatio && index > best)) {
        best = index;
        bestRatio = ratio;
      }
    });
    return best;
  }

  // ---- events ----

  #emit(name: GraphEventName, index: number, source: EventSource): void {
    const listeners = this.#listeners.get(name);
    if (!listeners || listeners.size === 0) return;
    const rect = this.#canvas.getBoundingClientRect();
    const node = index >= 0 ? this.#data.nodes[index] ?? null : null;
    const event: GraphPointerEvent = {
      id: node?.id ?? null,
      node,
      clientX: source.clientX,
      clientY: source.clientY,
      x: source.clientX - rect.left,
      y: source.clientY - rect.top,
      ctrlKey: source.ctrlKey ?? false,
      metaKey: source.metaKey ?? false,
      shiftKey: source.shiftKey ?? false,
      altKey: source.altKey ?? false,
    };
    for (const listener of [...listeners]) {
      try {
        listener(event);
      } catch (error) {
        console.error(`[corvane/graph] "${name}" listener threw`, error);
      }
    }
  }

  #setHover(index: number, source: { clientX: number; clientY: number }): void {
    if (index === this.#hovered) return;
    this.#hovered = index;
    this.#updateDimTarget();
    this.#updateCursor();
    this.#emit("hover", index, source);
    this.#invalidate();
  }

  #updateDimTarget(): void {
    this.#dimTarget = this.#hovered >= 0 || this.#selected >= 0 ? 1 : 0;
  }

  #updateCursor(): void {
    this.#canvas.style.cursor = this.#gesture === "pan" ? "grabbing" : this.#hovered >= 0 ? "pointer" : "grab";
  }

  #listen(): void {
    const canvas = this.#canvas;
    const add = <K extends keyof HTMLElementEventMap>(type: K, handler: (event: HTMLElementEventMap[K]) => void, options?: AddEventListenerOptions) => {
      canvas.addEventListener(type, handler as EventListener, options);
      this.#cleanups.push(() => canvas.removeEventListener(type, handler as EventListener, options));
    };
    add("pointerdown", (event) => this.#onPointerDown(event));
    add("pointermove", (event) => this.#onPointerMove(event));
    add("pointerup", (event) => this.#onPointerUp(event, false));
    add("pointercancel", (event) => this.#onPointerUp(event, true));
    add("pointerleave", (event) => {
      if (event.pointerType === "mouse" && this.#gesture === "none") this.#setHover(-1, event);
    });
    add("wheel", (event) => this.#onWheel(event), { passive: false });
    add("keydown", (event) => this.#onKey(event));
    add("contextmenu", (event) => event.preventDefault());
  }

  #localPoint(event: { clientX: number; clientY: number }): { x: number; y: number } {
    const rect = this.#canvas.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  }

  #onPointerDown(event: PointerEvent): void {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    if (this.#pointers.size >= 2) return;
    try {
      this.#canvas.setPointerCapture(event.pointerId);
    } catch {
      // A synthetic pointer cannot be captured; the gesture still works while it stays over the canvas.
    }
    this.#canvas.focus({ preventScroll: true });
    const point = this.#localPoint(event);
    this.#pointers.set(event.pointerId, { x: point.x, y: point.y, type: event.pointerType });
    if (this.#pointers.size === 2) {
      this.#startPinch();
      return;
    }
    const touch = event.pointerType !== "mouse";
    this.#press = { id: event.pointerId, x: point.x, y: point.y, node: this.#hitTest(point.x, point.y, touch ? TOUCH_SLOP : MOUSE_SLOP), type: event.pointerType };
    this.#gesture = "press";
    this.#clearLongPress();
    if (touch) {
      this.#longPress = setTimeout(() => {
        this.#longPress = null;
        if (this.#gesture === "press") {
          this.#gesture = "none";
          this.#press = null;
        }
      }, LONG_PRESS_MS);
    }
  }

  #startPinch(): void {
    this.#clearLongPress();
    if (this.#gesture === "dragNode" && this.#press && this.#press.node >= 0) this.#simulation.endDrag(this.#data.nodes[this.#press.node].id);
    const [a, b] = [...this.#pointers.values()];
    const midX = (a.x + b.x) / 2;
    const midY = (a.y + b.y) / 2;
    const graph = this.#toGraph(midX, midY);
    this.#pinch = { distance: Math.max(1, Math.hypot(a.x - b.x, a.y - b.y)), k: this.#transform.k, graphX: graph.x, graphY: graph.y };
    this.#gesture = "pinch";
    this.#press = null;
    this.#userMoved = true;
  }

  #onPointerMove(event: PointerEvent): void {
    const point = this.#localPoint(event);
    const record = this.#pointers.get(event.pointerId);
    if (!record) {
      if (event.pointerType === "mouse" && this.#gesture === "none") this.#setHover(this.#hitTest(point.x, point.y, MOUSE_SLOP), event);
      return;
    }
    const previous = { x: record.x, y: record.y };
    record.x = point.x;
    record.y = point.y;
    if (this.#gesture === "pinch" && this.#pinch) {
      const [a, b] = [...this.#pointers.values()];
      if (!a || !b) return;
      const k = clampZoom((this.#pinch.k * Math.hypot(a.x - b.x, a.y - b.y)) / this.#pinch.distance);
      const midX = (a.x + b.x) / 2;
      const midY = (a.y + b.y) / 2;
      this.setTransform({ x: midX - this.#pinch.graphX * k, y: midY - this.#pinch.graphY * k, k });
      return;
    }
    const press = this.#press;
    if (!press || press.id !== event.pointerId) return;
    if (this.#gesture === "press") {
      const threshold = press.type === "mouse" ? MOUSE_DRAG_START : TOUCH_DRAG_START;
      if (Math.hypot(point.x - press.x, point.y - press.y) <= threshold) return;
      this.#clearLongPress();
      this.#userMoved = true;
      if (press.node >= 0) {
        this.#gesture = "dragNode";
        const graph = this.#toGraph(point.x, point.y);
        this.#simulation.beginDrag(this.#data.nodes[press.node].id, graph.x, graph.y);
        this.#setHover(press.node, event);
      } else {
        this.#gesture = "pan";
        this.#updateCursor();
      }
    }
    if (this.#gesture === "dragNode" && press.node >= 0) {
      const graph = this.#toGraph(point.x, point.y);
      this.#simulation.dragTo(this.#data.nodes[press.node].id, graph.x, graph.y);
      this.#quadtree = null;
      this.#invalidate();
    } else if (this.#gesture === "pan") {
      this.#panBy(point.x - previous.x, point.y - previous.y);
    }
  }

  #onPointerUp(event: PointerEvent, cancelled: boolean): void {
    if (!this.#pointers.delete(event.pointerId)) return;
    this.#clearLongPress();
    if (this.#gesture === "pinch") {
      const [left] = [...this.#pointers.entries()];
      this.#pinch = null;
      if (left) {
        const [id, record] = left;
        this.#press = { id, x: record.x, y: record.y, node: -1, type: record.type };
        this.#gesture = "pan";
      } else {
        this.#gesture = "none";
      }
      this.#invalidate();
      return;
    }
    const press = this.#press;
    const gesture = this.#gesture;
    this.#press = null;
    this.#gesture = "none";
    if (gesture === "dragNode" && press && press.node >= 0) {
      this.#simulation.endDrag(this.#data.nodes[press.node].id);
    } else if (gesture === "press" && press && !cancelled) {
      this.#tap(press, event);
    }
    this.#updateCursor();
    this.#invalidate();
  }

  #tap(press: { x: number; y: number; node: number }, event: PointerEvent): void {
    const now = this.#now();
    const last = this.#lastTap;
    if (last && now - last.time <= DOUBLE_TAP_MS && Math.hypot(press.x - last.x, press.y - last.y) <= DOUBLE_TAP_DISTANCE) {
      this.#lastTap = null;
      if (press.node >= 0) this.#emit("open", press.node, event);
      else this.#zoomAround(2, press.x, press.y, true);
      return;
    }
    this.#lastTap = { time: now, x: press.x, y: press.y };
    this.#selected = press.node;
    this.#updateDimTarget();
    this.#emit("select", press.node, event);
  }

  #onWheel(event: WheelEvent): void {
    event.preventDefault();
    const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 100 : 1;
    const weight = event.ctrlKey ? 0.01 : 0.0015;
    const point = this.#localPoint(event);
    this.#wheelBusyUntil = this.#now() + WHEEL_BUSY_MS;
    this.#animation = null;
    this.#zoomAround(Math.exp(-event.deltaY * unit * weight), point.x, point.y, false);
  }

  #onKey(event: KeyboardEvent): void {
    // Enter carries its modifiers to the listener (Ctrl or Meta opens in a new tab); other keys with them are not ours.
    if ((event.altKey || event.ctrlKey || event.metaKey) && event.key !== "Enter") return;
    const centre = { x: this.#width / 2, y: this.#height / 2 };
    const pan = event.shiftKey ? KEY_PAN_FAST : KEY_PAN;
    const rect = this.#canvas.getBoundingClientRect();
    const at = { clientX: rect.left + centre.x, clientY: rect.top + centre.y, shiftKey: event.shiftKey };
    switch (event.key) {
      case "Enter": {
        const index = this.#selected >= 0 ? this.#selected : this.#hovered;
        if (index >= 0) this.#emit("open", index, { ...at, ctrlKey: event.ctrlKey, metaKey: event.metaKey, altKey: event.altKey });
        break;
      }
      case "+":
      case "=":
        this.#zoomAround(KEY_ZOOM, centre.x, centre.y, true);
        break;
      case "-":
      case "_":
        this.#zoomAround(1 / KEY_ZOOM, centre.x, centre.y, true);
        break;
      case "ArrowLeft":
        this.#panBy(pan, 0);
        break;
      case "ArrowRight":
        this.#panBy(-pan, 0);
        break;
      case "ArrowUp":
        this.#panBy(0, pan);
        break;
      case "ArrowDown":
        this.#panBy(0, -pan);
        break;
      case "0":
      case "Home":
        this.fit();
        break;
      case "Escape":
        if (this.#selected < 0) return;
        this.#selected = -1;
        this.#updateDimTarget();
        this.#emit("select", -1, at);
        this.#invalidate();
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  }

  #clearLongPress(): void {
    if (this.#longPress !== null) clearTimeout(this.#longPress);
    this.#longPress = null;
  }

  // ---- size and theme ----

  #observeSize(): void {
    if (typeof ResizeObserver === "function") {
      const observer = new ResizeObserver(() => this.#measure());
      observer.observe(this.#canvas);
      this.#cleanups.push(() => observer.disconnect());
    } else if (typeof window !== "undefined") {
      const onResize = () => this.#measure();
      window.addEventListener("resize", onResize);
      this.#cleanups.push(() => window.removeEventListener("resize", onResize));
    }
  }

  #measure(): void {
    if (this.#disposed) return;
    const rect = this.#canvas.getBoundingClientRect();
    const width = rect.width;
    const height = rect.height;
    const ratio = Math.min(3, Math.max(1, (typeof window !== "undefined" && window.devicePixelRatio) || 1));
    if (width === this.#width && height === this.#height && ratio === this.#ratio) return;
    const hadSize = this.#width > 0 && this.#height > 0;
    const { x, y, k } = this.#transform;
    this.#transform = { x: x + (width - this.#width) / 2, y: y + (height - this.#height) / 2, k };
    this.#width = width;
    this.#height = height;
    this.#ratio = ratio;
    this.#canvas.width = Math.max(1, Math.round(width * ratio));
    this.#canvas.height = Math.max(1, Math.round(height * ratio));
    if (width > 0 && height > 0 && this.#data.nodes.length > 0 && !this.#userMoved) {
      this.#animation = null;
      this.#transform = this.#fitTransform();
    } else if (!hadSize && width > 0) {
      this.#transform = this.#fitTransform();
    }
    this.#invalidate();
  }

  #observeTheme(): void {
    if (typeof MutationObserver !== "function" || typeof document === "undefined") return;
    const observer = new MutationObserver(() => this.setTheme());
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme", "class", "style"] });
    this.#cleanups.push(() => observer.disconnect());
  }

  // ---- frames ----

  #now(): number {
    return typeof performance !== "undefined" ? performance.now() : Date.now();
  }

  #invalidate(): void {
    this.#dirty = true;
    this.#scheduleFrame();
  }

  #scheduleFrame(): void {
    if (this.#frame !== null || this.#disposed) return;
    if (typeof requestAnimationFrame === "function") {
      this.#frameIsTimeout = false;
      this.#frame = requestAnimationFrame((time) => this.#runFrame(time));
    } else {
      this.#frameIsTimeout = true;
      this.#frame = setTimeout(() => this.#runFrame(this.#now()), FRAME_FALLBACK_MS) as unknown as number;
    }
  }

  #cancelFrame(): void {
    if (this.#frame === null) return;
    if (this.#frameIsTimeout) clearTimeout(this.#frame);
    else cancelAnimationFrame(this.#frame);
    this.#frame = null;
  }

  #onRest(): void {
    if (!this.#userMoved && this.#gesture === "none") this.#animateTo(this.#fitTransform());
  }

  #runFrame(_time: number): void {
    this.#frame = null;
    if (this.#disposed) return;
    const frameStart = this.#now();
    const simulation = this.#simulation;
    let changed = this.#dirty;
    if (simulation.active) {
      const large = this.#data.nodes.length > BUSY_GRAPH_NODES;
      const busy = large && this.#gesture !== "dragNode" && (this.#gesture !== "none" || frameStart < this.#wheelBusyUntil);
      if (!busy && frameStart >= this.#nextStepAt) {
        const ticks = this.#reducedMotion ? REDUCED_MOTION_TICKS_PER_FRAME : TICKS_PER_FRAME;
        simulation.advance(large ? LARGE_STEP_BUDGET_MS : STEP_BUDGET_MS, ticks, () => this.#now());
        const spent = this.#now() - frameStart;
        if (spent > SLOW_STEP_MS) this.#nextStepAt = frameStart + SLOW_STEP_BACKOFF * spent;
        this.#quadtree = null;
        changed = true;
        if (!this.#userMoved && !this.#animation && this.#width > 0) {
          const fit = this.#fitTransform();
          const t = this.#transform;
          const k = t.k * Math.pow(fit.k / t.k, FOLLOW_FIT_SHARE);
          this.#transform = { x: t.x + (fit.x - t.x) * FOLLOW_FIT_SHARE, y: t.y + (fit.y - t.y) * FOLLOW_FIT_SHARE, k: clampZoom(k) };
        }
      }
    }
    if (this.#animation) {
      const { from, to, start } = this.#animation;
      const t = Math.min(1, (frameStart - start) / ANIMATION_MS);
      const eased = 1 - Math.pow(1 - t, 3);
      this.#transform = {
        x: from.x + (to.x - from.x) * eased,
        y: from.y + (to.y - from.y) * eased,
        k: from.k * Math.pow(to.k / from.k, eased),
      };
      if (t >= 1) this.#animation = null;
      changed = true;
    }
    if (this.#dim !== this.#dimTarget) {
      this.#dim = this.#dimTarget > this.#dim ? Math.min(this.#dimTarget, this.#dim + DIM_STEP) : Math.max(this.#dimTarget, this.#dim - DIM_STEP);
      changed = true;
    }
    if (changed) {
      this.#dirty = false;
      this.#draw();
    }
    if (simulation.active || this.#animation || this.#dim !== this.#dimTarget) this.#scheduleFrame();
  }

  // ---- drawing ----

  #draw(): void {
    const context = this.#context;
    if (!context || this.#width <= 0 || this.#height <= 0) return;
    const theme = this.#theme;
    const ratio = this.#ratio;
    const { x: tx, y: ty, k } = this.#transform;
    // The zoom is shown to assistive and automation tools as the canvas's own attribute.
    this.#canvas.dataset.zoom = k.toFixed(3);
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    const transparent = isTransparent(theme.background);
    if (transparent) context.clearRect(0, 0, this.#width, this.#height);
    else {
      context.fillStyle = theme.background;
      context.fillRect(0, 0, this.#width, this.#height);
    }
    const nodes = this.#simulation.nodes;
    const count = Math.min(nodes.length, this.#data.nodes.length);
    if (count === 0) return;
    const sx = new Float64Array(count);
    const sy = new Float64Array(count);
    const sr = new Float64Array(count);
    for (let index = 0; index < count; index += 1) {
      sx[index] = nodes[index].x * k + tx;
      sy[index] = nodes[index].y * k + ty;
      sr[index] = this.#screenRadius(index);
    }
    const focus = this.#hovered >= 0 ? this.#hovered : this.#selected;
    const dimming = focus >= 0 && this.#dim > 0;
    const dimmedOpacity = 1 - DIMMED_FADE * this.#dim;
    const inFocus = new Uint8Array(count);
    if (focus >= 0 && focus < count) {
      inFocus[focus] = 1;
      for (const other of this.#neighbours[focus] ?? []) inFocus[other] = 1;
    }
    const left = -CULL_PADDING;
    const top = -CULL_PADDING;
    const right = this.#width + CULL_PADDING;
    const bottom = this.#height + CULL_PADDING;

    // Links, one path per thickness bucket.
    const baseWidth = Math.min(2.2, Math.max(0.6, 0.6 + 0.35 * k)) * this.#options.linkThickness;
    const sources = this.#linkSources;
    const targets = this.#linkTargets;
    const visibleLink = (at: number) => {
      const a = sources[at];
      const b = targets[at];
      const ax = sx[a];
      const ay = sy[a];
      const bx = sx[b];
      const by = sy[b];
      if ((ax < left && bx < left) || (ax > right && bx > right) || (ay < top && by < top) || (ay > bottom && by > bottom)) return false;
      return Math.abs(bx - ax) + Math.abs(by - ay) >= 1.5;
    };
    context.lineCap = "round";
    const strokeLinks = (color: string, alpha: number, widthScale: number, pick: (at: number) => boolean) => {
      context.strokeStyle = color;
      context.globalAlpha = alpha;
      for (const bucket of this.#buckets) {
        context.lineWidth = baseWidth * bucket.thickness * widthScale;
        context.beginPath();
        let any = false;
        for (const at of bucket.links) {
          if (!pick(at) || !visibleLink(at)) continue;
          context.moveTo(sx[sources[at]], sy[sources[at]]);
          context.lineTo(sx[targets[at]], sy[targets[at]]);
          any = true;
        }
        if (any) context.stroke();
      }
    };
    if (!dimming) strokeLinks(theme.edge, 1, 1, () => true);
    else {
      const touches = (at: number) => sources[at] === focus || targets[at] === focus;
      strokeLinks(theme.edge, dimmedOpacity, 1, (at) => !touches(at));
      strokeLinks(mixColors(theme.edge, theme.hub, 0.65), 1, 1.5, touches);
    }
    context.globalAlpha = 1;

    if (this.#options.showArrows && k > ARROW_MIN_ZOOM) this.#drawArrows(context, sx, sy, sr, dimming, dimmedOpacity, visibleLink);

    // Nodes, one path per fill colour; with dimming, the focus set last and opaque.
    const inCanvas = (index: number) => {
      const r = sr[index];
      return sx[index] >= -r && sx[index] <= this.#width + r && sy[index] >= -r && sy[index] <= this.#height + r;
    };
    const fillNodes = (pick: (index: number) => boolean, alpha: number) => {
      const groups = new Map<string, number[]>();
      for (let index = 0; index < count; index += 1) {
        if (this.#hot[index] || !pick(index) || !inCanvas(index)) continue;
        const fill = this.#fills[index];
        let group = groups.get(fill);
        if (!group) groups.set(fill, (group = []));
        group.push(index);
      }
      context.globalAlpha = alpha;
      for (const [fill, indices] of groups) {
        context.fillStyle = fill;
        context.beginPath();
        for (const index of indices) this.#nodeShape(context, sx[index], sy[index], sr[index]);
        context.fill();
      }
    };
    if (!dimming) fillNodes(() => true, 1);
    else {
      fillNodes((index) => !inFocus[index], dimmedOpacity);
      fillNodes((index) => inFocus[index] === 1, 1);
    }

    // Hot nodes on top, with a faint ring.
    for (let index = 0; index < count; index += 1) {
      if (!this.#hot[index] || !inCanvas(index)) continue;
      const alpha = dimming && !inFocus[index] ? dimmedOpacity : 1;
      context.globalAlpha = alpha;
      context.fillStyle = theme.nodeHot;
      context.beginPath();
      this.#nodeShape(context, sx[index], sy[index], sr[index]);
      context.fill();
      context.globalAlpha = alpha * 0.35;
      context.strokeStyle = theme.nodeHot;
      context.lineWidth = 1.5;
      context.beginPath();
      context.arc(sx[index], sy[index], sr[index] + 3.5, 0, 2 * Math.PI);
      context.stroke();
    }
    context.globalAlpha = 1;
    if (this.#selected >= 0 && this.#selected < count) {
      context.strokeStyle = theme.accent;
      context.lineWidth = 2;
      context.beginPath();
      context.arc(sx[this.#selected], sy[this.#selected], sr[this.#selected] + 4, 0, 2 * Math.PI);
      context.stroke();
    }
    if (this.#hovered >= 0 && this.#hovered < count && this.#hovered !== this.#selected) {
      context.globalAlpha = 0.7;
      context.strokeStyle = theme.hub;
      context.lineWidth = 1.5;
      context.beginPath();
      context.arc(sx[this.#hovered], sy[this.#hovered], sr[this.#hovered] + 3.5, 0, 2 * Math.PI);
      context.stroke();
      context.globalAlpha = 1;
    }

    this.#drawLabels(context, sx, sy, sr, focus, transparent);
  }

  #nodeShape(context: CanvasRenderingContext2D, x: number, y: number, r: number): void {
    if (r < SQUARE_BELOW_RADIUS) {
      const side = 1.8 * r;
      context.rect(x - side / 2, y - side / 2, side, side);
    } else {
      context.moveTo(x + r, y);
      context.arc(x, y, r, 0, 2 * Math.PI);
    }
  }

  #drawArrows(
    context: CanvasRenderingContext2D,
    sx: Float64Array,
    sy: Float64Array,
    sr: Float64Array,
    dimming: boolean,
    dimmedOpacity: number,
    visibleLink: (at: number) => boolean,
  ): void {
    const k = this.#transform.k;
    const size = 5 + k;
    const half = 0.45 * size;
    context.fillStyle = mixColors(this.#theme.edge, this.#theme.hub, 0.5);
    context.globalAlpha = dimming ? Math.max(0.5, dimmedOpacity) : 1;
    context.beginPath();
    let drawn = 0;
    for (let at = 0; at < this.#linkSources.length && drawn < MAX_ARROWS; at += 1) {
      const target = this.#linkTargets[at];
      const source = this.#linkSources[at];
      const tx = sx[target];
      const ty = sy[target];
      if (tx < 0 || tx > this.#width || ty < 0 || ty > this.#height || !visibleLink(at)) continue;
      const dx = tx - sx[source];
      const dy = ty - sy[source];
      const length = Math.hypot(dx, dy);
      const rim = sr[target] + 1.5;
      if (length < rim + size) continue;
      const ux = dx / length;
      const uy = dy / length;
      const tipX = tx - ux * rim;
      const tipY = ty - uy * rim;
      const baseX = tipX - ux * size;
      const baseY = tipY - uy * size;
      context.moveTo(tipX, tipY);
      context.lineTo(baseX - uy * half, baseY + ux * half);
      context.lineTo(baseX + uy * half, baseY - ux * half);
      context.closePath();
      drawn += 1;
    }
    context.fill();
    context.globalAlpha = 1;
  }

  #labelWidth(context: CanvasRenderingContext2D, text: string): number {
    let width = this.#labelWidths.get(text);
    if (width === undefined) {
      if (this.#labelWidths.size >= LABEL_CACHE_LIMIT) this.#labelWidths.clear();
      width = context.measureText(text).width;
      this.#labelWidths.set(text, width);
    }
    return width;
  }

  #drawLabels(context: CanvasRenderingContext2D, sx: Float64Array, sy: Float64Array, sr: Float64Array, focus: number, transparent: boolean): void {
    const theme = this.#theme;
    const count = sx.length;
    const columns = Math.ceil(this.#width / LABEL_CELL_WIDTH) + 1;
    const rows = Math.ceil(this.#height / LABEL_CELL_HEIGHT) + 1;
    const grid = new Uint8Array(columns * rows);
    context.font = `${LABEL_FONT_PX}px ${theme.font}`;
    context.textAlign = "center";
    context.textBaseline = "top";
    context.lineJoin = "round";
    context.lineWidth = 3;
    const halo = transparent ? "rgba(0, 0, 0, 0.55)" : fadeColor(theme.background, 0.8);

    const place = (index: number, alpha: number, force: boolean): boolean => {
      const x = sx[index];
      const y = sy[index] + sr[index] + LABEL_GAP;
      if (x < -LABEL_MARGIN_X || x > this.#width + LABEL_MARGIN_X || y < -LABEL_MARGIN_Y || y > this.#height + LABEL_MARGIN_Y) return false;
      const text = labelText(this.#data.nodes[index].label);
      const width = this.#labelWidth(context, text);
      const c0 = Math.max(0, Math.floor((x - width / 2) / LABEL_CELL_WIDTH));
      const c1 = Math.min(columns - 1, Math.floor((x + width / 2) / LABEL_CELL_WIDTH));
      const r0 = Math.max(0, Math.floor(y / LABEL_CELL_HEIGHT));
      const r1 = Math.min(rows - 1, Math.floor((y + LABEL_BOX_HEIGHT) / LABEL_CELL_HEIGHT));
      if (!force) {
        for (let row = r0; row <= r1; row += 1) for (let column = c0; column <= c1; column += 1) if (grid[row * columns + column]) return false;
      }
      for (let row = r0; row <= r1; row += 1) for (let column = c0; column <= c1; column += 1) grid[row * columns + column] = 1;
      context.globalAlpha = alpha;
      context.strokeStyle = halo;
      context.strokeText(text, x, y);
      context.fillStyle = theme.label;
      context.fillText(text, x, y);
      return true;
    };

    if (focus >= 0 && focus < count && this.#dim > 0.4) {
      place(focus, 1, true);
      let shown = 0;
      for (const other of this.#neighbours[focus] ?? []) {
        if (shown >= MAX_FOCUS_NEIGHBOUR_LABELS) break;
        if (other < count && place(other, 1, false)) shown += 1;
      }
    } else {
      const threshold = this.#options.labelThreshold;
      const k = this.#transform.k;
      let drawn = 0;
      for (const index of this.#labelOrder) {
        if (index >= count) continue;
        const alpha = smoothstep(threshold, threshold + LABEL_FADE_SPAN, k * (0.55 + 0.45 * this.#importance[index]));
        if (alpha < 0.04 || drawn >= MAX_LABELS) break;
        if (place(index, 0.92 * alpha, false)) drawn += 1;
      }
    }
    context.globalAlpha = 1;
  }
}
