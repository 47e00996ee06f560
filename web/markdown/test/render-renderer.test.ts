// @vitest-environment jsdom
import MarkdownIt from "markdown-it";
import { describe, expect, it, vi } from "vitest";
import {
  HIGHLIGHT_LANGUAGES,
  highlightCode,
  renderMarkdown,
  type EmbedResolution,
  type RenderLink,
  type RenderOptions,
} from "../src/render/index";

function render(text: string, options?: RenderOptions): DocumentFragment {
  const template = document.createElement("template");
  template.innerHTML = renderMarkdown(text, options);
  return template.content;
}

function attributes(element: Element | null): Record<string, string> {
  expect(element).not.toBeNull();
  return Object.fromEntries(Array.from(element!.attributes, (a) => [a.name, a.value]));
}

describe("wikilinks", () => {
  it("renders resolved, unresolved and same-note links with their classes and attributes", () => {
    const resolveLink = (link: RenderLink) =>
      link.target === "Known" ? { href: "#/note/Known", exists: true, title: "Known title" } : { exists: false };
    const root = render("[[Known#Part|shown]] [[Missing]] [[Known#^blk]]", { resolveLink });
    const [known, missing, block] = Array.from(root.querySelectorAll("a"));
    expect(attributes(known)).toEqual({
      class: "cr-link cr-link-internal",
      "data-href": "Known#Part",
      href: "#/note/Known",
      title: "Known title",
    });
    expect(known.textContent).toBe("shown");
    expect(attributes(missing)).toEqual({
      class: "cr-link cr-link-internal cr-link-unresolved",
      "data-href": "Missing",
      role: "link",
      tabindex: "0",
    });
    expect(block.textContent).toBe("Known > ^blk");
    expect(block.getAttribute("data-href")).toBe("Known#^blk");
  });

  it("gives a same-note heading link the heading's slug without a resolver", () => {
    const root = render("See [[#Open Questions]] and [[#^ref-1]].");
    const [heading, block] = Array.from(root.querySelectorAll("a"));
    expect(heading.getAttribute("href")).toBe("#open-questions");
    expect(heading.textContent).toBe("Open Questions");
    expect(block.getAttribute("href")).toBe("#^ref-1");
  });

  it("treats a failing resolver as no resolution and an unsafe href as none", () => {
    const throwing = render("[[A]]", { resolveLink: () => { throw new Error("boom"); } }).querySelector("a")!;
    expect(throwing.className).toBe("cr-link cr-link-internal");
    expect(throwing.hasAttribute("href")).toBe(false);
    const unsafe = render("[[A]]", { resolveLink: () => ({ href: "javascript:alert(1)", exists: true }) }).querySelector("a")!;
    expect(unsafe.hasAttribute("href")).toBe(false);
    expect(unsafe.getAttribute("role")).toBe("link");
  });

  it("renders Markdown links without a scheme as internal links, decoded", () => {
    const link = render("[text](My%20Note.md#Some%20Heading)").querySelector("a")!;
    expect(link.className).toBe("cr-link cr-link-internal");
    expect(link.getAttribute("data-href")).toBe("My Note.md#Some Heading");
  });
});

describe("outside links", () => {
  it("opens checked links in a new tab and refuses other schemes", () => {
    const root = render("[site](https://example.com \"Title\") https://bare.example/x ftp://files.example/y www.example.com");
    const [site, bare, ftp] = Array.from(root.querySelectorAll("a"));
    expect(attributes(site)).toEqual({
      class: "cr-link cr-link-external",
      href: "https://example.com",
      target: "_blank",
      rel: "noopener noreferrer",
      title: "Title",
    });
    expect(bare.getAttribute("href")).toBe("https://bare.example/x");
    expect(attributes(ftp)).toEqual({ class: "cr-link cr-link-external", role: "link" });
    expect(root.querySelectorAll("a")).toHaveLength(3);
  });

  it("never makes a script link", () => {
    const html = renderMarkdown("[x](javascript:alert(1)) [y](JaVaScRiPt:alert(1)) <javascript:alert(1)>");
    expect(html).not.toMatch(/href="javascript/i);
  });
});

describe("embeds", () => {
  const resolutions: Record<string, EmbedResolution> = {
    "pic.png": { kind: "image", src: "asset://localhost/v/pic.png" },
    "song.mp3": { kind: "audio", src: "asset://localhost/v/song.mp3" },
    "clip.mp4": { kind: "video", src: "blob:https://app/clip" },
    "paper.pdf": { kind: "pdf", src: "asset://localhost/v/paper.pdf" },
    Rendered: { kind: "note", title: "Rendered", html: "<p>inner <img src=x onerror=alert(1)></p>" },
    Waiting: { kind: "note", title: "Waiting" },
    Gone: { kind: "unresolved" },
    "file.zip": { kind: "pending", category: "other" },
    "evil.png": { kind: "image", src: "javascript:alert(1)" },
  };
  const resolveEmbed = (link: RenderLink) => resolutions[link.target];

  it("renders every kind with its element, classes and attributes", () => {
    const root = render(
      "![[pic.png|Logo|300x200]] ![[song.mp3]] ![[clip.mp4|640]] ![[Gone]] ![[file.zip]] ![[evil.png]]\n\n![[paper.pdf#Intro]]\n\n![[Rendered]]\n\n![[Waiting]]",
      { resolveEmbed },
    );
    expect(attributes(root.querySelector("img"))).toEqual({
      class: "cr-embed cr-embed-image",
      src: "asset://localhost/v/pic.png",
      alt: "Logo",
      width: "300",
      height: "200",
      "data-href": "pic.png",
      loading: "lazy",
    });
    expect(attributes(root.querySelector("audio"))).toEqual({
      class: "cr-embed cr-embed-audio",
      src: "asset://localhost/v/song.mp3",
      controls: "",
      preload: "metadata",
      "data-href": "song.mp3",
    });
    expect(attributes(root.querySelector("video"))).toMatchObject({ class: "cr-embed cr-embed-video", width: "640", src: "blob:https://app/clip" });
    const unresolved = Array.from(root.querySelectorAll(".cr-embed-unresolved"));
    expect(unresolved.map((span) => [span.tagName, span.getAttribute("data-href"), span.textContent])).toEqual([
      ["SPAN", "Gone", "Gone"],
      ["SPAN", "evil.png", "evil.png"],
    ]);
    const pending = root.querySelector(".cr-embed-pending.cr-embed-other")!;
    expect(attributes(pending)).toEqual({ class: "cr-embed cr-embed-pending cr-embed-other", "data-embed": "other", "data-href": "file.zip" });
    const pdf = root.querySelector(".cr-embed-pdf")!;
    expect(attributes(pdf)).toEqual({
      class: "cr-embed cr-embed-pdf",
      "data-embed": "pdf",
      "data-src": "asset://localhost/v/paper.pdf",
      "data-href": "paper.pdf#Intro",
      "data-subpath": "Intro",
    });
    expect(pdf.querySelector("a.cr-link-external")!.textContent).toBe("paper.pdf");
    // Block-level embeds stand without a paragraph around them.
    expect(pdf.parentElement).toBeNull();
    const note = root.querySelector(".cr-embed-note:not(.cr-embed-pending)")!;
    expect(note.parentElement).toBeNull();
    expect(note.querySelector(".cr-embed-title a")!.getAttribute("role")).toBe("link");
    expect(note.querySelector(".cr-embed-content")!.innerHTML).toBe('<p>inner <img src="x"></p>');
    const waiting = root.querySelector(".cr-embed-note.cr-embed-pending")!;
    expect(attributes(waiting)).toEqual({ class: "cr-embed cr-embed-note cr-embed-pending", "data-embed": "note", "data-href": "Waiting" });
  });

  it("marks embeds pending by file kind without a resolver, and unresolved when the resolver fails", () => {
    const pending = render("![[Plan]]\n\n![[photo.JPG]] ![[doc.canvas]]");
    expect(pending.querySelector("div.cr-embed-pending.cr-embed-note")!.getAttribute("data-embed")).toBe("note");
    expect(pending.querySelector("span.cr-embed-pending.cr-embed-image")).not.toBeNull();
    expect(pending.querySelector("span.cr-embed-pending.cr-embed-canvas")).not.toBeNull();
    const failing = render("![[pic.png]]", { resolveEmbed: () => { throw new Error("no"); } });
    expect(failing.querySelector(".cr-embed-unresolved")).not.toBeNull();
  });

  it("asks the resolver once per embed", () => {
    const resolveEmbed = vi.fn(() => ({ kind: "image" as const, src: "asset://localhost/a.png" }));
    renderMarkdown("![[a.png]] ![[a.png]] ![x](b.png)", { resolveEmbed });
    expect(resolveEmbed).toHaveBeenCalledTimes(3);
  });

  it("keeps an outside image without a resolution as a lazy outside image, and refuses unsafe sources", () => {
    const image = render("![Chart|200](https://example.com/c.png)").querySelector("img");
    expect(attributes(image)).toEqual({
      class: "cr-embed cr-embed-image cr-embed-external",
      src: "https://example.com/c.png",
      alt: "Chart",
      width: "200",
      loading: "lazy",
    });
    expect(renderMarkdown("![x](data:text/html;base64,PHNjcmlwdD4=)")).not.toContain("<img");
  });
});

describe("inline dialect", () => {
  it("renders highlights but leaves unmatched or spaced markers as text", () => {
    expect(render("a ==b *c*== d").querySelector("mark.cr-highlight")!.innerHTML).toBe("b <em>c</em>");
    expect(render("a == b == c and x === y").querySelector("mark")).toBeNull();
  });

  it.each([
    ["==a ==b==", ["a ==b"]],
    ["==a ==b ==c== ==d==", ["a ==b ==c", "d"]],
    ["==a ".repeat(3000) + "end==", ["a " + "==a ".repeat(2999) + "end"]],
    ["==a ".repeat(3000), []],
  ])("pairs highlight markers in %j however many openers precede", (text, marks) => {
    expect(Array.from(render(text).querySelectorAll("mark"), (mark) => mark.innerHTML)).toEqual(marks);
  });

  // Past the last closer, "=" signs are text taken in runs: what follows them
  // must still be read by the other rules.
  it.each([
    [
      "==a== ==b *c* [[L]] ==d x=y:z `e` ==",
      '<p><mark class="cr-highlight">a</mark> ==b <em>c</em> <a class="cr-link cr-link-internal" data-href="L" role="link" tabindex="0">L</a> ==d x=y:z <code class="cr-code-inline">e</code> ==</p>',
    ],
    [
      "=== ==x http://example.com ==\\*y*",
      '<p>=== ==x <a class="cr-link cr-link-external" href="http://example.com" target="_blank" rel="noopener noreferrer">http://example.com</a> ==*y*</p>',
    ],
  ])("keeps reading markup after unpaired highlight markers in %j", (text, html) => {
    expect(renderMarkdown(text).trim()).toBe(html);
  });

  // Line ends are markdown-it's own: a soft break, a hard break after two
  // spaces, trailing and leading blanks dropped, in and out of other markup,
  // with breaks drawn or not. Paragraphs of plain markup render as plain
  // markdown-it renders them.
  it.each([true, false])("ends lines as markdown-it does (breaks %s)", (breaks) => {
    const plain = new MarkdownIt({ breaks });
    const texts = [
      "a\nb\nc",
      "a \nb",
      "a  \nb",
      "a   \n  b",
      "a\t\n\t b",
      "*a\nb* **c  \n d**\ne",
      "a\\\nb",
      "x ==a\n==b\n== c",
      "a \n \nb",
      "line\n".repeat(50),
    ];
    for (const text of texts) expect(renderMarkdown(text, { breaks }), JSON.stringify(text)).toBe(plain.render(text));
    // Block ids drop the line end before them; the breaks after stay drawn.
    expect(renderMarkdown("a\nb ^id\n\nc\nd", { breaks })).toBe(
      `<p id="^id" data-block-id="id">a${breaks ? "<br>" : ""}\nb</p>\n<p>c${breaks ? "<br>" : ""}\nd</p>\n`,
    );
  });

  it.each<[string, string, string[]]>([
    ["signs before a blank never open", "$a ".repeat(3000), []],
    ["a closer after thousands of signs", `${"$1 ".repeat(3000)}x$`, [`${"1 $".repeat(2999)}1 x`]],
    ["display math after signs that open nothing", "$ $ $$x$$ $", ["x"]],
    ["math after a line of failed signs", "$a $b\n$c$", ["c"]],
  ])("pairs inline math signs however many precede: %s", (_name, text, formulas) => {
    expect(Array.from(render(text).querySelectorAll(".cr-math"), (math) => math.getAttribute("aria-label"))).toEqual(formulas);
  });

  it("keeps the inline rules after dollar signs that open no math", () => {
    const root = render("$a $b *em* [[x]] ==hi== $ `code` $1 done");
    expect(root.querySelector("em")!.textContent).toBe("em");
    expect(root.querySelector("mark")!.textContent).toBe("hi");
    expect(root.querySelector("code")!.textContent).toBe("code");
    expect(root.querySelector("a.cr-link")!.textContent).toBe("x");
    expect(root.textContent!.trim()).toBe("$a $b em x hi $ code $1 done");
  });

  it("renders inline and display math with KaTeX, never trusting commands", () => {
    const root = render("Cost $x^2$ and $$\\sum_i i$$ plus \\$5 and $5 and $10 done\n\n$$ open");
    const inline = root.querySelector(".cr-math-inline")!;
    expect(attributes(inline)).toMatchObject({ class: "cr-math cr-math-inline", role: "math", "aria-label": "x^2" });
    expect(inline.querySelector(".katex")).not.toBeNull();
    expect(root.querySelector(".cr-math-display .katex-display")).not.toBeNull();
    expect(root.textContent).toContain("$5 and $5 and $10 done");
    expect(root.textContent).toContain("$$ open");
    const untrusted = renderMarkdown("$\\href{javascript:alert(1)}{x}$ $\\htmlId{a}{b}$");
    expect(untrusted).not.toMatch(/href="javascript/);
    expect(untrusted).not.toContain('id="a"');
  });

  it("leaves formulas empty for a caller that collects them, in the order they stand", () => {
    const formulas: NonNullable<RenderOptions["formulas"]> = [];
    const root = render("| a |\n| - |\n| $x^2$ and $$y$$ |\n\n$$\na+b\n$$", { formulas });
    expect(formulas).toEqual([
      { tex: "x^2", display: false },
      { tex: "y", display: true },
      { tex: "a+b", display: true },
    ]);
    const slots = [...root.querySelectorAll(".cr-math")];
    expect(slots.map((slot) => [slot.getAttribute("data-formula"), slot.getAttribute("aria-label"), slot.childNodes.length])).toEqual([
      ["0", "x^2", 0],
      ["1", "y", 0],
      ["2", "a+b", 0],
    ]);
    expect(root.querySelector(".katex")).toBeNull();
  });

  it("renders a math block and keeps an unclosed one as text", () => {
    const root = render("$$\na+b\n$$\n\n$$\nnever closed");
    expect(attributes(root.querySelector("div.cr-math-block"))).toMatchObject({ role: "math", "aria-label": "a+b" });
    expect(root.textContent).toContain("$$");
    expect(root.textContent).toContain("never closed");
  });

  it("removes %% comments but not inside code, keeping line numbers", () => {
    const root = render("a %%secret%% b\n\n%%\nmulti\nline\n%%\n- [ ] after\n\n`%%code%%`");
    expect(root.textContent).not.toContain("secret");
    expect(root.textContent).not.toContain("multi");
    expect(root.querySelector("input")!.getAttribute("data-line")).toBe("6");
    expect(root.querySelector("code")!.textContent).toBe("%%code%%");
  });

  it("renders raw HTML as text unless allowHtml, which sanitises", () => {
    const escaped = render("<b onclick=x>bold</b>");
    expect(escaped.querySelector("b")).toBeNull();
    expect(escaped.textContent).toContain("<b onclick=x>bold</b>");
    const allowed = render("<b onclick=x>bold</b> <script>alert(1)</script>", { allowHtml: true });
    expect(allowed.querySelector("b")!.getAttributeNames()).toEqual([]);
    expect(allowed.querySelector("script")).toBeNull();
  });
});

describe("callouts", () => {
  it.each([
    ["[!note]", "note", undefined, "blue", "Note"],
    ["[!SUMMARY] Short", "summary", "abstract", "cyan", "Short"],
    ["[!caution]", "caution", "warning", "orange", "Warning"],
    ["[!error]", "error", "danger", "red", "Danger"],
    ["[!cite]", "cite", "quote", "gray", "Quote"],
    ["[!My Custom_kind]", "my-custom_kind", undefined, undefined, "My custom kind"],
    ["[!]", "note", undefined, "blue", "Note"],
  ])("%s", (marker, type, canonical, color, title) => {
    const callout = render(`> ${marker}\n> body`).firstElementChild!;
    expect(callout.tagName).toBe("DIV");
    expect(callout.classList.contains(`cr-callout-${type}`)).toBe(true);
    if (canonical) expect(callout.classList.contains(`cr-callout-${canonical}`)).toBe(true);
    expect(callout.getAttribute("data-callout")).toBe(type);
    expect(callout.getAttribute("data-callout-color")).toBe(color ?? null);
    expect(callout.querySelector(".cr-callout-title-text")!.textContent).toBe(title);
    expect(callout.querySelector(".cr-callout-content")!.textContent!.trim()).toBe("body");
  });

  it("folds with + and -, and drops an empty first paragraph", () => {
    const open = render("> [!tip]+ Title **bold**\n> text").firstElementChild!;
    expect(open.tagName).toBe("DETAILS");
    expect(open.hasAttribute("open")).toBe(true);
    expect(open.className).toBe("cr-callout cr-callout-tip cr-callout-foldable");
    const summary = open.querySelector("summary.cr-callout-title")!;
    expect(summary.querySelector(".cr-callout-icon")!.getAttribute("data-icon")).toBe("sparkle");
    expect(summary.querySelector(".cr-callout-title-text strong")!.textContent).toBe("bold");
    expect(summary.querySelector(".cr-callout-fold")!.getAttribute("aria-hidden")).toBe("true");
    const closed = render("> [!faq]-").firstElementChild!;
    expect(closed.hasAttribute("open")).toBe(false);
    expect(closed.querySelector(".cr-callout-content")!.children).toHaveLength(0);
    expect(render("> plain quote").firstElementChild!.className).toBe("cr-blockquote");
  });
});

describe("toggles and containers", () => {
  it("renders :::toggle with its title, open state and inner blocks", () => {
    const toggle = render(":::toggle+ Details\n- item\n:::\nafter").firstElementChild!;
    expect(attributes(toggle)).toEqual({ class: "cr-collapsible", "data-toggle": "container", open: "" });
    expect(toggle.querySelector("summary .cr-collapsible-title-text")!.textContent).toBe("Details");
    expect(toggle.querySelector(".cr-collapsible-content li")!.textContent).toBe("item");
    expect(toggle.nextElementSibling!.textContent).toBe("after");
  });

  it("runs an unclosed toggle to the end and nests containers", () => {
    const root = render(":::toggle Outer\n:::toggle Inner\ntext\n:::\nstill outer");
    const outer = root.firstElementChild!;
    expect(outer.querySelector(":scope details .cr-collapsible-title-text")!.textContent).toBe("Inner");
    expect(outer.querySelector(":scope > .cr-collapsible-content > p")!.textContent).toBe("still outer");
    expect(render(":::toggle\nx").querySelector(".cr-collapsible-title-text")!.textContent).toBe("Toggle");
  });

  it("renders HTML details blocks as toggles only when closed", () => {
    const toggle = render("<details open>\n<summary>Sum <b>x</b></summary>\n\nbody\n</details>").firstElementChild!;
    expect(toggle.getAttribute("data-toggle")).toBe("details");
    expect(toggle.hasAttribute("open")).toBe(true);
    expect(toggle.querySelector(".cr-collapsible-title-text")!.textContent).toBe("Sum x");
    expect(render("<details>\nno end").querySelector("details")).toBeNull();
  });

  // One walk pairs every opener it meets; each case asks again about an opener
  // that an earlier, failed walk already passed, in the same or another block.
  it.each<[string, string, string[]]>([
    ["a details opener inside a paragraph", "text\n<details>\n<details>\n<summary>In</summary>\nbody\n</details>", ["In"]],
    ["a quote after an unclosed details", "<details>\n\n> <details>\n> </details>", ["Toggle"]],
    ["a list item after an unclosed details", "- <details>\n- <details>\n  </details>", ["Toggle"]],
    ["thousands of unclosed details", `${"<details>\n".repeat(3000)}<summary>Last</summary>\n</details>`, ["Last"]],
    ["unclosed embeds before a toggle", ":::embed\n:::embed\n:::toggle T\nx\n:::", ["T"]],
    ["a closed toggle inside an unclosed one", ":::toggle A\n:::embed\n:::toggle B\n:::", ["A", "B"]],
  ])("pairs openers with closers: %s", (_name, text, titles) => {
    const shown = Array.from(render(text).querySelectorAll(".cr-collapsible-title-text"), (title) => title.textContent);
    expect(new Set(shown)).toEqual(new Set(titles));
  });

  it("renders thousands of unclosed embeds each as its own note, and closes the last", () => {
    const root = render(`${":::embed\n".repeat(3000)}https://vimeo.com/1\n:::`);
    expect(root.querySelectorAll(".cr-web-embed-invalid")).toHaveLength(2999);
    expect(root.querySelector("[data-web-embed='vimeo']")).not.toBeNull();
  });

  it("renders web embeds from :::embed, with the address on the opener or the next line", () => {
    const inline = render(":::embed https://vimeo.com/123456\n:::").querySelector(".cr-web-embed")!;
    expect(inline.getAttribute("data-web-embed")).toBe("vimeo");
    const nextLine = render(":::embed\nhttps://www.youtube.com/watch?v=dQw4w9WgXcQ\n:::").querySelector(".cr-web-embed")!;
    expect(nextLine.getAttribute("data-url")).toBe("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    expect(render(":::embed+ https://vimeo.com/1").querySelector(".cr-web-embed")).toBeNull();
  });
});

describe("tasks, headings and block ids", () => {
  it("numbers task boxes by note line after frontmatter and comments", () => {
    const text = "---\ntags: [a]\n---\n%% one\ntwo %%\n- [ ] first\n- [/] second\n  - [x] nested";
    const boxes = Array.from(render(text).querySelectorAll("input.cr-task-checkbox"));
    expect(boxes.map((box) => [box.getAttribute("data-line"), box.getAttribute("data-task"), box.hasAttribute("checked")])).toEqual([
      ["5", " ", false],
      ["6", "/", true],
      ["7", "x", true],
    ]);
    expect(render("- [ ] a", { disableTaskCheckboxes: true }).querySelector("input")!.hasAttribute("disabled")).toBe(true);
    const list = render("- [ ] a\n- b").querySelector("ul")!;
    expect(list.className).toBe("cr-task-list");
    expect(Array.from(list.children, (item) => item.className)).toEqual(["cr-task-list-item", ""]);
  });

  it("gives headings unique slug ids", () => {
    const ids = Array.from(render("# Notes\n## Notes\n# Notes\n# Café & Co\n# `code` *em*\n#").querySelectorAll("h1, h2"), (h) => h.id);
    expect(ids).toEqual(["notes", "notes-1", "notes-2", "café--co", "code-em", "section"]);
  });

  it("puts block ids on paragraphs, list items and the preceding block", () => {
    const root = render("Para text ^p1\n\n```\ncode\n```\n^c1\n\n- item ^li\n- other\n\n| a |\n|---|\n| 1 |\n\n^t1");
    expect(attributes(root.querySelector("p"))).toEqual({ id: "^p1", "data-block-id": "p1" });
    expect(root.querySelector("p")!.textContent).toBe("Para text");
    expect(root.querySelector("pre")!.id).toBe("^c1");
    expect(root.querySelector("li")!.getAttribute("data-block-id")).toBe("li");
    expect(root.querySelector(".cr-table-wrap")!.id).toBe("^t1");
    expect(root.querySelectorAll("p")).toHaveLength(1);
    expect(root.textContent).not.toContain("^");
  });
});

describe("footnotes", () => {
  it("renders references, the list and back links with their classes", () => {
    const root = render("A[^n] B[^n]\n\n[^n]: The note.");
    const refs = Array.from(root.querySelectorAll("sup.cr-footnote-ref a"));
    expect(refs.map((a) => [a.getAttribute("href"), a.id])).toEqual([["#fn1", "fnref1"], ["#fn1", "fnref1:1"]]);
    expect(root.querySelector("hr.cr-footnotes-sep + section.cr-footnotes > ol.cr-footnotes-list")).not.toBeNull();
    const item = root.querySelector("li.cr-footnote-item")!;
    expect(item.id).toBe("fn1");
    expect(Array.from(item.querySelectorAll("a.cr-footnote-backref"), (a) => [a.getAttribute("href"), a.textContent])).toEqual([
      ["#fnref1", "\u21a9\ufe0e"],
      ["#fnref1:1", "\u21a9\ufe0e"],
    ]);
  });
});

describe("code", () => {
  const samples: Record<string, string> = {
    bash: "if [ -f x ]; then echo hi; fi",
    c: "int main(void) { return 0; }",
    cpp: "template <class T> class A {};",
    csharp: "public class A { }",
    css: "a { color: red; }",
    diff: "--- a\n+++ b\n@@ -1 +1 @@\n-x\n+y",
    go: "func main() { return }",
    java: "public class A { }",
    javascript: "const a = function () { return 1; };",
    json: '{"a": true}',
    markdown: "# Heading\n*em*",
    python: "def f():\n    return None",
    rust: "fn main() { let x = 1; }",
    sql: "SELECT a FROM b WHERE c = 1",
    typescript: "interface A { b: string }",
    xml: "<a href=\"x\">y</a>",
    yaml: "key: value",
  };

  it.each(HIGHLIGHT_LANGUAGES.map((language) => [language]))("highlights %s", (language) => {
    const block = render(`\`\`\`${language}\n${samples[language]}\n\`\`\``).querySelector("pre.cr-code")!;
    expect(block.getAttribute("data-lang")).toBe(language);
    const code = block.querySelector("code")!;
    expect(code.className).toBe(`hljs language-${language}`);
    expect(code.querySelector("[class^=hljs-]")).not.toBeNull();
    expect(code.textContent).toBe(`${samples[language]}\n`);
  });

  it("keeps unknown and unhighlighted languages escaped, and indented code plain", () => {
    const unknown = render("```cobol\n<b>x</b>\n```").querySelector("code")!;
    expect(unknown.className).toBe("language-cobol");
    expect(unknown.textContent).toBe("<b>x</b>\n");
    expect(render("```js\nx\n```", { highlight: false }).querySelector("code")!.className).toBe("language-js");
    expect(attributes(render("    indented").querySelector("pre"))).toEqual({ class: "cr-code" });
    expect(highlightCode("x", "")).toBeUndefined();
    expect(highlightCode("x", "py")).toBeDefined();
    expect(render("a `b` c").querySelector("code")!.className).toBe("cr-code-inline");
  });
});

describe("robustness", () => {
  it("renders anything, a non-string as empty text", () => {
    expect(renderMarkdown(undefined as unknown as string)).toBe("");
    expect(renderMarkdown(42 as unknown as string)).toBe("");
    const nasty = "[[".repeat(2000) + "$".repeat(2000) + "==".repeat(2000) + "\n:::toggle\n".repeat(200);
    expect(typeof renderMarkdown(nasty)).toBe("string");
  });

  it("shows the escaped text when rendering itself fails", () => {
    const options = {};
    Object.defineProperty(options, "breaks", { get: () => { throw new Error("broken"); } });
    expect(renderMarkdown("<b>x</b>", options)).toBe('<pre class="cr-code cr-render-error">&lt;b&gt;x&lt;/b&gt;</pre>');
  });

  it("wraps tables and marks plain blockquotes", () => {
    const root = render("| a |\n|---|\n| 1 |");
    expect(root.querySelector("div.cr-table-wrap > table.cr-table")).not.toBeNull();
  });
});
