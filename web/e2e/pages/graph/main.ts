// A page that exposes the real graph renderer to browser tests, over a real
// 2-D canvas, with a helper that makes graphs of any size.
import * as graph from "@corvane/graph";

declare global {
  interface Window {
    corvaneGraph: typeof graph;
    /** A graph of `count` notes in a chain with cross links; the first label is `firstLabel` when given. */
    makeGraph(count: number, firstLabel?: string): graph.GraphData;
  }
}

window.corvaneGraph = graph;
window.makeGraph = (count, firstLabel) => {
  const nodes: graph.GraphNode[] = [];
  const links: graph.GraphLink[] = [];
  for (let index = 0; index < count; index += 1) {
    const id = `n${String(index).padStart(5, "0")}.md`;
    nodes.push({ id, kind: "note", label: index === 0 && firstLabel ? firstLabel : `Note ${index}`, folder: "", tags: [], inDegree: 0, outDegree: 0, degree: 1, size: index === 0 ? 12 : 3, path: id });
    if (index > 0) links.push({ source: id, target: nodes[index - 1].id, kind: "link", count: 1, thickness: 1 });
    if (index > 2 && index % 3 === 0) links.push({ source: id, target: nodes[Math.floor(index / 2)].id, kind: "link", count: 1, thickness: 1 });
  }
  return { nodes, links };
};
document.body.dataset.ready = "true";
