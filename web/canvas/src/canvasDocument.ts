import {
  CANVAS_BACKGROUND_STYLES, CANVAS_DEFAULT_SIZES, emptyCanvas, isCanvasColor, isCanvasSide,
  type CanvasData, type CanvasEdge, type CanvasEnd, type CanvasNode, type CanvasNodeType, type CanvasSide,
} from "./canvasData";
import { decodeCanvasClipboard, encodeCanvasClipboard } from "./canvasClipboard";
import { newCanvasId, type CanvasIdSource } from "./canvasIds";
import { parseCanvas } from "./canvasParse";
import { serializeCanvas } from "./canvasSerialize";
import { pickEdgeSides } from "./edgeCurves";
import { rectContains, snapValue, unionRect, type Point, type Rect } from "./rectangles";
import { MIN_NODE_SIZE } from "./snapping";

/** Undo steps a document keeps. */
export const CANVAS_HISTORY_LIMIT = 200;
/** Pauses in typing up to this long stay one undo step. */
export const TEXT_COALESCE_WINDOW_MS = 1000;
/** The coalescing key of arrow-key nudges (no window). */
export const NUDGE_KEY = "nudge";
/** Offset of duplicates and plain pastes. */
export const COPY_OFFSET: Readonly<Point> = { x: 20, y: 20 };
/** Padding of a group made around a selection. */
export const GROUP_PADDING = 24;

/** The environment of a document: identifier maker, clock and history limit. */
export interface CanvasEnv {
  newId: CanvasIdSource;
  now: () => number;
  historyLimit: number;
}

/** Groups commits under one undo step: same key within `windowMs` of the previous one (always, without a window). */
export type CoalesceRequest = string | { key: string; windowMs?: number };

/** Nodes and edges an operation applies to. */
export interface CanvasSelection {
  nodeIds?: readonly string[];
  edgeIds?: readonly string[];
}

/** Result of an operation that inserts copies. */
export interface CanvasInsertResult {
  doc: CanvasDocument;
  nodeIds: string[];
  edgeIds: string[];
}

/** Alignment modes of `alignNodes`. */
export type AlignMode = "left" | "center" | "right" | "top" | "middle" | "bottom";

interface LastCommit {
  key: string;
  at: number;
}

/** Fills in the defaults of a document environment. */
export function resolveEnv(options: Partial<CanvasEnv> = {}): CanvasEnv {
  return {
    newId: options.newId ?? newCanvasId,
    now: options.now ?? (() => Date.now()),
    historyLimit: Math.max(1, Math.floor(options.historyLimit ?? CANVAS_HISTORY_LIMIT)),
  };
}

const finiteOr = (value: unknown, fallback: number): number =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

function newGeometry(type: CanvasNodeType, g: Partial<Rect>): Rect {
  const defaults = CANVAS_DEFAULT_SIZES[type];
  return {
    x: Math.round(finiteOr(g.x, 0)),
    y: Math.round(finiteOr(g.y, 0)),
    width: Math.max(1, Math.round(finiteOr(g.width, defaults.width))),
    height: Math.max(1, Math.round(finiteOr(g.height, defaults.height))),
  };
}

const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";
const validColor = (color: unknown): string | undefined =>
  typeof color === "string" && isCanvasColor(color.trim()) ? color.trim() : undefined;
const isEnd = (value: unknown): value is CanvasEnd => value === "none" || value === "arrow";

function withoutKey<T extends object>(record: T, key: string): T {
  const copy = { ...record } as Record<string, unknown>;
  delete copy[key];
  return copy as T;
}

/**
 * One canvas of the history, kept as what differs from its neighbour toward the present: the node entries
 * that were different (most edits touch a few cards of many), or the whole canvas when more changed.
 */
export type CanvasHistoryStep =
  | { readonly kind: "nodes"; readonly indices: readonly number[]; readonly nodes: readonly CanvasNode[] }
  | { readonly kind: "whole"; readonly data: CanvasData };

/** Above this share of changed cards a step keeps the whole canvas. */
const PATCH_SHARE = 0.25;

/** How to get `target` back from `from`. */
function stepBetween(from: CanvasData, target: CanvasData): CanvasHistoryStep {
  const same = from.edges === target.edges && from.nodes.length === target.nodes.length && sameOtherKeys(from, target);
  if (!same) return { kind: "whole", data: target };
  const indices: number[] = [];
  const nodes: CanvasNode[] = [];
  const limit = Math.max(1, Math.floor(from.nodes.length * PATCH_SHARE));
  for (let i = 0; i < target.nodes.length; i += 1) {
    if (from.nodes[i] === target.nodes[i]) continue;
    if (indices.length >= limit) return { kind: "whole", data: target };
    indices.push(i);
    nodes.push(target.nodes[i]!);
  }
  return { kind: "nodes", indices, nodes };
}

function sameOtherKeys(a: CanvasData, b: CanvasData): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => key === "nodes" || (Object.prototype.hasOwnProperty.call(b, key) && a[key] === b[key]));
}

/** The canvas a step gives from `from`. */
function applyStep(from: CanvasData, step: CanvasHistoryStep): CanvasData {
  if (step.kind === "whole") return step.data;
  const nodes = from.nodes.slice();
  step.indices.forEach((index, k) => {
    nodes[index] = step.nodes[k]!;
  });
  return { ...from, nodes };
}

/** The step back from what `step` gives to `from`. */
function invertStep(from: CanvasData, step: CanvasHistoryStep): CanvasHistoryStep {
  if (step.kind === "whole") return { kind: "whole", data: from };
  return { kind: "nodes", indices: step.indices, nodes: step.indices.map((index) => from.nodes[index]!) };
}

/** An immutable canvas with its undo and redo history; every edit returns a document (the same one when nothing changed). */
export class CanvasDocument {
  private nodeIndex: Map<string, CanvasNode> | null = null;

  private constructor(
    /** The current canvas; never modified in place. */
    readonly data: CanvasData,
    /** Earlier canvases, oldest first, each as it differs from the one after it. */
    readonly past: readonly CanvasHistoryStep[],
    /** Undone canvases, the next to redo first, each as it differs from the one before it. */
    readonly future: readonly CanvasHistoryStep[],
    /** The coalescing record of the last commit. */
    readonly last: LastCommit | null,
    /** Identifier maker, clock and history limit. */
    readonly env: CanvasEnv,
  ) {}

  /** An empty canvas with empty history. */
  static empty(options: Partial<CanvasEnv> = {}): CanvasDocument {
    return new CanvasDocument(emptyCanvas(), [], [], null, resolveEnv(options));
  }

  /** A document over `data` with empty history. */
  static fromData(data: CanvasData, options: Partial<CanvasEnv> = {}): CanvasDocument {
    return new CanvasDocument(data, [], [], null, resolveEnv(options));
  }

  /** Reads file text into a document. */
  static fromJSON(text: string, options: Partial<CanvasEnv> = {}): { doc: CanvasDocument; warnings: string[]; fatal?: string } {
    const env = resolveEnv(options);
    const result = parseCanvas(text, { newId: env.newId });
    const doc = new CanvasDocument(result.data, [], [], null, env);
    return result.fatal === undefined ? { doc, warnings: result.warnings } : { doc, warnings: result.warnings, fatal: result.fatal };
  }

  /** The file text of the current canvas. */
  serialize(): string {
    return serializeCanvas(this.data);
  }

  /** The nodes, bottom to top. */
  get nodes(): CanvasNode[] {
    return this.data.nodes;
  }

  /** The edges. */
  get edges(): CanvasEdge[] {
    return this.data.edges;
  }

  /** True when there is something to undo. */
  get canUndo(): boolean {
    return this.past.length > 0;
  }

  /** True when there is something to redo. */
  get canRedo(): boolean {
    return this.future.length > 0;
  }

  /** The node with this identifier. */
  getNode(id: string): CanvasNode | undefined {
    if (this.nodeIndex === null) this.nodeIndex = new Map(this.data.nodes.map((node) => [node.id, node]));
    return this.nodeIndex.get(id);
  }

  /** The edge with this identifier. */
  getEdge(id: string): CanvasEdge | undefined {
    return this.data.edges.find((edge) => edge.id === id);
  }

  /** Edges with the node at either end. */
  edgesOf(nodeId: string): CanvasEdge[] {
    return this.data.edges.filter((edge) => edge.fromNode === nodeId || edge.toNode === nodeId);
  }

  /** The nodes lying entirely inside a group; empty when the node is not a group. */
  membersOf(groupId: string): CanvasNode[] {
    const group = this.getNode(groupId);
    if (group === undefined || group.type !== "group") return [];
    return this.data.nodes.filter((node) => node !== group && rectContains(group, node));
  }

  /** Bounding rectangle of the given (or all) nodes grown by `padding`. */
  bounds(ids?: readonly string[], padding = 0): Rect | null {
    const nodes = ids === undefined ? this.data.nodes : ids.map((id) => this.getNode(id)).filter((n): n is CanvasNode => n !== undefined);
    return unionRect(nodes, padding);
  }

  /** Makes `data` current; see the coalescing rule of `CoalesceRequest`. */
  commit(data: CanvasData, coalesce?: CoalesceRequest): CanvasDocument {
    if (data === this.data) return this;
    const request = typeof coalesce === "string" ? { key: coalesce } : coalesce;
    const now = this.env.now();
    const merges = request !== undefined && this.last !== null && this.last.key === request.key
      && (request.windowMs === undefined || now - this.last.at <= request.windowMs);
    let past: readonly CanvasHistoryStep[];
    if (merges && this.past.length > 0) {
      // The merged step now leads back from the new canvas to the one before the run began.
      const before = applyStep(this.data, this.past[this.past.length - 1]!);
      past = [...this.past.slice(0, -1), stepBetween(data, before)];
    } else if (merges) {
      past = this.past;
    } else {
      const grown = [...this.past, stepBetween(data, this.data)];
      past = grown.length > this.env.historyLimit ? grown.slice(grown.length - this.env.historyLimit) : grown;
    }
    return new CanvasDocument(data, past, [], request === undefined ? null : { key: request.key, at: now }, this.env);
  }

  /** Commits with the node array replaced. */
  withNodes(nodes: CanvasNode[], coalesce?: CoalesceRequest): CanvasDocument {
    return this.commit({ ...this.data, nodes }, coalesce);
  }

  /** Commits with the edge array replaced. */
  withEdges(edges: CanvasEdge[]): CanvasDocument {
    return this.commit({ ...this.data, edges });
  }

  /** One step back. */
  undo(): CanvasDocument {
    if (this.past.length === 0) return this;
    const step = this.past[this.past.length - 1]!;
    const data = applyStep(this.data, step);
    return new CanvasDocument(data, this.past.slice(0, -1), [invertStep(this.data, step), ...this.future], null, this.env);
  }

  /** One step forward. */
  redo(): CanvasDocument {
    if (this.future.length === 0) return this;
    const step = this.future[0]!;
    const data = applyStep(this.data, step);
    return new CanvasDocument(data, [...this.past, invertStep(this.data, step)], this.future.slice(1), null, this.env);
  }

  /** The same canvas without history. */
  clearHistory(): CanvasDocument {
    return new CanvasDocument(this.data, [], [], null, this.env);
  }

  /** Makes identifiers unused by any node or edge of this document and by each other. */
  idAllocator(): () => string {
    const taken = new Set<string>();
    for (const node of this.data.nodes) taken.add(node.id);
    for (const edge of this.data.edges) taken.add(edge.id);
    return () => {
      const id = this.env.newId((candidate) => taken.has(candidate));
      taken.add(id);
      return id;
    };
  }

  /** Applies `fn` to the given nodes; commits only when some node changed. */
  mapNodes(ids: readonly string[], fn: (node: CanvasNode) => CanvasNode, coalesce?: CoalesceRequest): CanvasDocument {
    const wanted = new Set(ids);
    let changed = false;
    const nodes = this.data.nodes.map((node) => {
      if (!wanted.has(node.id)) return node;
      const next = fn(node);
      if (next !== node) changed = true;
      return next;
    });
    return changed ? this.withNodes(nodes, coalesce) : this;
  }

  private appendNode(node: CanvasNode): { doc: CanvasDocument; node: CanvasNode } {
    return { doc: this.withNodes([...this.data.nodes, node]), node };
  }

  private baseNode(type: CanvasNodeType, g: Partial<Rect>, color: unknown): CanvasNode {
    const node: CanvasNode = { id: this.idAllocator()(), type, ...newGeometry(type, g) };
    const c = validColor(color);
    if (c !== undefined) node.color = c;
    return node;
  }

  /** Adds a text card on top. */
  addTextNode(options: Partial<Rect> & { text?: string; color?: string }): { doc: CanvasDocument; node: CanvasNode } {
    const node = this.baseNode("text", options, options.color);
    node.text = options.text ?? "";
    return this.appendNode(node);
  }

  /** Adds a card showing a vault file; no node when `file` is empty. */
  addFileNode(options: Partial<Rect> & { file: string; subpath?: string; color?: string }): { doc: CanvasDocument; node: CanvasNode | null } {
    if (!nonEmpty(options.file)) return { doc: this, node: null };
    const node = this.baseNode("file", options, options.color);
    node.file = options.file;
    if (nonEmpty(options.subpath)) node.subpath = options.subpath;
    return this.appendNode(node);
  }

  /** Adds a card showing a web address; no node when the trimmed address is empty. */
  addLinkNode(options: Partial<Rect> & { url: string; color?: string }): { doc: CanvasDocument; node: CanvasNode | null } {
    const url = typeof options.url === "string" ? options.url.trim() : "";
    if (url === "") return { doc: this, node: null };
    const node = this.baseNode("link", options, options.color);
    node.url = url;
    return this.appendNode(node);
  }

  /** Adds a group under the nodes it holds (or above the group holding it, else at the bottom). */
  addGroup(options: Partial<Rect> & { label?: string; background?: string; backgroundStyle?: string; color?: string }): { doc: CanvasDocument; node: CanvasNode } {
    const node = this.baseNode("group", options, options.color);
    if (nonEmpty(options.label)) node.label = options.label;
    if (nonEmpty(options.background)) node.background = options.background;
    if (nonEmpty(options.backgroundStyle) && CANVAS_BACKGROUND_STYLES.includes(options.backgroundStyle)) {
      node.backgroundStyle = options.backgroundStyle;
    }
    const nodes = this.data.nodes;
    let at = nodes.findIndex((other) => rectContains(node, other));
    if (at < 0) {
      for (let i = nodes.length - 1; i >= 0; i -= 1) {
        if (nodes[i].type === "group" && rectContains(nodes[i], node)) {
          at = i + 1;
          break;
        }
      }
    }
    if (at < 0) at = 0;
    return { doc: this.withNodes([...nodes.slice(0, at), node, ...nodes.slice(at)]), node };
  }

  /** Makes a group around the given nodes. */
  groupNodes(ids: readonly string[], options: { padding?: number; label?: string; color?: string } = {}): { doc: CanvasDocument; node: CanvasNode | null } {
    const box = this.bounds(ids, options.padding ?? GROUP_PADDING);
    if (box === null) return { doc: this, node: null };
    return this.addGroup({ ...box, label: options.label, color: options.color });
  }

  /** Adds a file card for a note, centred on `centre`. */
  createFromNote(path: string, centre: Point, options: { width?: number; height?: number; subpath?: string } = {}): { doc: CanvasDocument; node: CanvasNode | null } {
    const width = finiteOr(options.width, CANVAS_DEFAULT_SIZES.file.width);
    const height = finiteOr(options.height, CANVAS_DEFAULT_SIZES.file.height);
    return this.addFileNode({ file: path, subpath: options.subpath, x: centre.x - width / 2, y: centre.y - height / 2, width, height });
  }

  /** The existing given ids plus, when `include`, the members of each given group. */
  expandWithMembers(ids: readonly string[], include: boolean): string[] {
    const wanted = new Set(ids.filter((id) => this.getNode(id) !== undefined));
    if (include) {
      for (const id of [...wanted]) for (const member of this.membersOf(id)) wanted.add(member.id);
    }
    return this.data.nodes.filter((node) => wanted.has(node.id)).map((node) => node.id);
  }

  /** Moves nodes by their own displacement, carrying the members of moved groups; one commit. */
  applyDeltas(deltas: ReadonlyMap<string, Point>, coalesce?: CoalesceRequest, includeGroupMembers = true): CanvasDocument {
    const all = new Map<string, Point>();
    for (const [id, d] of deltas) {
      if (this.getNode(id) !== undefined && Number.isFinite(d.x) && Number.isFinite(d.y)) all.set(id, d);
    }
    if (includeGroupMembers) {
      for (const [id, d] of [...all]) {
        for (const member of this.membersOf(id)) if (!all.has(member.id)) all.set(member.id, d);
      }
    }
    if (all.size === 0) return this;
    return this.mapNodes([...all.keys()], (node) => {
      const d = all.get(node.id) as Point;
      const x = Math.round(node.x + d.x);
      const y = Math.round(node.y + d.y);
      return x === node.x && y === node.y ? node : { ...node, x, y };
    }, coalesce);
  }

  /** Moves the given nodes by (dx, dy). */
  moveNodes(ids: readonly string[], dx: number, dy: number, options: { coalesce?: CoalesceRequest; includeGroupMembers?: boolean } = {}): CanvasDocument {
    if (!Number.isFinite(dx) || !Number.isFinite(dy)) return this;
    const d = { x: dx, y: dy };
    return this.applyDeltas(new Map(ids.map((id) => [id, d])), options.coalesce, options.includeGroupMembers ?? true);
  }

  /** Gives a node a new rectangle, no smaller than the minimum size. */
  resizeNode(id: string, rect: Rect, options: { minWidth?: number; minHeight?: number; coalesce?: CoalesceRequest } = {}): CanvasDocument {
    const minWidth = Math.ceil(options.minWidth ?? MIN_NODE_SIZE.width);
    const minHeight = Math.ceil(options.minHeight ?? MIN_NODE_SIZE.height);
    return this.mapNodes([id], (node) => {
      const x = Number.isFinite(rect.x) ? Math.round(rect.x) : node.x;
      const y = Number.isFinite(rect.y) ? Math.round(rect.y) : node.y;
      const width = Math.max(Math.round(finiteOr(rect.width, node.width)), minWidth);
      const height = Math.max(Math.round(finiteOr(rect.height, node.height)), minHeight);
      if (x === node.x && y === node.y && width === node.width && height === node.height) return node;
      return { ...node, x, y, width, height };
    }, options.coalesce);
  }

  /** Changes a text card's text; typing with short pauses is one undo step. */
  setText(id: string, text: string): CanvasDocument {
    return this.mapNodes([id], (node) => (node.type !== "text" || node.text === text ? node : { ...node, text }),
      { key: `text:${id}`, windowMs: TEXT_COALESCE_WINDOW_MS });
  }

  /** Changes a group's label; the empty label removes it. */
  setGroupLabel(id: string, label: string): CanvasDocument {
    return this.mapNodes([id], (node) => {
      if (node.type !== "group") return node;
      if (label === "") return node.label === undefined ? node : withoutKey(node, "label");
      return node.label === label ? node : { ...node, label };
    });
  }

  /** Colours nodes and edges; no colour removes it, an invalid colour changes nothing. */
  setColor(selection: CanvasSelection, color: string | null | undefined): CanvasDocument {
    const remove = color === null || color === undefined || color === "";
    const value = remove ? undefined : validColor(color);
    if (!remove && value === undefined) return this;
    const apply = <T extends { color?: string }>(record: T): T => {
      if (remove) return record.color === undefined ? record : withoutKey(record, "color");
      return record.color === value ? record : { ...record, color: value };
    };
    const nodeIds = new Set(selection.nodeIds ?? []);
    const edgeIds = new Set(selection.edgeIds ?? []);
    let changed = false;
    const nodes = this.data.nodes.map((node) => {
      const next = nodeIds.has(node.id) ? apply(node) : node;
      if (next !== node) changed = true;
      return next;
    });
    const edges = this.data.edges.map((edge) => {
      const next = edgeIds.has(edge.id) ? apply(edge) : edge;
      if (next !== edge) changed = true;
      return next;
    });
    return changed ? this.commit({ ...this.data, nodes, edges }) : this;
  }

  /** Removes nodes, edges and every edge touching a removed node; members of a removed group stay. */
  deleteSelection(selection: CanvasSelection): CanvasDocument {
    const nodeIds = new Set(selection.nodeIds ?? []);
    const edgeIds = new Set(selection.edgeIds ?? []);
    const nodes = this.data.nodes.filter((node) => !nodeIds.has(node.id));
    const edges = this.data.edges.filter((edge) => !edgeIds.has(edge.id) && !nodeIds.has(edge.fromNode) && !nodeIds.has(edge.toNode));
    if (nodes.length === this.data.nodes.length && edges.length === this.data.edges.length) return this;
    return this.commit({ ...this.data, nodes, edges });
  }

  /** Connects two different nodes; refused for a self edge or a duplicate with the same sides. */
  addEdge(options: {
    fromNode: string; toNode: string; fromSide?: CanvasSide; toSide?: CanvasSide;
    fromEnd?: CanvasEnd; toEnd?: CanvasEnd; color?: string; label?: string;
  }): { doc: CanvasDocument; edge: CanvasEdge | null } {
    const from = this.getNode(options.fromNode);
    const to = this.getNode(options.toNode);
    if (from === undefined || to === undefined || from === to) return { doc: this, edge: null };
    const auto = pickEdgeSides(from, to);
    const fromSide = isCanvasSide(options.fromSide) ? options.fromSide : auto.fromSide;
    const toSide = isCanvasSide(options.toSide) ? options.toSide : auto.toSide;
    const duplicate = this.data.edges.some((edge) => edge.fromNode === from.id && edge.toNode === to.id
      && (edge.fromSide ?? auto.fromSide) === fromSide && (edge.toSide ?? auto.toSide) === toSide);
    if (duplicate) return { doc: this, edge: null };
    const edge: CanvasEdge = { id: this.idAllocator()(), fromNode: from.id, fromSide } as CanvasEdge;
    if (isEnd(options.fromEnd)) edge.fromEnd = options.fromEnd;
    edge.toNode = to.id;
    edge.toSide = toSide;
    if (isEnd(options.toEnd)) edge.toEnd = options.toEnd;
    const color = validColor(options.color);
    if (color !== undefined) edge.color = color;
    if (nonEmpty(options.label)) edge.label = options.label;
    return { doc: this.withEdges([...this.data.edges, edge]), edge };
  }

  private mapEdge(id: string, fn: (edge: CanvasEdge) => CanvasEdge): CanvasDocument {
    let changed = false;
    const edges = this.data.edges.map((edge) => {
      if (edge.id !== id) return edge;
      const next = fn(edge);
      if (next !== edge) changed = true;
      return next;
    });
    return changed ? this.withEdges(edges) : this;
  }

  /** Changes an edge: null removes a key, valid values set it, anything else is ignored. */
  updateEdge(id: string, patch: Partial<Record<"fromNode" | "toNode" | "fromSide" | "toSide" | "fromEnd" | "toEnd" | "color" | "label", string | null>>): CanvasDocument {
    return this.mapEdge(id, (edge) => {
      let next: CanvasEdge = edge;
      const set = (key: string, value: unknown): void => {
        if (value === undefined) {
          if (Object.prototype.hasOwnProperty.call(next, key)) next = withoutKey(next, key);
        } else if (next[key] !== value) next = { ...next, [key]: value };
      };
      for (const key of ["fromNode", "toNode"] as const) {
        const value = patch[key];
        if (typeof value === "string" && this.getNode(value) !== undefined) set(key, value);
      }
      const checks: [string, (v: unknown) => boolean][] = [
        ["fromSide", isCanvasSide], ["toSide", isCanvasSide], ["fromEnd", isEnd], ["toEnd", isEnd],
        ["color", (v) => typeof v === "string" && isCanvasColor(v)],
      ];
      for (const [key, valid] of checks) {
        if (!Object.prototype.hasOwnProperty.call(patch, key)) continue;
        const value = patch[key as keyof typeof patch];
        if (value === null) set(key, undefined);
        else if (valid(value)) set(key, value);
      }
      if (Object.prototype.hasOwnProperty.call(patch, "label")) {
        const label = patch.label;
        if (label === null || label === "") set("label", undefined);
        else if (typeof label === "string") set("label", label);
      }
      return next;
    });
  }

  /** Swaps an edge's ends and sides; the end shapes stay where they are. */
  reverseEdge(id: string): CanvasDocument {
    return this.mapEdge(id, (edge) => {
      const next: CanvasEdge = { ...edge, fromNode: edge.toNode, toNode: edge.fromNode };
      delete next.fromSide;
      delete next.toSide;
      if (edge.toSide !== undefined) next.fromSide = edge.toSide;
      if (edge.fromSide !== undefined) next.toSide = edge.fromSide;
      return next;
    });
  }

  /** Sets an edge's label; the empty label removes it. */
  setEdgeLabel(id: string, label: string): CanvasDocument {
    return this.updateEdge(id, { label });
  }

  /** Moves the given nodes to the top of the drawing order. */
  bringToFront(ids: readonly string[]): CanvasDocument {
    const wanted = new Set(ids);
    const nodes = this.data.nodes;
    return this.reorder([...nodes.filter((n) => !wanted.has(n.id)), ...nodes.filter((n) => wanted.has(n.id))]);
  }

  /** Moves the given nodes to the bottom of the drawing order. */
  sendToBack(ids: readonly string[]): CanvasDocument {
    const wanted = new Set(ids);
    const nodes = this.data.nodes;
    return this.reorder([...nodes.filter((n) => wanted.has(n.id)), ...nodes.filter((n) => !wanted.has(n.id))]);
  }

  /** Commits a new drawing order unless it equals the current one. */
  reorder(nodes: CanvasNode[]): CanvasDocument {
    const current = this.data.nodes;
    if (nodes.length === current.length && nodes.every((node, i) => node === current[i])) return this;
    return this.withNodes(nodes);
  }

  private copiedContent(ids: readonly string[], includeGroupMembers: boolean): { nodes: CanvasNode[]; edges: CanvasEdge[] } {
    const copied = new Set(this.expandWithMembers(ids, includeGroupMembers));
    return {
      nodes: this.data.nodes.filter((node) => copied.has(node.id)),
      edges: this.data.edges.filter((edge) => copied.has(edge.fromNode) && copied.has(edge.toNode)),
    };
  }

  /** Copies of the given nodes (with group members) and the edges among them, shifted by the offset. */
  duplicateSelection(selection: CanvasSelection, options: { includeGroupMembers?: boolean; offset?: Point } = {}): CanvasInsertResult {
    const { nodes, edges } = this.copiedContent(selection.nodeIds ?? [], options.includeGroupMembers ?? true);
    const offset = options.offset ?? COPY_OFFSET;
    return this.insertCopies(nodes, edges, Math.round(offset.x), Math.round(offset.y));
  }

  /** Clipboard text of the given nodes (with group members) and the edges among them. */
  toClipboard(selection: CanvasSelection, options: { includeGroupMembers?: boolean } = {}): string {
    const { nodes } = this.copiedContent(selection.nodeIds ?? [], options.includeGroupMembers ?? true);
    return encodeCanvasClipboard(nodes, this.data.edges);
  }

  /** Inserts pasted canvas content centred on `at`, or shifted by the offset; nothing when the text is not canvas content. */
  fromClipboard(text: string, options: { at?: Point; offset?: Point } = {}): CanvasInsertResult {
    const decoded = decodeCanvasClipboard(text);
    if (decoded === null) return { doc: this, nodeIds: [], edgeIds: [] };
    let dx: number;
    let dy: number;
    const box = unionRect(decoded.nodes);
    if (options.at !== undefined && box !== null) {
      dx = Math.round(options.at.x - (box.x + box.width / 2));
      dy = Math.round(options.at.y - (box.y + box.height / 2));
    } else {
      const offset = options.offset ?? COPY_OFFSET;
      dx = Math.round(offset.x);
      dy = Math.round(offset.y);
    }
    return this.insertCopies(decoded.nodes, decoded.edges, dx, dy);
  }

  /** Inserts copies with fresh identifiers: groups at the bottom, other nodes on top; one commit. */
  insertCopies(nodes: readonly CanvasNode[], edges: readonly CanvasEdge[], dx: number, dy: number): CanvasInsertResult {
    if (nodes.length === 0) return { doc: this, nodeIds: [], edgeIds: [] };
    const allocate = this.idAllocator();
    const remap = new Map<string, string>();
    const copies = nodes.map((node) => {
      const id = allocate();
      remap.set(node.id, id);
      return { ...node, id, x: Math.round(node.x + dx), y: Math.round(node.y + dy) };
    });
    const edgeCopies: CanvasEdge[] = [];
    for (const edge of edges) {
      const fromNode = remap.get(edge.fromNode);
      const toNode = remap.get(edge.toNode);
      if (fromNode === undefined || toNode === undefined) continue;
      edgeCopies.push({ ...edge, id: allocate(), fromNode, toNode });
    }
    const groups = copies.filter((node) => node.type === "group");
    const others = copies.filter((node) => node.type !== "group");
    const doc = this.commit({
      ...this.data,
      nodes: [...groups, ...this.data.nodes, ...others],
      edges: [...this.data.edges, ...edgeCopies],
    });
    return { doc, nodeIds: copies.map((node) => node.id), edgeIds: edgeCopies.map((edge) => edge.id) };
  }

  private existing(ids: readonly string[]): CanvasNode[] {
    return ids.map((id) => this.getNode(id)).filter((node): node is CanvasNode => node !== undefined);
  }

  /** Lines the given nodes up on one line of their bounding box. */
  alignNodes(ids: readonly string[], mode: AlignMode): CanvasDocument {
    const nodes = this.existing(ids);
    const box = unionRect(nodes);
    if (nodes.length < 2 || box === null) return this;
    const deltas = new Map<string, Point>();
    for (const node of nodes) {
      let dx = 0;
      let dy = 0;
      switch (mode) {
        case "left": dx = box.x - node.x; break;
        case "center": dx = box.x + box.width / 2 - (node.x + node.width / 2); break;
        case "right": dx = box.x + box.width - (node.x + node.width); break;
        case "top": dy = box.y - node.y; break;
        case "middle": dy = box.y + box.height / 2 - (node.y + node.height / 2); break;
        case "bottom": dy = box.y + box.height - (node.y + node.height); break;
      }
      deltas.set(node.id, { x: dx, y: dy });
    }
    return this.applyDeltas(deltas, undefined, true);
  }

  /** Spreads three or more nodes with equal gaps along one axis. */
  distributeNodes(ids: readonly string[], direction: "horizontal" | "vertical"): CanvasDocument {
    const nodes = this.existing(ids);
    if (nodes.length < 3) return this;
    const horizontal = direction === "horizontal";
    const start = (n: CanvasNode): number => (horizontal ? n.x : n.y);
    const size = (n: CanvasNode): number => (horizontal ? n.width : n.height);
    // Nodes at the same position keep their document order, whatever order the selection lists them in.
    const order = new Map(this.data.nodes.map((node, index) => [node.id, index]));
    const sorted = [...nodes].sort((a, b) => start(a) - start(b) || order.get(a.id)! - order.get(b.id)!);
    const first = start(sorted[0]);
    const end = Math.max(...sorted.map((n) => start(n) + size(n)));
    const gap = (end - first - sorted.reduce((sum, n) => sum + size(n), 0)) / (sorted.length - 1);
    const deltas = new Map<string, Point>();
    let cursor = first;
    for (const node of sorted) {
      const shift = cursor - start(node);
      deltas.set(node.id, horizontal ? { x: shift, y: 0 } : { x: 0, y: shift });
      cursor += size(node) + gap;
    }
    return this.applyDeltas(deltas, undefined, true);
  }

  /** Puts the given (or all) nodes' corners and sizes on the grid. */
  snapToGrid(grid: number, ids?: readonly string[]): CanvasDocument {
    if (!(grid > 0)) return this;
    return this.mapNodes(ids ?? this.data.nodes.map((node) => node.id), (node) => {
      const x = snapValue(node.x, grid);
      const y = snapValue(node.y, grid);
      const width = Math.max(snapValue(node.width, grid), grid);
      const height = Math.max(snapValue(node.height, grid), grid);
      if (x === node.x && y === node.y && width === node.width && height === node.height) return node;
      return { ...node, x, y, width, height };
    });
  }
}
