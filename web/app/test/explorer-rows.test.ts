import type { IndexedFile, TreeFolderNode, TreeNode } from "@corvane/vault-engine";
import { describe, expect, it } from "vitest";
import { buildExplorerRows, expandableFolders, explorerRowList, type ExplorerRowOptions } from "../src/panels/explorer/explorerRows";
import { createExplorerStore } from "../src/panels/explorer/explorerStore";
import { openMemoryVault } from "./explorer-fixtures";

const PNG = new Uint8Array([137, 80, 78, 71]);

function options(patch: Partial<ExplorerRowOptions> = {}): ExplorerRowOptions {
  return { expanded: new Set(), sortMode: "name-asc", showAttachments: true, filter: "", ...patch };
}

const drawn = (rows: { depth: number; label: string; count: number; kind: string }[]) =>
  rows.map((row) => "  ".repeat(row.depth) + row.label + (row.kind === "folder" ? ` (${row.count})` : ""));

describe("explorer rows", () => {
  it("filters fuzzily under opened folders, highlights the label, drops empty folders and restores the expanded set", async () => {
    const { vault } = await openMemoryVault({
      "Work/Meeting notes.md": "",
      "Work/Budget.md": "",
      "Home/Garden.md": "",
      "Top.md": "",
      ".hidden/Meeting.md": "",
    });
    const store = createExplorerStore();
    store.toggle("Home", true);
    store.setFilter("mtg");
    let state = store.getState();
    const filtered = buildExplorerRows(vault.getTree(), state);
    expect(drawn(filtered)).toEqual(["Work (1)", "  Meeting notes"]);
    expect(filtered[0]!.expanded).toBe(true);
    const meeting = filtered[1]!;
    const highlighted = meeting.ranges.map(([from, to]) => meeting.label.slice(from, to)).join("");
    expect(highlighted.toLowerCase()).toBe("mtg");

    store.setFilterOpen(false);
    state = store.getState();
    expect(state.filter).toBe("");
    expect(drawn(buildExplorerRows(vault.getTree(), state))).toEqual(["Home (1)", "  Garden", "Work (2)", "Top"]);
  });

  it("matches the path when the label does not, without highlighting", async () => {
    const { vault } = await openMemoryVault({ "Projects/Alpha/readme.md": "" });
    const rows = buildExplorerRows(vault.getTree(), options({ filter: "alpha" }));
    expect(drawn(rows)).toEqual(["Projects (1)", "  Alpha (1)", "    readme"]);
    expect(rows[2]!.ranges).toEqual([]);
  });

  it("with attachments hidden a folder of images is drawn without count or children; badges name other types", async () => {
    const { vault } = await openMemoryVault({ "Pictures/a.png": PNG, "Pictures/b.jpg": PNG, "doc.pdf": PNG, "db.base": "x", "n.md": "", "c.canvas": "{}" });
    const hidden = buildExplorerRows(vault.getTree(), options({ showAttachments: false, expanded: new Set(["Pictures"]) }));
    expect(drawn(hidden)).toEqual(["Pictures (0)", "c", "db", "n"]);
    const shown = buildExplorerRows(vault.getTree(), options({ expanded: new Set(["Pictures"]) }));
    expect(drawn(shown)).toEqual(["Pictures (2)", "  a", "  b", "c", "db", "doc", "n"]);
    expect(shown.map((row) => row.badge)).toEqual(["", "png", "jpg", "canvas", "base", "pdf", ""]);
    expect(shown.map((row) => `${row.position}/${row.setSize}`)).toEqual(["1/5", "1/2", "2/2", "2/5", "3/5", "4/5", "5/5"]);
  });
});

function file(path: string, mtimeMs: number, ctimeMs: number): TreeNode {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const entry = { path, name, stem: name.replace(/\.[^.]*$/, ""), ext: "md", folder: "", category: "note", size: 0, mtimeMs, ctimeMs } as IndexedFile;
  return { type: "file", path, name, entry };
}

function folder(path: string, children: TreeNode[]): TreeFolderNode {
  return { type: "folder", path, name: path.slice(path.lastIndexOf("/") + 1), children };
}

function image(path: string, mtimeMs: number): TreeNode {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const entry = { path, name, stem: name.replace(/\.[^.]*$/, ""), ext: "png", folder: "", category: "image", size: 0, mtimeMs, ctimeMs: mtimeMs } as IndexedFile;
  return { type: "file", path, name, entry };
}

/** The rows as a plain depth-first listing draws them, for comparison with the list. */
function listedRows(root: TreeFolderNode, { expanded, sortMode, showAttachments }: ExplorerRowOptions) {
  const rows: { path: string; depth: number; place: string; count: number; siblings: string[] }[] = [];
  const shown = (folder: TreeFolderNode): TreeNode[] => {
    const kept = folder.children.filter((child) => !child.name.startsWith(".") && (child.type === "folder" || showAttachments || child.entry.category === "note"));
    let folders = kept.filter((child) => child.type === "folder");
    let files = kept.filter((child) => child.type === "file");
    if (sortMode === "name-desc") [folders, files] = [folders.reverse(), files.reverse()];
    else if (sortMode !== "name-asc") {
      const time = (node: TreeNode) => (node.type === "file" ? (sortMode.startsWith("created") ? node.entry.ctimeMs : node.entry.mtimeMs) : 0);
      files.sort((a, b) => (sortMode.endsWith("-new") ? time(b) - time(a) : time(a) - time(b)));
    }
    return [...folders, ...files];
  };
  const count = (folder: TreeFolderNode): number => shown(folder).reduce((sum, child) => sum + (child.type === "folder" ? count(child) : 1), 0);
  const visit = (folder: TreeFolderNode, depth: number) => {
    const children = shown(folder);
    children.forEach((child, index) => {
      const siblings = children.filter((other) => other !== child).map((other) => other.name);
      rows.push({ path: child.path, depth, place: `${index + 1}/${children.length}`, count: child.type === "folder" ? count(child) : 0, siblings });
      if (child.type === "folder" && expanded.has(child.path)) visit(child, depth + 1);
    });
  };
  visit(root, 0);
  return rows;
}

describe("explorer row list", () => {
  it("finds rows, depths and the names beside a row without building the other rows", async () => {
    const { vault } = await openMemoryVault({ "A/x.md": "", "A/B/y.md": "", "A/z.png": PNG, "top.md": "", "C/w.md": "" });
    const list = explorerRowList(vault.getTree(), options({ expanded: new Set(["A", "A/B"]) }));
    expect(Array.from({ length: list.length }, (_, index) => list.at(index).path)).toEqual(["A", "A/B", "A/B/y.md", "A/x.md", "A/z.png", "C", "top.md"]);
    expect(["A/x.md", "C", "top.md", "nowhere", null].map((path) => list.indexOf(path))).toEqual([3, 5, 6, -1, -1]);
    expect([0, 1, 2, 3, 7].map((index) => list.depthAt(index))).toEqual([0, 1, 2, 1, -1]);
    expect(list.siblingNames(3)).toEqual(["B", "z.png"]);
    expect(list.siblingNames(5)).toEqual(["A", "top.md"]);
    expect(list.siblingNames(2)).toEqual([]);
    expect(list.at(3)).toBe(list.at(3));
    expect(() => list.at(7)).toThrow(RangeError);

    const files: Record<string, string> = { "last.md": "" };
    for (let index = 0; index < 700; index += 1) files[`Many/${String(index).padStart(3, "0")}/n.md`] = "";
    const { vault: large } = await openMemoryVault(files);
    const folders = Array.from({ length: 700 }, (_, index) => `Many/${String(index).padStart(3, "0")}`);
    const long = explorerRowList(large.getTree(), options({ expanded: new Set(["Many", ...folders]) }));
    expect(long.length).toBe(1 + 700 * 2 + 1);
    expect([long.indexOf("Many/699/n.md"), long.depthAt(1399), long.depthAt(1401), long.at(1401).path]).toEqual([1400, 1, 0, "last.md"]);
    expect(`${long.at(1399).position}/${long.at(1399).setSize}`).toBe("700/700");

    const filtered = explorerRowList(vault.getTree(), options({ filter: "y" }));
    expect(Array.from({ length: filtered.length }, (_, index) => `${filtered.at(index).path} ${filtered.at(index).position}/${filtered.at(index).setSize}`)).toEqual([
      "A 1/1",
      "A/B 1/1",
      "A/B/y.md 1/1",
    ]);
  });
});

describe("explorer rows found in the tree", () => {
  // Children as the engine hands them out: folders first, then in name order.
  const tree = folder("", [
    folder(".git", [file(".git/config.md", 1, 1)]),
    folder("A", [
      folder("A/B", [file("A/B/deep.md", 5, 9), image("A/B/pic.png", 7)]),
      folder("A/Pictures", [image("A/Pictures/one.png", 2), image("A/Pictures/two.png", 3)]),
      file("A/.draft.md", 4, 4),
      file("A/m.md", 8, 1),
      image("A/p.png", 6),
      file("A/z.md", 2, 6),
    ]),
    folder("C", [file("C/only.md", 3, 3)]),
    file(".top.md", 9, 9),
    image("shot.png", 1),
    file("top.md", 4, 2),
  ]);
  const everything = new Set(["A", "A/B", "A/Pictures", "C", ".git"]);
  it.each([
    ["name-asc", everything, true],
    ["name-asc", everything, false],
    ["name-desc", new Set(["A", "A/Pictures"]), true],
    ["modified-new", everything, false],
    ["created-old", new Set(["A/B", "C"]), true],
    ["modified-old", new Set<string>(), true],
  ] as const)("%s over %o with attachments %s gives the rows of a plain listing", (sortMode, expanded, showAttachments) => {
    const opts = options({ sortMode, expanded, showAttachments });
    const list = explorerRowList(tree, opts);
    const listed = listedRows(tree, opts);
    const rows = Array.from({ length: list.length }, (_, index) => list.at(index));
    expect(rows.map((row) => ({ path: row.path, depth: row.depth, place: `${row.position}/${row.setSize}`, count: row.count, siblings: list.siblingNames(rows.indexOf(row)) }))).toEqual(listed);
    expect(rows.map((row) => list.indexOf(row.path))).toEqual(rows.map((_, index) => index));
    expect(rows.map((_, index) => list.depthAt(index))).toEqual(listed.map((row) => row.depth));
    expect(rows.map((row) => row.expanded)).toEqual(rows.map((row) => row.kind === "folder" && expanded.has(row.path)));
    expect(["", ".git", ".git/config.md", "A/.draft.md", ".top.md", "A/Nope", "A/B/deep.mdx"].map((path) => list.indexOf(path))).toEqual([-1, -1, -1, -1, -1, -1, -1]);
    expect([list.depthAt(-1), list.depthAt(list.length)]).toEqual([-1, -1]);
  });
});

describe("explorer sort orders", () => {
  // Children as the engine hands them out: folders first, then in name order.
  const tree = folder("", [
    folder("Alpha", []),
    folder("zeta", []),
    file("a2.md", 200, 200),
    file("a10.md", 100, 300),
    file("b.md", 300, 100),
    file("c.md", 200, 50),
  ]);
  it.each([
    ["name-asc", ["Alpha", "zeta", "a2", "a10", "b", "c"]],
    ["name-desc", ["zeta", "Alpha", "c", "b", "a10", "a2"]],
    ["modified-new", ["Alpha", "zeta", "b", "a2", "c", "a10"]],
    ["modified-old", ["Alpha", "zeta", "a10", "a2", "c", "b"]],
    ["created-new", ["Alpha", "zeta", "a10", "a2", "b", "c"]],
    ["created-old", ["Alpha", "zeta", "c", "b", "a2", "a10"]],
  ] as const)("%s keeps folders first (time orders in name order)", (sortMode, labels) => {
    expect(buildExplorerRows(tree, options({ sortMode })).map((row) => row.label)).toEqual(labels);
  });

  it("expand all opens every folder not starting with a dot", () => {
    const nested = folder("", [folder("A", [folder("A/B", [])]), folder(".git", [folder(".git/x", [])])]);
    expect(expandableFolders(nested).sort()).toEqual(["A", "A/B"]);
  });
});
