import {
  CANVAS_BACKGROUND_STYLES, CANVAS_DEFAULT_SIZES, CANVAS_NODE_TYPES, EDGE_KEYS, NODE_KEYS_BY_TYPE,
  emptyCanvas, isCanvasColor,
  type CanvasData, type CanvasEdge, type CanvasNode, type CanvasNodeType,
} from "./canvasData";
import { newCanvasId, type CanvasIdSource } from "./canvasIds";

/** What reading a canvas gives: always a model, the repairs made, and the fatal message when unreadable. */
export interface CanvasReadResult {
  data: CanvasData;
  warnings: string[];
  fatal?: string;
}

/** Options of the reader; `newId` is injected by tests. */
export interface CanvasReadOptions {
  newId?: CanvasIdSource;
}

/** The fatal message for a JSON value that is not an object. */
export const NOT_A_CANVAS_MESSAGE = "Not a JSON Canvas document (expected a JSON object)";

const BYTE_ORDER_MARK = "\uFEFF";
const PROTO_KEY = "__proto__";
const hasOwn = (value: object, key: string): boolean => Object.prototype.hasOwnProperty.call(value, key);

type JsonObject = Record<string, unknown>;

function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function fatalResult(message: string): CanvasReadResult {
  return { data: emptyCanvas(), warnings: [message], fatal: message };
}

/** Reads file text into a canvas, repairing what it can with one warning per repair. */
export function parseCanvas(text: string, options: CanvasReadOptions = {}): CanvasReadResult {
  const body = text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
  if (body.trim() === "") return { data: emptyCanvas(), warnings: [] };
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch (error) {
    return fatalResult(`Invalid JSON: ${error instanceof Error ? error.message : String(error)}`);
  }
  return normalizeCanvas(value, options);
}

/** A coordinate or dimension read from a file: the rounded number, or null when invalid. */
interface ReadNumber {
  value: number | null;
  changed: boolean;
}

function readNumber(raw: unknown): ReadNumber {
  if (typeof raw === "number") {
    if (!Number.isFinite(raw)) return { value: null, changed: false };
    const rounded = Math.round(raw);
    return { value: rounded, changed: rounded !== raw };
  }
  if (typeof raw === "string" && raw.trim() !== "") {
    const parsed = Number(raw);
    if (!Number.isFinite(parsed)) return { value: null, changed: false };
    return { value: Math.round(parsed), changed: true };
  }
  return { value: null, changed: false };
}

/** Settles an identifier (steps shared by nodes and edges); returns the final id. */
function settleId(raw: unknown, taken: Set<string>, warn: (message: string) => void, newId: CanvasIdSource): string {
  const isTaken = (id: string): boolean => taken.has(id);
  let id: string;
  if (typeof raw === "string" && raw !== "") {
    id = raw;
  } else if (typeof raw === "number" && Number.isFinite(raw)) {
    id = JSON.stringify(raw);
    warn(": numeric id converted to string");
  } else {
    id = newId(isTaken);
    warn(`: missing id, generated "${id}"`);
  }
  if (taken.has(id)) {
    const renamed = newId(isTaken);
    warn(`: duplicate id ${JSON.stringify(id)}, renamed to "${renamed}"`);
    id = renamed;
  }
  taken.add(id);
  return id;
}

function readColor(raw: unknown, target: { color?: string }, warn: (message: string) => void): void {
  if (raw === undefined || raw === null) return;
  const trimmed = typeof raw === "string" ? raw.trim() : null;
  if (trimmed !== null && isCanvasColor(trimmed)) target.color = trimmed;
  else warn(`: invalid color ${JSON.stringify(raw)}, removed`);
}

const KNOWN_SETS = new Map<readonly string[], Set<string>>();

function copyUnknownKeys(source: JsonObject, target: JsonObject, known: readonly string[]): void {
  let knownSet = KNOWN_SETS.get(known);
  if (knownSet === undefined) {
    knownSet = new Set(known);
    KNOWN_SETS.set(known, knownSet);
  }
  for (const key of Object.keys(source)) {
    if (key === PROTO_KEY || knownSet.has(key)) continue;
    target[key] = source[key];
  }
}

// A JSON reader that met a "__proto__" key stores it as an own property, which reading the key then gives instead of
// the prototype: such records take the repairing path, which leaves the key out.
const isWhole = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value);
const isOptionalString = (value: unknown): boolean => value === undefined || typeof value === "string";
const isCleanColor = (value: unknown): boolean => value === undefined || (typeof value === "string" && isCanvasColor(value));

/**
 * A node that needs no repair is taken as the reader gave it: the writer orders the keys itself, so
 * copying it into a new object would only cost time. Anything unusual goes through the repairing path.
 */
function isCleanNode(raw: JsonObject, nodeIds: ReadonlySet<string>): boolean {
  const { id, type } = raw;
  if (typeof id !== "string" || id === "" || nodeIds.has(id) || raw[PROTO_KEY] !== Object.prototype) return false;
  if (!isWhole(raw.x) || !isWhole(raw.y) || !isWhole(raw.width) || !isWhole(raw.height)) return false;
  if ((raw.width as number) <= 0 || (raw.height as number) <= 0 || !isCleanColor(raw.color)) return false;
  switch (type) {
    case "text":
      return typeof raw.text === "string";
    case "file":
      return typeof raw.file === "string" && raw.file !== ""
        && (raw.subpath === undefined || (typeof raw.subpath === "string" && raw.subpath.startsWith("#")));
    case "link":
      return typeof raw.url === "string" && raw.url !== "";
    case "group":
      return isOptionalString(raw.label) && isOptionalString(raw.background)
        && (raw.backgroundStyle === undefined || (typeof raw.backgroundStyle === "string" && CANVAS_BACKGROUND_STYLES.includes(raw.backgroundStyle)));
    default:
      return false;
  }
}

const isChoice = (value: unknown, allowed: readonly string[]): boolean => value === undefined || (typeof value === "string" && allowed.includes(value));

/** An edge that needs no repair, taken as the reader gave it (see `isCleanNode`). */
function isCleanEdge(raw: JsonObject, nodeIds: ReadonlySet<string>, edgeIds: ReadonlySet<string>): boolean {
  const { id, fromNode, toNode } = raw;
  if (typeof id !== "string" || id === "" || edgeIds.has(id) || raw[PROTO_KEY] !== Object.prototype) return false;
  if (typeof fromNode !== "string" || typeof toNode !== "string" || !nodeIds.has(fromNode) || !nodeIds.has(toNode)) return false;
  return isChoice(raw.fromSide, SIDE_NAMES) && isChoice(raw.toSide, SIDE_NAMES) && isChoice(raw.fromEnd, END_NAMES)
    && isChoice(raw.toEnd, END_NAMES) && isCleanColor(raw.color) && isOptionalString(raw.label);
}

function normalizeNode(
  raw: unknown, index: number, warnings: string[], nodeIds: Set<string>, newId: CanvasIdSource,
): CanvasNode | null {
  if (isJsonObject(raw) && isCleanNode(raw, nodeIds)) {
    nodeIds.add(raw.id as string);
    return raw as CanvasNode;
  }
  let prefix = `nodes[${index}]`;
  const warn = (message: string): void => { warnings.push(prefix + message); };
  if (!isJsonObject(raw)) {
    warn(": not an object, dropped");
    return null;
  }
  const type = raw.type;
  if (typeof type !== "string" || !(CANVAS_NODE_TYPES as readonly string[]).includes(type)) {
    warn(`: unknown node type ${String(JSON.stringify(type))}, dropped`);
    return null;
  }
  const nodeType = type as CanvasNodeType;
  const id = settleId(hasOwn(raw, "id") ? raw.id : undefined, nodeIds, warn, newId);
  prefix = `nodes[${index}] (${id})`;

  const x = readNumber(raw.x);
  const y = readNumber(raw.y);
  if (x.value === null || y.value === null) warn(": missing or invalid position, set to 0");
  else if (x.changed || y.changed) warn(": position rounded to integers");

  const defaults = CANVAS_DEFAULT_SIZES[nodeType];
  const width = readNumber(raw.width);
  const height = readNumber(raw.height);
  const widthOk = width.value !== null && width.value > 0;
  const heightOk = height.value !== null && height.value > 0;
  if (!widthOk || !heightOk) warn(": missing or invalid size, defaults applied");
  else if (width.changed || height.changed) warn(": size rounded to integers");

  const node: CanvasNode = {
    id,
    type: nodeType,
    x: x.value ?? 0,
    y: y.value ?? 0,
    width: widthOk ? (width.value as number) : defaults.width,
    height: heightOk ? (height.value as number) : defaults.height,
  };
  readColor(raw.color, node, warn);

  switch (nodeType) {
    case "text": {
      const text = raw.text;
      if (typeof text === "string") node.text = text;
      else if (typeof text === "number" || typeof text === "boolean") {
        node.text = String(text);
        warn(": non-string text converted");
      } else {
        node.text = "";
        warn(": text node without text, set to empty");
      }
      break;
    }
    case "file": {
      const file = raw.file;
      if (typeof file !== "string" || file === "") {
        warn(": file node without a file path, dropped");
        nodeIds.delete(id);
        return null;
      }
      node.file = file;
      const subpath = raw.subpath;
      if (subpath !== undefined && subpath !== null) {
        if (typeof subpath === "string") {
          node.subpath = subpath;
          if (!subpath.startsWith("#")) warn(': subpath should start with "#"');
        } else warn(": invalid subpath, removed");
      }
      break;
    }
    case "link": {
      const url = raw.url;
      if (typeof url !== "string" || url === "") {
        warn(": link node without a url, dropped");
        nodeIds.delete(id);
        return null;
      }
      node.url = url;
      break;
    }
    case "group": {
      for (const key of ["label", "background"] as const) {
        if (!hasOwn(raw, key)) continue;
        const value = raw[key];
        if (typeof value === "string") node[key] = value;
        else warn(`: invalid ${key}, removed`);
      }
      if (hasOwn(raw, "backgroundStyle")) {
        const style = raw.backgroundStyle;
        if (typeof style === "string" && CANVAS_BACKGROUND_STYLES.includes(style)) node.backgroundStyle = style;
        else warn(": invalid backgroundStyle, removed");
      }
      break;
    }
  }
  copyUnknownKeys(raw, node, NODE_KEYS_BY_TYPE[nodeType]);
  return node;
}

function readChoice(
  raw: JsonObject, key: string, allowed: readonly string[], target: JsonObject, warn: (message: string) => void,
): void {
  const value = raw[key];
  if (value === undefined || value === null) return;
  if (typeof value === "string" && allowed.includes(value)) target[key] = value;
  else warn(`: invalid ${key} ${JSON.stringify(value)}, removed`);
}

const SIDE_NAMES = ["top", "right", "bottom", "left"];
const END_NAMES = ["none", "arrow"];

function normalizeEdge(
  raw: unknown, index: number, warnings: string[], nodeIds: Set<string>, edgeIds: Set<string>, newId: CanvasIdSource,
): CanvasEdge | null {
  if (isJsonObject(raw) && isCleanEdge(raw, nodeIds, edgeIds)) {
    edgeIds.add(raw.id as string);
    return raw as CanvasEdge;
  }
  let prefix = `edges[${index}]`;
  const warn = (message: string): void => { warnings.push(prefix + message); };
  if (!isJsonObject(raw)) {
    warn(": not an object, dropped");
    return null;
  }
  const { fromNode, toNode } = raw;
  if (typeof fromNode !== "string" || typeof toNode !== "string") {
    warn(": missing fromNode/toNode, dropped");
    return null;
  }
  if (!nodeIds.has(fromNode) || !nodeIds.has(toNode)) {
    warn(": references a node that does not exist, dropped");
    return null;
  }
  const id = settleId(hasOwn(raw, "id") ? raw.id : undefined, edgeIds, warn, newId);
  prefix = `edges[${index}] (${id})`;
  const read: JsonObject = {};
  readChoice(raw, "fromSide", SIDE_NAMES, read, warn);
  readChoice(raw, "toSide", SIDE_NAMES, read, warn);
  readChoice(raw, "fromEnd", END_NAMES, read, warn);
  readChoice(raw, "toEnd", END_NAMES, read, warn);
  // Built in the written key order, so that writing it back needs no reordering.
  const edge = { id, fromNode } as CanvasEdge;
  if (read.fromSide !== undefined) edge.fromSide = read.fromSide as CanvasEdge["fromSide"];
  if (read.fromEnd !== undefined) edge.fromEnd = read.fromEnd as CanvasEdge["fromEnd"];
  edge.toNode = toNode;
  if (read.toSide !== undefined) edge.toSide = read.toSide as CanvasEdge["toSide"];
  if (read.toEnd !== undefined) edge.toEnd = read.toEnd as CanvasEdge["toEnd"];
  readColor(raw.color, edge, warn);
  const label = raw.label;
  if (label !== undefined && label !== null) {
    if (typeof label === "string") edge.label = label;
    else warn(": invalid label, removed");
  }
  copyUnknownKeys(raw, edge, EDGE_KEYS);
  return edge;
}

/** Repairs an already parsed JSON value into a canvas. */
export function normalizeCanvas(value: unknown, options: CanvasReadOptions = {}): CanvasReadResult {
  if (!isJsonObject(value)) return fatalResult(NOT_A_CANVAS_MESSAGE);
  const newId = options.newId ?? newCanvasId;
  const warnings: string[] = [];
  const data = emptyCanvas();
  const nodeIds = new Set<string>();
  const edgeIds = new Set<string>();

  const rawNodes = hasOwn(value, "nodes") ? value.nodes : undefined;
  if (Array.isArray(rawNodes)) {
    for (let index = 0; index < rawNodes.length; index += 1) {
      const node = normalizeNode(rawNodes[index], index, warnings, nodeIds, newId);
      if (node !== null) data.nodes.push(node);
    }
  } else if (rawNodes !== undefined && rawNodes !== null) warnings.push('"nodes" is not an array, ignored');

  const rawEdges = hasOwn(value, "edges") ? value.edges : undefined;
  if (Array.isArray(rawEdges)) {
    for (let index = 0; index < rawEdges.length; index += 1) {
      const edge = normalizeEdge(rawEdges[index], index, warnings, nodeIds, edgeIds, newId);
      if (edge !== null) data.edges.push(edge);
    }
  } else if (rawEdges !== undefined && rawEdges !== null) warnings.push('"edges" is not an array, ignored');

  copyUnknownKeys(value, data, ["nodes", "edges"]);
  return { data, warnings };
}
