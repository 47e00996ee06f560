import { activateLeaf, closeLeafInLayout, leavesIn, moveTabBy, togglePinLeaf, type Leaf, type WorkspaceStore } from "@corvane/core";
import type { MenuEntry } from "@corvane/ui";

/** The sheet lists every group's tabs as one list, so "Close others" closes the other unpinned tabs of every group. */
export function closeOthersEverywhere(workspace: WorkspaceStore, leafId: string): void {
  workspace.update((state) => {
    let next = activateLeaf(state, leafId);
    for (const leaf of leavesIn(state, "main")) if (leaf.id !== leafId && !leaf.pinned) next = closeLeafInLayout(next, leaf.id);
    return next;
  });
}

/** Where a row's tab stands: in its own group (where moves act) and among all the sheet's tabs. */
export interface RowPlace {
  readonly inGroup: number;
  readonly groupSize: number;
  readonly count: number;
}

/** The long-press menu of one row of the tab sheet. */
export function tabSheetMenu(workspace: WorkspaceStore, leaf: Leaf, place: RowPlace): MenuEntry[] {
  return [
    { id: "pin", label: leaf.pinned ? "Unpin" : "Pin", icon: "pin", onSelect: () => togglePinLeaf(workspace, leaf.id) },
    { id: "up", label: "Move up", icon: "arrow-up", disabled: place.inGroup === 0, onSelect: () => workspace.update((s) => moveTabBy(s, leaf.id, -1)) },
    {
      id: "down",
      label: "Move down",
      icon: "arrow-down",
      disabled: place.inGroup === place.groupSize - 1,
      onSelect: () => workspace.update((s) => moveTabBy(s, leaf.id, 1)),
    },
    { id: "others", label: "Close others", icon: "x-circle", disabled: place.count < 2, onSelect: () => closeOthersEverywhere(workspace, leaf.id) },
    { id: "close", label: "Close tab", icon: "x", danger: true, onSelect: () => workspace.closeLeaf(leaf.id) },
  ];
}
