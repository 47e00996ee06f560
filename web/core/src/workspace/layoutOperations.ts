import { VaultError, isSameOrInside, rebasePath, validateVaultPath } from "@corvane/shared-types";
import { findSplit, firstTabGroup, freshId, insertBeside, mapSplit, mapTabGroup, normalizeSplitSizes, usedIds } from "./layoutTree";
import {
  EMPTY_VIEW_TYPE,
  LAYOUT_LIMITS,
  SIDEBAR_WIDTH,
  findLeaf,
  jsonEqual,
  leafShowingFile,
  newLeaf,
  newTabGroup,
  sameView,
  tabGroupsOf,
  viewTypeForPath,
  type Leaf,
  type LayoutNode,
  type Side,
  type SidebarState,
  type TabGroup,
  type ViewState,
  type WorkspaceState,
} from "./workspaceState";

/** A state and the leaf an operation used. */
export interface OpenResult {
  state: WorkspaceState;
  leafId: string;
}

/** How to open a view. */
export interface OpenViewOptions {
  side?: Side;
  split?: "right" | "down";
  newTab?: boolean;
  background?: boolean;
}

/** How to open a file; the position options apply to Markdown. */
export interface OpenFileOptions {
  newTab?: boolean;
  split?: "right" | "down";
  background?: boolean;
  mode?: string;
  line?: number;
  heading?: string;
  block?: string;
}

/** Replaces one leaf wherever it is. */
function updateLeaf(state: WorkspaceState, leafId: string, change: (leaf: Leaf) => Leaf): WorkspaceState {
  const found = findLeaf(state, leafId);
  if (!found) return state;
  const next = change(found.leaf);
  if (next === found.leaf) return state;
  if (found.area === "main") {
    const main = mapTabGroup(state.main, found.tabs!.id, (tabs) => ({
      ...tabs,
      leaves: tabs.leaves.map((leaf) => (leaf.id === leafId ? next : leaf)),
    })) as LayoutNode;
    return { ...state, main };
  }
  const side = state[found.area];
  return { ...state, [found.area]: { ...side, tabs: side.tabs.map((leaf) => (leaf.id === leafId ? next : leaf)) } };
}

function withTabGroup(state: WorkspaceState, tabsId: string, change: (tabs: TabGroup) => TabGroup): WorkspaceState {
  const main = mapTabGroup(state.main, tabsId, change);
  return main === state.main || !main ? state : { ...state, main };
}

/** Shows a view in a leaf; with `pushHistory` (default) it becomes a new history entry, dropping the forward ones. */
export function setLeafView(state: WorkspaceState, leafId: string, view: ViewState, { pushHistory = true } = {}): WorkspaceState {
  return updateLeaf(state, leafId, (leaf) => {
    if (sameView(leaf.view, view)) return leaf;
    const copy = { type: view.type, state: { ...view.state } };
    if (!pushHistory) {
      const history = [...leaf.history];
      history[leaf.historyIndex] = copy;
      return { ...leaf, view: copy, history };
    }
    const history = [...leaf.history.slice(0, leaf.historyIndex + 1), copy].slice(-LAYOUT_LIMITS.history);
    return { ...leaf, view: copy, history, historyIndex: history.length - 1 };
  });
}

/** Merges keys into a leaf's view state (undefined deletes) without a new history entry. */
export function patchLeafState(state: WorkspaceState, leafId: string, patch: Record<string, unknown>): WorkspaceState {
  return updateLeaf(state, leafId, (leaf) => {
    const next: Record<string, unknown> = { ...leaf.view.state };
    for (const key of Object.keys(patch)) {
      if (key === "__proto__") continue;
      if (patch[key] === undefined) delete next[key];
      else next[key] = patch[key];
    }
    if (jsonEqual(next, leaf.view.state)) return leaf;
    const view = { type: leaf.view.type, state: next };
    const history = [...leaf.history];
    history[leaf.historyIndex] = view;
    return { ...leaf, view, history };
  });
}

/** Steps a leaf's history by `delta` when that entry exists. */
export function navigateLeaf(state: WorkspaceState, leafId: string, delta: number): WorkspaceState {
  return updateLeaf(state, leafId, (leaf) => {
    const index = leaf.historyIndex + delta;
    if (delta === 0 || index < 0 || index >= leaf.history.length) return leaf;
    return { ...leaf, view: leaf.history[index], historyIndex: index };
  });
}

/** Makes a leaf its group's visible tab and, in the main area, the active leaf. */
export function activateLeaf(state: WorkspaceState, leafId: string): WorkspaceState {
  const found = findLeaf(state, leafId);
  if (!found) return state;
  if (found.area !== "main") {
    const side = state[found.area];
    return side.activeIndex === found.index ? state : { ...state, [found.area]: { ...side, activeIndex: found.index } };
  }
  const shown = withTabGroup(state, found.tabs!.id, (tabs) => (tabs.activeIndex === found.index ? tabs : { ...tabs, activeIndex: found.index }));
  return shown.activeLeafId === leafId ? shown : { ...shown, activeLeafId: leafId };
}

/** Pins or unpins a leaf. */
export function setLeafPinned(state: WorkspaceState, leafId: string, pinned: boolean): WorkspaceState {
  return updateLeaf(state, leafId, (leaf) => {
    if ((leaf.pinned === true) === pinned) return leaf;
    if (pinned) return { ...leaf, pinned: true };
    const { pinned: _dropped, ...rest } = leaf;
    return rest;
  });
}

function activeIndexAfterRemoval(active: number, removed: number, count: number): number {
  if (count === 0) return 0;
  let next = active;
  if (removed < active) next = active - 1;
  else if (removed === active) next = Math.min(active, count - 1);
  return Math.max(0, Math.min(next, count - 1));
}

/** Takes a leaf out of the layout, answering it and the new state. */
export function detachLeaf(state: WorkspaceState, leafId: string): { leaf: Leaf; state: WorkspaceState } | undefined {
  const found = findLeaf(state, leafId);
  if (!found) return undefined;
  const { leaf } = found;
  if (found.area !== "main") {
    const side = state[found.area];
    const tabs = side.tabs.filter((tab) => tab.id !== leafId);
    const activeIndex = activeIndexAfterRemoval(side.activeIndex, found.index, tabs.length);
    return { leaf, state: { ...state, [found.area]: { ...side, tabs, activeIndex } } };
  }
  const group = found.tabs!;
  const wasActive = state.activeLeafId === leafId;
  if (group.leaves.length > 1) {
    const leaves = group.leaves.filter((tab) => tab.id !== leafId);
    const activeIndex = activeIndexAfterRemoval(group.activeIndex, found.index, leaves.length);
    const next = withTabGroup(state, group.id, (tabs) => ({ ...tabs, leaves, activeIndex }));
    return { leaf, state: wasActive ? { ...next, activeLeafId: leaves[activeIndex].id } : next };
  }
  const groups = tabGroupsOf(state.main);
  const position = groups.findIndex((tabs) => tabs.id === group.id);
  const neighbour = groups[position + 1] ?? groups[position - 1];
  if (!neighbour) {
    const empty = newLeaf({ type: EMPTY_VIEW_TYPE, state: {} }, freshId("lf_", usedIds(state)));
    return { leaf, state: { ...state, main: newTabGroup(empty, freshId("tb_", usedIds(state))), activeLeafId: empty.id } };
  }
  const main = mapTabGroup(state.main, group.id, () => null) ?? newTabGroup(newLeaf({ type: EMPTY_VIEW_TYPE, state: {} }));
  const activeLeafId = wasActive ? neighbour.leaves[neighbour.activeIndex].id : state.activeLeafId;
  return { leaf, state: { ...state, main, activeLeafId } };
}

/** Closes a tab; the one empty tab of a main area that has nothing else stays. */
export function closeLeafInLayout(state: WorkspaceState, leafId: string): WorkspaceState {
  const found = findLeaf(state, leafId);
  if (!found) return state;
  if (found.area === "main" && state.main.type === "tabs" && state.main.leaves.length === 1 && found.leaf.view.type === EMPTY_VIEW_TYPE) {
    return state;
  }
  return detachLeaf(state, leafId)?.state ?? state;
}

function openInSidebarWithLeaf(state: WorkspaceState, side: Side, view: ViewState): OpenResult {
  const bar = state[side];
  const index = bar.tabs.findIndex((leaf) => leaf.view.type === view.type);
  if (index >= 0) {
    const leafId = bar.tabs[index].id;
    let next: WorkspaceState = bar.collapsed || bar.activeIndex !== index ? { ...state, [side]: { ...bar, collapsed: false, activeIndex: index } } : state;
    if (Object.keys(view.state).length > 0) next = patchLeafState(next, leafId, { ...view.state });
    return { state: next, leafId };
  }
  const leaf = newLeaf(view, freshId("lf_", usedIds(state)));
  const tabs = [...bar.tabs, leaf];
  return { state: { ...state, [side]: { ...bar, tabs, collapsed: false, activeIndex: tabs.length - 1 } }, leafId: leaf.id };
}

/** Shows a view in a sidebar: its tab of that type when it has one, else a new tab. */
export function openInSidebar(state: WorkspaceState, side: Side, view: ViewState): WorkspaceState {
  return openInSidebarWithLeaf(state, side, view).state;
}

/** Opens a view in the main area (or a sidebar) by the opening rules. */
export function openViewInLayout(state: WorkspaceState, view: ViewState, options: OpenViewOptions = {}): OpenResult {
  if (options.side) return openInSidebarWithLeaf(state, options.side, view);
  const active = findLeaf(state, state.activeLeafId);
  const activeMain = active?.area === "main" ? active : undefined;
  const target = activeMain?.tabs ?? firstTabGroup(state);
  const taken = usedIds(state);
  if (options.split) {
    const leaf = newLeaf(view, freshId("lf_", taken));
    const group = newTabGroup(leaf, freshId("tb_", taken));
    const main = insertBeside(state.main, target.id, group, options.split === "right" ? "horizontal" : "vertical", false, taken);
    return { state: { ...state, main, activeLeafId: options.background ? state.activeLeafId : leaf.id }, leafId: leaf.id };
  }
  const current = activeMain?.leaf;
  if (current && current.view.type === EMPTY_VIEW_TYPE && !current.pinned && !options.background) {
    const copy = { type: view.type, state: { ...view.state } };
    return { state: updateLeaf(state, current.id, (leaf) => ({ ...leaf, view: copy, history: [copy], historyIndex: 0 })), leafId: current.id };
  }
  if (current && !options.newTab && !options.background && !current.pinned) {
    return { state: setLeafView(state, current.id, view), leafId: current.id };
  }
  const leaf = newLeaf(view, freshId("lf_", taken));
  const insertAt = current ? activeMain!.index + 1 : target.leaves.length;
  const next = withTabGroup(state, target.id, (tabs) => {
    const leaves = [...tabs.leaves];
    leaves.splice(insertAt, 0, leaf);
    const activeIndex = options.background ? (tabs.activeIndex >= insertAt ? tabs.activeIndex + 1 : tabs.activeIndex) : insertAt;
    return { ...tabs, leaves, activeIndex };
  });
  return { state: options.background ? next : { ...next, activeLeafId: leaf.id }, leafId: leaf.id };
}

/** Puts a path first in the recent files. */
export function pushRecentFile(state: WorkspaceState, path: string): WorkspaceState {
  if (path === "" || state.recentFiles[0] === path) return state;
  const recentFiles = [path, ...state.recentFiles.filter((other) => other !== path)].slice(0, LAYOUT_LIMITS.recentFiles);
  return { ...state, recentFiles };
}

/** Opens a file: focuses a tab already showing it in the same view, else opens it by the view rules. */
export function openFileInLayout(state: WorkspaceState, rawPath: string, options: OpenFileOptions = {}): OpenResult {
  const path = validateVaultPath(rawPath);
  if (path === "") throw new VaultError("INVALID_PATH", "Cannot open the vault root as a file", rawPath);
  const type = viewTypeForPath(path);
  const viewState: Record<string, unknown> = { file: path };
  const positioned = options.line !== undefined || options.heading !== undefined || options.block !== undefined;
  if (type === "markdown") {
    if (options.mode !== undefined) viewState.mode = options.mode;
    if (options.line !== undefined) viewState.line = options.line;
    if (options.heading !== undefined) viewState.heading = options.heading;
    if (options.block !== undefined) viewState.block = options.block;
  }
  if (!options.newTab && !options.split) {
    const showing = leafShowingFile(state, path);
    if (showing && showing.view.type === type) {
      let next = state;
      if (type === "markdown") {
        const patch: Record<string, unknown> = {};
        if (options.mode !== undefined) patch.mode = options.mode;
        if (positioned) {
          patch.line = options.line;
          patch.heading = options.heading;
          patch.block = options.block;
          const seq = showing.view.state.navSeq;
          patch.navSeq = (typeof seq === "number" && Number.isFinite(seq) ? seq : 0) + 1;
        }
        next = patchLeafState(next, showing.id, patch);
      }
      if (!options.background) next = pushRecentFile(activateLeaf(next, showing.id), path);
      return { state: next, leafId: showing.id };
    }
  }
  const opened = openViewInLayout(state, { type, state: viewState }, options);
  return options.background ? opened : { state: pushRecentFile(opened.state, path), leafId: opened.leafId };
}

/** Splits a main-area leaf: a new tab group beside its group, showing `view` or a copy of the leaf's view. */
export function splitLeaf(state: WorkspaceState, leafId: string, direction: "right" | "down", view?: ViewState): WorkspaceState {
  const found = findLeaf(state, leafId);
  if (!found || found.area !== "main") return state;
  const taken = usedIds(state);
  const leaf = newLeaf(view ?? found.leaf.view, freshId("lf_", taken));
  const group = newTabGroup(leaf, freshId("tb_", taken));
  const main = insertBeside(state.main, found.tabs!.id, group, direction === "right" ? "horizontal" : "vertical", false, taken);
  return { ...state, main, activeLeafId: leaf.id };
}

/** Where a moved leaf goes. */
export type MoveTarget =
  | { kind: "sidebar"; side: Side; index?: number }
  | { kind: "tabs"; tabsId: string; index?: number }
  | { kind: "beside"; leafId: string; edge: "left" | "right" | "top" | "bottom" };

const clampIndex = (index: number | undefined, count: number) =>
  index === undefined || !Number.isFinite(index) ? count : Math.max(0, Math.min(Math.trunc(index), count));

/** Moves a leaf to a sidebar, a tab group or beside a group; it keeps its id, view and history. */
export function moveLeaf(state: WorkspaceState, leafId: string, target: MoveTarget): WorkspaceState {
  const found = findLeaf(state, leafId);
  if (!found) return state;
  if (target.kind === "sidebar") {
    const bar = state[target.side];
    if (found.area === target.side) {
      if (bar.tabs.length < 2) return state;
      const rest = bar.tabs.filter((tab) => tab.id !== leafId);
      const at = clampIndex(target.index, rest.length);
      if (at === found.index) return state;
      rest.splice(at, 0, found.leaf);
      return { ...state, [target.side]: { ...bar, tabs: rest, activeIndex: at } };
    }
    const detached = detachLeaf(state, leafId)!;
    const side = detached.state[target.side];
    const tabs = [...side.tabs];
    const at = clampIndex(target.index, tabs.length);
    tabs.splice(at, 0, found.leaf);
    return { ...detached.state, [target.side]: { ...side, tabs, collapsed: false, activeIndex: at } };
  }
  if (target.kind === "tabs") {
    const group = tabGroupsOf(state.main).find((tabs) => tabs.id === target.tabsId);
    if (!group) return state;
    if (found.tabs?.id === group.id) {
      const rest = group.leaves.filter((leaf) => leaf.id !== leafId);
      const at = clampIndex(target.index, rest.length);
      if (at === found.index && state.activeLeafId === leafId && group.activeIndex === found.index) return state;
      rest.splice(at, 0, found.leaf);
      const next = withTabGroup(state, group.id, (tabs) => ({ ...tabs, leaves: rest, activeIndex: at }));
      return { ...next, activeLeafId: leafId };
    }
    const detached = detachLeaf(state, leafId)!;
    const after = tabGroupsOf(detached.state.main).find((tabs) => tabs.id === group.id);
    if (!after) return state;
    const at = clampIndex(target.index, after.leaves.length);
    const next = withTabGroup(detached.state, group.id, (tabs) => {
      const leaves = [...tabs.leaves];
      leaves.splice(at, 0, found.leaf);
      return { ...tabs, leaves, activeIndex: at };
    });
    return { ...next, activeLeafId: leafId };
  }
  const anchor = findLeaf(state, target.leafId);
  if (!anchor || anchor.area !== "main") return state;
  const targetGroup = anchor.tabs!;
  if (found.tabs?.id === targetGroup.id && targetGroup.leaves.length === 1) return state;
  const detached = detachLeaf(state, leafId)!;
  if (!tabGroupsOf(detached.state.main).some((tabs) => tabs.id === targetGroup.id)) return state;
  const taken = usedIds(detached.state);
  taken.add(found.leaf.id);
  const group = newTabGroup(found.leaf, freshId("tb_", taken));
  const horizontal = target.edge === "left" || target.edge === "right";
  const before = target.edge === "left" || target.edge === "top";
  const main = insertBeside(detached.state.main, targetGroup.id, group, horizontal ? "horizontal" : "vertical", before, taken);
  return { ...detached.state, main, activeLeafId: leafId };
}

const SIZE_TOLERANCE = 1e-12;

/** Sets a split's shares, none below the minimum; refused for a wrong count or a non-positive size. */
export function resizeSplit(state: WorkspaceState, splitId: string, sizes: readonly number[]): WorkspaceState {
  const split = findSplit(state.main, splitId);
  if (!split || sizes.length !== split.children.length) return state;
  if (sizes.some((size) => !Number.isFinite(size) || size <= 0)) return state;
  const next = normalizeSplitSizes(sizes);
  if (next.every((size, index) => Math.abs(size - split.sizes[index]) <= SIZE_TOLERANCE)) return state;
  return { ...state, main: mapSplit(state.main, splitId, (node) => ({ ...node, sizes: next })) };
}

/** Changes a sidebar's collapsed flag, width and visible tab. */
export function setSidebar(
  state: WorkspaceState,
  side: Side,
  patch: { collapsed?: unknown; width?: unknown; activeIndex?: unknown },
): WorkspaceState {
  const bar = state[side];
  const collapsed = typeof patch.collapsed === "boolean" ? patch.collapsed : bar.collapsed;
  const width =
    typeof patch.width === "number" && Number.isFinite(patch.width)
      ? Math.min(SIDEBAR_WIDTH.max, Math.max(SIDEBAR_WIDTH.min, Math.round(patch.width)))
      : bar.width;
  const activeIndex =
    Number.isInteger(patch.activeIndex) && bar.tabs.length > 0 ? Math.min(bar.tabs.length - 1, Math.max(0, patch.activeIndex as number)) : bar.activeIndex;
  if (collapsed === bar.collapsed && width === bar.width && activeIndex === bar.activeIndex) return state;
  const next: SidebarState = { ...bar, collapsed, width, activeIndex };
  return { ...state, [side]: next };
}

/** Collapses or expands a sidebar; flips it without a value. */
export function toggleSidebarInLayout(state: WorkspaceState, side: Side, collapsed?: boolean): WorkspaceState {
  return setSidebar(state, side, { collapsed: collapsed ?? !state[side].collapsed });
}

function mapLeaves(state: WorkspaceState, change: (leaf: Leaf) => Leaf): WorkspaceState {
  let changed = false;
  const mapList = (leaves: readonly Leaf[]) => {
    let listChanged = false;
    const next = leaves.map((leaf) => {
      const updated = change(leaf);
      if (updated !== leaf) listChanged = true;
      return updated;
    });
    if (listChanged) changed = true;
    return listChanged ? next : leaves;
  };
  const mapNode = (node: LayoutNode): LayoutNode => {
    if (node.type === "tabs") {
      const leaves = mapList(node.leaves);
      return leaves === node.leaves ? node : { ...node, leaves };
    }
    let childChanged = false;
    const children = node.children.map((child) => {
      const next = mapNode(child);
      if (next !== child) childChanged = true;
      return next;
    });
    return childChanged ? { ...node, children } : node;
  };
  const main = mapNode(state.main);
  const leftTabs = mapList(state.left.tabs);
  const rightTabs = mapList(state.right.tabs);
  if (!changed) return state;
  return {
    ...state,
    main,
    left: leftTabs === state.left.tabs ? state.left : { ...state.left, tabs: leftTabs },
    right: rightTabs === state.right.tabs ? state.right : { ...state.right, tabs: rightTabs },
  };
}

function fileOfView(view: ViewState): unknown {
  return Object.prototype.hasOwnProperty.call(view.state, "file") ? view.state.file : undefined;
}

/** Rewrites file paths at or under `oldPath` in every tab, history entry and the recent files. */
export function renamePathInLayout(state: WorkspaceState, oldPath: string, newPath: string): WorkspaceState {
  if (oldPath === "" || oldPath === newPath) return state;
  const moved = (path: unknown): path is string => typeof path === "string" && isSameOrInside(oldPath, path);
  const rebaseView = (view: ViewState): ViewState => {
    const file = fileOfView(view);
    return moved(file) ? { type: view.type, state: { ...view.state, file: rebasePath(file, oldPath, newPath) } } : view;
  };
  let next = mapLeaves(state, (leaf) => {
    const history = leaf.history.map(rebaseView);
    if (history.every((view, index) => view === leaf.history[index])) return leaf;
    return { ...leaf, history, view: history[leaf.historyIndex] };
  });
  if (state.recentFiles.some(moved)) {
    const recentFiles = [...new Set(state.recentFiles.map((path) => (moved(path) ? rebasePath(path, oldPath, newPath) : path)))].slice(
      0,
      LAYOUT_LIMITS.recentFiles,
    );
    next = { ...next, recentFiles };
  }
  return next;
}

/** Closes the main tabs showing a deleted path (or a file under it) and forgets it everywhere else. */
export function removePathFromLayout(state: WorkspaceState, path: string): WorkspaceState {
  if (path === "") return state;
  const matches = (view: ViewState) => {
    const file = fileOfView(view);
    return typeof file === "string" && isSameOrInside(path, file);
  };
  let next = state;
  for (const leaf of tabGroupsOf(state.main).flatMap((tabs) => tabs.leaves)) {
    if (matches(leaf.view)) next = closeLeafInLayout(next, leaf.id);
  }
  next = mapLeaves(next, (leaf) => {
    const current = matches(leaf.view);
    const others = leaf.history.some((view, index) => index !== leaf.historyIndex && matches(view));
    if (!current && !others) return leaf;
    const view = current ? { type: leaf.view.type, state: Object.fromEntries(Object.entries(leaf.view.state).filter(([key]) => key !== "file")) } : leaf.view;
    const history: ViewState[] = [];
    let historyIndex = 0;
    leaf.history.forEach((entry, index) => {
      if (index === leaf.historyIndex) {
        history.push(view);
        historyIndex = history.length - 1;
      } else if (!matches(entry)) history.push(entry);
    });
    return { ...leaf, view, history, historyIndex };
  });
  if (next.recentFiles.some((file) => isSameOrInside(path, file))) {
    next = { ...next, recentFiles: next.recentFiles.filter((file) => !isSameOrInside(path, file)) };
  }
  return next;
}
