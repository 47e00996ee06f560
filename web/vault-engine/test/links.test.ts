import { afterEach, describe, expect, it } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { UNLINKED_MENTION_CAP, createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { encodeLinkPath } from "../src/linkText";
import { normalizeHeadingText } from "../src/linkResolution";
import { engineInternals } from "../src/engineInternals";

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

async function openVault(files: Record<string, string>): Promise<VaultEngine> {
  const engine = createVaultEngine({ fs: new MemoryVaultFs(files), name: "Links" });
  engines.push(engine);
  await engine.open();
  return engine;
}

describe("wikilink resolution and its tie-break", () => {
  it.each([
    // [files, from, target, path, ambiguous]
    [["a/x.md", "b/c/x.md"], "b/c/y.md", "x", "a/x.md", false],
    [["a/x.md", "b/x.md"], "b/y.md", "x", "b/x.md", true],
    [["Proj/x.md", "Other/x.md"], "Proj/sub/y.md", "x", "Proj/x.md", true],
    [["Other/x.md", "Proj/x.md"], "top.md", "x", "Proj/x.md", true],
    [["B/Note.md", "A/Note.md"], "top.md", "Note", "A/Note.md", true],
    [["one/X.md", "two/x.md"], "top.md", "X", "one/X.md", false],
    [["one/X.md", "two/x.md"], "top.md", "x", "two/x.md", false],
    [["Notes/Plan.md", "Plan.md"], "Notes/other.md", "notes/plan", "Notes/Plan.md", false],
    [["deep/a/Topic.md", "b/Topic.md"], "z.md", "a/Topic", "deep/a/Topic.md", false],
    [["Report.pdf", "x.md"], "x.md", "Report.pdf", "Report.pdf", false],
  ])("%j from %s: [[%s]] -> %s (ambiguous %s)", async (paths, from, target, path, ambiguous) => {
    const files = Object.fromEntries([...paths, from].map((p) => [p, ""]));
    const engine = await openVault(files);
    const resolved = engine.resolveLink(from, target);
    expect(resolved.path).toBe(path);
    expect(resolved.ambiguous === true).toBe(ambiguous);
    expect(resolved.exists).toBe(true);
  });

  it("falls back to aliases and offers a place to create a missing note", async () => {
    const engine = await openVault({ "People/Ada Lovelace.md": "---\naliases: [Ada]\n---\n", "Daily/today.md": "" });
    expect(engine.resolveLink("Daily/today.md", "ada").path).toBe("People/Ada Lovelace.md");
    const missing = engine.resolveLink("Daily/today.md", "New [idea]");
    expect(missing).toEqual({ path: null, exists: false, category: null, createPath: "New idea.md" });
    await engine.updateConfig({ newNoteLocation: "current" });
    expect(engine.resolveLink("Daily/today.md", "Fresh").createPath).toBe("Daily/Fresh.md");
    expect(engine.resolveLink("Daily/today.md", "photo.png").createPath).toBeUndefined();
  });
});

describe("Markdown link resolution", () => {
  it("resolves relative and absolute paths and falls back to wikilink rules for bare names", async () => {
    const engine = await openVault({ "Notes/a.md": "", "Work/b.md": "", "Work/deep/c.md": "", "Elsewhere/bare.md": "" });
    expect(engine.resolveLink("Work/deep/c.md", "../../Notes/a.md").path).toBe("Notes/a.md");
    expect(engine.resolveLink("Work/deep/c.md", "../b").path).toBe("Work/b.md");
    expect(engine.resolveLink("Work/deep/c.md", "/Notes/a.md").path).toBe("Notes/a.md");
    // A bare name is a wikilink-style target first; a relative path that misses resolves to nothing.
    expect(engine.resolveLink("Work/deep/c.md", "bare").path).toBe("Elsewhere/bare.md");
    expect(engine.resolveLink("Work/deep/c.md", "./bare.md").path).toBe(null);
  });

  it("resolves the links of an indexed note by their kind", async () => {
    const engine = await openVault({
      "Notes/a.md": "",
      "Notes/bare.md": "",
      "Other/bare.md": "",
      "Work/src.md": "[up](../Notes/a.md) [b](bare.md) [ext](https://example.com) [[bare]]",
    });
    const outgoing = engine.getOutgoingLinks("Work/src.md").map(({ link, resolved }) => [link.raw, resolved.path]);
    expect(outgoing).toEqual([
      ["[up](../Notes/a.md)", "Notes/a.md"],
      ["[b](bare.md)", "Notes/bare.md"],
      ["[ext](https://example.com)", null],
      ["[[bare]]", "Notes/bare.md"],
    ]);
    expect(engine.getOutgoingLinks("Notes/missing.md")).toEqual([]);
  });
});

describe("headings and blocks", () => {
  const note = "# Intro\n## The **Big** [[Plan|plan]]\ntext ^blk1\n## Café\n";

  it("finds headings by normalised text or slug and blocks by id", async () => {
    const engine = await openVault({ "n.md": note, "other.md": "" });
    const self = engine.resolveLink("n.md", "", { heading: "the big  plan" });
    expect(self.path).toBe("n.md");
    expect(self.heading?.text).toBe("The Big plan");
    expect(engine.resolveLink("other.md", "n", "#Intro").heading?.line).toBe(0);
    expect(engine.resolveLink("other.md", "n", { heading: "Missing" }).heading).toBeUndefined();
    expect(engine.resolveLink("other.md", "n", { block: "^blk1" }).block?.text).toBe("text");
    expect(engine.resolveLink("other.md", "n", "#^blk1").block?.id).toBe("blk1");
  });

  it("normalises heading text the way links compare it", () => {
    expect(normalizeHeadingText("  The *Big*   `plan` [[a|Shown]] [t](u) ")).toBe("the big plan shown t");
    expect(normalizeHeadingText("Cafe\u0301")).toBe("café");
  });
});

describe("link text", () => {
  it.each([
    ["Notes/my note.md", "Notes/my%20note.md"],
    ["a (1)/b#c?.md", "a%20%281%29/b%23c%3F.md"],
    ["x[y]<z>%\\.md", "x%5By%5D%3Cz%3E%25%5C.md"],
    ["tab\there/é.md", "tab%09here/é.md"],
    ["nb\u00a0sp.md", "nb%C2%A0sp.md"],
  ])("encodeLinkPath(%j) = %j", (path, encoded) => {
    expect(encodeLinkPath(path)).toBe(encoded);
  });

  it("formats wikilinks with the shortest text and Markdown links with relative encoded paths", async () => {
    const engine = await openVault({ "A/Note.md": "", "B/Note.md": "", "B/Unique.md": "", "B/pic one.png": "", "C/from.md": "" });
    expect(engine.formatLink("B/Unique.md", "C/from.md")).toBe("[[Unique]]");
    expect(engine.formatLink("B/Note.md", "C/from.md", { alias: "see" })).toBe("[[B/Note|see]]");
    expect(engine.formatLink("B/pic one.png", "C/from.md", { embed: true })).toBe("![[pic one.png]]");
    expect(engine.formatLink("C/from.md", "C/from.md", { subpath: { heading: "Top" } })).toBe("[[#Top]]");
    expect(engine.formatLink("Missing/New.md", "C/from.md", { subpath: { block: "id" } })).toBe("[[Missing/New#^id]]");
    // "Note" alone reaches A/Note.md (the tie-break's code-unit order), so B's note needs its folder.
    expect(engine.shortestLinkText("A/Note.md", "C/from.md")).toBe("Note");
    expect(engine.shortestLinkText("B/Note.md", "C/from.md")).toBe("B/Note");

    await engine.updateConfig({ linkFormat: "markdown" });
    expect(engine.formatLink("B/pic one.png", "C/from.md", { embed: true })).toBe("![pic one.png](../B/pic%20one.png)");
    expect(engine.formatLink("B/Unique.md", "C/from.md", { subpath: { heading: "Two words" } })).toBe(
      "[Unique](../B/Unique.md#Two%20words)",
    );
    expect(engine.formatLink("C/from.md", "C/from.md", { subpath: { block: "b1" }, alias: "here" })).toBe("[here](#^b1)");
  });
});

describe("link suggestions", () => {
  it("ranks notes and offers to create a new one last", async () => {
    const engine = await openVault({
      "Projects/Garden plan.md": "---\naliases: [Allotment]\n---\n",
      "Garden.md": "",
      "photo garden.png": "",
      "from.md": "",
    });
    const suggestions = engine.suggestLinks("garden", "from.md");
    expect(suggestions.map((s) => [s.kind, s.path, s.insertText])).toEqual([
      ["note", "Garden.md", "Garden"],
      ["note", "Projects/Garden plan.md", "Garden plan"],
    ]);
    expect(suggestions[1].detail).toBe("Projects/");
    const withFiles = engine.suggestLinks("garden", "from.md", { includeFiles: true });
    expect(withFiles.map((s) => s.path)).toContain("photo garden.png");

    const fresh = engine.suggestLinks("  Gard ", "from.md", { limit: 1 });
    expect(fresh).toHaveLength(2);
    expect(fresh[1]).toEqual({ kind: "create", path: "", title: "Gard", insertText: "Gard", score: 0, matchRanges: [] });
    expect(engine.suggestLinks("garden", "from.md").some((s) => s.kind === "create")).toBe(false);

    const alias = engine.suggestLinks("allot", "from.md");
    expect(alias[0]).toMatchObject({ kind: "alias", title: "Allotment", detail: "→ Garden plan", insertText: "Garden plan|Allotment" });
  });

  it("suggests headings after # and blocks after #^", async () => {
    const engine = await openVault({
      "Guide.md": "# Setup\ntext\n## Setup again\n## Usage\npara ^intro-id\n- item ^b2\n",
      "from.md": "# Own heading\n",
    });
    const headings = engine.suggestLinks("Guide#set", "from.md");
    expect(headings.map((s) => [s.kind, s.title, s.insertText])).toEqual([
      ["heading", "Setup", "Guide#Setup"],
      ["heading", "Setup again", "Guide#Setup again"],
    ]);
    // The note's title is its first heading.
    expect(headings[0].detail).toBe("Setup");
    expect(engine.suggestLinks("#", "from.md").map((s) => s.insertText)).toEqual(["#Own heading"]);
    const blocks = engine.suggestLinks("Guide#^", "from.md");
    expect(blocks.map((s) => [s.title, s.detail, s.insertText])).toEqual([
      ["para", "^intro-id", "Guide#^intro-id"],
      ["item", "^b2", "Guide#^b2"],
    ]);
    expect(engine.suggestLinks("Guide#^intro", "from.md").map((s) => s.detail)).toEqual(["^intro-id"]);
    expect(engine.suggestLinks("Nowhere#x", "from.md")).toEqual([]);
  });
});

describe("backlinks and unlinked mentions", () => {
  it("lists the notes that link to a path with every link and its line", async () => {
    const engine = await openVault({
      "Target.md": "",
      "b.md": "first [[Target]]\nsecond [[Target#H|again]]",
      "A.md": "---\ntitle: Zed\n---\n[t](Target.md)",
      "c.md": "[[Other]]",
    });
    const backlinks = engine.getBacklinks("Target.md");
    expect(backlinks.map((b) => [b.source, b.sourceTitle, b.mentions.map((m) => [m.line, m.context])])).toEqual([
      ["b.md", "b", [[0, "first [[Target]]"], [1, "second [[Target#H|again]]"]]],
      ["A.md", "Zed", [[3, "[t](Target.md)"]]],
    ]);
  });

  it("names the linking notes alone in the order of the full backlinks, before and after they are all filed", async () => {
    // Equal titles fall back to the path; a note linking to itself is no backlink.
    const files: Record<string, string> = {
      "Target.md": "[[Target]]",
      "b.md": "---\ntitle: Same\n---\n[[Target]] [[Target#H]]",
      "a.md": "---\ntitle: Same\n---\n[[Target]]",
      "Z/first.md": "![[Target]]",
      "c.md": "[[Other]]",
    };
    for (let i = 0; i < 40; i++) files[`n${i}.md`] = i % 2 === 0 ? "[[Target]]" : "no link";
    const engine = await openVault(files);
    const full = () => engine.getBacklinks("Target.md").map((backlink) => backlink.source);
    expect(engine.getBacklinkSources("Target.md")).toEqual(full());
    const many = engine.getBacklinkSourcesOfMany(["Target.md", "c.md", "Other.md", "Target.md", "Nowhere.md"]);
    expect([...many]).toEqual([
      ["Target.md", full()],
      ["c.md", []],
      ["Other.md", []],
      ["Nowhere.md", []],
    ]);
    expect(full().slice(0, 3)).toEqual(["Z/first.md", "n0.md", "n2.md"]);
    expect(full().slice(-2)).toEqual(["a.md", "b.md"]);
    expect(full()).not.toContain("Target.md");
    await engine.saveNote("n0.md", "no link now");
    await engine.whenSearchReady();
    expect(engine.getBacklinkSources("Target.md")).toEqual(full());
    expect(engine.getBacklinkSources("Target.md")).not.toContain("n0.md");
    expect(engine.getBacklinkSourcesOfMany(["Target.md"]).get("Target.md")).toEqual(full());
    expect(engine.getBacklinkSources("c.md")).toEqual([]);
    expect(engine.getBacklinkSources("Nowhere.md")).toEqual([]);
  });

  it("re-resolves a note when a file its links name appears, following the links of its latest save", async () => {
    const engine = await openVault({ "l.md": "[[x]] [[z]]" });
    await engine.saveNote("l.md", "[[y]] [[z]]");
    await engine.saveNote("l.md", "[[y]] [[z]] [[y.md]]");
    await engine.saveNote("x.md", "", { expectedMtimeMs: null });
    await engine.saveNote("y.md", "", { expectedMtimeMs: null });
    await engine.saveNote("z.md", "", { expectedMtimeMs: null });
    expect(engineInternals(engine).store.notes.get("l.md")!.resolved.map((resolution) => resolution.path)).toEqual(["y.md", "z.md", "y.md"]);
    expect(engine.getBacklinks("x.md")).toEqual([]);
    await engine.saveNote("l.md", "[[x]]");
    await engine.trash("x.md");
    expect(engineInternals(engine).store.notes.get("l.md")!.resolved.map((resolution) => resolution.path)).toEqual([null]);
  });

  it("resolves a note saved again against every file and alias change since its last save", async () => {
    const engine = await openVault({ "s.md": "[[x]] [[y]] [u](sub/u.md)", "sub/u.md": "", "y.md": "" });
    const store = engineInternals(engine).store;
    const resolvedPaths = () => store.notes.get("s.md")!.resolved.map((resolution) => resolution.path);
    let round = 0;
    // The note is saved after each change: its links resolve as a fresh engine would resolve them.
    const cases: [string, () => Promise<unknown>, (string | null)[]][] = [
      ["x created", () => engine.saveNote("x.md", "", { expectedMtimeMs: null }), ["x.md", "y.md", "sub/u.md"]],
      ["x gone", () => engine.trash("x.md"), [null, "y.md", "sub/u.md"]],
      ["alias x on y", () => engine.saveNote("y.md", "---\naliases: [x]\n---\n"), ["y.md", "y.md", "sub/u.md"]],
      ["alias x dropped", () => engine.saveNote("y.md", "no alias"), [null, "y.md", "sub/u.md"]],
      ["u renamed", () => engine.rename("sub/u.md", "sub/v.md", { updateLinks: false }), [null, "y.md", null]],
      ["u back", () => engine.rename("sub/v.md", "sub/u.md", { updateLinks: false }), [null, "y.md", "sub/u.md"]],
      ["y trashed", () => engine.trash("y.md"), [null, null, "sub/u.md"]],
    ];
    for (const [name, change, wanted] of cases) {
      await change();
      await engine.saveNote("s.md", `[[x]] [[y]] [u](sub/u.md) ${round++}`);
      expect(resolvedPaths(), name).toEqual(wanted);
      expect(store.checkIntegrity(), name).toEqual([]);
      for (const [index, path] of wanted.entries()) {
        if (path !== null) expect(engine.getBacklinks(path).map((backlink) => backlink.source), `${name}: ${index}`).toContain("s.md");
      }
    }
  });

  it("keeps backlinks true for changes made right after opening, before they are all filed", async () => {
    const files: Record<string, string> = { "t.md": "" };
    for (let i = 0; i < 40; i++) files[`n${i}.md`] = "[[t]]";
    const engine = await openVault(files);
    expect(engineInternals(engine).store.unfiledBacklinkCount).toBeGreaterThan(0);
    await engine.saveNote("n3.md", "no link now");
    await engine.saveNote("n4.md", "[[t]] [[t]] twice");
    await engine.saveNote("new.md", "[[t]]", { expectedMtimeMs: null });
    const sources = engine.getBacklinks("t.md").map((backlink) => backlink.source);
    expect(sources.sort()).toEqual(
      [...Object.keys(files).filter((path) => path.startsWith("n") && path !== "n3.md"), "new.md"].sort(),
    );
    expect(engine.getBacklinks("t.md").find((backlink) => backlink.source === "n4.md")!.mentions).toHaveLength(2);
    await engine.whenSearchReady();
    expect(engineInternals(engine).store.unfiledBacklinkCount).toBe(0);
    expect(engine.getBacklinks("t.md").map((backlink) => backlink.source).sort()).toEqual(sources.sort());

    // The same on the store alone, with nothing filed in between.
    const store = engineInternals(engine).store;
    store.beginResolveAll();
    for (const path of [...store.notes.keys()]) store.resolveNote(path);
    store.fileBacklinks(5);
    const n1 = store.notes.get("n1.md")!;
    store.setNote({ ...n1, record: { ...n1.record, links: [] }, resolved: [], linkKeys: [] });
    store.resolveNote("n1.md");
    store.removeNote("n2.md");
    expect(store.unfiledBacklinkCount).toBeGreaterThan(0);
    expect([...store.linkersOf("t.md").keys()].sort()).toEqual(
      sources.filter((path) => path !== "n1.md" && path !== "n2.md").sort(),
    );
    store.fileBacklinks();
    expect([...store.backlinkMap.get("t.md")].sort()).toEqual([...store.linkersOf("t.md").keys()].sort());
  });

  it("finds whole-word mentions of the stem, aliases and title outside links, skipping linking notes", async () => {
    const engine = await openVault({
      "Garden.md": "---\naliases: [Allotment, x]\n---\n",
      "one.md": "The garden is green.\nMy allotment too. Gardening is not it.",
      "two.md": "[[Garden]] and garden again",
      "three.md": "`garden` in code and [garden](https://example.com)",
    });
    const mentions = await engine.getUnlinkedMentions("Garden.md");
    expect(mentions.map((m) => [m.source, m.line, m.context.slice(m.start - m.start, 40)])).toEqual([
      ["one.md", 0, "The garden is green."],
      ["one.md", 1, "My allotment too. Gardening is not it."],
    ]);
    expect(mentions[0].end - mentions[0].start).toBe("garden".length);
    expect(await engine.getUnlinkedMentions("missing.md")).toEqual([]);
  });

  it("stops at the cap and answers what it found", async () => {
    const files: Record<string, string> = { "Topic.md": "" };
    const perNote = 30;
    for (let i = 0; i < 40; i++) files[`n${i}.md`] = "topic ".repeat(perNote);
    const engine = await openVault(files);
    const mentions = await engine.getUnlinkedMentions("Topic.md");
    expect(mentions).toHaveLength(UNLINKED_MENTION_CAP);
  });
});
