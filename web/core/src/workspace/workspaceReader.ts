import { normalizeNode } from "./layoutTree";
import {
  LAYOUT_LIMITS,
  SIDEBAR_WIDTH,
  defaultWorkspace,
  jsonEqual,
  newLayoutId,
  newLeaf,
  newTabGroup,
  tabGroupsOf,
  type LayoutNode,
  type Leaf,
  type Side,
  type SidebarState,
  type TabGroup,
  type ViewState,
  type WorkspaceState,
} from "./workspaceState";

const SUM_TOLERANCE = 1e-6;

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);
const own = (record: Json, key: string): unknown => (Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined);

/** A copy of a view's state holding only JSON values, nested at most 12 levels. */
export function sanitizeViewState(value: unknown, depth = 0): unknown {
  if (value === null || typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (depth >= LAYOUT_LIMITS.viewStateDepth) return null;
  if (Array.isArray(value)) return value.map((item) => sanitizeViewState(item, depth + 1));
  if (isObject(value)) {
    const copy: Json = {};
    for (const key of Object.keys(value)) {
      if (key === "__proto__") continue;
      copy[key] = sanitizeViewState(value[key], depth + 1);
    }
    return copy;
  }
  return null;
}

function readView(value: unknown): ViewState | null {
  if (!isObject(value)) return null;
  const type = own(value, "type");
  if (typeof type !== "string" || type === "" || type.length > LAYOUT_LIMITS.viewType) return null;
  const state = own(value, "state");
  return { type, state: isObject(state) ? (sanitizeViewState(state) as Json) : {} };
}

/** One reading of a stored layout: the id register and the leaf count are shared by the whole document. */
class LayoutReader {
  private readonly claimed = new Set<string>();
  private leafCount = 0;

  claim(value: unknown, prefix: "lf_" | "tb_" | "sp_"): string {
    if (typeof value === "string" && value !== "" && value.length <= LAYOUT_LIMITS.id && !this.claimed.has(value)) {
      this.claimed.add(value);
      return value;
    }
    for (;;) {
      const id = newLayoutId(prefix);
      if (!this.claimed.has(id)) {
        this.claimed.add(id);
        return id;
      }
    }
  }

  leaf(value: unknown): Leaf | null {
    if (!isObject(value) || this.leafCount >= LAYOUT_LIMITS.leaves) return null;
    const view = readView(own(value, "view"));
    if (!view) return null;
    this.leafCount += 1;
    const stored = own(value, "history");
    const history = (Array.isArray(stored) ? stored : []).map(readView).filter((entry): entry is ViewState => entry !== null).slice(-LAYOUT_LIMITS.history);
    const index = own(value, "historyIndex");
    const id = this.claim(own(value, "id"), "lf_");
    const pinned = own(value, "pinned") === true ? { pinned: true as const } : {};
    if (Number.isInteger(index) && (index as number) >= 0 && (index as number) < history.length && jsonEqual(history[index as number], view)) {
      history[index as number] = view;
      return { id, view, history, historyIndex: index as number, ...pinned };
    }
    return { id, view, history: [view], historyIndex: 0, ...pinned };
  }

  node(value: unknown, depth: number): LayoutNode | null {
    if (!isObject(value) || depth > LAYOUT_LIMITS.depth) return null;
    const type = own(value, "type");
    if (type === "tabs") {
      const id = this.claim(own(value, "id"), "tb_");
      const stored = own(value, "leaves");
      const leaves = (Array.isArray(stored) ? stored : []).map((leaf) => this.leaf(leaf)).filter((leaf): leaf is Leaf => leaf !== null);
      if (leaves.length === 0) return null;
      const active = own(value, "activeIndex");
      const activeIndex = Number.isInteger(active) ? Math.min(leaves.length - 1, Math.max(0, active as number)) : 0;
      return { type: "tabs", id, leaves, activeIndex };
    }
    if (type === "split") {
      const id = this.claim(own(value, "id"), "sp_");
      const direction = own(value, "direction") === "vertical" ? "vertical" : "horizontal";
      const storedChildren = own(value, "children");
      const list = Array.isArray(storedChildren) ? storedChildren : [];
      const storedSizes = own(value, "sizes");
      const sizeList = Array.isArray(storedSizes) ? storedSizes : [];
      const children: LayoutNode[] = [];
      const sizes: number[] = [];
      list.forEach((child, index) => {
        const node = this.node(child, depth + 1);
        if (!node) return;
        const size = sizeList[index];
        children.push(node);
        sizes.push(typeof size === "number" && Number.isFinite(size) && size > 0 ? size : 1 / list.length);
      });
      return normalizeNode({ type: "split", id, direction, children, sizes });
    }
    return null;
  }

  sidebar(value: unknown, fallback: SidebarState): SidebarState {
    if (!isObject(value)) {
      return { ...fallback, tabs: fallback.tabs.map((leaf) => ({ ...leaf, id: this.claim(leaf.id, "lf_") })) };
    }
    const stored = own(value, "tabs");
    const tabs = (Array.isArray(stored) ? stored : []).map((leaf) => this.leaf(leaf)).filter((leaf): leaf is Leaf => leaf !== null);
    const width = own(value, "width");
    const collapsed = own(value, "collapsed");
    const active = own(value, "activeIndex");
    return {
      collapsed: typeof collapsed === "boolean" ? collapsed : fallback.collapsed,
      width:
        typeof width === "number" && Number.isFinite(width)
          ? Math.min(SIDEBAR_WIDTH.max, Math.max(SIDEBAR_WIDTH.min, Math.round(width)))
          : fallback.width,
      tabs,
      activeIndex: tabs.length > 0 && Number.isInteger(active) ? Math.min(tabs.length - 1, Math.max(0, active as number)) : 0,
    };
  }
}

function withActiveLeaf(main: LayoutNode, storedActive: unknown): { main: LayoutNode; activeLeafId: string } {
  const groups = tabGroupsOf(main);
  for (const group of groups) {
    const index = group.leaves.findIndex((leaf) => leaf.id === storedActive);
    if (index < 0) continue;
    if (index === group.activeIndex) return { main, activeLeafId: group.leaves[index].id };
    const replace = (node: LayoutNode): LayoutNode =>
      node.type === "tabs" ? (node.id === group.id ? { ...node, activeIndex: index } : node) : { ...node, children: node.children.map(replace) };
    return { main: replace(main), activeLeafId: group.leaves[index].id };
  }
  const first: TabGroup = groups[0];
  return { main, activeLeafId: first.leaves[first.activeIndex].id };
}

/** Reads a stored layout into a valid one; anything unreadable gives the default layout. Never fails. */
export function parseWorkspace(text: string): WorkspaceState {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return defaultWorkspace();
  }
  if (!isObject(data) || own(data, "version") !== 1) return defaultWorkspace();
  const fallback = defaultWorkspace();
  const reader = new LayoutReader();
  let main = reader.node(own(data, "main"), 0);
  const left = reader.sidebar(own(data, "left"), fallback.left);
  const right = reader.sidebar(own(data, "right"), fallback.right);
  main ??= newTabGroup(newLeaf({ type: "empty", state: {} }, reader.claim(undefined, "lf_")), reader.claim(undefined, "tb_"));
  const active = withActiveLeaf(main, own(data, "activeLeafId"));
  const stored = own(data, "recentFiles");
  const recentFiles = [
    ...new Set((Array.isArray(stored) ? stored : []).filter((path): path is string => typeof path === "string" && path !== "")),
  ].slice(0, LAYOUT_LIMITS.recentFiles);
  const state: WorkspaceState = { version: 1, main: active.main, left, right, activeLeafId: active.activeLeafId, recentFiles };
  return validateWorkspace(state).length === 0 ? state : defaultWorkspace();
}

/** The problems of a layout, in checking order; empty when it is valid. */
export function validateWorkspace(state: WorkspaceState): string[] {
  const problems: string[] = [];
  const seen = new Set<string>();
  const checkId = (id: unknown, what: string): void => {
    if (typeof id !== "string" || id === "") problems.push(`${what} has an invalid id`);
    else if (seen.has(id)) problems.push(`duplicate id ${id}`);
    else seen.add(id);
  };
  const checkLeaf = (leaf: Leaf, area: string): void => {
    checkId(leaf.id, `leaf in ${area}`);
    if (!leaf.view || typeof leaf.view.type !== "string" || leaf.view.type === "") problems.push(`leaf ${leaf.id} has no view type`);
    if (!Array.isArray(leaf.history) || leaf.history.length === 0) problems.push(`leaf ${leaf.id} has no history`);
    else if (!Number.isInteger(leaf.historyIndex) || leaf.historyIndex < 0 || leaf.historyIndex >= leaf.history.length) {
      problems.push(`leaf ${leaf.id} historyIndex out of range`);
    } else if (!jsonEqual(leaf.history[leaf.historyIndex], leaf.view)) problems.push(`leaf ${leaf.id} view differs from history entry`);
  };
  const checkNode = (node: LayoutNode): void => {
    checkId(node.id, node.type);
    if (node.type === "tabs") {
      if (node.leaves.length === 0) problems.push(`tabs ${node.id} is empty`);
      if (!Number.isInteger(node.activeIndex) || node.activeIndex < 0 || node.activeIndex >= node.leaves.length) {
        problems.push(`tabs ${node.id} activeIndex out of range`);
      }
      for (const leaf of node.leaves) checkLeaf(leaf, "main");
      return;
    }
    if (node.children.length < 2) problems.push(`split ${node.id} has fewer than 2 children`);
    if (node.sizes.length !== node.children.length) problems.push(`split ${node.id} sizes/children length mismatch`);
    else {
      if (node.sizes.some((size) => !Number.isFinite(size) || size <= 0)) problems.push(`split ${node.id} has a non-positive size`);
      const sum = node.sizes.reduce((total, size) => total + size, 0);
      if (Math.abs(sum - 1) > SUM_TOLERANCE) problems.push(`split ${node.id} sizes sum to ${sum}`);
    }
    node.children.forEach(checkNode);
  };
  if (state.version !== 1) problems.push("unsupported version");
  checkNode(state.main);
  for (const side of ["left", "right"] as Side[]) {
    const bar = state[side];
    for (const leaf of bar.tabs) checkLeaf(leaf, side);
    const validIndex =
      bar.tabs.length > 0 ? Number.isInteger(bar.activeIndex) && bar.activeIndex >= 0 && bar.activeIndex < bar.tabs.length : bar.activeIndex === 0;
    if (!validIndex) problems.push(`${side} sidebar activeIndex out of range`);
    if (!Number.isFinite(bar.width) || bar.width < SIDEBAR_WIDTH.min || bar.width > SIDEBAR_WIDTH.max) problems.push(`${side} sidebar width out of range`);
  }
  const group = tabGroupsOf(state.main).find((tabs) => tabs.leaves.some((leaf) => leaf.id === state.activeLeafId));
  if (!group) problems.push("activeLeafId does not refer to a main-area leaf");
  else if (group.leaves[group.activeIndex]?.id !== state.activeLeafId) problems.push("active leaf is not the visible tab of its group");
  if (new Set(state.recentFiles).size !== state.recentFiles.length) problems.push("recentFiles has duplicates");
  if (state.recentFiles.length > LAYOUT_LIMITS.recentFiles) problems.push("recentFiles exceeds the limit");
  return problems;
}

/** The layout as compact JSON text. */
export function serializeWorkspace(state: WorkspaceState): string {
  return JSON.stringify(state);
}
