import { activateLeaf, closeLeafInLayout, moveLeaf, setLeafPinned, splitLeaf, type MoveTarget } from "./layoutOperations";
import type { WorkspaceStore } from "./workspaceStore";
import { EMPTY_VIEW_TYPE, findLeaf, leavesIn, type TabGroup, type WorkspaceState } from "./workspaceState";

/** Opens a new empty tab right after the group's visible tab. */
export function newTabInGroup(workspace: WorkspaceStore, group: TabGroup): void {
  const visible = group.leaves[group.activeIndex] ?? group.leaves[0];
  if (visible) workspace.update((state) => activateLeaf(state, visible.id));
  workspace.openView({ type: EMPTY_VIEW_TYPE, state: {} }, { newTab: true });
}

/** Activates the tab and closes every other unpinned tab of its group. */
export function closeOtherTabs(workspace: WorkspaceStore, leafId: string): void {
  workspace.update((state) => {
    const found = findLeaf(state, leafId);
    if (!found?.tabs) return state;
    let next = activateLeaf(state, leafId);
    for (const leaf of found.tabs.leaves) if (leaf.id !== leafId && !leaf.pinned) next = closeLeafInLayout(next, leaf.id);
    return next;
  });
}

/** Closes the unpinned tabs after this one in its group. */
export function closeTabsToRight(workspace: WorkspaceStore, leafId: string): void {
  workspace.update((state) => {
    const found = findLeaf(state, leafId);
    if (!found?.tabs) return state;
    let next = state;
    for (const leaf of found.tabs.leaves.slice(found.index + 1)) if (!leaf.pinned) next = closeLeafInLayout(next, leaf.id);
    return next;
  });
}

/** Flips a tab's pinned flag. */
export function togglePinLeaf(workspace: WorkspaceStore, leafId: string): void {
  workspace.update((state) => {
    const leaf = findLeaf(state, leafId)?.leaf;
    return leaf ? setLeafPinned(state, leafId, !leaf.pinned) : state;
  });
}

/** Splits a tab with a copy of its view. */
export function splitTab(workspace: WorkspaceStore, leafId: string, direction: "right" | "down"): void {
  workspace.update((state) => splitLeaf(state, leafId, direction));
}

/** Moves a tab. */
export function moveTab(workspace: WorkspaceStore, leafId: string, target: MoveTarget): void {
  workspace.update((state) => moveLeaf(state, leafId, target));
}

/** Moves a main-area tab by `delta` places within its group; nothing past the group's ends. */
export function moveTabBy(state: WorkspaceState, leafId: string, delta: number): WorkspaceState {
  const found = findLeaf(state, leafId);
  if (!found?.tabs) return state;
  const index = found.index + delta;
  if (delta === 0 || index < 0 || index >= found.tabs.leaves.length) return state;
  return moveLeaf(state, leafId, { kind: "tabs", tabsId: found.tabs.id, index });
}

/** Shows the tab `delta` places away in the active tab's group, wrapping around. */
export function cycleTab(workspace: WorkspaceStore, delta: number): void {
  workspace.update((state) => {
    const found = findLeaf(state, state.activeLeafId);
    if (!found?.tabs || found.tabs.leaves.length < 2) return state;
    const count = found.tabs.leaves.length;
    const index = (((found.index + delta) % count) + count) % count;
    return activateLeaf(state, found.tabs.leaves[index].id);
  });
}

/** The number of tabs in the main area. */
export function mainLeafCount(state: WorkspaceState): number {
  return leavesIn(state, "main").length;
}
