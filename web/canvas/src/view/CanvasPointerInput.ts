import type { CanvasController } from "../canvasController";
import type { CanvasNode, CanvasSide } from "../canvasData";
import type { CanvasDocument } from "../canvasDocument";
import { distanceToEdge, edgeGeometry, edgeRoute, nearestSide, SIDE_DIRECTIONS } from "../edgeCurves";
import { anchorOf, rectsIntersect, rectContains, snapPoint, type Point, type Rect } from "../rectangles";
import { resizeRect, resizeRectSnapped, snapMove, type ResizeHandle } from "../snapping";
import { viewsAround, visibleWorldRect, type CanvasViewport } from "../canvasViewport";
import type { CanvasEdgeLayer } from "./CanvasEdgeLayer";
import type { CanvasOverlay } from "./CanvasOverlay";

/** What a context menu was opened on. */
export type CanvasMenuTarget = { kind: "node"; id: string } | { kind: "edge"; id: string } | { kind: "empty" };

/** The page elements the pointer input works on. */
export interface CanvasPointerElements {
  surface: HTMLElement;
  marquee: HTMLElement;
  nodeEl: (id: string) => HTMLElement | null;
  edges: CanvasEdgeLayer;
  overlay: CanvasOverlay;
}

/** What the pointer input asks of the view. */
export interface CanvasPointerHooks {
  contextMenu: (clientPoint: Point, target: CanvasMenuTarget, worldPoint: Point) => void;
  activateNode: (node: CanvasNode, modifiers: { ctrl: boolean; meta: boolean }) => void;
  activateEdge: (edgeId: string) => void;
}

interface HitMetrics {
  corner: number;
  sideBand: number;
  connectorOffset: number;
  connectorRadius: number;
  edgeTolerance: number;
}

const FINE: HitMetrics = { corner: 9, sideBand: 5, connectorOffset: 13, connectorRadius: 11, edgeTolerance: 10 };
const COARSE: HitMetrics = { corner: 24, sideBand: 0, connectorOffset: 28, connectorRadius: 24, edgeTolerance: 18 };
const MOUSE_SLOP = 4;
const TOUCH_SLOP = 9;
const DOUBLE_TAP_MS = 380;
const DOUBLE_TAP_DISTANCE = 30;
/** How long a touch or pen stays down before it opens the context menu. */
export const LONG_PRESS_MS = 520;
/** The browser's own menu after a long press comes late; it is ignored this long. */
export const LONG_PRESS_MENU_GUARD_MS = 700;
const GROUP_LABEL_BAND = 30;
const GROUP_BORDER_BAND = 8;
const CONNECT_TOLERANCE = 12;
const NEW_CARD_DISTANCE = 48;
const SNAP_THRESHOLD = 6;
const GRID = 20;
const WHEEL_NOTCH = 50;
const WHEEL_CLAMP = 120;
const PINCH_WHEEL_RATE = 0.01;
const WHEEL_ZOOM_RATE = 0.0022;
const LINE_PIXELS = 16;
const PAGE_PIXELS = 100;
const SIDES: readonly CanvasSide[] = ["top", "right", "bottom", "left"];
const CORNERS: readonly ResizeHandle[] = ["nw", "ne", "se", "sw"];

/** Elements whose own pointer handling wins over the canvas's gestures. */
const OWN_POINTER = "textarea, input, select, button, a, summary, audio, video, iframe, [contenteditable='true'], [data-cv-ui]";

type Pick =
  | { kind: "resize"; node: string; handle: ResizeHandle }
  | { kind: "connector"; node: string; side: CanvasSide }
  | { kind: "node"; node: string; wasSelected: boolean; additive: boolean }
  | { kind: "edge"; edge: string }
  | { kind: "empty"; additive: boolean };

type Gesture =
  | { kind: "idle" }
  | {
    kind: "pending"; pointer: number; type: string; pick: Pick; client: Point; surface: Point;
    timer: ReturnType<typeof setTimeout> | null; fired: boolean; connecting: boolean; modifiers: { ctrl: boolean; meta: boolean };
  }
  | { kind: "pan"; pointer: number; client: Point; viewport: CanvasViewport }
  | { kind: "pinch"; pointers: [number, number]; viewport: CanvasViewport; starts: [Point, Point] }
  | {
    kind: "move"; pointer: number; client: Point; doc: CanvasDocument; selected: string[]; moving: ReadonlySet<string>;
    starts: Map<string, Rect>; box: Rect; others: Rect[]; dx: number; dy: number;
  }
  | { kind: "resize"; pointer: number; client: Point; doc: CanvasDocument; node: string; handle: ResizeHandle; start: Rect; rect: Rect; style: string }
  | { kind: "marquee"; pointer: number; start: Point; additive: boolean; before: string[]; hits: string[] }
  | { kind: "connect"; pointer: number; node: string; side: CanvasSide; point: Point; target: { node: string; side: CanvasSide } | null };

const HANDLE_CURSORS: Readonly<Record<ResizeHandle, string>> = {
  n: "ns-resize", s: "ns-resize", e: "ew-resize", w: "ew-resize", ne: "nesw-resize", sw: "nesw-resize", nw: "nwse-resize", se: "nwse-resize",
};

const distance = (a: Point, b: Point): number => Math.hypot(a.x - b.x, a.y - b.y);

/** Pointer, wheel and context-menu input on the canvas surface, for mouse, pen and touch. */
export class CanvasPointerInput {
  private gesture: Gesture = { kind: "idle" };
  private readonly pointers = new Map<number, Point>();
  private rect: DOMRect;
  private space = false;
  private hovered: string | null = null;
  private lastTap: { at: number; x: number; y: number; key: string } | null = null;
  private lastLongPressMenu = -Infinity;
  private readonly offs: (() => void)[] = [];
  /** Cards drawn without their shadow while a pan runs. */
  private flat: HTMLElement[] = [];

  constructor(
    private readonly controller: CanvasController,
    private readonly elements: CanvasPointerElements,
    private readonly hooks: CanvasPointerHooks,
  ) {
    const surface = elements.surface;
    this.rect = surface.getBoundingClientRect();
    const listen = <K extends keyof HTMLElementEventMap>(type: K, handler: (event: HTMLElementEventMap[K]) => void, options?: AddEventListenerOptions) => {
      surface.addEventListener(type, handler, options);
      this.offs.push(() => surface.removeEventListener(type, handler, options));
    };
    listen("pointerdown", (event) => this.down(event));
    listen("pointermove", (event) => this.move(event));
    listen("pointerup", (event) => this.up(event));
    listen("pointercancel", (event) => this.cancelPointer(event));
    listen("pointerleave", () => this.setHover(null));
    listen("contextmenu", (event) => this.browserMenu(event));
    listen("wheel", (event) => this.wheel(event), { passive: false });
  }

  /** Space held: presses pan. */
  setSpace(down: boolean): void {
    this.space = down;
    // The pan cover shows the hand (see the style sheet); the surface's own cursor is left alone.
    if (down) this.elements.surface.setAttribute("data-pan", "true");
    else this.elements.surface.removeAttribute("data-pan");
  }

  /** Ends the current gesture, undoing its previews, and forgets all pointers. */
  cancel(): void {
    this.abort();
    this.pointers.clear();
  }

  /** Cancels and stops listening. */
  dispose(): void {
    this.cancel();
    for (const off of this.offs.splice(0)) off();
  }

  // ---- coordinates --------------------------------------------------------------

  private get zoom(): number {
    return this.controller.viewport.zoom;
  }

  private get metrics(): HitMetrics {
    return this.controller.getState().coarse ? COARSE : FINE;
  }

  private toSurface(event: { clientX: number; clientY: number }): Point {
    return { x: event.clientX - this.rect.left, y: event.clientY - this.rect.top };
  }

  private toWorld(point: Point): Point {
    const v = this.controller.viewport;
    return { x: (point.x - v.x) / v.zoom, y: (point.y - v.y) / v.zoom };
  }

  private get gridStep(): number {
    return this.controller.getState().snapToGrid ? GRID : 0;
  }

  // ---- picking ------------------------------------------------------------------

  private connectorPoint(node: Rect, side: CanvasSide): Point {
    const anchor = anchorOf(node, side);
    const direction = SIDE_DIRECTIONS[side];
    const offset = this.metrics.connectorOffset / this.zoom;
    return { x: anchor.x + direction.x * offset, y: anchor.y + direction.y * offset };
  }

  private pickHandle(node: CanvasNode, p: Point): ResizeHandle | null {
    const z = this.zoom;
    const { corner, sideBand } = this.metrics;
    const points: Record<"nw" | "ne" | "se" | "sw", Point> = {
      nw: { x: node.x, y: node.y }, ne: { x: node.x + node.width, y: node.y },
      se: { x: node.x + node.width, y: node.y + node.height }, sw: { x: node.x, y: node.y + node.height },
    };
    let best: ResizeHandle | null = null;
    let bestDistance = corner / z;
    for (const handle of CORNERS) {
      const d = distance(points[handle as "nw"], p);
      if (d <= bestDistance) {
        best = handle;
        bestDistance = d;
      }
    }
    if (best !== null || sideBand === 0) return best;
    const band = sideBand / z;
    const cornerZone = corner / z;
    const withinX = p.x > node.x + cornerZone && p.x < node.x + node.width - cornerZone;
    const withinY = p.y > node.y + cornerZone && p.y < node.y + node.height - cornerZone;
    if (withinX && Math.abs(p.y - node.y) <= band) return "n";
    if (withinX && Math.abs(p.y - node.y - node.height) <= band) return "s";
    if (withinY && Math.abs(p.x - node.x) <= band) return "w";
    if (withinY && Math.abs(p.x - node.x - node.width) <= band) return "e";
    return null;
  }

  private pickConnector(node: CanvasNode, p: Point): CanvasSide | null {
    let best: CanvasSide | null = null;
    let bestDistance = this.metrics.connectorRadius / this.zoom;
    for (const side of SIDES) {
      const d = distance(this.connectorPoint(node, side), p);
      if (d <= bestDistance) {
        best = side;
        bestDistance = d;
      }
    }
    return best;
  }

  private groupHit(group: CanvasNode, p: Point, tolerance = 0): boolean {
    const z = this.zoom;
    const outer = { x: group.x - tolerance, y: group.y - tolerance, width: group.width + 2 * tolerance, height: group.height + 2 * tolerance };
    if (!(p.x >= outer.x && p.x <= outer.x + outer.width && p.y >= outer.y && p.y <= outer.y + outer.height)) return false;
    const border = GROUP_BORDER_BAND / z;
    const inner = { x: group.x + border, y: group.y + border, width: group.width - 2 * border, height: group.height - 2 * border };
    if (inner.width <= 0 || inner.height <= 0) return true;
    if (p.y <= group.y + GROUP_LABEL_BAND / z) return true;
    return !(p.x > inner.x && p.x < inner.x + inner.width && p.y > inner.y && p.y < inner.y + inner.height);
  }

  private pick(p: Point, additive: boolean, withHandles: boolean): Pick {
    const state = this.controller.getState();
    const doc = state.doc;
    if (withHandles && !state.readOnly) {
      const single = state.selectedNodes.size === 1 ? doc.getNode([...state.selectedNodes][0]!) : undefined;
      if (single !== undefined && state.editingNode !== single.id) {
        const handle = this.pickHandle(single, p);
        if (handle !== null) return { kind: "resize", node: single.id, handle };
      }
      const hovered = !state.coarse && this.hovered !== null ? doc.getNode(this.hovered) : undefined;
      for (const node of [single, hovered]) {
        if (node === undefined || state.editingNode === node.id) continue;
        const side = this.pickConnector(node, p);
        if (side !== null) return { kind: "connector", node: node.id, side };
      }
    }
    const nodes = doc.nodes;
    const selectedOf = (id: string) => state.selectedNodes.has(id);
    for (let i = nodes.length - 1; i >= 0; i -= 1) {
      const node = nodes[i]!;
      if (node.type === "group") continue;
      if (p.x >= node.x && p.x <= node.x + node.width && p.y >= node.y && p.y <= node.y + node.height) {
        return { kind: "node", node: node.id, wasSelected: selectedOf(node.id), additive };
      }
    }
    const edge = this.pickEdge(doc, p);
    if (edge !== null) return { kind: "edge", edge };
    for (let i = nodes.length - 1; i >= 0; i -= 1) {
      const node = nodes[i]!;
      if (node.type === "group" && this.groupHit(node, p)) return { kind: "node", node: node.id, wasSelected: selectedOf(node.id), additive };
    }
    return { kind: "empty", additive };
  }

  private pickEdge(doc: CanvasDocument, p: Point): string | null {
    if (doc.edges.length === 0) return null;
    const tolerance = this.metrics.edgeTolerance / this.zoom;
    const index = new Map(doc.nodes.map((node) => [node.id, node]));
    let best: string | null = null;
    let bestDistance = tolerance;
    for (const edge of doc.edges) {
      const geometry = edgeRoute(edge, index);
      if (geometry === null) continue;
      const d = distanceToEdge(geometry, p);
      if (d <= bestDistance) {
        best = edge.id;
        bestDistance = d;
      }
    }
    return best;
  }

  // ---- press --------------------------------------------------------------------

  private down(event: PointerEvent): void {
    if (event.button === 2) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest(OWN_POINTER)) return;
    this.rect = this.elements.surface.getBoundingClientRect();
    const surfacePoint = this.toSurface(event);
    this.pointers.set(event.pointerId, surfacePoint);
    this.controller.setCoarse(event.pointerType !== "mouse");
    try {
      this.elements.surface.setPointerCapture(event.pointerId);
    } catch {
      // A synthetic pointer cannot be captured; the gesture still works while it stays over the surface.
    }
    if (!(document.activeElement instanceof HTMLTextAreaElement)) this.elements.surface.focus({ preventScroll: true });
    if (event.pointerType === "touch" && this.pointers.size === 2 && this.gesture.kind !== "pinch") {
      this.abort();
      const [a, b] = [...this.pointers.entries()];
      this.gesture = { kind: "pinch", pointers: [a![0], b![0]], viewport: this.controller.viewport, starts: [a![1], b![1]] };
      this.mark("pinch");
      return;
    }
    // A press from a pointer that already holds a gesture means its release was never delivered (let go
    // outside the window, say): drop the stale gesture rather than ignore every press that follows.
    const stale = this.gesture;
    if ("pointer" in stale && stale.pointer === event.pointerId) this.abort();
    if (this.gesture.kind !== "idle") return;
    if (event.button === 1 || this.space) {
      event.preventDefault();
      this.startPan(event.pointerId, { x: event.clientX, y: event.clientY });
      return;
    }
    const world = this.toWorld(surfacePoint);
    const additive = event.shiftKey || event.ctrlKey || event.metaKey;
    const pick = this.pick(world, additive, true);
    const state = this.controller.getState();
    const connecting = state.connect !== null;
    if (!connecting) {
      if (pick.kind === "node") {
        if (additive) this.controller.toggleNode(pick.node);
        else if (!pick.wasSelected) this.controller.select([pick.node]);
      } else if (pick.kind === "edge") {
        this.controller.select([], [pick.edge]);
      }
    }
    const touchLike = event.pointerType !== "mouse";
    const timer = touchLike && !connecting ? setTimeout(() => this.longPress(), LONG_PRESS_MS) : null;
    this.gesture = {
      kind: "pending", pointer: event.pointerId, type: event.pointerType, pick, client: { x: event.clientX, y: event.clientY },
      surface: surfacePoint, timer, fired: false, connecting, modifiers: { ctrl: event.ctrlKey, meta: event.metaKey },
    };
  }

  private longPress(): void {
    const g = this.gesture;
    if (g.kind !== "pending") return;
    g.timer = null;
    g.fired = true;
    this.lastLongPressMenu = performance.now();
    const target: CanvasMenuTarget = g.pick.kind === "node" || g.pick.kind === "resize" || g.pick.kind === "connector"
      ? { kind: "node", id: g.pick.node }
      : g.pick.kind === "edge" ? { kind: "edge", id: g.pick.edge } : { kind: "empty" };
    this.hooks.contextMenu(g.client, target, this.toWorld(g.surface));
  }

  private startPan(pointer: number, client: Point): void {
    this.gesture = { kind: "pan", pointer, client, viewport: this.controller.viewport };
    this.mark("pan");
  }

  private mark(kind: string | null): void {
    if (kind !== "pan") this.unflatten();
    if (kind === null) this.elements.surface.removeAttribute("data-gesture");
    else this.elements.surface.setAttribute("data-gesture", kind);
    if (kind === "pan") this.flatten();
  }

  /**
   * A card's soft shadow is the dearest part of drawing it on the processor, and a pan draws every card in
   * view on every frame: while it runs, the cards within a view's reach of the visible area go without
   * their shadow. Only those cards are marked, so that the start and the end of a pan restyle a few cards
   * and not the whole canvas.
   */
  private flatten(): void {
    const reach = viewsAround(visibleWorldRect(this.controller.viewport, this.controller.viewSize));
    const right = reach.x + reach.width;
    const bottom = reach.y + reach.height;
    const doc = this.controller.doc;
    for (const card of this.elements.surface.querySelectorAll<HTMLElement>(":scope > .cv-world > .cv-node")) {
      const node = doc.getNode(card.getAttribute("data-node-id") ?? "");
      // Cards that only touch the window's edge count as within reach.
      if (node === undefined || node.x > right || node.x + node.width < reach.x || node.y > bottom || node.y + node.height < reach.y) continue;
      card.setAttribute("data-flat", "true");
      this.flat.push(card);
    }
  }

  private unflatten(): void {
    for (const card of this.flat) card.removeAttribute("data-flat");
    this.flat = [];
  }

  // ---- movement -----------------------------------------------------------------

  private move(event: PointerEvent): void {
    const g = this.gesture;
    if (this.pointers.has(event.pointerId)) this.pointers.set(event.pointerId, this.toSurface(event));
    if (g.kind === "idle") {
      if (event.pointerType === "mouse" && event.buttons === 0) this.hover(event);
      return;
    }
    if (g.kind === "pinch") {
      this.pinch(g);
      return;
    }
    if ("pointer" in g && g.pointer !== event.pointerId) return;
    if (event.pointerType === "mouse" && event.buttons === 0) {
      // The button is up, so its release went elsewhere: the card must not follow a free mouse.
      this.abort();
      this.hover(event);
      return;
    }
    const client = { x: event.clientX, y: event.clientY };
    switch (g.kind) {
      case "pending":
        this.pendingMove(g, event, client);
        return;
      case "pan": {
        const v = g.viewport;
        this.controller.setViewport({ x: v.x + client.x - g.client.x, y: v.y + client.y - g.client.y, zoom: v.zoom });
        return;
      }
      case "move":
        this.moveCards(g, client, event.altKey);
        return;
      case "resize":
        this.resizeCard(g, client);
        return;
      case "marquee":
        this.marquee(g, this.toSurface(event));
        return;
      case "connect":
        this.connect(g, this.toWorld(this.toSurface(event)));
        return;
    }
  }

  private pendingMove(g: Extract<Gesture, { kind: "pending" }>, event: PointerEvent, client: Point): void {
    const slop = g.type === "mouse" ? MOUSE_SLOP : TOUCH_SLOP;
    if (distance(client, g.client) < slop) return;
    if (g.timer !== null) clearTimeout(g.timer);
    g.timer = null;
    if (g.fired) return;
    const state = this.controller.getState();
    const touchLike = g.type !== "mouse";
    const pick = g.pick;
    if (g.connecting) {
      this.startPan(g.pointer, g.client);
    } else if (pick.kind === "node") {
      if (state.readOnly) this.startPan(g.pointer, g.client);
      else this.startMove(g);
    } else if (pick.kind === "resize") {
      this.startResize(g, pick);
    } else if (pick.kind === "connector") {
      this.gesture = { kind: "connect", pointer: g.pointer, node: pick.node, side: pick.side, point: this.toWorld(g.surface), target: null };
      this.elements.surface.closest(".cv-root")?.setAttribute("data-connecting", "true");
      this.mark("connect");
    } else if (pick.kind === "edge") {
      if (touchLike) this.startPan(g.pointer, g.client);
      else {
        this.gesture = { kind: "idle" };
        return;
      }
    } else if (touchLike && !state.selectMode) {
      this.startPan(g.pointer, g.client);
    } else {
      this.gesture = {
        kind: "marquee", pointer: g.pointer, start: g.surface, additive: pick.additive,
        before: pick.additive ? [...state.selectedNodes] : [], hits: [],
      };
      this.mark("marquee");
    }
    this.move(event);
  }

  private startMove(g: Extract<Gesture, { kind: "pending" }>): void {
    const state = this.controller.getState();
    const doc = state.doc;
    const selected = [...state.selectedNodes];
    const moving = new Set(doc.expandWithMembers(selected, true));
    const starts = new Map<string, Rect>();
    const others: Rect[] = [];
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (const node of doc.nodes) {
      const rect = { x: node.x, y: node.y, width: node.width, height: node.height };
      if (!moving.has(node.id)) {
        others.push(rect);
        continue;
      }
      starts.set(node.id, rect);
      left = Math.min(left, rect.x);
      top = Math.min(top, rect.y);
      right = Math.max(right, rect.x + rect.width);
      bottom = Math.max(bottom, rect.y + rect.height);
      this.elements.nodeEl(node.id)?.setAttribute("data-dragging", "true");
    }
    if (starts.size === 0) {
      this.gesture = { kind: "idle" };
      return;
    }
    this.gesture = {
      kind: "move", pointer: g.pointer, client: g.client, doc, selected, moving, starts,
      box: { x: left, y: top, width: right - left, height: bottom - top }, others, dx: 0, dy: 0,
    };
    this.mark("move");
  }

  private moveCards(g: Extract<Gesture, { kind: "move" }>, client: Point, alt: boolean): void {
    const rawDx = (client.x - g.client.x) / this.zoom;
    const rawDy = (client.y - g.client.y) / this.zoom;
    const grid = alt ? 0 : this.gridStep;
    let snapped = { dx: rawDx, dy: rawDy, guides: [] as ReturnType<typeof snapMove>["guides"] };
    if (grid > 0) snapped = snapMove(g.box, rawDx, rawDy, g.others, { threshold: SNAP_THRESHOLD / this.zoom, grid });
    else if (!alt) snapped = snapMove(g.box, rawDx, rawDy, g.others, { threshold: SNAP_THRESHOLD / this.zoom });
    g.dx = snapped.dx;
    g.dy = snapped.dy;
    const rects = new Map<string, Rect>();
    for (const [id, start] of g.starts) {
      const element = this.elements.nodeEl(id);
      if (element !== null) element.style.transform = `translate(${g.dx}px, ${g.dy}px)`;
      rects.set(id, { ...start, x: start.x + g.dx, y: start.y + g.dy });
    }
    this.elements.edges.preview(g.doc, g.moving, rects, this.marks());
    this.elements.overlay.setGuides(snapped.guides);
  }

  private startResize(g: Extract<Gesture, { kind: "pending" }>, pick: Extract<Pick, { kind: "resize" }>): void {
    const state = this.controller.getState();
    const node = state.doc.getNode(pick.node);
    const element = this.elements.nodeEl(pick.node);
    if (node === undefined || element === null) {
      this.gesture = { kind: "idle" };
      return;
    }
    const start = { x: node.x, y: node.y, width: node.width, height: node.height };
    this.gesture = {
      kind: "resize", pointer: g.pointer, client: g.client, doc: state.doc, node: pick.node, handle: pick.handle,
      start, rect: start, style: element.getAttribute("style") ?? "",
    };
    element.setAttribute("data-dragging", "true");
    this.mark("resize");
  }

  private resizeCard(g: Extract<Gesture, { kind: "resize" }>, client: Point): void {
    const dx = (client.x - g.client.x) / this.zoom;
    const dy = (client.y - g.client.y) / this.zoom;
    const grid = this.gridStep;
    g.rect = grid > 0 ? resizeRectSnapped(g.start, g.handle, dx, dy, grid) : resizeRect(g.start, g.handle, dx, dy);
    const element = this.elements.nodeEl(g.node);
    if (element !== null) {
      element.style.left = `${g.rect.x}px`;
      element.style.top = `${g.rect.y}px`;
      element.style.width = `${g.rect.width}px`;
      element.style.height = `${g.rect.height}px`;
    }
    this.elements.edges.preview(g.doc, new Set([g.node]), new Map([[g.node, g.rect]]), this.marks());
  }

  private marquee(g: Extract<Gesture, { kind: "marquee" }>, point: Point): void {
    const box = { x: Math.min(g.start.x, point.x), y: Math.min(g.start.y, point.y), width: Math.abs(point.x - g.start.x), height: Math.abs(point.y - g.start.y) };
    const marquee = this.elements.marquee;
    marquee.hidden = false;
    Object.assign(marquee.style, { left: `${box.x}px`, top: `${box.y}px`, width: `${box.width}px`, height: `${box.height}px` });
    const a = this.toWorld({ x: box.x, y: box.y });
    const b = this.toWorld({ x: box.x + box.width, y: box.y + box.height });
    const world = { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y };
    const hits = this.controller.doc.nodes
      .filter((node) => (node.type === "group" ? rectContains(world, node) : rectsIntersect(world, node)))
      .map((node) => node.id);
    const hitSet = new Set(hits);
    for (const id of g.hits) if (!hitSet.has(id)) this.elements.nodeEl(id)?.removeAttribute("data-preselect");
    for (const id of hits) this.elements.nodeEl(id)?.setAttribute("data-preselect", "true");
    g.hits = hits;
  }

  private connectTarget(source: string, p: Point): { node: string; side: CanvasSide } | null {
    const nodes = this.controller.doc.nodes;
    const tolerance = CONNECT_TOLERANCE / this.zoom;
    for (let i = nodes.length - 1; i >= 0; i -= 1) {
      const node = nodes[i]!;
      if (node.id === source) continue;
      const inside = node.type === "group"
        ? this.groupHit(node, p, tolerance)
        : p.x >= node.x - tolerance && p.x <= node.x + node.width + tolerance && p.y >= node.y - tolerance && p.y <= node.y + node.height + tolerance;
      if (inside) return { node: node.id, side: nearestSide(node, p) };
    }
    return null;
  }

  private connect(g: Extract<Gesture, { kind: "connect" }>, p: Point): void {
    const doc = this.controller.doc;
    const source = doc.getNode(g.node);
    if (source === undefined) return;
    g.point = p;
    const target = this.connectTarget(g.node, p);
    if (g.target?.node !== target?.node) {
      if (g.target !== null) this.elements.nodeEl(g.target.node)?.removeAttribute("data-connect-target");
      if (target !== null) this.elements.nodeEl(target.node)?.setAttribute("data-connect-target", "true");
    }
    g.target = target;
    const start = anchorOf(source, g.side);
    const targetNode = target === null ? undefined : doc.getNode(target.node);
    const geometry = target !== null && targetNode !== undefined
      ? edgeGeometry(start, g.side, anchorOf(targetNode, target.side), target.side)
      : edgeGeometry(start, g.side, p, OPPOSITE_SIDE[g.side]);
    this.elements.overlay.setConnect(geometry);
  }

  private pinch(g: Extract<Gesture, { kind: "pinch" }>): void {
    const a = this.pointers.get(g.pointers[0]);
    const b = this.pointers.get(g.pointers[1]);
    if (a === undefined || b === undefined) return;
    const startDistance = distance(g.starts[0], g.starts[1]);
    const v = g.viewport;
    const zoom = startDistance < 1 ? v.zoom : v.zoom * (distance(a, b) / startDistance);
    const clamped = Math.min(Math.max(zoom, 0.05), 4);
    const startMid = { x: (g.starts[0].x + g.starts[1].x) / 2, y: (g.starts[0].y + g.starts[1].y) / 2 };
    const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    const world = { x: (startMid.x - v.x) / v.zoom, y: (startMid.y - v.y) / v.zoom };
    this.controller.setViewport({ x: mid.x - world.x * clamped, y: mid.y - world.y * clamped, zoom: clamped });
  }

  // ---- release ------------------------------------------------------------------

  private up(event: PointerEvent): void {
    const had = this.pointers.delete(event.pointerId);
    const g = this.gesture;
    if (g.kind === "pinch") {
      if (!g.pointers.includes(event.pointerId)) return;
      const other = g.pointers.find((id) => id !== event.pointerId)!;
      const at = this.pointers.get(other);
      this.gesture = { kind: "idle" };
      this.mark(null);
      if (at !== undefined) this.startPan(other, { x: at.x + this.rect.left, y: at.y + this.rect.top });
      return;
    }
    if (!had || !("pointer" in g) || g.pointer !== event.pointerId) return;
    this.gesture = { kind: "idle" };
    this.mark(null);
    switch (g.kind) {
      case "pending":
        if (g.timer !== null) clearTimeout(g.timer);
        if (!g.fired) this.tap(g, event);
        return;
      case "pan":
        return;
      case "move":
        this.endMove(g);
        return;
      case "resize":
        this.endResize(g);
        return;
      case "marquee":
        this.endMarquee(g);
        return;
      case "connect":
        this.endConnect(g);
        return;
    }
  }

  private endMove(g: Extract<Gesture, { kind: "move" }>): void {
    this.elements.overlay.setGuides([]);
    const unchanged = this.controller.doc === g.doc;
    if ((g.dx !== 0 || g.dy !== 0) && unchanged) {
      this.controller.commit(g.doc.moveNodes(g.selected, g.dx, g.dy));
    }
    this.clearMovePreview(g);
  }

  private clearMovePreview(g: Extract<Gesture, { kind: "move" }>): void {
    for (const id of g.starts.keys()) {
      const element = this.elements.nodeEl(id);
      if (element === null) continue;
      element.style.transform = "";
      element.removeAttribute("data-dragging");
    }
    this.elements.edges.sync(this.controller.doc, this.marks());
  }

  private endResize(g: Extract<Gesture, { kind: "resize" }>): void {
    const element = this.elements.nodeEl(g.node);
    element?.removeAttribute("data-dragging");
    const changed = g.rect.x !== g.start.x || g.rect.y !== g.start.y || g.rect.width !== g.start.width || g.rect.height !== g.start.height;
    const committed = changed && this.controller.doc === g.doc && this.controller.commit(g.doc.resizeNode(g.node, g.rect));
    if (!committed) element?.setAttribute("style", g.style);
    this.elements.edges.sync(this.controller.doc, this.marks());
  }

  private endMarquee(g: Extract<Gesture, { kind: "marquee" }>): void {
    this.clearMarquee(g);
    this.controller.select([...new Set([...g.before, ...g.hits])], []);
  }

  private clearMarquee(g: Extract<Gesture, { kind: "marquee" }>): void {
    this.elements.marquee.hidden = true;
    for (const id of g.hits) this.elements.nodeEl(id)?.removeAttribute("data-preselect");
  }

  private endConnect(g: Extract<Gesture, { kind: "connect" }>): void {
    this.clearConnect(g);
    if (g.target !== null) {
      this.controller.addEdge(g.node, g.target.node, g.side, g.target.side);
      return;
    }
    const source = this.controller.doc.getNode(g.node);
    if (source === undefined) return;
    if (distance(anchorOf(source, g.side), g.point) * this.zoom <= NEW_CARD_DISTANCE) return;
    const grid = this.gridStep;
    this.controller.addConnectedText(g.node, g.side, grid > 0 ? snapPoint(g.point, grid) : g.point);
  }

  private clearConnect(g: Extract<Gesture, { kind: "connect" }>): void {
    this.elements.overlay.setConnect(null);
    if (g.target !== null) this.elements.nodeEl(g.target.node)?.removeAttribute("data-connect-target");
    this.elements.surface.closest(".cv-root")?.removeAttribute("data-connecting");
  }

  private tap(g: Extract<Gesture, { kind: "pending" }>, event: PointerEvent): void {
    const pick = g.pick;
    const state = this.controller.getState();
    const world = this.toWorld(g.surface);
    if (g.connecting) {
      const node = pick.kind === "node" || pick.kind === "connector" || pick.kind === "resize" ? pick.node : null;
      if (node !== null && node !== state.connect?.fromNode) {
        const target = this.controller.doc.getNode(node);
        const nearSide = target === undefined ? undefined : nearestSideWithin(target, world, CONNECT_TOLERANCE / this.zoom);
        this.controller.completeConnect(node, nearSide);
      } else {
        this.controller.cancelConnect();
      }
      this.lastTap = null;
      return;
    }
    if (pick.kind === "connector") {
      this.controller.beginConnect(pick.node, pick.side);
      this.lastTap = null;
      return;
    }
    if (pick.kind === "resize") return;
    const key = pick.kind === "node" ? `node:${pick.node}` : pick.kind === "edge" ? `edge:${pick.edge}` : "empty";
    const now = performance.now();
    const last = this.lastTap;
    const double = last !== null && last.key === key && now - last.at <= DOUBLE_TAP_MS
      && distance({ x: last.x, y: last.y }, { x: event.clientX, y: event.clientY }) <= DOUBLE_TAP_DISTANCE;
    if (double) {
      this.lastTap = null;
      if (pick.kind === "node") {
        const node = this.controller.doc.getNode(pick.node);
        if (node !== undefined) this.hooks.activateNode(node, g.modifiers);
      } else if (pick.kind === "edge") {
        this.hooks.activateEdge(pick.edge);
      } else if (!state.readOnly) {
        const grid = this.gridStep;
        this.controller.addText(grid > 0 ? snapPoint(world, grid) : world, { edit: true });
      }
      return;
    }
    this.lastTap = { at: now, x: event.clientX, y: event.clientY, key };
    if (pick.kind === "node" && pick.wasSelected && !pick.additive && state.selectedNodes.size > 1) {
      this.controller.select([pick.node]);
    } else if (pick.kind === "empty" && !pick.additive) {
      this.controller.clearSelection();
    }
  }

  private cancelPointer(event: PointerEvent): void {
    if (!this.pointers.has(event.pointerId)) return;
    this.abort();
    this.pointers.clear();
  }

  /** Ends the gesture without committing anything. */
  private abort(): void {
    const g = this.gesture;
    this.gesture = { kind: "idle" };
    this.mark(null);
    switch (g.kind) {
      case "pending":
        if (g.timer !== null) clearTimeout(g.timer);
        return;
      case "move":
        this.elements.overlay.setGuides([]);
        this.clearMovePreview(g);
        return;
      case "resize": {
        const element = this.elements.nodeEl(g.node);
        element?.setAttribute("style", g.style);
        element?.removeAttribute("data-dragging");
        this.elements.edges.sync(this.controller.doc, this.marks());
        return;
      }
      case "marquee":
        this.clearMarquee(g);
        return;
      case "connect":
        this.clearConnect(g);
        return;
      default:
        return;
    }
  }

  private marks(): { selected: ReadonlySet<string>; editing: string | null } {
    const state = this.controller.getState();
    return { selected: state.selectedEdges, editing: state.editingEdge };
  }

  // ---- hover, menu and wheel ------------------------------------------------------

  private hover(event: PointerEvent): void {
    this.rect = this.elements.surface.getBoundingClientRect();
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest(OWN_POINTER)) {
      if (this.elements.surface.style.cursor !== "") this.elements.surface.style.cursor = "";
      return;
    }
    const pick = this.pick(this.toWorld(this.toSurface(event)), false, true);
    const readOnly = this.controller.getState().readOnly;
    let cursor = "";
    if (pick.kind === "resize") cursor = HANDLE_CURSORS[pick.handle];
    else if (pick.kind === "connector") cursor = "crosshair";
    else if (pick.kind === "node") cursor = readOnly ? "default" : "move";
    else if (pick.kind === "edge") cursor = "pointer";
    // With Space held the pan cover shows the hand over everything.
    if (!this.space && this.elements.surface.style.cursor !== cursor) this.elements.surface.style.cursor = cursor;
    this.setHover(pick.kind === "node" || pick.kind === "resize" || pick.kind === "connector" ? pick.node : null);
  }

  private setHover(id: string | null): void {
    if (id === this.hovered) return;
    if (this.hovered !== null) this.elements.nodeEl(this.hovered)?.removeAttribute("data-hover");
    this.hovered = id;
    if (id !== null) this.elements.nodeEl(id)?.setAttribute("data-hover", "true");
  }

  private browserMenu(event: MouseEvent): void {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest("textarea, input")) return;
    event.preventDefault();
    if (performance.now() - this.lastLongPressMenu < LONG_PRESS_MENU_GUARD_MS) return;
    this.rect = this.elements.surface.getBoundingClientRect();
    const world = this.toWorld(this.toSurface(event));
    const pick = this.pick(world, false, false);
    let menuTarget: CanvasMenuTarget = { kind: "empty" };
    if (pick.kind === "node") {
      if (!pick.wasSelected) this.controller.select([pick.node]);
      menuTarget = { kind: "node", id: pick.node };
    } else if (pick.kind === "edge") {
      this.controller.select([], [pick.edge]);
      menuTarget = { kind: "edge", id: pick.edge };
    }
    this.hooks.contextMenu({ x: event.clientX, y: event.clientY }, menuTarget, world);
  }

  private wheel(event: WheelEvent): void {
    const target = event.target instanceof Element ? event.target : null;
    const scroller = target?.closest(".cv-scroll");
    if (scroller instanceof HTMLElement && !event.ctrlKey && !event.metaKey) {
      const card = scroller.closest<HTMLElement>(".cv-node");
      const live = card?.getAttribute("data-selected") === "true" || card?.getAttribute("data-editing") === "true";
      const overflows = scroller.scrollHeight > scroller.clientHeight + 1;
      const atTop = scroller.scrollTop <= 0;
      const atBottom = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      if (live && overflows && !(atTop && event.deltaY < 0) && !(atBottom && event.deltaY > 0)) return;
    }
    event.preventDefault();
    this.rect = this.elements.surface.getBoundingClientRect();
    const unit = event.deltaMode === 1 ? LINE_PIXELS : event.deltaMode === 2 ? PAGE_PIXELS : 1;
    const zoom = event.ctrlKey || event.metaKey || event.deltaMode !== 0
      || (event.deltaX === 0 && Number.isInteger(event.deltaY) && Math.abs(event.deltaY) >= WHEEL_NOTCH);
    if (zoom) {
      const c = Math.min(Math.max(event.deltaY * unit, -WHEEL_CLAMP), WHEEL_CLAMP);
      const k = event.ctrlKey ? PINCH_WHEEL_RATE : WHEEL_ZOOM_RATE;
      this.controller.zoomBy(Math.exp(-c * k), this.toSurface(event));
      return;
    }
    this.controller.panBy(-event.deltaX * unit, -event.deltaY * unit);
  }
}

const OPPOSITE_SIDE: Readonly<Record<CanvasSide, CanvasSide>> = { top: "bottom", bottom: "top", left: "right", right: "left" };

/** The side of `rect` nearest to `p` when `p` lies within `tolerance` of the border, else none (automatic). */
function nearestSideWithin(rect: Rect, p: Point, tolerance: number): CanvasSide | undefined {
  const side = nearestSide(rect, p);
  const anchor = anchorOf(rect, side);
  const along = side === "top" || side === "bottom" ? Math.abs(p.y - anchor.y) : Math.abs(p.x - anchor.x);
  return along <= tolerance ? side : undefined;
}
