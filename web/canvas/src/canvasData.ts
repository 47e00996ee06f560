/** Where an edge attaches to a node. */
export type CanvasSide = "top" | "right" | "bottom" | "left";
/** The shape drawn at one end of an edge. */
export type CanvasEnd = "none" | "arrow";
/** The four kinds of node. */
export type CanvasNodeType = "text" | "file" | "link" | "group";
/** A preset "1" to "6" or a "#" hexadecimal colour, stored trimmed. */
export type CanvasColor = string;

/** One card or group; keys other than the known ones are kept verbatim. */
export interface CanvasNode {
  id: string;
  type: CanvasNodeType;
  x: number;
  y: number;
  width: number;
  height: number;
  color?: CanvasColor;
  text?: string;
  file?: string;
  subpath?: string;
  url?: string;
  label?: string;
  background?: string;
  backgroundStyle?: string;
  [key: string]: unknown;
}

/** One connection between two nodes; unknown keys are kept verbatim. */
export interface CanvasEdge {
  id: string;
  fromNode: string;
  toNode: string;
  fromSide?: CanvasSide;
  toSide?: CanvasSide;
  fromEnd?: CanvasEnd;
  toEnd?: CanvasEnd;
  color?: CanvasColor;
  label?: string;
  [key: string]: unknown;
}

/** A whole canvas file: nodes bottom to top, edges in drawing order, other top-level keys kept. */
export interface CanvasData {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  [key: string]: unknown;
}

/** The size a node gets when its stored size is missing or invalid. */
export const CANVAS_DEFAULT_SIZES: Readonly<Record<CanvasNodeType, { width: number; height: number }>> = {
  text: { width: 250, height: 60 },
  file: { width: 400, height: 400 },
  link: { width: 400, height: 300 },
  group: { width: 400, height: 300 },
};

/** Sides in their listing order. */
export const CANVAS_SIDES: readonly CanvasSide[] = ["top", "right", "bottom", "left"];
/** Node types a file may hold. */
export const CANVAS_NODE_TYPES: readonly CanvasNodeType[] = ["text", "file", "link", "group"];
/** Group background styles that are kept. */
export const CANVAS_BACKGROUND_STYLES: readonly string[] = ["cover", "ratio", "repeat"];

const COMMON_NODE_KEYS = ["id", "type", "x", "y", "width", "height", "color"] as const;

/** The known keys of each node type, in the order they are written. */
export const NODE_KEYS_BY_TYPE: Readonly<Record<CanvasNodeType, readonly string[]>> = {
  text: [...COMMON_NODE_KEYS, "text"],
  file: [...COMMON_NODE_KEYS, "file", "subpath"],
  link: [...COMMON_NODE_KEYS, "url"],
  group: [...COMMON_NODE_KEYS, "label", "background", "backgroundStyle"],
};

/** The known keys of an edge, in the order they are written. */
export const EDGE_KEYS: readonly string[] = [
  "id", "fromNode", "fromSide", "fromEnd", "toNode", "toSide", "toEnd", "color", "label",
];

const COLOR_PATTERN = /^(?:[1-6]|#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8}))$/;

/** True for a trimmed preset or hexadecimal colour. */
export function isCanvasColor(value: string): boolean {
  return COLOR_PATTERN.test(value);
}

/** True when `value` is one of the four sides. */
export function isCanvasSide(value: unknown): value is CanvasSide {
  return typeof value === "string" && (CANVAS_SIDES as readonly string[]).includes(value);
}

/** A canvas with no nodes and no edges. */
export function emptyCanvas(): CanvasData {
  return { nodes: [], edges: [] };
}
