import { EDGE_KEYS, NODE_KEYS_BY_TYPE, type CanvasData, type CanvasEdge, type CanvasNode } from "./canvasData";

const INDENT = "\t";
const PROTO_KEY = "__proto__";

function writeValue(value: unknown, indent: string): string {
  const text = JSON.stringify(value, null, INDENT);
  return text.includes("\n") ? text.replace(/\n/g, `\n${indent}`) : text;
}

function writeRecord(record: Record<string, unknown>, known: readonly string[], indent: string): string {
  const inner = indent + INDENT;
  const parts: string[] = [];
  const add = (key: string): void => {
    const value = record[key];
    if (value === undefined || typeof value === "function" || typeof value === "symbol") return;
    parts.push(`${inner}${JSON.stringify(key)}: ${writeValue(value, inner)}`);
  };
  for (const key of known) {
    if (Object.prototype.hasOwnProperty.call(record, key)) add(key);
  }
  for (const key of Object.keys(record)) {
    if (key !== PROTO_KEY && !known.includes(key)) add(key);
  }
  return parts.length === 0 ? "{}" : `{\n${parts.join(",\n")}\n${indent}}`;
}

function writeArray<T>(items: readonly T[], indent: string, write: (item: T, indent: string) => string): string {
  if (items.length === 0) return "[]";
  const inner = indent + INDENT;
  return `[\n${items.map((item) => inner + write(item, inner)).join(",\n")}\n${indent}]`;
}

const writeNode = (node: CanvasNode, indent: string): string =>
  writeRecord(node, NODE_KEYS_BY_TYPE[node.type] ?? NODE_KEYS_BY_TYPE.text, indent);
const writeEdge = (edge: CanvasEdge, indent: string): string => writeRecord(edge, EDGE_KEYS, indent);

const KEY_RANKS = new Map<readonly string[], Map<string, number>>();

function ranksOf(known: readonly string[]): Map<string, number> {
  let ranks = KEY_RANKS.get(known);
  if (ranks === undefined) {
    ranks = new Map(known.map((key, index) => [key, index]));
    KEY_RANKS.set(known, ranks);
  }
  return ranks;
}

/** True when the record's own keys already stand in the written order: known keys first, in order. */
function inWrittenOrder(record: object, known: readonly string[]): boolean {
  const ranks = ranksOf(known);
  let rank = -1;
  let unknownSeen = false;
  for (const key of Object.keys(record)) {
    const next = ranks.get(key);
    if (next === undefined) {
      if (key === PROTO_KEY) return false;
      unknownSeen = true;
    } else {
      if (unknownSeen || next < rank) return false;
      rank = next;
    }
  }
  return true;
}

function allInWrittenOrder(data: CanvasData): boolean {
  const top = Object.keys(data);
  if (top[0] !== "nodes" || top[1] !== "edges" || top.includes(PROTO_KEY)) return false;
  for (const node of data.nodes) {
    if (!inWrittenOrder(node, NODE_KEYS_BY_TYPE[node.type] ?? NODE_KEYS_BY_TYPE.text)) return false;
  }
  for (const edge of data.edges) if (!inWrittenOrder(edge, EDGE_KEYS)) return false;
  return true;
}

/**
 * The file text of a canvas: TAB-indented, `nodes` then `edges` then the other top-level keys, each
 * record's known keys in their fixed order before its unknown keys. Throws when a kept value cannot be
 * written (for example nesting deeper than the JSON writer allows); the caller reports that save as failed.
 */
export function serializeCanvas(data: CanvasData): string {
  // Records read from a file or made by the editor almost always hold their keys in the written order
  // already; then the platform's writer gives the same text at a fraction of the cost.
  if (allInWrittenOrder(data)) return JSON.stringify(data, null, INDENT);
  const parts = [
    `${INDENT}"nodes": ${writeArray(data.nodes, INDENT, writeNode)}`,
    `${INDENT}"edges": ${writeArray(data.edges, INDENT, writeEdge)}`,
  ];
  for (const key of Object.keys(data)) {
    if (key === "nodes" || key === "edges" || key === PROTO_KEY) continue;
    const value = data[key];
    if (value === undefined) continue;
    parts.push(`${INDENT}${JSON.stringify(key)}: ${writeValue(value, INDENT)}`);
  }
  return `{\n${parts.join(",\n")}\n}`;
}
