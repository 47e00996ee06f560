import type { GraphColorGroup, GraphQuery } from "./graphData";

/** The forces a graph tab keeps. */
export interface GraphViewForces {
  readonly center: number;
  readonly repel: number;
  readonly linkForce: number;
  readonly linkDistance: number;
}

/** A graph tab's settings, as its state keeps them. */
export interface GraphViewState {
  readonly local: boolean;
  readonly file: string | null;
  readonly follow: boolean;
  readonly depth: number;
  readonly search: string;
  readonly showTags: boolean;
  readonly showAttachments: boolean;
  readonly existingOnly: boolean;
  readonly showOrphans: boolean;
  readonly colorGroups: readonly GraphColorGroup[];
  readonly arrows: boolean;
  readonly labelThreshold: number;
  readonly nodeSize: number;
  readonly linkThickness: number;
  readonly forces: GraphViewForces;
  readonly panelOpen: boolean;
  readonly collapsed: readonly string[];
}

/** A slider's range and step. */
export interface SettingRange {
  readonly min: number;
  readonly max: number;
  readonly step: number;
}

/** The ranges and steps of the graph's numeric settings (also its sliders'). */
export const GRAPH_SETTING_RANGES = Object.freeze({
  depth: { min: 1, max: 3, step: 1 },
  labelThreshold: { min: 0.2, max: 3, step: 0.05 },
  nodeSize: { min: 0.4, max: 3, step: 0.05 },
  linkThickness: { min: 0.3, max: 4, step: 0.05 },
  center: { min: 0, max: 1, step: 0.01 },
  repel: { min: 0, max: 400, step: 5 },
  linkForce: { min: 0, max: 2, step: 0.05 },
  linkDistance: { min: 10, max: 250, step: 1 },
} satisfies Record<string, SettingRange>);

/** Colours offered to new colour groups, in order. */
export const GRAPH_GROUP_COLORS: readonly string[] = Object.freeze(["#f2a65a", "#4fd1a1", "#6aa9ff", "#c58af9", "#f0716a", "#e6c84f", "#5fc9d8", "#f08ac4"]);

/** At most this many colour groups. */
export const MAX_COLOR_GROUPS = 12;
const MAX_SEARCH_LENGTH = 500;
const MAX_GROUP_QUERY_LENGTH = 300;
const MAX_COLLAPSED = 10;
const GROUP_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;

const DEFAULT_FORCES: GraphViewForces = Object.freeze({ center: 0.08, repel: 90, linkForce: 1, linkDistance: 42 });

/** The settings a graph of this kind starts with. */
export function defaultGraphState(local: boolean): GraphViewState {
  return {
    local,
    file: null,
    follow: true,
    depth: 1,
    search: "",
    showTags: false,
    showAttachments: false,
    existingOnly: true,
    showOrphans: true,
    colorGroups: [],
    arrows: local,
    labelThreshold: local ? 0.6 : 1.1,
    nodeSize: 1,
    linkThickness: 1,
    forces: DEFAULT_FORCES,
    panelOpen: false,
    collapsed: [],
  };
}

function own(record: Readonly<Record<string, unknown>>, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

function isRecord(value: unknown): value is Readonly<Record<string, unknown>> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function numberIn(value: unknown, range: SettingRange, fallback: number, round = false): number {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(number)) return fallback;
  const clamped = Math.min(range.max, Math.max(range.min, number));
  return round ? Math.round(clamped) : clamped;
}

function booleanOr(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

/** A valid group colour in lower case, or null. */
export function normalizeGroupColor(value: unknown): string | null {
  return typeof value === "string" && GROUP_COLOR.test(value) ? value.toLowerCase() : null;
}

/** Any stored tab state made into a valid `GraphViewState`; nothing throws. */
export function normalizeGraphState(raw: unknown): GraphViewState {
  const record = isRecord(raw) ? raw : {};
  const local = own(record, "local") === true;
  const base = defaultGraphState(local);
  const file = own(record, "file");
  const search = own(record, "search");
  const groups: GraphColorGroup[] = [];
  const storedGroups = own(record, "colorGroups");
  if (Array.isArray(storedGroups)) {
    for (const group of storedGroups) {
      if (groups.length >= MAX_COLOR_GROUPS) break;
      if (!isRecord(group)) continue;
      const color = normalizeGroupColor(own(group, "color"));
      if (color === null) continue;
      const query = own(group, "query");
      groups.push({ query: typeof query === "string" ? query.slice(0, MAX_GROUP_QUERY_LENGTH) : "", color });
    }
  }
  const storedForces = own(record, "forces");
  const forces = isRecord(storedForces) ? storedForces : {};
  const collapsed = own(record, "collapsed");
  return {
    local,
    file: typeof file === "string" && file !== "" ? file : null,
    follow: booleanOr(own(record, "follow"), base.follow),
    depth: numberIn(own(record, "depth"), GRAPH_SETTING_RANGES.depth, base.depth, true),
    search: typeof search === "string" ? search.slice(0, MAX_SEARCH_LENGTH) : "",
    showTags: booleanOr(own(record, "showTags"), base.showTags),
    showAttachments: booleanOr(own(record, "showAttachments"), base.showAttachments),
    existingOnly: booleanOr(own(record, "existingOnly"), base.existingOnly),
    showOrphans: booleanOr(own(record, "showOrphans"), base.showOrphans),
    colorGroups: groups,
    arrows: booleanOr(own(record, "arrows"), base.arrows),
    labelThreshold: numberIn(own(record, "labelThreshold"), GRAPH_SETTING_RANGES.labelThreshold, base.labelThreshold),
    nodeSize: numberIn(own(record, "nodeSize"), GRAPH_SETTING_RANGES.nodeSize, base.nodeSize),
    linkThickness: numberIn(own(record, "linkThickness"), GRAPH_SETTING_RANGES.linkThickness, base.linkThickness),
    forces: {
      center: numberIn(own(forces, "center"), GRAPH_SETTING_RANGES.center, DEFAULT_FORCES.center),
      repel: numberIn(own(forces, "repel"), GRAPH_SETTING_RANGES.repel, DEFAULT_FORCES.repel),
      linkForce: numberIn(own(forces, "linkForce"), GRAPH_SETTING_RANGES.linkForce, DEFAULT_FORCES.linkForce),
      linkDistance: numberIn(own(forces, "linkDistance"), GRAPH_SETTING_RANGES.linkDistance, DEFAULT_FORCES.linkDistance),
    },
    panelOpen: booleanOr(own(record, "panelOpen"), base.panelOpen),
    collapsed: Array.isArray(collapsed) ? collapsed.filter((id): id is string => typeof id === "string").slice(0, MAX_COLLAPSED) : [],
  };
}

/** The reset of the settings panel: defaults of this kind of graph, keeping where it is and how the panel looks. */
export function resetGraphState(state: GraphViewState): GraphViewState {
  return { ...defaultGraphState(state.local), local: state.local, file: state.file, follow: state.follow, panelOpen: state.panelOpen, collapsed: state.collapsed };
}

/** The colour a new group takes: the first palette colour no group uses, else the palette's in turn. */
export function nextGroupColor(groups: readonly GraphColorGroup[]): string {
  const used = new Set(groups.map((group) => group.color.toLowerCase()));
  return GRAPH_GROUP_COLORS.find((color) => !used.has(color)) ?? GRAPH_GROUP_COLORS[groups.length % GRAPH_GROUP_COLORS.length];
}

/** The centre of a graph tab: a following local graph's active note, else its stored file; none for the vault graph. */
export function graphCentre(state: GraphViewState, activeFile: string | null): string | null {
  if (!state.local) return null;
  if (state.follow && activeFile !== null && /\.md$/i.test(activeFile)) return activeFile;
  return state.file;
}

/** The query a graph tab asks for; null for a local graph without a centre. */
export function graphQueryFor(state: GraphViewState, centre: string | null): GraphQuery | null {
  if (state.local && centre === null) return null;
  const search = state.search.trim();
  return {
    showTags: state.showTags,
    showAttachments: state.showAttachments,
    showUnresolved: !state.existingOnly,
    showOrphans: state.showOrphans,
    colorGroups: state.colorGroups.filter((group) => group.query.trim() !== ""),
    ...(search !== "" ? { search: state.search } : {}),
    ...(state.local && centre !== null ? { local: { centre, depth: state.depth } } : {}),
  };
}
