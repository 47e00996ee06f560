// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { EMBED_MESSAGES, extractSection, prefixEmbedIds, resolveEmbeds, setRenderedHtml, type RenderContext } from "../src/reading/index";
import { FakeVault } from "./reading-fakeVault";

function context(vault: FakeVault, from: string): RenderContext {
  return { vault, from, depth: 0, ancestors: [] };
}

async function renderInto(vault: FakeVault, from: string): Promise<HTMLElement> {
  const host = document.createElement("div");
  setRenderedHtml(host, await resolveEmbeds(context(vault, from), await vault.fs.readText(from)));
  return host;
}

const messages = (root: Element) => Array.from(root.querySelectorAll(".cr-embed-note-msg"), (p) => p.textContent);

describe("note embeds", () => {
  it("shows three levels of embedded notes and stops at the fourth", async () => {
    const vault = new FakeVault({
      "A.md": "# A\n![[B]]",
      "B.md": "# B\n![[C]]",
      "C.md": "# C\n![[D]]",
      "D.md": "# D\n![[E]]",
      "E.md": "# E text",
    });
    const root = await renderInto(vault, "A.md");
    const levels = root.querySelectorAll(".cr-embed-note .cr-embed-content");
    expect(levels).toHaveLength(4);
    expect(Array.from(root.querySelectorAll("h1"), (h) => h.textContent)).toEqual(["A", "B", "C", "D"]);
    expect(messages(root)).toEqual([EMBED_MESSAGES.tooDeep]);
    expect(root.querySelector(".cr-embed-note .cr-embed-note .cr-embed-note .cr-embed-note .cr-embed-note-msg")).not.toBeNull();
    expect(vault.reads).not.toContain("E.md");
  });

  it("reports cycles in place", async () => {
    const self = new FakeVault({ "S.md": "Me: ![[S]]" });
    expect(messages(await renderInto(self, "S.md"))).toEqual([EMBED_MESSAGES.circular]);
    const pair = new FakeVault({ "A.md": "![[B]]", "B.md": "b ![[A]]" });
    const root = await renderInto(pair, "A.md");
    expect(messages(root)).toEqual([EMBED_MESSAGES.circular]);
    // The message stands inside B, the second level.
    expect(root.querySelector(".cr-embed-note .cr-embed-content .cr-embed-note .cr-embed-note-msg")).not.toBeNull();
    expect(pair.reads).toEqual(["B.md"]);
  });

  it("shows one section, reports a missing one, and reads a target once per key", async () => {
    const vault = new FakeVault({
      "Host.md": "![[Doc#Second]]\n\n![[Doc#Second]]\n\n![[Doc#Nope]]",
      "Doc.md": "# First\none\n# Second\ntwo\n## Sub\nthree\n# Third\nfour",
    });
    const root = await renderInto(vault, "Host.md");
    const contents = root.querySelectorAll(":scope > .cr-embed-note > .cr-embed-content");
    expect(contents[0].textContent).toContain("two");
    expect(contents[0].textContent).toContain("three");
    expect(contents[0].textContent).not.toContain("four");
    expect(contents[0].textContent).not.toContain("one");
    expect(messages(root)).toEqual([EMBED_MESSAGES.sectionMissing]);
    expect(root.querySelector(".cr-embed-title a")!.textContent).toBe("Doc > Second");
    expect(vault.reads).toEqual(["Doc.md", "Doc.md"]);
  });

  it("disables task boxes inside embeds only and prefixes ids per embed", async () => {
    const vault = new FakeVault({
      "Host.md": "# Top\n- [ ] mine\n\n![[Tasks]]\n\n![[Tasks#List]]",
      "Tasks.md": "# List\n- [x] theirs ^t1\n\nNote[^1]\n\n[^1]: foot",
    });
    const root = await renderInto(vault, "Host.md");
    const boxes = Array.from(root.querySelectorAll("input.cr-task-checkbox")) as HTMLInputElement[];
    expect(boxes.map((box) => box.disabled)).toEqual([false, true, true]);
    expect(root.querySelector("h1")!.id).toBe("top");
    const embedded = Array.from(root.querySelectorAll(".cr-embed-content h1"), (h) => h.id);
    expect(embedded).toHaveLength(2);
    expect(embedded[0]).toMatch(/^e\d+-list$/);
    expect(embedded[1]).toMatch(/^e\d+-list$/);
    expect(embedded[0]).not.toBe(embedded[1]);
    const prefix = embedded[0].slice(0, -"list".length);
    expect(root.querySelector(`[id="${prefix}^t1"]`)).not.toBeNull();
    const ref = root.querySelector(".cr-footnote-ref a")!;
    expect(ref.getAttribute("href")).toBe(`#${prefix}fn1`);
    expect(ref.id).toBe(`${prefix}fnref1`);
  });

  it("resolves media to resource URLs, leaves failures unresolved and outside images alone", async () => {
    const vault = new FakeVault({
      "N.md": "![[pic.png|200]] ![[song.mp3]] ![[gone.png]]\n\n![[doc.pdf]]\n\n![x](https://e.org/x.png)",
      "pic.png": "x",
      "song.mp3": "x",
      "doc.pdf": "x",
    });
    const root = await renderInto(vault, "N.md");
    expect(root.querySelector("img.cr-embed-image:not(.cr-embed-external)")!.getAttribute("src")).toBe("asset://localhost/pic.png");
    expect(root.querySelector("audio")!.getAttribute("src")).toBe("asset://localhost/song.mp3");
    expect(root.querySelector(".cr-embed-pdf")!.getAttribute("data-src")).toBe("asset://localhost/doc.pdf");
    expect(root.querySelector(".cr-embed-unresolved")!.textContent).toBe("gone.png");
    expect(root.querySelector("img.cr-embed-external")!.getAttribute("loading")).toBe("lazy");
    vault.failResources = true;
    const failed = await renderInto(vault, "N.md");
    expect(failed.querySelectorAll(".cr-embed-unresolved")).toHaveLength(4);
  });

  it("marks links to missing notes as unresolved and same-note links as existing", async () => {
    const vault = new FakeVault({ "N.md": "[[Other]] [[Missing]] [[#Head]]", "Other.md": "" });
    const root = await renderInto(vault, "N.md");
    expect(Array.from(root.querySelectorAll("a"), (a) => a.className)).toEqual([
      "cr-link cr-link-internal",
      "cr-link cr-link-internal cr-link-unresolved",
      "cr-link cr-link-internal",
    ]);
  });
});

describe("extractSection", () => {
  const text = "# Plan\nintro\n\n## Café Menu\nsoup\n\n- one\n- two ^item\n- three\n\nafter\n# Next\nend";

  it("finds headings by text or slug, and whole blocks around a block id", () => {
    expect(extractSection(text, { heading: " café menu " }, "n.md")).toEqual({
      text: "## Café Menu\nsoup\n\n- one\n- two ^item\n- three\n\nafter",
      found: true,
    });
    expect(extractSection(text, { heading: "café-menu" }, "n.md").found).toBe(true);
    expect(extractSection(text, { block: "item" }, "n.md")).toEqual({ text: "- one\n- two ^item\n- three", found: true });
    expect(extractSection(text, { block: "nope" }, "n.md")).toEqual({ text: "", found: false });
    expect(extractSection(text, undefined, "n.md")).toEqual({ text, found: true });
  });
});

describe("prefixEmbedIds", () => {
  it("prefixes ids and in-page anchors only", () => {
    expect(prefixEmbedIds('<h1 id="a">x</h1><a href="#a" data-href="#a">y</a><a href="https://x#y" data-id="q">z</a>', "e9-")).toBe(
      '<h1 id="e9-a">x</h1><a href="#e9-a" data-href="#a">y</a><a href="https://x#y" data-id="q">z</a>',
    );
  });
});
