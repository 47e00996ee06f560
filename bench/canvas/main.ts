// Times reading and writing a seeded canvas against the platform's JSON reader and writer, and weighs the
// undo history of 200 one-card moves against the canvas data held once.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { CanvasDocument, parseCanvas, serializeCanvas, type CanvasData } from "../../web/canvas/src/index";
import { CARDS, seeded, seededCanvasText } from "./seededCanvas";

const MOVES = 200;
const ROUNDS = 15;
const PARSE_TARGET = 2;
const SERIALIZE_TARGET = 2;
const HEAP_TARGET = 3;

function fastest(values: number[]): number {
  return Math.min(...values);
}

function gc(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

function time(run: () => unknown): number {
  gc();
  const start = performance.now();
  run();
  return performance.now() - start;
}

function heapUsed(): number {
  gc();
  gc();
  return process.memoryUsage().heapUsed;
}

function main(): void {
  const text = seededCanvasText();
  const data = parseCanvas(text).data;
  console.log(`cards: ${data.nodes.length}, edges: ${data.edges.length}, text: ${(text.length / 1024).toFixed(0)} KiB`);

  const parseTimes: number[] = [];
  const jsonParseTimes: number[] = [];
  const serializeTimes: number[] = [];
  const stringifyTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    jsonParseTimes.push(time(() => JSON.parse(text)));
    parseTimes.push(time(() => parseCanvas(text)));
    stringifyTimes.push(time(() => JSON.stringify(data, null, "\t")));
    serializeTimes.push(time(() => serializeCanvas(data)));
  }

  const before = heapUsed();
  let held: CanvasData | null = parseCanvas(text).data;
  const dataHeap = heapUsed() - before;
  if (held.nodes.length !== CARDS) throw new Error("the seeded canvas lost cards");
  held = null;
  const start = heapUsed();
  let doc: CanvasDocument | null = CanvasDocument.fromJSON(text).doc;
  const random = seeded(7);
  for (let i = 0; i < MOVES; i += 1) {
    const node = doc.nodes[Math.floor(random() * doc.nodes.length)];
    doc = doc.moveNodes([node.id], 10, 0);
  }
  const docHeap = heapUsed() - start;
  console.log(`undo steps: ${doc.past.length}; data ${(dataHeap / 1e6).toFixed(2)} MB, document ${(docHeap / 1e6).toFixed(2)} MB`);
  doc = null;

  const parse = fastest(parseTimes) / fastest(jsonParseTimes);
  const serialize = fastest(serializeTimes) / fastest(stringifyTimes);
  console.log(`parse ${fastest(parseTimes).toFixed(2)} ms vs ${fastest(jsonParseTimes).toFixed(2)} ms; serialize ${fastest(serializeTimes).toFixed(2)} ms vs ${fastest(stringifyTimes).toFixed(2)} ms`);
  console.log(`canvas-parse-2000: ${parse.toFixed(2)}x (target <= ${PARSE_TARGET.toFixed(2)}x)`);
  console.log(`canvas-serialize-2000: ${serialize.toFixed(2)}x (target <= ${SERIALIZE_TARGET.toFixed(2)}x)`);
  console.log(`canvas-history-heap-2000: ${(docHeap / dataHeap).toFixed(2)}x (target <= ${HEAP_TARGET.toFixed(2)}x)`);
}

main();
