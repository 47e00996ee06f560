import { describe, expect, it } from "vitest";
import { GraphSimulation, alphaDecayFor, coolingTicks, type GraphData, type GraphLink, type GraphNode } from "../src/index";

function node(id: string, size = 3): GraphNode {
  return { id, kind: "note", label: id, folder: "", tags: [], inDegree: 0, outDegree: 0, degree: 0, size, path: id };
}

function link(source: string, target: string): GraphLink {
  return { source, target, kind: "link", count: 1, thickness: 1 };
}

/** A chain with a few cross links: n nodes, about 1.5 n links. */
function graph(count: number): GraphData {
  const nodes = Array.from({ length: count }, (_, index) => node(`n${String(index).padStart(5, "0")}`));
  const links: GraphLink[] = [];
  for (let index = 1; index < count; index += 1) {
    links.push(link(nodes[index].id, nodes[index - 1].id));
    if (index % 2 === 0) links.push(link(nodes[index].id, nodes[Math.floor(index / 3)].id));
  }
  return { nodes, links };
}

describe("GraphSimulation", () => {
  it("lays the same graph out the same way twice", () => {
    const first = new GraphSimulation(graph(200));
    const second = new GraphSimulation(graph(200));
    first.tick(50);
    second.tick(50);
    expect(first.nodes.map((each) => [each.x, each.y])).toEqual(second.nodes.map((each) => [each.x, each.y]));
  });

  it("cools in a time that shrinks with the graph", () => {
    expect([1_000, 1_500, 2_000, 2_500, 3_000, 3_500, 5_000, 9_000].map(coolingTicks)).toEqual([300, 300, 273, 246, 219, 191, 110, 110]);
    const simulation = new GraphSimulation(graph(120));
    let ticks = 0;
    while (simulation.tick()) ticks += 1;
    // Heated to 1 by its first data, the layout comes to rest on its 300th tick.
    expect(ticks + 1).toBe(300);
  });

  it("decays alpha so that 300 ticks cool the graph", () => {
    expect(alphaDecayFor(1_000)).toBeCloseTo(0.0228, 4);
  });

  it("keeps old nodes where they were and places a new one by its neighbour", () => {
    const data = graph(30);
    const simulation = new GraphSimulation(data);
    while (simulation.tick()) {
      // settle
    }
    const before = new Map(simulation.nodes.map((each) => [each.id, [each.x, each.y]]));
    const next: GraphData = { nodes: [...data.nodes, node("zz-new")], links: [...data.links, link("zz-new", data.nodes[4].id)] };
    simulation.setData(next);
    expect(simulation.alpha).toBe(0.5);
    for (const each of simulation.nodes) if (before.has(each.id)) expect([each.x, each.y]).toEqual(before.get(each.id));
    const added = simulation.nodes.find((each) => each.id === "zz-new")!;
    const neighbour = simulation.nodes.find((each) => each.id === data.nodes[4].id)!;
    const distance = Math.hypot(added.x - neighbour.x, added.y - neighbour.y);
    expect(distance).toBeGreaterThanOrEqual(25.2 - 1e-9);
    expect(distance).toBeLessThanOrEqual(58.8 + 1e-9);
  });

  it("rests at once without nodes and never moves without ticks", () => {
    const simulation = new GraphSimulation(graph(10));
    let ended = 0;
    simulation.onEnd(() => (ended += 1));
    const before = simulation.nodes.map((each) => [each.x, each.y]);
    expect(simulation.nodes.map((each) => [each.x, each.y])).toEqual(before);
    simulation.setData({ nodes: [], links: [] });
    expect(simulation.alpha).toBe(0);
    expect(simulation.active).toBe(false);
    expect(ended).toBe(1);
  });

  it("stays active while a node is dragged and cools after", () => {
    const simulation = new GraphSimulation(graph(20));
    while (simulation.tick()) {
      // settle
    }
    const id = simulation.nodes[3].id;
    simulation.beginDrag(id, 500, 500);
    for (let round = 0; round < 2_000; round += 1) simulation.tick();
    expect(simulation.active).toBe(true);
    const dragged = simulation.nodes.find((each) => each.id === id)!;
    expect([dragged.x, dragged.y]).toEqual([500, 500]);
    simulation.endDrag(id);
    let ticks = 0;
    while (simulation.tick() && ticks < 2_000) ticks += 1;
    expect(simulation.active).toBe(false);
  });

  it("steps within a budget and stops once disposed", () => {
    const simulation = new GraphSimulation(graph(50));
    let clock = 0;
    const active = simulation.advance(4, 3, () => (clock += 5));
    expect(active).toBe(true);
    simulation.dispose();
    expect(simulation.tick(10)).toBe(false);
    expect(simulation.nodes).toEqual([]);
  });
});
