import { describe, expect, it } from "vitest";
import type { DatabaseRow } from "@corvane/core";
import { buildRowTree, parentsOf } from "../src/databases/subtasks";

/** A vault lookup over notes given by path → frontmatter, whose links resolve to "Tasks/<target>.md". */
function lookup(notes: Map<string, Record<string, unknown>>) {
  return {
    getNote: (path: string) => (notes.has(path) ? ({ path, frontmatter: notes.get(path)! } as never) : undefined),
    resolveLink: (_from: string, target: string) => ({ path: `Tasks/${target}.md` }) as never,
  };
}

const row = (name: string): DatabaseRow => ({ path: `Tasks/${name}.md`, title: name, values: new Map() });

describe("the subtask tree of changed rows", () => {
  it("finds a parent link a changed row gains, and unchanged flat rows keep their nodes", () => {
    const notes = new Map<string, Record<string, unknown>>([
      ["Tasks/A.md", { stage: "Todo" }],
      ["Tasks/B.md", {}],
    ]);
    const vault = lookup(notes);
    const rows = [row("A"), row("B")];
    expect(parentsOf(vault, rows).size).toBe(0);
    const flat = buildRowTree(rows, new Map());
    expect(buildRowTree(rows, new Map())).toEqual(flat);
    expect(buildRowTree(rows, new Map())[0]).toBe(flat[0]);

    // B's note changes (a changed note gets a new row object) and now links to A.
    notes.set("Tasks/B.md", { Parent: "[[A]]" });
    const changed = [rows[0]!, row("B")];
    const parents = parentsOf(vault, changed);
    expect([...parents]).toEqual([["Tasks/B.md", "Tasks/A.md"]]);
    const tree = buildRowTree(changed, parents);
    expect(tree.map((node) => [node.row.path, node.children.map((child) => child.row.path)])).toEqual([["Tasks/A.md", ["Tasks/B.md"]]]);
  });
});
