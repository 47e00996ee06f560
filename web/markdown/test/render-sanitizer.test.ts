// @vitest-environment jsdom
// Every case runs through both sanitiser paths: DOMPurify in this document, and
// the tokenizer that serves where no document exists. Both must give the same
// markup once a browser has read it.
import { describe, expect, it } from "vitest";
import { fallbackSanitize, isRenderedSourceUrl, isSafeLinkUrl, isSafeSourceUrl, renderMarkdown, sanitizeHtml } from "../src/render/index";

const PATHS = [
  ["DOMPurify", (html: string) => sanitizeHtml(html)],
  ["fallback", (html: string) => fallbackSanitize(html)],
] as const;

function normalize(html: string): string {
  const template = document.createElement("template");
  template.innerHTML = html;
  return template.innerHTML;
}

function parse(html: string): DocumentFragment {
  const template = document.createElement("template");
  template.innerHTML = html;
  return template.content;
}

const cases: Array<[string, string, string]> = [
  ["keeps allowed elements and global attributes", '<p class="a" id="x" title="t" lang="en" dir="RTL" role="note" hidden>t</p>', '<p class="a" id="x" title="t" lang="en" dir="rtl" role="note" hidden="">t</p>'],
  ["drops unknown elements but keeps their content", "<custom-el><font>kept</font></custom-el><center>c</center>", "keptc"],
  ["removes dangerous elements with their content", "<script>alert(1)</script><style>p{}</style><iframe src=x>f</iframe><object>o</object><textarea>t</textarea><noscript>n</noscript><template><b>t</b></template><math><mi>x</mi></math>ok", "ok"],
  ["keeps data and aria attributes, drops others", '<span data-line="3" data-x.y:z="1" aria-label="A" aria-b4d="1" name="open" onclick="x" xmlns="y" form="f">s</span>', '<span data-line="3" data-x.y:z="1" aria-label="A">s</span>'],
  ["allows per-element attributes only on their element", '<div href="https://a" src="x" colspan="2">d</div><td colspan="2" rowspan="x" align="CENTER" valign="top">c</td>', "<div>d</div>c"],
  ["checks table cells inside tables", '<table><tbody><tr><td colspan="2" rowspan="x" align="CENTER">c</td><th scope="col" abbr="a">h</th></tr></tbody></table>', '<table><tbody><tr><td colspan="2" align="center">c</td><th scope="col" abbr="a">h</th></tr></tbody></table>'],
  ["adds rel to new-tab links and filters rel tokens", '<a href="https://x.org" target="_blank" rel="nofollow opener evil">x</a><a href="/p" target="_top">y</a>', '<a href="https://x.org" target="_blank" rel="nofollow noopener noreferrer">x</a><a href="/p">y</a>'],
  ["keeps only checkbox inputs", '<input type="text" value="v"><input type="checkbox" checked disabled data-line="2" name="n">', '<input type="checkbox" checked="" disabled="" data-line="2">'],
  ["makes every button a plain button", '<button type="submit" formaction="javascript:alert(1)">a</button><button>b</button>', '<button type="button">a</button><button type="button">b</button>'],
  ["filters styles by property and value", '<span style="color: red; background-image: url(x); position: fixed; width: calc(100% - 2px); font-size: 12px">s</span>', '<span style="color:red;width:calc(100% - 2px);font-size:12px">s</span>'],
  ["drops a style with nothing left", '<span style="behavior: url(x.htc); color: expression(alert(1)); margin: var(--a, url(x))">s</span>', "<span>s</span>"],
  ["checks enumerations and numbers", '<img src="a.png" loading="LAZY" decoding="bad" width="100px" height="1e9"><ol start="3" type="A" reversed><li value="x">i</li></ol>', '<img src="a.png" loading="lazy" width="100px"><ol start="3" type="A" reversed=""><li>i</li></ol>'],
  ["keeps media with checked sources", '<video src="asset://localhost/a.mp4" poster="javascript:x" controls playsinline preload="metadata"><source src="blob:https://a/b" type="video/mp4"></video><audio src="data:audio/wav;base64,AA" controls></audio>', '<video src="asset://localhost/a.mp4" controls="" playsinline="" preload="metadata"><source src="blob:https://a/b" type="video/mp4"></video><audio controls=""></audio>'],
  ["keeps outline icons", '<svg viewBox="0 0 16 16" width="16" focusable="false" onload="x"><g fill="none" stroke="currentColor"><path d="M1 1L2 2" stroke-linecap="round" fill="url(#x)"></path><line x1="0" y1="0" x2="1" y2="1" stroke="#fff"></line></g></svg>', '<svg viewBox="0 0 16 16" width="16" focusable="false"><g fill="none" stroke="currentColor"><path d="M1 1L2 2" stroke-linecap="round"></path><line x1="0" y1="0" x2="1" y2="1" stroke="#fff"></line></g></svg>'],
  ["keeps heading ids that name document properties", '<h2 id="open">o</h2><h2 id="title">t</h2><h2 id="cookie">c</h2><a href="#open">go</a>', '<h2 id="open">o</h2><h2 id="title">t</h2><h2 id="cookie">c</h2><a href="#open">go</a>'],
  ["keeps details and time", '<details open><summary>s</summary>b</details><time datetime="2024-01-02T10:00Z">t</time><del datetime="bad;">d</del>', '<details open=""><summary>s</summary>b</details><time datetime="2024-01-02T10:00Z">t</time><del>d</del>'],
];

describe.each(PATHS)("sanitiser through %s", (_name, sanitize) => {
  it.each(cases)("%s", (_title, input, expected) => {
    expect(normalize(sanitize(input))).toBe(normalize(expected));
  });
});

// Known script-injection vectors. Whatever each path keeps, a browser reading
// the result must find nothing that runs.
const vectors = [
  '<a href="javascript:alert(1)">x</a>',
  '<a href="JaVaScRiPt:alert(1)">x</a>',
  '<a href=" javascript:alert(1)">x</a>',
  '<a href="java\tscript:alert(1)">x</a>',
  '<a href="java&#x09;script:alert(1)">x</a>',
  '<a href="&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)">x</a>',
  '<a href="&#x6A;avascript&colon;alert(1)">x</a>',
  '<a href="javascript&#58alert(1)">x</a>',
  '<a href="\u0001javascript:alert(1)">x</a>',
  '<a href="jav\u200bascript:alert(1)">x</a>',
  '<a href="vbscript:msgbox(1)">x</a>',
  '<a href="data:text/html,<script>alert(1)</script>">x</a>',
  '<img src="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==">',
  '<img src="data:image/svg+xml,<svg onload=alert(1)>">',
  "<img src=x onerror=alert(1)>",
  '<img src="x" onerror="alert(1)"//>',
  "<img src=`x`onerror=alert(1)>",
  "<svg><script>alert(1)</script></svg>",
  '<svg onload=alert(1)><path d="M0 0" onclick="alert(1)"/></svg>',
  '<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>',
  '<svg><animate attributeName="href" values="javascript:alert(1)"/></svg>',
  '<svg><foreignObject><iframe src="javascript:alert(1)"></iframe></foreignObject></svg>',
  "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>",
  '<svg></p><style><a id="</style><img src=1 onerror=alert(1)>">',
  '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>',
  "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>",
  '<iframe srcdoc="<script>alert(1)</script>"></iframe>',
  '<object data="javascript:alert(1)"></object><embed src="javascript:alert(1)">',
  "<body onload=alert(1)><details open ontoggle=alert(1)>",
  '<div style="background:url(javascript:alert(1))">x</div>',
  '<div style="width: expression(alert(1))">x</div>',
  '<a href="https://x" target=_blank>x</a>',
  '<base href="javascript:alert(1)//"><a href="/x">x</a>',
  '<meta http-equiv="refresh" content="0;url=javascript:alert(1)">',
  '<link rel="import" href="data:text/html,x">',
  '<video><source onerror="alert(1)"></video><audio src=x onerror=alert(1)>',
  "<input onfocus=alert(1) autofocus><input type=image src=x onerror=alert(1)>",
  '<button formaction="javascript:alert(1)">x</button>',
  '<a href="#" onclick="alert(1)" onmouseover=alert(1)>x</a>',
  "<!--<img src=x onerror=alert(1)>--><!--",
  "<![CDATA[<img src=x onerror=alert(1)>]]>",
  '<?xml-stylesheet href="javascript:alert(1)"?>',
  "<scr<script>ipt>alert(1)</script>",
  "<<script>script>alert(1)<</script>/script>",
  '<img """><script>alert(1)</script>">',
  "<script src=//evil.example/x.js></script>",
  '<style>@import "javascript:alert(1)";</style>',
  "<plaintext><img src=x onerror=alert(1)>",
  "<xmp><img src=x onerror=alert(1)></xmp>",
  "<template><img src=x onerror=alert(1)></template>",
  '<a href="blob:https://evil/x">x</a><a href="asset://localhost/x">y</a>',
  '<img src="asset://localhost/%2e%2e/x" onload="x">',
  '<h1 id="__proto__" name="x" form="y">x</h1>',
  "<script",
];

const DANGEROUS_ELEMENTS = "script, style, iframe, object, embed, frame, frameset, base, meta, link, form, math, foreignObject, animate, set, textarea, template, noscript";
const URL_ATTRIBUTES = ["href", "src", "poster", "action", "formaction", "xlink:href", "data", "srcdoc", "background"];

function assertInert(html: string): void {
  const root = parse(html);
  expect(root.querySelector(DANGEROUS_ELEMENTS)).toBeNull();
  for (const element of Array.from(root.querySelectorAll("*"))) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.name.toLowerCase();
      expect(name.startsWith("on"), `${name} on ${element.tagName}`).toBe(false);
      if (URL_ATTRIBUTES.includes(name)) {
        const value = attribute.value.replace(/[\u0000-\u0020\u007f-\u009f\u00ad\u200b-\u200f\u2028-\u202f\u2060\ufeff]/g, "");
        expect(value).not.toMatch(/^(?:javascript|vbscript|data:(?!image\/(?:png|jpe?g|gif|webp|avif|bmp)[;,]))/i);
        if (name === "href") expect(isSafeLinkUrl(value)).toBe(true);
        else expect(isSafeSourceUrl(value)).toBe(true);
      }
      if (name === "style") expect(attribute.value).not.toMatch(/url\(|expression|javascript/i);
    }
    if (element.tagName === "A" && element.getAttribute("target") === "_blank") {
      expect(element.getAttribute("rel")?.split(" ")).toEqual(expect.arrayContaining(["noopener", "noreferrer"]));
    }
  }
}

describe.each(PATHS)("known attack vectors through %s", (_name, sanitize) => {
  it.each(vectors.map((vector) => [vector]))("%s comes out inert", (vector) => {
    const once = sanitize(vector);
    assertInert(once);
    // Sanitising again must not uncover anything (mutation tricks).
    assertInert(sanitize(normalize(once)));
  });
});

describe("fallback tokenizer edges", () => {
  it("ends the output at an unterminated script, comment or tag", () => {
    expect(fallbackSanitize("<p>a</p><script>alert(1)")).toBe("<p>a</p>");
    expect(fallbackSanitize("ok<!-- open")).toBe("ok");
    expect(fallbackSanitize('ok<img src="x')).toBe("ok");
  });

  it("escapes a stray less-than and closes open elements", () => {
    expect(fallbackSanitize("1 < 2 <3 <p><b>x")).toBe("1 &lt; 2 &lt;3 <p><b>x</b></p>");
    expect(fallbackSanitize("<p><b>x</p>y</i>")).toBe("<p><b>x</b></p>y");
  });

  it("decodes references in values, keeps the first of repeated attributes and escapes on output", () => {
    expect(fallbackSanitize('<a title="a&quot;b&lt;c" title="second" href="/x?a=1&amp;b=2">x</a>')).toBe(
      '<a title="a&quot;b&lt;c" href="/x?a=1&amp;b=2">x</a>',
    );
    expect(fallbackSanitize('<span title="&#0;&#xD800;&#x110000;&unknown;">x</span>')).toBe(
      '<span title="\ufffd\ufffd\ufffd&amp;unknown;">x</span>',
    );
  });

  it("reads a tag the same wherever its text was met before", () => {
    // Tags whose text up to the first ">" is shared with another tag, a ">" in
    // a quoted value, a removed element and a refused input, each met twice.
    const cases: Array<[string, string]> = [
      ['<span title="1>2" class="a">x</span>', '<span title="1&gt;2" class="a">x</span>'],
      ['<span title="1>">y</span>', '<span title="1&gt;">y</span>'],
      ['<span title="1><script>alert(1)</script>">z</span>', '<span title="1&gt;&lt;script&gt;alert(1)&lt;/script&gt;">z</span>'],
      ['<input type="text"><input type="checkbox" checked>', '<input type="checkbox" checked="">'],
      ["<SCRIPT>bad()</SCRIPT><p>after</p>", "<p>after</p>"],
      ['<a href="javascript:x" target="_blank">j</a>', '<a target="_blank" rel="noopener noreferrer">j</a>'],
    ];
    for (let round = 0; round < 2; round++) {
      for (const [html, clean] of cases) expect(fallbackSanitize(html), `${html} (${round})`).toBe(clean);
      expect(fallbackSanitize(cases.map(([html]) => html).join(""))).toBe(cases.map(([, clean]) => clean).join(""));
    }
  });
});

describe("sanitising rendered notes", () => {
  it("keeps everything the renderer makes", () => {
    const html = renderMarkdown(
      "# Open\n\n[[#Open]] ==m== $x$\n\n- [x] done ^b1\n\n> [!tip]+ T\n> c\n\n```js\nlet a\n```\n\n![ext](https://e.org/a.png)\n\n[^1]\n\n[^1]: f",
    );
    // The style filter writes declarations without a trailing ";".
    const expected = normalize(html).replace(/;"/g, '"');
    expect(normalize(sanitizeHtml(html))).toBe(expected);
    expect(normalize(fallbackSanitize(html))).toBe(expected);
  });

  it("keeps the anchor of [[#Open]] working after sanitising", () => {
    const root = parse(sanitizeHtml(renderMarkdown("# Open\n\n[[#Open]]")));
    expect(root.querySelector("h1")!.id).toBe("open");
    expect(root.querySelector("a")!.getAttribute("href")).toBe("#open");
  });
});

// The addresses that embeds carry in data attributes become frames later, so
// only the schemes the renderer writes survive: never scheme-relative or
// scheme-less values, which a frame would resolve against the page.
const FRAME_SOURCES: Array<[string, boolean]> = [
  ["asset://localhost/a.pdf", true],
  ["blob:https://app/1", true],
  ["https://player.example/v", true],
  ["http://player.example/v", true],
  ["data:image/png;base64,AAAA", true],
  ["//evil.example/page.html", false],
  ["\\/\\/evil.example/page.html", false],
  [" //evil.example/page.html", false],
  ["evil.example/page.html", false],
  ["a.pdf", false],
  ["", false],
  ["javascript:alert(1)", false],
  ["data:text/html,x", false],
  ["file:///etc/passwd", false],
];

describe.each(PATHS)("frame sources in data attributes through %s", (_name, sanitize) => {
  it.each(FRAME_SOURCES)("%j kept: %s", (value, kept) => {
    const html = `<div class="cr-embed cr-embed-pdf" data-src="${value}"></div><div class="cr-web-embed" data-url="${value}"></div>`;
    const fragment = parse(sanitize(html));
    expect(fragment.querySelector("[data-src]")?.getAttribute("data-src") ?? null).toBe(kept ? value : null);
    expect(fragment.querySelector("[data-url]")?.getAttribute("data-url") ?? null).toBe(kept ? value : null);
    expect(isRenderedSourceUrl(value)).toBe(kept);
  });
});

describe("URL checks", () => {
  it.each([
    ["https://a.example/x", true, true],
    ["mailto:a@b.example", true, false],
    ["tel:+123", true, false],
    ["blob:https://a/b", false, true],
    ["asset://localhost/x.png", false, true],
    ["relative/path.png", true, true],
    ["#anchor", true, true],
    ["data:image/png;base64,AAAA", false, true],
    ["data:image/svg+xml,<svg>", false, false],
    ["data:text/html,x", false, false],
    ["javascript:alert(1)", false, false],
    ["  JAVA\u00adSCRIPT:alert(1)", false, false],
    ["file:///etc/passwd", false, false],
  ])("%s", (url, link, source) => {
    expect(isSafeLinkUrl(url)).toBe(link);
    expect(isSafeSourceUrl(url)).toBe(source);
  });

  it("returns nothing for empty or non-string input", () => {
    expect(sanitizeHtml("")).toBe("");
    expect(sanitizeHtml(undefined as unknown as string)).toBe("");
    expect(fallbackSanitize(null as unknown as string)).toBe("");
  });
});
