// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { VaultError } from "@corvane/shared-types";
import { isSafeSvg, publishSite, type PublishOptions } from "../src/index";
import { unlinkUnpublished } from "../src/publish/unpublishedLinks";
import { closeVaults, openVault } from "./databaseFixtures";

afterEach(closeVaults);

async function publish(files: Record<string, string>, options: PublishOptions = {}) {
  const { engine } = await openVault(files);
  return publishSite(engine, options);
}

async function failure(promise: Promise<unknown>): Promise<[string, string]> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(VaultError);
    return [(error as VaultError).code, (error as VaultError).message];
  }
  throw new Error("expected a failure");
}

const text = (value: string | Uint8Array | undefined) => (typeof value === "string" ? value : "");
const dom = (html: string) => new DOMParser().parseFromString(html, "text/html");

describe("page names", () => {
  it("keeps the fixed files' names, numbers twins and roots pages of a folder", async () => {
    const site = await publish({ "Notes/index.md": "a", "index.md": "b", "Plan.markdown": "c", "Plan.md": "d", "plan.MD": "e" });
    expect(new Map(site.pages.map((page) => [page.source, page.output]))).toEqual(
      new Map([
        ["index.md", "index-note.html"],
        ["Notes/index.md", "Notes/index.html"],
        ["Plan.markdown", "Plan.html"],
        ["Plan.md", "Plan-2.html"],
        ["plan.MD", "plan-3.html"],
      ]),
    );
    const journal = await publish({ "Journal/2026/March.md": "m", "Journal/Log.md": "l", "Other.md": "o" }, { folder: "Journal" });
    expect(journal.pages.map((page) => page.output)).toEqual(["2026/March.html", "Log.html"]);
    const march = dom(text(journal.files.get("2026/March.html")));
    expect(march.documentElement.getAttribute("data-root")).toBe("../");
    expect([...march.querySelectorAll("script")].map((script) => script.getAttribute("src"))).toEqual(["../search-index.js", "../site.js"]);
    expect(text(journal.files.get("search-index.json"))).not.toContain("Other");
  });

  it("gives hostile names their own outputs, none inside another's name, and links reach them", async () => {
    const names = ["#.md", "%.md", "&.md", "'.md", "+.md", "a b.md", "Café.md", "Cafe\u0301.md", "X.md", "x.md", "_assets/index.md", "site.js/index.md", "Hub.md"];
    const files: Record<string, string> = Object.fromEntries(names.map((name) => [name, `note ${name}`]));
    // A "#" starts a heading in every link syntax, so that note is reached only through the navigation.
    const linkable = names.filter((name) => name !== "Hub.md" && name !== "#.md");
    files["Hub.md"] = linkable.map((name) => `[link](${encodeURIComponent(name)})`).join("\n");
    const site = await publish(files);
    const outputs = [...site.files.keys()];
    const keys = outputs.map((path) => path.normalize("NFC").toLowerCase());
    expect(new Set(keys).size).toBe(keys.length);
    for (const output of outputs) {
      expect(output).not.toMatch(/^\/|\\|(^|\/)\.{0,2}(\/|$)/);
      for (const other of keys) expect(output.normalize("NFC").toLowerCase().startsWith(other + "/")).toBe(false);
    }
    const hub = dom(text(site.files.get("Hub.html")));
    const hrefs = [...hub.querySelectorAll("article a")].map((a) => decodeURIComponent(a.getAttribute("href")!));
    const wanted = site.pages.filter((page) => linkable.includes(page.source)).map((page) => page.output);
    expect(hrefs.sort()).toEqual(wanted.sort());
  });

  it("renames a folder that would share a file's name, and a file that would share a folder's", async () => {
    const site = await publish({ "Plan.html/x.md": "a", "Plan.md": "b", "Notes/a.md": "c", "notes/b.md": "d", "index.html/y.md": "e", "Deep/Plan.html/z.md": "f", "Deep/Plan.md": "g" });
    expect(new Map(site.pages.map((page) => [page.source, page.output]))).toEqual(
      new Map([
        ["Deep/Plan.html/z.md", "Deep/Plan.html/z.html"],
        ["Deep/Plan.md", "Deep/Plan-2.html"],
        ["index.html/y.md", "index.html-2/y.html"],
        ["Notes/a.md", "Notes/a.html"],
        ["notes/b.md", "Notes/b.html"],
        ["Plan.html/x.md", "Plan.html/x.html"],
        ["Plan.md", "Plan-2.html"],
      ]),
    );
  });
});

describe("selection and addresses", () => {
  it("leaves drafts out everywhere and refuses empty selections and bad addresses", async () => {
    const site = await publish({ "A.md": "[[X]] and ![[X]]", "X.md": "---\ndraft: true\n---\nsecret words\n[[A]]" });
    expect(site.pages.map((page) => page.source)).toEqual(["A.md"]);
    expect(site.warnings).toEqual([`"X.md" was skipped: it is marked publish: false / draft: true.`]);
    expect([...site.files.values()].filter((value) => text(value).includes("secret"))).toEqual([]);
    const page = dom(text(site.files.get("A.html")));
    expect(page.querySelector("span.cr-unpublished")?.textContent).toBe("X");
    expect(page.querySelector(".backlinks")).toBeNull();
    expect(await failure(publish({ "A.md": "---\npublish: false\n---\n" }))).toEqual(["NOT_FOUND", "There are no notes to publish"]);
    expect(await failure(publish({ "A.md": "a" }, { baseUrl: "ftp://x" }))).toEqual(["INVALID_PATH", "The site address must start with http:// or https://"]);
    expect(await failure(publish({ "A.md": "a" }, { baseUrl: "not a url" }))).toEqual(["INVALID_PATH", `The site address "not a url" is not a valid URL`]);
    expect((await failure(publish({ "A.md": "a" }, { folder: "../x" })))[0]).toBe("INVALID_PATH");
  });

  it("writes canonical links and an escaped sitemap from the site address", async () => {
    const site = await publish({ "Plan.md": "p", "R&D.md": "r" }, { baseUrl: "https://ex.com/site/?q=1#f//", title: " Mine " });
    const plan = dom(text(site.files.get("Plan.html")));
    expect(plan.querySelector('link[rel="canonical"]')?.getAttribute("href")).toBe("https://ex.com/site/Plan.html");
    expect(plan.title).toBe("Plan - Mine");
    const sitemap = new DOMParser().parseFromString(text(site.files.get("sitemap.xml")), "application/xml");
    expect([...sitemap.getElementsByTagName("loc")].map((loc) => loc.textContent)).toEqual(["https://ex.com/site/", "https://ex.com/site/Plan.html", "https://ex.com/site/R%26D.html"]);
    expect(text(site.files.get("sitemap.xml"))).toContain("R%26D.html");
  });
});

describe("page bodies", () => {
  it("links a target that only a folder's relative path finds to that folder's file, from each folder", async () => {
    const site = await publish({
      "A/Note.md": "[[sub/./x]] and [[sub//x]]",
      "A/sub/x.md": "in A",
      "B/Note.md": "[[sub/./x]] and [[sub//x]]",
      "B/sub/x.md": "in B",
    });
    const hrefs = (page: string) => [...dom(text(site.files.get(page))).querySelectorAll("article a")].map((a) => a.getAttribute("href"));
    expect(hrefs("A/Note.html")).toEqual(["sub/x.html", "sub/x.html"]);
    expect(hrefs("B/Note.html")).toEqual(["sub/x.html", "sub/x.html"]);
  });

  it("renders embeds to three levels, itself once, sections, and backlinks between published pages", async () => {
    const site = await publish({
      "Self.md": "self text ![[Self]]",
      "A.md": "a-text ![[B]]",
      "B.md": "b-text ![[C]]",
      "C.md": "c-text ![[D]]",
      "D.md": "d-text ![[E]]",
      "E.md": "e-text",
      "S.md": "![[Sec#Part two]] ![[Sec#^blk]]",
      "Sec.md": "# Part one\none\n## Part two\ntwo\n### deeper\nthree\n## Part three\nfour\nblock line ^blk",
    });
    const self = dom(text(site.files.get("Self.html"))).querySelector("article")!;
    expect(self.textContent!.match(/self text/g)).toHaveLength(2);
    expect(self.querySelectorAll(".cr-embed-unresolved")).toHaveLength(1);
    const chain = dom(text(site.files.get("A.html")));
    expect(chain.querySelector("article")!.textContent).toContain("d-text");
    expect(chain.querySelector("article")!.textContent).not.toContain("e-text");
    const sections = dom(text(site.files.get("S.html"))).querySelectorAll(".cr-embed-note .cr-embed-content");
    expect([...sections].map((section) => section.textContent!.replace(/\s+/g, " ").trim())).toEqual(["two deeper three", "four block line"]);
    const b = dom(text(site.files.get("B.html")));
    expect([...b.querySelectorAll(".backlinks a")].map((a) => [a.textContent, a.getAttribute("href")])).toEqual([["A", "A.html"]]);
  });

  it("describes and indexes a page by its text, never by its frontmatter", async () => {
    const site = await publish({ "Plan.md": "---\ntags: [money]\nsecret: the vault code is 1234\n---\n# Plan\nBudget for the *year*." });
    const page = dom(text(site.files.get("Plan.html")));
    expect(page.querySelector('meta[name="description"]')?.getAttribute("content")).toBe("Plan Budget for the year.");
    const index = JSON.parse(text(site.files.get("search-index.json"))) as { notes: Array<{ x: string; g: string[] }> };
    expect(index.notes.map((note) => [note.x, note.g])).toEqual([["plan budget for the year.", ["money"]]]);
  });

  it("keeps hostile titles, tags and text as text", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const site = await publish({ "Evil.md": `---\ntitle: "${hostile}"\ntags: ["</script><b>x"]\ndescription: '"><script>alert(1)</script>'\n---\n# ${hostile}\n<script>alert(2)</script> ${"long ".repeat(2000)}` });
    const page = dom(text(site.files.get("Evil.html")));
    expect(page.querySelectorAll("script:not([src]), img")).toHaveLength(0);
    expect(page.querySelector("h1")?.textContent).toBe(hostile);
    const home = dom(text(site.files.get("index.html")));
    expect(home.querySelectorAll("img, script:not([src])")).toHaveLength(0);
    const index = text(site.files.get("search-index.js"));
    expect(index).not.toMatch(/<\/script|<img/i);
    expect(index.startsWith("window.__CORVANE_SITE__=") && index.endsWith(";\n")).toBe(true);
    expect(JSON.parse(index.slice("window.__CORVANE_SITE__=".length, -2))).toEqual(JSON.parse(text(site.files.get("search-index.json"))));
  });

  it("writes the search index as JSON.stringify would, with every \"<\" escaped", async () => {
    const odd = 'quote " back \\ slash <tag> \u0001 \u2028 emoji \u{1F600} é';
    const site = await publish({
      "Odd.md": `---\ntitle: ${JSON.stringify(odd)}\ntags: [a, "b<c"]\n---\n# Head "one" <x>\n## Two \\ three\n${odd} and \`code\t<\`\n`,
      "Plain.md": "# Plain\nnothing special",
    });
    const json = text(site.files.get("search-index.json"));
    expect(json).not.toContain("<");
    expect(json).toBe(JSON.stringify(JSON.parse(json)).replace(/</g, "\\u003c"));
    const notes = (JSON.parse(json) as { notes: Array<{ t: string; h: string[]; g: string[]; x: string }> }).notes;
    expect(notes[0]).toMatchObject({ t: odd, h: ['Head "one"', "Two \\ three"] });
    expect(notes[0].x).toContain('quote " back \\ slash');
    expect(notes[0].x).toContain("emoji \u{1F600} é and code <");
  });
});

describe("links a page cannot follow", () => {
  // What the links are matched by, written as the patterns they are defined by.
  const byPatterns = (html: string) =>
    html
      .replace(/<a class="cr-link cr-link-internal cr-link-unresolved"[^>]*>([\s\S]*?)<\/a>/g, '<span class="cr-unpublished">$1</span>')
      .replace(/<a class="cr-link cr-link-internal"(?=[^>]*\srole="link")[^>]*>([\s\S]*?)<\/a>/g, '<span class="cr-embed-title-text">$1</span>');

  it("become text exactly where the patterns find them", async () => {
    const internal = '<a class="cr-link cr-link-internal"';
    const unresolved = '<a class="cr-link cr-link-internal cr-link-unresolved"';
    const cases = [
      `<p>${unresolved} data-href="Gone">Gone</a> and ${internal} data-href="x" href="x.html">x</a></p>`,
      `<div class="cr-embed-title">${internal} data-href="N" role="link" tabindex="0">N</a></div>${internal} href="y">y</a>`,
      `${internal} data-href="a" role="link"><b>nested</b> ${internal} role="link">inner</a> tail</a>`,
      `${internal} data-title="role=&quot;link&quot;"xrole="link">no blank before the mark</a>`,
      `${internal}\u00a0role="link">a no-break space before it</a>`,
      `${internal} role="link"`,
      `${internal} role="link">never closed`,
      `${internal} href="z">z</a> ${internal} role="link">closed later`,
      `${unresolved}>one</a>${unresolved} role="link">two</a>${unresolved}`,
      `${unresolved} title="a>b">odd</a> text`,
      "no links at all",
      `$1 $& ${internal} role="link">$' and $\`</a>`,
    ];
    for (const html of cases) expect(unlinkUnpublished(html), html).toBe(byPatterns(html));
    // And on the pages of a site whose notes embed one another and link to drafts and missing notes.
    const site = await publish({
      "A.md": "![[B]] [[Missing]] [[Draft]] ![[B#Part]]\n",
      "B.md": "b [[Missing too]]\n## Part\npart [[A]]\n",
      "Draft.md": "---\npublish: false\n---\nd",
    });
    const page = text(site.files.get("A.html"));
    expect(page).toContain('<span class="cr-unpublished">');
    expect(page).toContain('<span class="cr-embed-title-text">');
    expect(unlinkUnpublished(page)).toBe(page);
  });
});

describe("attachments", () => {
  const unsafe: [string, string][] = [
    ["script", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>"],
    ["prefixed script", "<svg xmlns='http://www.w3.org/2000/svg' xmlns:s='http://www.w3.org/2000/svg'><s:script>alert(1)</s:script></svg>"],
    ["onload", "<svg xmlns='http://www.w3.org/2000/svg' onload='alert(1)'/>"],
    ["foreignObject", "<svg xmlns='http://www.w3.org/2000/svg'><foreignObject><div xmlns='http://www.w3.org/1999/xhtml'>x</div></foreignObject></svg>"],
    ["outside use", "<svg xmlns='http://www.w3.org/2000/svg'><use href='https://evil.test/x.svg#a'/></svg>"],
    ["outside fill", "<svg xmlns='http://www.w3.org/2000/svg'><rect fill='url(https://evil.test/p)'/></svg>"],
    ["animate href", "<svg xmlns='http://www.w3.org/2000/svg'><a><animate attributeName='href' to='&#106;avascript:alert(1)'/></a></svg>"],
    ["set href", "<svg xmlns='http://www.w3.org/2000/svg'><set attributeName='href' to='javascript:alert(1)'/></svg>"],
    ["style import", "<svg xmlns='http://www.w3.org/2000/svg'><style>@import url(https://evil.test/a.css);</style></svg>"],
    ["css escape", "<svg xmlns='http://www.w3.org/2000/svg'><rect style='fill:u\\72l(https://evil.test)'/></svg>"],
    ["entity", "<!DOCTYPE svg [<!ENTITY x 'y'>]><svg xmlns='http://www.w3.org/2000/svg'>&x;</svg>"],
    ["stylesheet instruction", "<?xml-stylesheet href='https://evil.test/a.css'?><svg xmlns='http://www.w3.org/2000/svg'/>"],
    ["not xml", "<svg xmlns='http://www.w3.org/2000/svg'><rect></svg>"],
  ];
  const drawing = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" viewBox="0 0 10 10">
  <sodipodi:namedview inkscape:zoom="2"/>
  <defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient><circle id="a" r="2"/></defs>
  <rect width="10" height="10" fill="url(#g)" style="stroke: url('#g')"/>
  <use href="#a"/><use xlink:href="#a"/>
</svg>`;

  it.each(unsafe)("refuses an SVG with %s", (_name, svg) => {
    expect(isSafeSvg(svg)).toBe(false);
  });

  it("copies safe media in order, leaves unsafe SVGs out with a warning, and zips exactly the files", async () => {
    const files: Record<string, string> = { "Journal/Day.md": "![[_assets/x.png]] ![[x.png]] ![[pic.svg]] ![[img/x.svg]] [[notes.txt]]", "Journal/_assets/x.png": "png-1", "x.png": "png-2", "Journal/pic.svg": drawing, "img/x.svg": unsafe[0][1], "notes.txt": "t" };
    const site = await publish(files, { folder: "Journal", includeAttachments: true });
    expect([...site.files.keys()]).toEqual(["Day.html", "_assets/x.png", "_assets/x-2.png", "pic.svg", "index.html", "site.js", "search-index.json", "search-index.js"]);
    expect(site.warnings).toEqual([
      `"img/x.svg" was not published: the SVG contains scripts or external references.`,
      `"notes.txt" was not published: only images, audio, video and PDF files are copied.`,
    ]);
    expect([...dom(text(site.files.get("Day.html"))).querySelectorAll("img")].map((img) => img.getAttribute("src"))).toEqual(["_assets/x.png", "_assets/x-2.png", "pic.svg"]);

    const folder = mkdtempSync(join(tmpdir(), "site-"));
    try {
      writeFileSync(join(folder, "site.zip"), await site.zip());
      execFileSync("unzip", ["-q", "site.zip", "-d", "out"], { cwd: folder });
      const walk = (dir: string): string[] => readdirSync(dir).flatMap((name) => (statSync(join(dir, name)).isDirectory() ? walk(join(dir, name)) : [join(dir, name)]));
      const unpacked = walk(join(folder, "out")).map((path) => relative(join(folder, "out"), path));
      expect(unpacked.sort()).toEqual([...site.files.keys()].sort());
      for (const [path, content] of site.files) {
        expect(readFileSync(join(folder, "out", path))).toEqual(Buffer.from(typeof content === "string" ? new TextEncoder().encode(content) : content));
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe("reading the notes", () => {
  it("publishes what is on disk when a note changed behind the index, and fails when a note is gone", async () => {
    const { engine, fs } = await openVault({ "a.md": "# A\nold text", "b.md": "see [[a]]" });
    await fs.writeText("a.md", "# A\nnew text");
    const site = await publishSite(engine);
    expect(dom(text(site.files.get("a.html"))).querySelector("article p")?.textContent).toBe("new text");
    await fs.remove("b.md");
    expect(await failure(publishSite(engine))).toEqual(["NOT_FOUND", "Note not found: b.md"]);
  });
});
