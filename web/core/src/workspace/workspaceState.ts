import { extName } from "@corvane/shared-types";

/** What a tab shows: a view type and the view's own plain JSON state. */
export interface ViewState {
  readonly type: string;
  readonly state: Readonly<Record<string, unknown>>;
}

/** One tab with its navigation history. */
export interface Leaf {
  readonly id: string;
  readonly view: ViewState;
  readonly history: readonly ViewState[];
  readonly historyIndex: number;
  readonly pinned?: true;
}

/** A group of tabs, one of them visible. */
export interface TabGroup {
  readonly type: "tabs";
  readonly id: string;
  readonly leaves: readonly Leaf[];
  readonly activeIndex: number;
}

/** Two or more panes side by side ("horizontal") or stacked ("vertical"). */
export interface SplitNode {
  readonly type: "split";
  readonly id: string;
  readonly direction: "horizontal" | "vertical";
  readonly children: readonly LayoutNode[];
  readonly sizes: readonly number[];
}

/** A node of the main area's tree. */
export type LayoutNode = SplitNode | TabGroup;

/** One sidebar. */
export interface SidebarState {
  readonly collapsed: boolean;
  readonly width: number;
  readonly tabs: readonly Leaf[];
  readonly activeIndex: number;
}

/** The layout of one open vault. */
export interface WorkspaceState {
  readonly version: 1;
  readonly main: LayoutNode;
  readonly left: SidebarState;
  readonly right: SidebarState;
  readonly activeLeafId: string;
  readonly recentFiles: readonly string[];
}

/** Where a leaf lives. */
export type LayoutArea = "main" | "left" | "right";

/** A sidebar. */
export type Side = "left" | "right";

/** The view of a new, empty tab. */
export const EMPTY_VIEW_TYPE = "empty";
/** View types whose tabs show a file. */
export const FILE_VIEW_TYPES: ReadonlySet<string> = new Set(["markdown", "canvas", "media", "bases", "database"]);
/** The smallest share of a split pane. */
export const MIN_SPLIT_SIZE = 0.05;

/** Limits of the layout reader and of the history. */
export const LAYOUT_LIMITS = {
  depth: 16,
  leaves: 500,
  viewType: 120,
  viewStateDepth: 12,
  id: 80,
  history: 100,
  recentFiles: 50,
} as const;

/** Sidebar width bounds in pixels. */
export const SIDEBAR_WIDTH = { min: 160, max: 720 } as const;

const ID_COUNTER_WRAP = 1_000_000_000;
const RANDOM_DIGITS = 5;
let idCounter = 0;

/** A new layout id: prefix, time and counter in base 36, then random digits. */
export function newLayoutId(prefix: "lf_" | "tb_" | "sp_"): string {
  idCounter = (idCounter + 1) % ID_COUNTER_WRAP;
  const random = Math.random().toString(36).slice(2, 2 + RANDOM_DIGITS);
  return `${prefix}${Date.now().toString(36)}${idCounter.toString(36)}${random}`;
}

/** A new leaf showing a copy of `view`, with that one history entry. */
export function newLeaf(view: ViewState, id: string = newLayoutId("lf_")): Leaf {
  const copy = { type: view.type, state: { ...view.state } };
  return { id, view: copy, history: [copy], historyIndex: 0 };
}

/** A new tab group holding one leaf. */
export function newTabGroup(leaf: Leaf, id: string = newLayoutId("tb_")): TabGroup {
  return { type: "tabs", id, leaves: [leaf], activeIndex: 0 };
}

function sidebar(types: string[], width: number, collapsed: boolean): SidebarState {
  return { collapsed, width, tabs: types.map((type) => newLeaf({ type, state: {} })), activeIndex: 0 };
}

/** The layout of a vault opened for the first time. */
export function defaultWorkspace(): WorkspaceState {
  const leaf = newLeaf({ type: EMPTY_VIEW_TYPE, state: {} });
  return {
    version: 1,
    main: newTabGroup(leaf),
    left: sidebar(["file-explorer", "search", "tags", "bookmarks"], 280, false),
    right: sidebar(["backlinks", "outgoing-links", "outline"], 300, true),
    activeLeafId: leaf.id,
    recentFiles: [],
  };
}

/** The tab groups of a tree in layout order (depth first, children in order). */
export function tabGroupsOf(node: LayoutNode): TabGroup[] {
  if (node.type === "tabs") return [node];
  return node.children.flatMap(tabGroupsOf);
}

/** A found leaf: where it lives, its position and its tab group (main area only). */
export interface FoundLeaf {
  leaf: Leaf;
  area: LayoutArea;
  index: number;
  tabs?: TabGroup;
}

/** Finds a leaf: the main area first, then the left and the right sidebar. */
export function findLeaf(state: WorkspaceState, leafId: string): FoundLeaf | undefined {
  for (const tabs of tabGroupsOf(state.main)) {
    const index = tabs.leaves.findIndex((leaf) => leaf.id === leafId);
    if (index >= 0) return { leaf: tabs.leaves[index], area: "main", index, tabs };
  }
  for (const side of ["left", "right"] as const) {
    const index = state[side].tabs.findIndex((leaf) => leaf.id === leafId);
    if (index >= 0) return { leaf: state[side].tabs[index], area: side, index };
  }
  return undefined;
}

/** The leaves of an area in layout order, or of all areas (main, left, right). */
export function leavesIn(state: WorkspaceState, area?: LayoutArea): Leaf[] {
  if (area === "left" || area === "right") return [...state[area].tabs];
  const main = tabGroupsOf(state.main).flatMap((tabs) => tabs.leaves);
  return area === "main" ? main : [...main, ...state.left.tabs, ...state.right.tabs];
}

/** The active leaf, if any. */
export function activeLeafOf(state: WorkspaceState): Leaf | undefined {
  return findLeaf(state, state.activeLeafId)?.leaf;
}

/** The file a leaf shows, or null when its view shows no file. */
export function fileOfLeaf(leaf: Leaf): string | null {
  if (!FILE_VIEW_TYPES.has(leaf.view.type)) return null;
  const file = Object.prototype.hasOwnProperty.call(leaf.view.state, "file") ? leaf.view.state.file : undefined;
  return typeof file === "string" && file !== "" ? file : null;
}

/** The file of the active leaf, or null. */
export function activeFileOf(state: WorkspaceState): string | null {
  const leaf = activeLeafOf(state);
  return leaf ? fileOfLeaf(leaf) : null;
}

/** The main-area leaf showing `path`: the active leaf when it does, else the first in layout order. */
export function leafShowingFile(state: WorkspaceState, path: string): Leaf | undefined {
  const showing = leavesIn(state, "main").filter((leaf) => fileOfLeaf(leaf) === path);
  return showing.find((leaf) => leaf.id === state.activeLeafId) ?? showing[0];
}

/** Whether the leaf's history has an entry `delta` steps away. */
export function canNavigateLeaf(state: WorkspaceState, leafId: string, delta: number): boolean {
  const leaf = findLeaf(state, leafId)?.leaf;
  if (!leaf) return false;
  const target = leaf.historyIndex + delta;
  return target >= 0 && target < leaf.history.length;
}

/** The view type that shows a file of this path. */
export function viewTypeForPath(path: string): string {
  const extension = extName(path);
  if (extension === "base") return "bases";
  if (extension === "md" || extension === "markdown") return "markdown";
  if (extension === "canvas") return "canvas";
  return "media";
}

/** Deep equality of plain JSON values. */
export function jsonEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((item, index) => jsonEqual(item, b[index]));
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null || Array.isArray(a) || Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  return keysA.every(
    (key) => Object.prototype.hasOwnProperty.call(b, key) && jsonEqual((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]),
  );
}

/** Whether two views show the same thing. */
export function sameView(a: ViewState, b: ViewState): boolean {
  return a.type === b.type && jsonEqual(a.state, b.state);
}
