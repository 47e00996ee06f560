// What the frame benchmark takes from the graph and core packages.
export { GraphRenderer, type GraphData, type GraphLink, type GraphNode } from "../../../web/graph/src/index";
export { mulberry32 as mulberry32ForBench } from "../../../web/core/src/index";
