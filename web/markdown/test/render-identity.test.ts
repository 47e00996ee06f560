// Byte-identity guard: the renderer's output for real-world-shaped notes and for
// the benchmark corpus is pinned in a fixture. Work that makes rendering faster
// must leave every byte of it as it is; a change to what is rendered on purpose
// regenerates the fixture (vitest -u) and shows up in review as its diff.
import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { generateCorpus, seededRandom } from "../../../bench/parse/corpus";
import { collapsedPlainText, plainTextForSearch } from "../src/index";
import { collapsedPlainTextStepByStep } from "../src/grammar/plainText";
import { renderMarkdown, type EmbedResolution, type RenderLink, type RenderOptions } from "../src/render/index";

const KNOWN = new Set(["Known", "Project Alpha", "Note 1", "Note 2", "Note 7"]);

// Resolvers shaped like the reading view's: some targets exist, images and
// notes embed, the rest stay unresolved.
const resolving: RenderOptions = {
  resolveLink: (link: RenderLink) =>
    KNOWN.has(link.target) ? { href: `#/note/${encodeURIComponent(link.target)}`, exists: true, title: link.target } : { exists: false },
  resolveEmbed: (link: RenderLink): EmbedResolution => {
    if (/\.(png|jpe?g|gif|svg)$/i.test(link.target)) return { kind: "image", src: `app://vault/${link.target}`, title: link.target };
    if (/\.mp3$/i.test(link.target)) return { kind: "audio", src: `app://vault/${link.target}` };
    if (/\.mp4$/i.test(link.target)) return { kind: "video", src: `app://vault/${link.target}` };
    if (/\.pdf$/i.test(link.target)) return { kind: "pdf", src: `app://vault/${link.target}` };
    if (link.target === "Pending") return { kind: "pending", category: "note" };
    if (KNOWN.has(link.target)) return { kind: "note", title: link.target, html: `<p>Embedded ${link.target}</p>` };
    return { kind: "unresolved" };
  },
};

const NOTES: Record<string, string> = {
  callouts: [
    "> [!note] A plain note",
    "> Body with **bold** and [[Known]].",
    "",
    "> [!warning]- Folded warning",
    "> hidden text",
    "> > [!tip]+ Nested tip",
    "> > inner $x^2$",
    "",
    "> [!unknown-type] Custom",
    "> text",
    "",
    "> [!quote]",
    "> no title",
  ].join("\n"),
  tables: [
    "| Left | Centre | Right |",
    "| :--- | :----: | ----: |",
    "| [[Known\\|alias]] | `code \\| pipe` | $a+b$ |",
    "| ==mark== | ~~gone~~ | #tag |",
    "",
    "a | b",
    "--|--",
    "1 | 2",
  ].join("\n"),
  math: [
    "Inline $e^{i\\pi} + 1 = 0$ and a price of $5 and $10, escaped \\$ sign.",
    "",
    "$$",
    "\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}",
    "$$",
    "",
    "$$x = \\frac{1}{2}$$",
    "",
    "Bad $\\frac{1}{$ math and $$ broken display",
    "",
    "Money $1,000 and $ spaced $ dollars.",
  ].join("\n"),
  embeds: [
    "![[picture.png]] ![[picture.png|300]] ![[picture.png|300x200]]",
    "",
    "![[song.mp3]]",
    "",
    "![[clip.mp4]]",
    "",
    "![[paper.pdf#page=3]]",
    "",
    "![[Known]]",
    "",
    "![[Known#Heading]]",
    "",
    "![[Pending]]",
    "",
    "![[Missing note]]",
    "",
    "![alt text|120](https://example.com/a.png) ![local](folder/b.png)",
    "",
    ":::embed",
    "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
    ":::",
    "",
    "![](https://www.youtube.com/watch?v=dQw4w9WgXcQ)",
  ].join("\n"),
  footnotes: [
    "Text with a footnote[^1] and another[^long] and inline^[inline note with [[Known]]].",
    "",
    "[^1]: The first.",
    "[^long]: A longer one",
    "    with a second paragraph.",
    "",
    "Reused[^1].",
  ].join("\n"),
  html: [
    "<div class=\"box\" onclick=\"evil()\">A <b>bold</b> box</div>",
    "",
    "<details>",
    "<summary>More</summary>",
    "",
    "Hidden **markdown** inside.",
    "",
    "</details>",
    "",
    "<script>alert(1)</script>",
    "",
    "Inline <span style=\"color:red\">red</span> <a href=\"javascript:x\">bad</a> <a href=\"https://ok.example\" target=\"_blank\">ok</a>",
    "",
    "<iframe src=\"https://evil.example\"></iframe>",
    "<img src=x onerror=alert(1)> <kbd>Ctrl</kbd>",
    "<!-- an html comment -->",
  ].join("\n"),
  wikilinks: [
    "[[Known]] [[Known|shown]] [[Known#Part]] [[Known#^blk]] [[#Local heading]] [[#^local-block]]",
    "[[Missing]] [[Project Alpha#Goals|the goals]] [[folder/Deep Note.md]] [[a|b|c]] [[]] [[ ]]",
    "[md link](Known.md) [ext](https://example.com/x?y=1&z=2) [bad](javascript:alert(1)) <https://auto.example>",
    "Bare https://example.org/page and www.example.com and mail@example.com.",
    "",
    "## Local heading",
    "",
    "A block ^local-block",
  ].join("\n"),
  tasks: [
    "- [ ] open",
    "- [x] done",
    "- [X] done upper",
    "- [-] cancelled",
    "- [>] deferred",
    "  - [ ] nested",
    "1. [ ] numbered",
    "* [ ]",
    "- [ ]no space",
  ].join("\n"),
  code: [
    "```ts",
    "const x: number = 1; // [[not a link]] #not-a-tag",
    "function f<T>(a: T): T { return a; }",
    "```",
    "",
    "```python",
    "def f(x):\n    return \"<b>\" + x",
    "```",
    "",
    "```unknownlang",
    "<raw> & stuff",
    "```",
    "",
    "    indented code",
    "",
    "`inline <code>` and ``double `tick` code``",
    "",
    "~~~",
    "tilde fence",
    "~~~",
  ].join("\n"),
  // Carriage returns of every kind and a NUL, which the renderer turns into line feeds and a replacement character.
  lineEnds: "# Windows\r\nline one\r\nline two\r\rold Mac\rbreak\n\n- item\u0000with NUL\r\n- [[Known]]\r\n\r\n```\r\ncode\u0000\r\n```\r\n",
  mixed: [
    "---",
    "title: Front",
    "tags: [a, b]",
    "---",
    "# Heading one",
    "## Heading one",
    "Setext",
    "===",
    "",
    "Text with ==highlight==, **bold**, *em*, ~~strike~~, #tag/nested, #123 and %%hidden comment%% after.",
    "Line break above\\",
    "and a hard one.",
    "",
    "%%",
    "block comment",
    "%%",
    "",
    "---",
    "",
    "> quote with [[Known]]",
    "",
    "Paragraph with a block id ^abc-123",
    "",
    "&amp; &copy; &#x1F600; &bogus; < > \" '",
  ].join("\n"),
};

const VARIANTS: Array<[string, RenderOptions]> = [
  ["defaults", {}],
  ["resolving", resolving],
  ["allowHtml", { ...resolving, allowHtml: true }],
  ["plain", { breaks: false, linkify: false, highlight: false, math: false, stripFrontmatter: false, disableTaskCheckboxes: true }],
];

function renderAll(texts: Array<[string, string]>, variants: Array<[string, RenderOptions]>, digest = false): string {
  const out: string[] = [];
  for (const [name, text] of texts) {
    for (const [variant, options] of variants) {
      const html = renderMarkdown(text, options);
      out.push(digest ? `${name} / ${variant}: ${createHash("sha256").update(html).digest("hex")}` : `<!-- ${name} / ${variant} -->\n${html}`);
    }
  }
  return out.join("\n");
}

describe("rendered output stays byte for byte the same", () => {
  it("for real-world-shaped notes under every option set", async () => {
    await expect(renderAll(Object.entries(NOTES), VARIANTS)).toMatchFileSnapshot("./fixtures/render-identity-notes.html");
  });

  // The corpus's HTML runs to megabytes, so its fixture keeps one digest per
  // note and option set; the line that changes names the note to look at.
  it("for the benchmark corpus", async () => {
    const corpus = generateCorpus({ notes: 300, seed: 7 }).map((note): [string, string] => [note.path, note.text]);
    await expect(renderAll(corpus, VARIANTS, true)).toMatchFileSnapshot("./fixtures/render-identity-corpus.txt");
  });
});

// The publisher asks for its pages joined into one string; the text must be
// the one the renderer builds piece by piece, in every option set.
describe("output joined into one string", () => {
  it("is the text built piece by piece, for the notes above and the benchmark corpus", () => {
    const corpus = generateCorpus({ notes: 300, seed: 7 }).map((note): [string, string] => [note.path, note.text]);
    for (const [name, text] of [...Object.entries(NOTES), ...corpus]) {
      for (const [variant, options] of VARIANTS) {
        expect(renderMarkdown(text, { ...options, joinedOutput: true }), `${name} / ${variant}`).toBe(renderMarkdown(text, options));
      }
    }
  });
});

// The published site's descriptions and search index are made of this text.
describe("plain text for search stays byte for byte the same", () => {
  it("for the notes above and the benchmark corpus", async () => {
    const corpus = generateCorpus({ notes: 300, seed: 7 }).map((note): [string, string] => [note.path, note.text]);
    const lines = [...Object.entries(NOTES), ...corpus].map(([name, text]) => `${name}: ${createHash("sha256").update(plainTextForSearch(text)).digest("hex")}`);
    await expect(lines.join("\n")).toMatchFileSnapshot("./fixtures/plain-text-identity.txt");
  });

  it("when read only as far as a bound, up to the bound", () => {
    const corpus = generateCorpus({ notes: 300, seed: 7 }).map((note): [string, string] => [note.path, note.text]);
    // Bounds falling inside a line, on the blank between two, and past the end; CRLF lines and an open fence too.
    const crlf = "# Title\r\nFirst *line*\r\n\r\n```\r\ncode  here\r\n";
    for (const [name, text] of [...Object.entries(NOTES), ...corpus, ["crlf", crlf] as [string, string]]) {
      const whole = collapsedPlainText(text);
      for (const bound of [0, 1, 7, 160, 4_000, whole.length, whole.length + 1]) {
        expect(collapsedPlainText(text, bound).slice(0, bound), `${name} at ${bound}`).toBe(whole.slice(0, bound));
      }
    }
  });

  it("whether or not a line is recognised as simple prose first", () => {
    const corpus = generateCorpus({ notes: 300, seed: 7 }).map((note): [string, string] => [note.path, note.text]);
    // Lines built from the pieces that decide between the shortcuts and the
    // full pass: list and heading markers, links with aliases, headings,
    // sizes and embeds, and every character one construct or another begins with.
    const pieces = [
      "word", "Word ", " ", "  ", "- ", "* ", "+ ", "1. ", "# ", "## ", "> ", "[[Note 5]]", "![[Note 5#Details]]", "[[Note|alias]]",
      "![[img.png|100x20]]", "![[a|b|100]]", "[[a|b|c]]", "[[ | ]]", "[[a| b ]]", "[[ x # y ]]", "[[#Heading]]", "[[^id]]", "[[x]", "[", "]", "!", "|", "#tag", "^block",
      "`code`", "*em*", "_u_", "~~s~~", "==m==", "<b>", "%%c%%", "\\*", "[!note]", "[^1]", "[t](u)", "---", "\t", "\u00a0", "caf\u00e9", ".", "$$", "```", "~~~",
    ];
    const random = seededRandom(1140);
    const line = () => Array.from({ length: 1 + Math.floor(random() * 6) }, () => pieces[Math.floor(random() * pieces.length)]).join("");
    const generated = Array.from({ length: 400 }, (_, index): [string, string] => [`generated ${index}`, Array.from({ length: 8 }, line).join(["\n", "\n\n", "\r\n\r\n"][index % 3])]);
    for (const [name, text] of [...Object.entries(NOTES), ...corpus, ...generated]) {
      expect(collapsedPlainText(text), name).toBe(collapsedPlainTextStepByStep(text));
    }
  });

  it("stops reading a long note at the bound", () => {
    const note = "A line of prose with **some** [[links]] in it.\n".repeat(200_000);
    const bounded = collapsedPlainText(note, 4_000);
    expect(bounded.length).toBeGreaterThanOrEqual(4_000);
    expect(bounded.length).toBeLessThan(4_100);
    expect(bounded).toBe(collapsedPlainText(note).slice(0, bounded.length));
  });
});
