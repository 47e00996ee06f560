// @vitest-environment jsdom
// The published site must not change by one byte when publishing is made
// faster. The committed fixture holds the SHA-256 of every entry of the ZIP,
// in archive order, as the publisher wrote them before; the test unpacks the
// archive with the system's unzip and compares each file against it. A change
// to what is published on purpose regenerates it (vitest -u) and shows in review.
// It runs under jsdom: SVG files are examined with the page's XML parser, as in the app.
import { afterEach, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { generateDemoVault, publishSite, type PublishOptions } from "../src/index";
import { closeVaults, openVault } from "./databaseFixtures";

afterEach(closeVaults);

/** As many notes as the demo vault the app opens without a disk. */
const DEMO_NOTES = 60;

const SVG = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4"/></svg>`;
const UNSAFE_SVG = `<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>`;

/**
 * The demo vault with notes that reach every path of a page body: note embeds
 * by heading and block, a self-embed and a chain past the depth limit, links to
 * drafts, missing notes, twins in two folders and a relative path, media inside
 * and outside the folder, a non-media link, an unsafe SVG, HTML and callouts.
 */
function richVault(): Record<string, string> {
  const files = Object.fromEntries(generateDemoVault({ notes: DEMO_NOTES }));
  Object.assign(files, {
    "Site/Hub.md": [
      "---\ntags: [hub, site/nav]\ndescription: The hub of the extra notes\n---",
      "Intro with [[Deep A]], [[Deep A#Second]], [[#Local]], [[#^loc]], [[Missing note]], [[Draft]] and [[Twin]].",
      "![[Sections#Two]] ![[Sections#^blk]] ![[Sections#Nowhere]] ![[Self]] ![[Draft]] ![[Deep A]]",
      "![[pic.png]] ![[../outside.png]] ![[Media/clip.mp3]] ![[safe.svg]] ![[evil.svg]] [[notes.txt]] ![[https://example.com/a.png]]",
      "## Local\nA paragraph ^loc",
      "> [!note] Callout *title*\n> Body with ==mark== and $x^2$ and a footnote[^1].\n\n[^1]: The note.",
      "| a | b |\n|---|---|\n| [[Twin]] | <b>bold</b> <script>x</script> |",
      "- [ ] task\n- [x] done",
    ].join("\n\n"),
    "Site/Sections.md": "# Top\nzero\n## Two\ntwo [[Hub]]\n### Deeper\nthree\n## Three\nfour\nblock line ^blk\n",
    "Site/Self.md": "self ![[Self]]",
    "Site/Deep A.md": "a ![[Deep B]]\n## Second\nsecond",
    "Site/Deep B.md": "b ![[Deep C]]",
    "Site/Deep C.md": "c ![[Deep D]]",
    "Site/Deep D.md": "d ![[Deep E]]",
    "Site/Deep E.md": "e",
    "Site/Draft.md": "---\ndraft: true\n---\nhidden",
    "Site/Twin.md": "twin in Site, links [[../Other/Twin]] and [[Hub#Local|the hub]]",
    "Other/Twin.md": "twin in Other ^x",
    "Site/pic.png": "png-bytes",
    "outside.png": "png-outside",
    "Site/Media/clip.mp3": "mp3",
    "Site/safe.svg": SVG,
    "Site/evil.svg": UNSAFE_SVG,
    "Site/notes.txt": "text",
    "Site/index.md": "the note named like the home page",
    // "<" in a title and a text, which the search index escapes.
    "Site/Less.md": "---\ntitle: a < b\n---\n2 < 3 and `x<y`\n",
    // White space and line markers the plain text keeps or drops.
    // A note whose plain text runs past what the description and the search index keep.
    "Site/Long.md": "# Long\n" + Array.from({ length: 400 }, (_, line) => `Line ${line} of *prose* with [[Hub]] and \`code\`.`).join("\n") + "\n",
    "Site/Spaces.md": "[[Hub]]\tand\u00a0spaces  here | bar ^ caret\n1. first\n+ plus *em* _u_ a=b\n\t# not a heading\n```\ncode\t  with  runs\n```\n",
  });
  return files;
}

const CASES: ReadonlyArray<{ name: string; files: () => Record<string, string>; options: PublishOptions }> = [
  { name: "demo vault", files: () => Object.fromEntries(generateDemoVault({ notes: DEMO_NOTES })), options: { title: "Demo", includeAttachments: true } },
  { name: "rich vault", files: richVault, options: { includeAttachments: true, baseUrl: "https://example.com/notes/", theme: "dark" } },
  { name: "rich vault, one folder", files: richVault, options: { folder: "Site", includeAttachments: true } },
  { name: "rich vault, no attachments", files: richVault, options: { paths: ["Site/Hub.md", "Site/Sections.md", "Projects"] } },
];

/** Publishes a case, packs it, unpacks the ZIP and gives "<sha256>  <case>/<entry>" per entry, in archive order. */
async function entryHashes(testCase: (typeof CASES)[number]): Promise<string[]> {
  const { engine } = await openVault(testCase.files());
  const site = await publishSite(engine, testCase.options);
  const folder = mkdtempSync(join(tmpdir(), "published-"));
  try {
    writeFileSync(join(folder, "site.zip"), await site.zip());
    const names = execFileSync("unzip", ["-Z1", "site.zip"], { cwd: folder, encoding: "utf8" }).split("\n").filter((name) => name !== "");
    execFileSync("unzip", ["-q", "site.zip", "-d", "out"], { cwd: folder });
    return names.map((name) => `${createHash("sha256").update(readFileSync(join(folder, "out", name))).digest("hex")}  ${testCase.name}/${name}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

describe("published sites", () => {
  it("are byte for byte the sites the publisher wrote before", async () => {
    const lines: string[] = [];
    for (const testCase of CASES) lines.push(...(await entryHashes(testCase)));
    await expect(lines.join("\n") + "\n").toMatchFileSnapshot("./fixtures/published-sites.sha256");
  }, 60_000);
});
