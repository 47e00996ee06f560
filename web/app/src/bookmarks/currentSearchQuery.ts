import { leavesIn, type WorkspaceState } from "@corvane/core";

/** The trimmed query of the first search tab: the left sidebar's, then the right's, then the main area's in layout order; null when none has one. */
export function currentSearchQuery(state: WorkspaceState): string | null {
  const leaves = [...state.left.tabs, ...state.right.tabs, ...leavesIn(state, "main")];
  const search = leaves.find((leaf) => leaf.view.type === "search");
  const query = search?.view.state.query;
  if (typeof query !== "string") return null;
  const trimmed = query.trim();
  return trimmed === "" ? null : trimmed;
}
