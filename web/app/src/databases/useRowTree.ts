import type { DatabaseRow, SessionContext } from "@corvane/core";
import { useCallback, useMemo, useState } from "react";
import { buildRowTree, parentsOf, visibleTreeRows, type TreeRow } from "./subtasks";

/** The subtask tree of the shown rows with its expanded rows (all collapsed at first). */
export function useRowTree(ctx: SessionContext, rows: readonly DatabaseRow[]) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const { tree, flat } = useMemo(() => {
    const parents = parentsOf(ctx.vault, rows);
    return { tree: buildRowTree(rows, parents), flat: parents.size === 0 };
  }, [ctx.vault, rows]);
  // A tree without nesting is its own list of rows to draw.
  const visible = useMemo(() => (flat ? tree : visibleTreeRows(tree, expanded)), [tree, flat, expanded]);
  const parentOf = useMemo(() => {
    const map = new Map<string, TreeRow>();
    if (flat) return map;
    const walk = (nodes: readonly TreeRow[]) => {
      for (const node of nodes) {
        for (const child of node.children) map.set(child.row.path, node);
        walk(node.children);
      }
    };
    walk(tree);
    return map;
  }, [tree, flat]);
  const setOpen = useCallback((path: string, open: boolean) => {
    setExpanded((previous) => {
      if (previous.has(path) === open) return previous;
      const next = new Set(previous);
      if (open) next.add(path);
      else next.delete(path);
      return next;
    });
  }, []);
  const isTree = !flat && visible.some((node) => node.depth > 0 || node.children.length > 0);
  return { tree, visible, expanded, setOpen, parentOf, isTree };
}
