import type { CanvasEdge, CanvasNode } from "./canvasData";
import { normalizeCanvas } from "./canvasParse";

/** The marker key of copied canvas content. */
export const CANVAS_CLIPBOARD_MARKER = "corvane-canvas-clipboard";

const MIN_CLIPBOARD_LENGTH = 2;

/** Compact clipboard text of the given nodes and the edges between them. */
export function encodeCanvasClipboard(nodes: readonly CanvasNode[], edges: readonly CanvasEdge[]): string {
  const ids = new Set(nodes.map((node) => node.id));
  const kept = edges.filter((edge) => ids.has(edge.fromNode) && ids.has(edge.toNode));
  return JSON.stringify({ [CANVAS_CLIPBOARD_MARKER]: 1, nodes, edges: kept });
}

/** The nodes and edges of pasted text, or null when it is not canvas content (a canvas file's text pastes too). */
export function decodeCanvasClipboard(text: string): { nodes: CanvasNode[]; edges: CanvasEdge[] } | null {
  const trimmed = text.trim();
  if (trimmed.length < MIN_CLIPBOARD_LENGTH || !trimmed.startsWith("{")) return null;
  let value: unknown;
  try {
    value = JSON.parse(trimmed);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  if (!Object.prototype.hasOwnProperty.call(value, "nodes") || !Array.isArray((value as { nodes: unknown }).nodes)) {
    return null;
  }
  const result = normalizeCanvas(value);
  if (result.fatal !== undefined || result.data.nodes.length === 0) return null;
  return { nodes: result.data.nodes, edges: result.data.edges };
}
