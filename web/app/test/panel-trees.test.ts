import { describe, expect, it } from "vitest";
import { buildTagTree, parentTags, tagRows, type TagRow } from "../src/panels/tags/tagTree";
import { buildOutlineTree, currentHeadingIndex, markedOutlineKey, outlineParents, outlineRows, type OutlineHeading } from "../src/panels/outline/outlineTree";

const tags = [
  { tag: "project", files: ["a.md", "both.md"] },
  { tag: "project/alpha", files: ["both.md", "b.md"] },
  { tag: "project/beta", files: ["c.md"] },
  { tag: "other", files: ["a.md"] },
];

const drawn = (rows: readonly TagRow[]) => rows.map((row) => `${"  ".repeat(row.depth)}${row.node.name} ${row.node.total}${row.expanded ? " open" : ""}`);

describe("tag tree", () => {
  it("nests tags at / and counts a note once per node", () => {
    const roots = buildTagTree(tags);
    const project = roots.find((node) => node.name === "project")!;
    expect([project.own, project.total]).toEqual([2, 4]);
    expect(project.children.map((child) => [child.tag, child.own, child.total])).toEqual([
      ["project/alpha", 2, 2],
      ["project/beta", 1, 1],
    ]);
    expect(buildTagTree([{ tag: "//", files: ["x.md"] }, { tag: "a//b", files: ["y.md"] }]).map((node) => node.children[0]?.tag)).toEqual(["a/b"]);
  });

  it.each([
    ["alp", [], ["project 4 open", "  alpha 2"]],
    ["proj", [], ["project 4"]],
    ["#alp", [], ["project 4 open", "  alpha 2"]],
    ["  PROJ ", ["project"], ["project 4 open", "  alpha 2", "  beta 1"]],
    ["", [], ["other 1", "project 4"]],
    ["zzz", [], []],
  ])("filter %j with %j expanded", (filter, expanded, expected) => {
    expect(drawn(tagRows(buildTagTree(tags), { sort: "name", filter, expanded: new Set(expanded) }))).toEqual(expected);
  });

  it("sorts by count with ties in natural name order at every level", () => {
    const roots = buildTagTree([
      { tag: "tag10", files: ["a"] },
      { tag: "tag2", files: ["b"] },
      { tag: "big", files: ["a", "b", "c"] },
      { tag: "big/x10", files: ["a"] },
      { tag: "big/x9", files: ["b"] },
    ]);
    const rows = tagRows(roots, { sort: "count", filter: "", expanded: new Set(parentTags(roots)) });
    expect(rows.map((row) => row.key)).toEqual(["big", "big/x9", "big/x10", "tag2", "tag10"]);
  });

  it("handles one tag nested 50,000 levels without overflowing the stack", () => {
    const deep = Array.from({ length: 50_000 }, () => "a").join("/");
    const roots = buildTagTree([{ tag: deep, files: ["n.md"] }]);
    const all = new Set(parentTags(roots));
    expect(all.size).toBe(49_999);
    expect(tagRows(roots, { sort: "count", filter: "", expanded: all })).toHaveLength(50_000);
    expect(tagRows(roots, { sort: "name", filter: "a/a/a", expanded: new Set() }).length).toBeGreaterThan(0);
  });
});

const heading = (level: number, text: string, line: number, slug = text.toLowerCase()): OutlineHeading => ({ level, text, line, slug });

describe("outline tree", () => {
  const headings = [heading(2, "A", 2), heading(3, "B", 4), heading(1, "C", 8), heading(3, "D", 10, "d"), heading(3, "D", 12, "d-1")];

  it("nests each heading under the nearest earlier lower level: H2 H3 H1 H3 give two roots", () => {
    const roots = buildOutlineTree(headings);
    expect(roots.map((node) => [node.heading.text, node.children.map((child) => child.heading.slug)])).toEqual([
      ["A", ["b"]],
      ["C", ["d", "d-1"]],
    ]);
  });

  it("marks the current heading, nothing before the first, and the parent when collapsed", () => {
    const roots = buildOutlineTree(headings);
    const parents = outlineParents(roots);
    expect(currentHeadingIndex(headings, 0)).toBe(-1);
    expect(currentHeadingIndex(headings, 5)).toBe(1);
    expect(currentHeadingIndex(headings, 100)).toBe(4);
    const open = outlineRows(roots, new Set());
    expect(open.map((row) => row.key)).toEqual(["a", "b", "c", "d", "d-1"]);
    expect(markedOutlineKey(open, parents, "b")).toBe("b");
    expect(markedOutlineKey(open, parents, null)).toBeNull();
    const collapsed = outlineRows(roots, new Set(["a"]));
    expect(collapsed.map((row) => `${row.key}:${row.expanded}`)).toEqual(["a:false", "c:true", "d:false", "d-1:false"]);
    expect(markedOutlineKey(collapsed, parents, "b")).toBe("a");
  });
});
