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

/** Keys that objects always list first, whatever order they were added in. */
const ARRAY_INDEX = /^(?:0|[1-9]\d*)$/;

/**
 * The record itself when its keys stand in the written order, else a copy with its keys put in that order;
 * null when no object can hold that order (an index-like key always comes first).
 */
function inOrder<T extends object>(record: T, known: readonly string[]): T | null {
  if (inWrittenOrder(record, known)) return record;
  const source = record as Record<string, unknown>;
  const ranks = ranksOf(known);
  const copy: Record<string, unknown> = {};
  for (const key of known) if (Object.prototype.hasOwnProperty.call(source, key)) copy[key] = source[key];
  for (const key of Object.keys(source)) {
    if (key === PROTO_KEY || ranks.has(key)) continue;
    if (ARRAY_INDEX.test(key)) return null;
    copy[key] = source[key];
  }
  return copy as T;
}

function recordsInOrder<T extends object>(records: readonly T[], knownOf: (record: T) => readonly string[]): readonly T[] | null {
  let out: T[] | null = null;
  for (let i = 0; i < records.length; i += 1) {
    const record = records[i]!;
    const ordered = inOrder(record, knownOf(record));
    if (ordered === null) return null;
    if (ordered !== record) {
      out ??= records.slice(0, i);
    }
    if (out !== null) out.push(ordered);
  }
  return out ?? records;
}

/**
 * The file text of a canvas: TAB-indented, `nodes` then `edges` then the other top-level keys, each
 * record's known keys in their fixed order before its unknown keys. Throws when a kept value cannot be
 * written (for example nesting deeper than the JSON writer allows); the caller reports that save as failed.
 */
export function serializeCanvas(data: CanvasData): string {
  // Records almost always hold their keys in the written order already, or can be copied into it; then
  // the platform's writer gives the same text at a fraction of the cost.
  const top = Object.keys(data);
  if (top[0] === "nodes" && top[1] === "edges" && !top.includes(PROTO_KEY)) {
    const nodes = recordsInOrder(data.nodes, (node) => NODE_KEYS_BY_TYPE[node.type] ?? NODE_KEYS_BY_TYPE.text);
    const edges = nodes === null ? null : recordsInOrder(data.edges, () => EDGE_KEYS);
    if (nodes !== null && edges !== null) {
      const ordered = nodes === data.nodes && edges === data.edges ? data : { ...data, nodes, edges };
      return JSON.stringify(ordered, null, INDENT);
    }
  }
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
