import type { CanvasEdge, CanvasNode } from "../canvasData";
import type { CanvasDocument } from "../canvasDocument";
import { viewsAround } from "../canvasViewport";
import { arrowHead, clippedCurvePath, edgeRoute } from "../edgeCurves";
import type { Point, Rect } from "../rectangles";
import { cssColor } from "./colors";

const SVG = "http://www.w3.org/2000/svg";
const ARROW_SIZE = 14;
const CHAR_WIDTH = 7.5;
const LABEL_HEIGHT = 20;
const LABEL_PAD_X = 12;
const LABEL_PAD_Y = 4;
/** The drawing window spans three views; one spanning more than this many is made anew. */
const WINDOW_SPAN_LIMIT = 4;

/** What is marked on the edges besides the document. */
export interface EdgeMarks {
  selected: ReadonlySet<string>;
  editing: string | null;
}

interface Drawing {
  group: SVGGElement;
  line: SVGPathElement;
  endArrow: SVGPolygonElement;
  startArrow: SVGPolygonElement;
  label: SVGGElement;
  labelBg: SVGRectElement;
  labelText: SVGTextElement;
  key: string;
}

const corners = (points: readonly Point[]): string => points.map((p) => `${p.x.toFixed(2)},${p.y.toFixed(2)}`).join(" ");

function element<K extends keyof SVGElementTagNameMap>(tag: K, className: string): SVGElementTagNameMap[K] {
  const created = document.createElementNS(SVG, tag);
  created.setAttribute("class", className);
  return created;
}

const inside = (inner: Rect, outer: Rect): boolean =>
  inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;

/**
 * The edges of a canvas in one SVG element: one drawing per edge, redrawn only when what it shows changed.
 * Each curve is drawn only as far as it reaches into a window of three by three views around the visible
 * area, so a pan within that window repaints short curves and changes no drawing; the window moves only
 * when the view leaves it, or when the view has come to rest away from its middle.
 */
export class CanvasEdgeLayer {
  private readonly drawings = new Map<string, Drawing>();
  private previewCache: { doc: CanvasDocument; moved: ReadonlySet<string>; edges: CanvasEdge[] } | null = null;
  private window: Rect | null = null;
  private last: { doc: CanvasDocument; marks: EdgeMarks } | null = null;

  constructor(private readonly svg: SVGSVGElement) {}

  /**
   * Follows the visible area (in world units): when it leaves the drawing window, or when `resting` and it
   * is no longer in the window's middle, the window is centred on it again and the edges redrawn.
   */
  follow(visible: Rect, resting = false): void {
    if (!(visible.width > 0 && visible.height > 0)) return;
    const current = this.window;
    // Zoomed in far since the window was set, its curves would be long on screen again.
    if (current !== null && inside(visible, current) && current.width <= WINDOW_SPAN_LIMIT * visible.width) {
      const middle = {
        x: current.x + visible.width / 2, y: current.y + visible.height / 2, width: current.width - visible.width, height: current.height - visible.height,
      };
      if (!resting || inside(visible, middle)) return;
    }
    this.window = viewsAround(visible);
    if (this.last !== null) this.sync(this.last.doc, this.last.marks);
  }

  /** Brings every drawing in step with the document. */
  sync(doc: CanvasDocument, marks: EdgeMarks): void {
    this.last = { doc, marks };
    const nodes = new Map(doc.nodes.map((node) => [node.id, node]));
    const alive = new Set<string>();
    let previous: Element | null = null;
    for (const edge of doc.edges) {
      alive.add(edge.id);
      const drawing = this.update(edge, nodes, marks);
      const next: ChildNode | null = previous === null ? this.svg.firstChild : previous.nextSibling;
      if (next !== drawing.group) this.svg.insertBefore(drawing.group, next);
      previous = drawing.group;
    }
    for (const [id, drawing] of this.drawings) {
      if (alive.has(id)) continue;
      drawing.group.remove();
      this.drawings.delete(id);
    }
  }

  /** Redraws only the edges touching the moving nodes, against their temporary rectangles. */
  preview(doc: CanvasDocument, movedIds: ReadonlySet<string>, rects: ReadonlyMap<string, Rect>, marks: EdgeMarks): void {
    const placed = (id: string): CanvasNode | undefined => {
      const node = doc.getNode(id);
      const rect = rects.get(id);
      return node === undefined || rect === undefined ? node : { ...node, ...rect };
    };
    // A gesture previews the same nodes of the same document on every pointer move: find their edges once.
    if (this.previewCache?.doc !== doc || this.previewCache.moved !== movedIds) {
      const touching = doc.edges.filter((edge) => movedIds.has(edge.fromNode) || movedIds.has(edge.toNode));
      this.previewCache = { doc, moved: movedIds, edges: touching };
    }
    for (const edge of this.previewCache.edges) {
      // Only the edge's two ends, so a move costs the moving edges and not the whole canvas.
      const ends = new Map<string, CanvasNode>();
      for (const end of [edge.fromNode, edge.toNode]) {
        const node = placed(end);
        if (node !== undefined) ends.set(end, node);
      }
      this.update(edge, ends, marks);
    }
  }

  /** Removes every drawing. */
  dispose(): void {
    for (const drawing of this.drawings.values()) drawing.group.remove();
    this.drawings.clear();
  }

  private make(id: string): Drawing {
    const group = element("g", "cv-edge");
    group.setAttribute("data-edge-id", id);
    const line = element("path", "cv-edge__line");
    const endArrow = element("polygon", "cv-edge__arrow");
    const startArrow = element("polygon", "cv-edge__arrow");
    const label = element("g", "cv-edge__label");
    const labelBg = element("rect", "cv-edge__label-bg");
    const labelText = element("text", "cv-edge__label-text");
    labelText.setAttribute("text-anchor", "middle");
    labelText.setAttribute("dominant-baseline", "central");
    label.append(labelBg, labelText);
    group.append(line, endArrow, startArrow, label);
    const drawing = { group, line, endArrow, startArrow, label, labelBg, labelText, key: "" };
    this.drawings.set(id, drawing);
    return drawing;
  }

  private update(edge: CanvasEdge, nodes: ReadonlyMap<string, CanvasNode>, marks: EdgeMarks): Drawing {
    const drawing = this.drawings.get(edge.id) ?? this.make(edge.id);
    const geometry = edgeRoute(edge, nodes);
    const selected = marks.selected.has(edge.id);
    const editing = marks.editing === edge.id;
    const drawn = geometry === null ? "" : this.window === null ? geometry.d : clippedCurvePath(geometry, this.window);
    const key = [geometry?.d ?? "", drawn, edge.color ?? "", edge.fromEnd ?? "", edge.toEnd ?? "", edge.label ?? "", selected, editing].join("\u0000");
    if (key === drawing.key) return drawing;
    drawing.key = key;
    const { group, line, endArrow, startArrow, label, labelBg, labelText } = drawing;
    if (geometry === null || drawn === "") {
      group.style.display = "none";
      return drawing;
    }
    group.style.display = "";
    group.setAttribute("data-selected", String(selected));
    const color = cssColor(edge.color);
    if (color === undefined) group.style.removeProperty("--cv-edge-color");
    else group.style.setProperty("--cv-edge-color", color);
    line.setAttribute("d", drawn);
    const toArrow = (edge.toEnd ?? "arrow") === "arrow";
    const fromArrow = (edge.fromEnd ?? "none") === "arrow";
    endArrow.style.display = toArrow ? "" : "none";
    if (toArrow) endArrow.setAttribute("points", corners(arrowHead(geometry.end, geometry.endDirection, ARROW_SIZE)));
    startArrow.style.display = fromArrow ? "" : "none";
    if (fromArrow) {
      const back = { x: -geometry.startDirection.x, y: -geometry.startDirection.y };
      startArrow.setAttribute("points", corners(arrowHead(geometry.start, back, ARROW_SIZE)));
    }
    const text = edge.label ?? "";
    if (text === "" || editing) {
      label.style.display = "none";
      return drawing;
    }
    label.style.display = "";
    labelText.textContent = text;
    labelText.setAttribute("x", String(geometry.mid.x));
    labelText.setAttribute("y", String(geometry.mid.y));
    let width = text.length * CHAR_WIDTH;
    let height = LABEL_HEIGHT;
    try {
      const box = labelText.getBBox();
      if (box.width > 0) ({ width, height } = box);
    } catch {
      // Not laid out (a hidden tab): the estimate stands.
    }
    labelBg.setAttribute("x", String(geometry.mid.x - (width + LABEL_PAD_X) / 2));
    labelBg.setAttribute("y", String(geometry.mid.y - (height + LABEL_PAD_Y) / 2));
    labelBg.setAttribute("width", String(width + LABEL_PAD_X));
    labelBg.setAttribute("height", String(height + LABEL_PAD_Y));
    return drawing;
  }
}
