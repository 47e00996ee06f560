// What the frame benchmark takes from the graph and core packages.
export { GraphRenderer, type GraphData, type GraphLink, type GraphNode } from "@corvane/graph";
export { mulberry32 as mulberry32ForBench } from "@corvane/core";
