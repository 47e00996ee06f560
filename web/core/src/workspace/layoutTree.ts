import {
  MIN_SPLIT_SIZE,
  leavesIn,
  newLayoutId,
  tabGroupsOf,
  type LayoutNode,
  type SplitNode,
  type TabGroup,
  type WorkspaceState,
} from "./workspaceState";

const SUM_TOLERANCE = 1e-9;

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

/**
 * Normalises a tree after a removal: empty groups disappear, same-direction
 * splits flatten into their parent, a one-child split becomes its child, and
 * the shares sum to 1. Unchanged nodes keep their identity.
 */
export function normalizeNode(node: LayoutNode): LayoutNode | null {
  if (node.type === "tabs") return node.leaves.length === 0 ? null : node;
  const children: LayoutNode[] = [];
  const shares: number[] = [];
  node.children.forEach((child, index) => {
    const normalized = normalizeNode(child);
    if (!normalized) return;
    const share = positive(node.sizes[index]) ? node.sizes[index] : 1 / node.children.length;
    if (normalized.type === "split" && normalized.direction === node.direction) {
      normalized.children.forEach((grandchild, inner) => {
        children.push(grandchild);
        shares.push(share * (positive(normalized.sizes[inner]) ? normalized.sizes[inner] : 1 / normalized.children.length));
      });
    } else {
      children.push(normalized);
      shares.push(share);
    }
  });
  if (children.length === 0) return null;
  if (children.length === 1) return children[0];
  const sum = shares.reduce((total, share) => total + share, 0);
  const sizes = Math.abs(sum - 1) <= SUM_TOLERANCE ? shares : sum > 0 ? shares.map((share) => share / sum) : shares.map(() => 1 / shares.length);
  const unchanged =
    children.length === node.children.length &&
    children.every((child, index) => child === node.children[index]) &&
    sizes.every((size, index) => size === node.sizes[index]);
  return unchanged ? node : { ...node, children, sizes };
}

/** Replaces a tab group of the tree (by id) with what `change` makes of it; null removes it. */
export function mapTabGroup(node: LayoutNode, tabsId: string, change: (tabs: TabGroup) => LayoutNode | null): LayoutNode | null {
  if (node.type === "tabs") return node.id === tabsId ? change(node) : node;
  let changed = false;
  const children: (LayoutNode | null)[] = node.children.map((child) => {
    const next = mapTabGroup(child, tabsId, change);
    if (next !== child) changed = true;
    return next;
  });
  if (!changed) return node;
  const kept: LayoutNode[] = [];
  const sizes: number[] = [];
  children.forEach((child, index) => {
    if (!child) return;
    kept.push(child);
    sizes.push(positive(node.sizes[index]) ? node.sizes[index] : 1 / node.children.length);
  });
  return normalizeNode({ ...node, children: kept, sizes });
}

/** Replaces a split of the tree (by id). */
export function mapSplit(node: LayoutNode, splitId: string, change: (split: SplitNode) => SplitNode): LayoutNode {
  if (node.type === "tabs") return node;
  if (node.id === splitId) return change(node);
  let changed = false;
  const children = node.children.map((child) => {
    const next = mapSplit(child, splitId, change);
    if (next !== child) changed = true;
    return next;
  });
  return changed ? { ...node, children } : node;
}

/** Finds a split of the tree by id. */
export function findSplit(node: LayoutNode, splitId: string): SplitNode | undefined {
  if (node.type === "tabs") return undefined;
  if (node.id === splitId) return node;
  for (const child of node.children) {
    const found = findSplit(child, splitId);
    if (found) return found;
  }
  return undefined;
}

/** Every id used in the layout: nodes of the main tree and all leaves. */
export function usedIds(state: WorkspaceState): Set<string> {
  const ids = new Set<string>();
  const walk = (node: LayoutNode) => {
    ids.add(node.id);
    if (node.type === "split") node.children.forEach(walk);
  };
  walk(state.main);
  for (const leaf of leavesIn(state)) ids.add(leaf.id);
  return ids;
}

/** A fresh id of the prefix that is not used in the layout (nor in `taken`). */
export function freshId(prefix: "lf_" | "tb_" | "sp_", taken: Set<string>): string {
  for (;;) {
    const id = newLayoutId(prefix);
    if (!taken.has(id)) {
      taken.add(id);
      return id;
    }
  }
}

/**
 * Places `added` beside the tab group `targetId`: a new split around the
 * target, or, inside a split of the same direction, the target's share halved
 * between the two.
 */
export function insertBeside(
  node: LayoutNode,
  targetId: string,
  added: LayoutNode,
  direction: "horizontal" | "vertical",
  before: boolean,
  taken: Set<string>,
): LayoutNode {
  const pair = (target: LayoutNode): SplitNode => ({
    type: "split",
    id: freshId("sp_", taken),
    direction,
    children: before ? [added, target] : [target, added],
    sizes: [0.5, 0.5],
  });
  if (node.type === "tabs") return node.id === targetId ? pair(node) : node;
  const index = node.children.findIndex((child) => child.type === "tabs" && child.id === targetId);
  if (index >= 0) {
    if (node.direction === direction) {
      const half = node.sizes[index] / 2;
      const children = [...node.children];
      const sizes = [...node.sizes];
      children.splice(before ? index : index + 1, 0, added);
      sizes.splice(index, 1, half, half);
      return { ...node, children, sizes };
    }
    const children = [...node.children];
    children[index] = pair(node.children[index]);
    return { ...node, children };
  }
  let changed = false;
  const children = node.children.map((child) => {
    if (changed) return child;
    const next = insertBeside(child, targetId, added, direction, before, taken);
    if (next !== child) changed = true;
    return next;
  });
  return changed ? { ...node, children } : node;
}

/** Shares that sum to 1 with none below the minimum (the smaller of 0.05 and 1 / count). */
export function normalizeSplitSizes(sizes: readonly number[]): number[] {
  const minimum = Math.min(MIN_SPLIT_SIZE, 1 / sizes.length);
  const sum = sizes.reduce((total, size) => total + size, 0);
  const shares = sizes.map((size) => size / sum);
  const fixed = new Array<boolean>(shares.length).fill(false);
  for (let round = 0; round < shares.length; round += 1) {
    let newlyFixed = false;
    shares.forEach((share, index) => {
      if (!fixed[index] && share < minimum) {
        fixed[index] = true;
        shares[index] = minimum;
        newlyFixed = true;
      }
    });
    if (!newlyFixed) break;
    const fixedTotal = shares.reduce((total, share, index) => total + (fixed[index] ? share : 0), 0);
    const freeTotal = shares.reduce((total, share, index) => total + (fixed[index] ? 0 : share), 0);
    const freeCount = fixed.filter((flag) => !flag).length;
    shares.forEach((share, index) => {
      if (fixed[index]) return;
      shares[index] = freeTotal > 0 ? (share / freeTotal) * (1 - fixedTotal) : (1 - fixedTotal) / freeCount;
    });
  }
  return shares;
}

/** The first tab group of the main area. */
export function firstTabGroup(state: WorkspaceState): TabGroup {
  return tabGroupsOf(state.main)[0];
}
