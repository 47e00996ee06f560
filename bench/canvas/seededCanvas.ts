// The seeded canvas both halves of the benchmark measure: 2,000 text cards and 3,000 edges.

/** Cards of the seeded canvas. */
export const CARDS = 2000;
/** Edges of the seeded canvas. */
export const EDGES = 3000;

/** A small seeded generator so every run measures the same canvas. */
export function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** The file text of the seeded canvas, tab-indented; `cards` text cards (2,000 unless given). */
export function seededCanvasText(cards = CARDS): string {
  const random = seeded(42);
  const words = ["plan", "idea", "note", "draft", "review", "launch", "budget", "team", "risk", "goal"];
  const nodes = Array.from({ length: cards }, (_, i) => ({
    id: `n${i.toString(16).padStart(15, "0")}`,
    type: "text",
    x: Math.floor(random() * 20000),
    y: Math.floor(random() * 20000),
    width: 250,
    height: 60 + Math.floor(random() * 120),
    ...(i % 7 === 0 ? { color: String(1 + (i % 6)) } : {}),
    text: Array.from({ length: 3 + Math.floor(random() * 8) }, () => words[Math.floor(random() * words.length)]).join(" "),
  }));
  const edges = Array.from({ length: EDGES }, (_, i) => ({
    id: `e${i.toString(16).padStart(15, "0")}`,
    fromNode: nodes[Math.floor(random() * cards)].id,
    toNode: nodes[Math.floor(random() * cards)].id,
    ...(i % 3 === 0 ? { fromSide: "right", toSide: "left" } : {}),
  }));
  return JSON.stringify({ nodes, edges }, null, "\t");
}

