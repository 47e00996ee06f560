import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { afterEach, describe, expect, it } from "vitest";
import { buildGraphData, compileGraphFilter, parseGraphFilter, type GraphQuery } from "../src/index";

const engines: VaultEngine[] = [];

async function vaultOf(files: Record<string, string>): Promise<VaultEngine> {
  const engine = createVaultEngine({ fs: new MemoryVaultFs(files), name: "Graph" });
  engines.push(engine);
  await engine.open();
  return engine;
}

afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

const everything: GraphQuery = { showTags: false, showAttachments: false, showUnresolved: false, showOrphans: true, colorGroups: [] };

describe("the graph's filter language", () => {
  const subject = (title: string, path: string, tags: string[] = []) => ({ title, path, tags });
  it.each([
    ["tag:#project", subject("A", "a.md", ["project"]), true],
    ["tag:#project", subject("A", "a.md", ["project/alpha"]), true],
    ["tag:#project", subject("A", "a.md", ["projects"]), false],
    ["#project", subject("A", "a.md", ["#Project/alpha"]), true],
    ["#project", subject("A", "a.md", ["projects"]), false],
    ["plan -path:Daily", subject("Plan", "Work/plan.md"), true],
    ["plan -path:Daily", subject("Plan", "Daily/plan.md"), false],
    ['"big plan"', subject("The big plan", "x.md"), true],
    ['"big plan"', subject("big other plan", "x.md"), false],
    ["file:notes", subject("Other", "a/notes.md"), true],
    ["file:a", subject("Other", "a/b.md"), false],
    ['"unbalanced', subject('say "unbalanced', "x.md"), true],
    ["a.*b", subject("a.*b", "x.md"), true],
    ["a.*b", subject("axxb", "x.md"), false],
  ])("%s on %j → %s", (text, node, expected) => {
    expect(compileGraphFilter(text).matches(node)).toBe(expected);
  });

  it("reads bare prefixes, empty values and a lone dash as no term or a literal", () => {
    expect(parseGraphFilter("path:")).toEqual([]);
    expect(parseGraphFilter("tag:  file:")).toEqual([]);
    expect(parseGraphFilter('""')).toEqual([]);
    expect(parseGraphFilter("-")).toEqual([{ negated: false, kind: "text", value: "-" }]);
    expect(parseGraphFilter('-PATH:"Daily Notes" TAG:#X')).toEqual([
      { negated: true, kind: "path", value: "daily notes" },
      { negated: false, kind: "tag", value: "x" },
    ]);
    expect(compileGraphFilter("x".repeat(500)).terms).toHaveLength(1);
  });
});

describe("buildGraphData", () => {
  it("counts links, folds ghost spellings, sizes by backlinks and marks embeds", async () => {
    const vault = await vaultOf({
      "Hub.md": "# Hub\n",
      "a.md": "[[Hub]] [[Hub]] [[Hub]] [[Missing.md]] ![[b]]",
      "b.md": "[[Hub]] [[missing]] [[b]]",
      "c.md": "[[Hub]]",
      "d.md": "[[Hub]] [[a]]",
      "lonely.md": "nothing",
    });
    const data = buildGraphData(vault, { ...everything, showUnresolved: true });
    const node = (id: string) => data.nodes.find((each) => each.id === id)!;
    const link = (source: string, target: string) => data.links.find((each) => each.source === source && each.target === target)!;

    expect(data.nodes.map((each) => each.id)).toEqual(["Hub.md", "a.md", "b.md", "c.md", "d.md", "ghost:missing", "lonely.md"]);
    expect(node("ghost:missing")).toMatchObject({ kind: "ghost", label: "Missing", inDegree: 2, folder: "" });
    expect(link("a.md", "Hub.md")).toMatchObject({ count: 3, thickness: 1.4, kind: "link" });
    expect(link("a.md", "b.md").kind).toBe("embed");
    expect(data.links.some((each) => each.source === each.target)).toBe(false);
    // Hub has four backlinks, the most; b and a one each (a quarter); lonely none.
    expect(node("Hub.md").size).toBe(12);
    expect(node("b.md").size).toBe(7.5);
    expect(node("lonely.md").size).toBe(3);
    const sorted = [...data.links].sort((x, y) => (x.source < y.source ? -1 : x.source > y.source ? 1 : x.target < y.target ? -1 : 1));
    expect(data.links).toEqual(sorted);
  });

  it("counts a mutual pair once in degree and hides orphans but not the centre", async () => {
    const vault = await vaultOf({ "a.md": "[[b]]", "b.md": "[[a]]", "c.md": "alone" });
    const data = buildGraphData(vault, { ...everything, showOrphans: false });
    expect(data.nodes.map((node) => [node.id, node.inDegree, node.outDegree, node.degree])).toEqual([
      ["a.md", 1, 1, 1],
      ["b.md", 1, 1, 1],
    ]);
    const local = buildGraphData(vault, { ...everything, showOrphans: false, local: { centre: "c.md" } });
    expect(local.nodes.map((node) => node.id)).toEqual(["c.md"]);
    expect(local.nodes[0].centre).toBe(true);
    expect(local.centreId).toBe("c.md");
  });

  it("orders and counts the links of a note with many targets, written in any order", async () => {
    const names = Array.from({ length: 40 }, (_, index) => `n${String(index).padStart(2, "0")}`);
    const files: Record<string, string> = { "hub.md": [...names].reverse().map((name) => `[[${name}]]`).join(" ") + " [[n07]]" };
    // Every third note links back to the hub.
    names.forEach((name, index) => (files[`${name}.md`] = index % 3 === 0 ? "[[hub]]" : "x"));
    const vault = await vaultOf(files);
    const data = buildGraphData(vault, everything);
    const fromHub = data.links.filter((link) => link.source === "hub.md");
    expect(fromHub.map((link) => link.target)).toEqual(names.map((name) => `${name}.md`));
    expect(fromHub.find((link) => link.target === "n07.md")).toMatchObject({ count: 2, thickness: 1.2 });
    const hub = data.nodes.find((node) => node.id === "hub.md")!;
    expect([hub.inDegree, hub.outDegree, hub.degree]).toEqual([14, 40, 40]);
    expect(data.links.map((link) => `${link.source}>${link.target}`)).toEqual(
      data.links.map((link) => `${link.source}>${link.target}`).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
    );
  });

  it("walks a local graph both ways to its depth, through tags when shown", async () => {
    const vault = await vaultOf({
      "centre.md": "[[one]]",
      "one.md": "[[two]]",
      "two.md": "[[three]]",
      "three.md": "end",
      "back.md": "[[centre]]",
      "tagged.md": "#topic",
      "peer.md": "#topic [[far]]",
      "far.md": "x",
      "image.png": "",
    });
    const depth2 = buildGraphData(vault, { ...everything, local: { centre: "centre.md", depth: 2 } });
    expect(depth2.nodes.map((node) => node.id)).toEqual(["back.md", "centre.md", "one.md", "two.md"]);
    const tags = buildGraphData(vault, { ...everything, showTags: true, local: { centre: "tagged.md", depth: 2 } });
    expect(tags.nodes.map((node) => node.id)).toEqual(["peer.md", "tag:topic", "tagged.md"]);
    expect(tags.nodes.find((node) => node.id === "tag:topic")).toMatchObject({ kind: "tag", label: "#topic" });
    expect(buildGraphData(vault, { ...everything, local: { centre: "image.png" } })).toEqual({ nodes: [], links: [], centreId: "image.png" });
  });

  it("searches and colours by the filter language", async () => {
    const vault = await vaultOf({
      "Work/plan.md": "---\ntags: [project/alpha]\n---\n[[Daily/plan]]",
      "Daily/plan.md": "[[Work/plan]]",
      "Other.md": "[[Work/plan]]",
    });
    const data = buildGraphData(vault, {
      ...everything,
      search: "plan -path:daily",
      colorGroups: [
        { query: "", color: "#111111" },
        { query: "tag:#project", color: "#abc" },
      ],
    });
    expect(data.nodes.map((node) => node.id)).toEqual(["Work/plan.md"]);
    expect(data.nodes[0]).toMatchObject({ color: "#abc", colorGroup: 1 });
    expect(data.links).toEqual([]);
  });

  it("adds attachments only when asked, labelled by name", async () => {
    const vault = await vaultOf({ "a.md": "![[pic.png]] [[doc.pdf]]", "pic.png": "", "doc.pdf": "", "unused.canvas": "{}" });
    expect(buildGraphData(vault, everything).nodes.map((node) => node.id)).toEqual(["a.md"]);
    const data = buildGraphData(vault, { ...everything, showAttachments: true });
    expect(data.nodes.map((node) => [node.id, node.kind, node.label])).toEqual([
      ["a.md", "note", "a"],
      ["doc.pdf", "attachment", "doc.pdf"],
      ["pic.png", "attachment", "pic.png"],
      ["unused.canvas", "attachment", "unused.canvas"],
    ]);
    expect(data.links.map((link) => [link.target, link.kind])).toEqual([
      ["doc.pdf", "link"],
      ["pic.png", "embed"],
    ]);
  });

  it("treats keys and names from notes as plain data", async () => {
    const vault = await vaultOf({ "__proto__.md": "[[constructor]] #toString", "constructor.md": "[[__proto__]]" });
    const data = buildGraphData(vault, { ...everything, showTags: true, showUnresolved: true, colorGroups: [{ query: "constructor", color: "#123456" }] });
    expect(data.nodes.map((node) => node.id)).toEqual(["__proto__.md", "constructor.md", "tag:tostring"]);
    expect(data.nodes[1].color).toBe("#123456");
  });
});
