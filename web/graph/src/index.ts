export { parseGraphFilter, compileGraphFilter, type GraphFilter, type GraphFilterKind, type GraphFilterSubject, type GraphFilterTerm } from "./graphFilter";
export {
  buildGraphData,
  linkThickness,
  type GraphColorGroup,
  type GraphData,
  type GraphLink,
  type GraphLinkKind,
  type GraphNode,
  type GraphNodeKind,
  type GraphQuery,
  type GraphSource,
} from "./graphData";
export { GRAPH_FORCE_DEFAULTS, GraphSimulation, alphaDecayFor, coolingTicks, type GraphForces, type SimulationLink, type SimulationNode } from "./graphSimulation";
export {
  GRAPH_MAX_ZOOM,
  GRAPH_MIN_ZOOM,
  GraphRenderer,
  type GraphDisplayOptions,
  type GraphEventName,
  type GraphPointerEvent,
  type GraphRendererOptions,
  type GraphTransform,
} from "./graphRenderer";
export { GRAPH_THEME_PROPERTIES, readGraphTheme, type GraphTheme } from "./graphTheme";
export { fadeColor, formatColor, mixColors, parseColor, type Rgba } from "./graphColors";
export { labelText } from "./graphLabels";
export { countText } from "./graphCounts";
export {
  GRAPH_GROUP_COLORS,
  GRAPH_SETTING_RANGES,
  MAX_COLOR_GROUPS,
  defaultGraphState,
  graphCentre,
  graphQueryFor,
  nextGroupColor,
  normalizeGraphState,
  normalizeGroupColor,
  resetGraphState,
  type GraphViewForces,
  type GraphViewState,
  type SettingRange,
} from "./graphState";
export { graphViewDefinition } from "./graphViewDefinition";
