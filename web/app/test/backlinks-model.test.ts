import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type Backlink, type UnlinkedMention } from "@corvane/vault-engine";
import { describe, expect, it } from "vitest";
import { backlinkRows, type BacklinkRow } from "../src/panels/backlinks/backlinkRows";
import { groupOutgoingLinks } from "../src/panels/backlinks/outgoingRows";
import { mentionNames } from "../src/panels/backlinks/mentionNames";
import { linkMention } from "../src/panels/backlinks/linkMention";
import { nameMatches, nthOccurrence } from "../src/panels/backlinks/mentionHighlights";

async function openVault(files: Record<string, string>) {
  const fs = new MemoryVaultFs(files);
  const vault = createVaultEngine({ fs, name: "Vault" });
  await vault.open();
  return { fs, vault };
}

const baseInput = {
  unlinked: [] as UnlinkedMention[],
  pending: false,
  filter: "",
  sort: "name-az" as const,
  linkedOpen: true,
  unlinkedOpen: true,
  collapsed: new Set<string>(),
  mtimeOf: () => 0,
  rowHeight: 24,
};

function describeRows(rows: BacklinkRow[]): string[] {
  return rows.map((row) => {
    switch (row.kind) {
      case "section":
        return `${row.label} ${row.count ?? "…"}`;
      case "file":
        return `file ${row.title} ${row.count}`;
      case "linked":
        return `  ${row.mention.line}:${row.occurrence} ${row.mention.context}`;
      case "unlinked":
        return `  u${row.mention.line}:${row.occurrence}`;
      case "note":
        return row.text;
    }
  });
}

describe("backlink rows", () => {
  it("counts mentions per file, sorts by the mode, and numbers repeated links on a line", async () => {
    const { vault } = await openVault({
      "Target.md": "# Target\n",
      "Alpha.md": "[[Target]] one\n[[Target]] two\n[[Target]] three\n",
      "Beta.md": "[[Target]] and again [[Target]]\n",
    });
    const backlinks = vault.getBacklinks("Target.md");
    const byName = backlinkRows({ ...baseInput, backlinks });
    expect(describeRows(byName)).toEqual([
      "Linked mentions 2",
      "file Alpha 3",
      "  0:0 [[Target]] one",
      "  1:0 [[Target]] two",
      "  2:0 [[Target]] three",
      "file Beta 2",
      "  0:0 [[Target]] and again [[Target]]",
      "  0:1 [[Target]] and again [[Target]]",
      "Unlinked mentions 0",
      "No unlinked mentions.",
    ]);
    const mostFirst = backlinkRows({ ...baseInput, backlinks, sort: "most-mentions", collapsed: new Set(["l:Alpha.md", "l:Beta.md"]) });
    expect(describeRows(mostFirst).slice(0, 3)).toEqual(["Linked mentions 2", "file Alpha 3", "file Beta 2"]);
    expect(describeRows(backlinkRows({ ...baseInput, backlinks, sort: "name-za", linkedOpen: false }))).toEqual(["Linked mentions 2", "Unlinked mentions 0", "No unlinked mentions."]);
    const times: Record<string, number> = { "Alpha.md": 1, "Beta.md": 2 };
    const recent = backlinkRows({ ...baseInput, backlinks, sort: "recent", mtimeOf: (path) => times[path] ?? 0, collapsed: new Set(["l:Alpha.md", "l:Beta.md"]) });
    expect(describeRows(recent).slice(1, 3)).toEqual(["file Beta 2", "file Alpha 3"]);
    expect(byName.find((row) => row.kind === "linked")!.height).toBe(40);
    expect(byName.find((row) => row.kind === "note")!.height).toBe(29);
  });

  it("keeps a whole file whose title matches the filter and only the matching mentions of others", () => {
    const link = { kind: "wikilink", embed: false, raw: "[[T]]", target: "T", external: false, line: 0, start: 0, end: 5 } as const;
    const backlinks: Backlink[] = [
      { source: "Budget.md", sourceTitle: "Budget", mentions: [{ link, line: 0, context: "plain" }, { link, line: 1, context: "other" }] },
      { source: "Notes.md", sourceTitle: "Notes", mentions: [{ link, line: 0, context: "the budget line" }, { link, line: 1, context: "nothing" }] },
      { source: "Misc.md", sourceTitle: "Misc", mentions: [{ link, line: 0, context: "nothing" }] },
    ];
    const rows = describeRows(backlinkRows({ ...baseInput, backlinks, filter: " BUDGET " }));
    expect(rows.slice(0, 6)).toEqual(["Linked mentions 2", "file Budget 2", "  0:0 plain", "  1:0 other", "file Notes 1", "  0:0 the budget line"]);
    expect(describeRows(backlinkRows({ ...baseInput, backlinks, filter: "zzz", unlinked: [] }))).toEqual([
      "Linked mentions 0",
      "No linked mentions match the filter.",
      "Unlinked mentions 0",
      "No unlinked mentions match the filter.",
    ]);
  });

  it("orders notes of the same title by path as the engine does, reversed for Z to A, and keeps title order among equal counts", async () => {
    const { vault } = await openVault({
      "Target.md": "# Target\n",
      "b/Same.md": "[[Target]]\n",
      "a/Same.md": "[[Target]]\n",
      "Zed.md": "[[Target]] [[Target]]\n",
      "Apple.md": "[[Target]]\n",
    });
    const backlinks = vault.getBacklinks("Target.md");
    const files = (sort: "name-az" | "name-za" | "most-mentions") =>
      backlinkRows({ ...baseInput, backlinks, sort, unlinkedOpen: false }).flatMap((row) => (row.kind === "file" ? [row.source] : []));
    expect(files("name-az")).toEqual(["Apple.md", "a/Same.md", "b/Same.md", "Zed.md"]);
    expect(files("name-za")).toEqual(["Zed.md", "b/Same.md", "a/Same.md", "Apple.md"]);
    expect(files("most-mentions")).toEqual(["Zed.md", "Apple.md", "a/Same.md", "b/Same.md"]);
  });

  it("shows the previous unlinked answer while a search is pending, and a waiting line before the first", () => {
    const mention: UnlinkedMention = { source: "A.md", sourceTitle: "A", line: 2, start: 10, end: 16, context: "x" };
    expect(describeRows(backlinkRows({ ...baseInput, backlinks: [], unlinked: null, pending: true })).slice(2)).toEqual(["Unlinked mentions …", "Looking for mentions…"]);
    expect(describeRows(backlinkRows({ ...baseInput, backlinks: [], unlinked: [mention, { ...mention, start: 20, end: 26 }], pending: true })).slice(2)).toEqual([
      "Unlinked mentions …",
      "file A 2",
      "  u2:0",
      "  u2:1",
    ]);
  });
});

describe("mention names", () => {
  it.each([
    [{ stem: "Plans", title: "Plans", aliases: ["  roadmap ", "x", ""] }, ["Plans", "roadmap"]],
    [{ stem: "p", title: "Project plans", aliases: [] }, ["Project plans"]],
    [{ stem: "Plans", title: "t".repeat(81), aliases: [] }, ["Plans"]],
    [{ stem: "Plans", title: "t".repeat(80), aliases: ["(a+)+$"] }, ["Plans", "(a+)+$", "t".repeat(80)]],
  ])("%o gives %o", (note, names) => {
    expect(mentionNames(note)).toEqual(names);
  });
});

describe("outgoing links", () => {
  it("groups by target and subpath, marks embeds, skips external links and keeps first-written labels", async () => {
    const { vault } = await openVault({
      "Source.md": "[[Plans#Q3]] [[plans#Q3]] [[Known]] ![[Known]] [[Known#Part]] [web](https://example.com) [[Projects/New idea]]\n",
      "Known.md": "# Part\n",
    });
    const groups = groupOutgoingLinks(vault.getOutgoingLinks("Source.md"));
    expect(groups.resolved.map((row) => [row.label, row.subpath, row.count, row.embed, row.heading])).toEqual([
      ["Known", "", 2, true, undefined],
      ["Known", "#Part", 1, false, "Part"],
    ]);
    expect(groups.unresolved.map((row) => [row.label, row.subpath, row.count, row.createPath])).toEqual([
      ["Plans", "#Q3", 2, "Plans.md"],
      ["Projects/New idea", "", 1, "Projects/New idea.md"],
    ]);
  });
});

describe("linking a mention", () => {
  async function mentionsOf(files: Record<string, string>, target = "Plans.md") {
    const opened = await openVault(files);
    const mentions = await opened.vault.getUnlinkedMentions(target);
    return { ...opened, mentions };
  }

  it("writes the alias when the text is an alias and a bare link when it is the stem", async () => {
    const { fs, vault, mentions } = await mentionsOf({
      "Plans.md": "---\naliases: [roadmap]\n---\n",
      "A.md": "See the Roadmap today\n",
      "B.md": "See Plans today\n",
    });
    const onA = mentions.find((mention) => mention.source === "A.md")!;
    expect(await linkMention(vault, "Plans.md", onA, () => false)).toEqual({ ok: true, path: "A.md", line: 0, before: "Roadmap", after: "[[Plans|Roadmap]]" });
    expect(await fs.readText("A.md")).toBe("See the [[Plans|Roadmap]] today\n");
    await linkMention(vault, "Plans.md", mentions.find((mention) => mention.source === "B.md")!, () => false);
    expect(await fs.readText("B.md")).toBe("See [[Plans]] today\n");
  });

  it("follows the vault's Markdown link format", async () => {
    const { fs, vault, mentions } = await mentionsOf({
      ".corvane/config.json": JSON.stringify({ linkFormat: "markdown" }),
      "Plans.md": "",
      "Notes/A.md": "About Plans\n",
    });
    expect((await linkMention(vault, "Plans.md", mentions[0]!, () => false)).ok).toBe(true);
    expect(await fs.readText("Notes/A.md")).toBe("About [Plans](../Plans.md)\n");
  });

  it("answers stale for a moved mention, missing for a deleted source, and conflict for a change after the read", async () => {
    const { fs, vault, mentions } = await mentionsOf({ "Plans.md": "", "A.md": "About Plans and Plans\n", "B.md": "About Plans\n" });
    const onA = mentions.find((mention) => mention.source === "A.md")!;
    await fs.writeText("A.md", "Moved: About Plans, Plans\n");
    expect(await linkMention(vault, "Plans.md", onA, () => false)).toMatchObject({ ok: false, reason: "stale", message: "The text changed in “A” since the list was built. The list has been refreshed." });
    expect(await fs.readText("A.md")).toBe("Moved: About Plans, Plans\n");

    const onB = mentions.find((mention) => mention.source === "B.md")!;
    const outside = "About Plans, written elsewhere\n";
    const racing = {
      getNote: vault.getNote.bind(vault),
      formatLink: vault.formatLink.bind(vault),
      readNote: async (path: string) => {
        const read = await vault.readNote(path);
        await new Promise((resolve) => setTimeout(resolve, 5));
        await fs.writeText(path, outside);
        return read;
      },
      saveNote: vault.saveNote.bind(vault),
      isDirty: vault.isDirty.bind(vault),
    };
    expect(await linkMention(racing, "Plans.md", onB, () => false)).toMatchObject({ ok: false, reason: "conflict", message: "“B” changed on disk while linking. Nothing was written; try again." });
    expect(await fs.readText("B.md")).toBe(outside);

    await fs.remove("B.md");
    expect(await linkMention(vault, "Plans.md", onB, () => false)).toMatchObject({ ok: false, reason: "missing" });
  });
});

describe("mention highlights", () => {
  it("matches names literally, whole words, longest first, and picks the n-th", () => {
    const line = "see (a+)+$ and a(b, plans and Project Plans";
    expect(nameMatches(line, ["(a+)+$", "a(b"]).map(([start, end]) => line.slice(start, end))).toEqual(["(a+)+$", "a(b"]);
    expect(nameMatches(line, ["Plans", "project plans"]).map(([start, end]) => line.slice(start, end))).toEqual(["plans", "Project Plans"]);
    expect(nameMatches("Plansify", ["Plans"])).toEqual([]);
    expect(nthOccurrence("[[A]] x [[A]]", "[[A]]", 1)).toEqual([[8, 13]]);
    expect(nthOccurrence("[[A]]", "[[A]]", 1)).toEqual([]);
  });
});
