// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { htmlToMarkdown } from "../src/paste";

describe("htmlToMarkdown", () => {
  it.each([
    ["links in a list, a javascript: link kept as text", '<ul><li><a href="https://a">A</a></li><li><a href="javascript:x">B</a></li></ul>', "- [A](https://a)\n- B"],
    ["data: links and images dropped to their text", '<p><a href="data:text/html,x">D</a> <img src="data:image/png;base64,AA" alt="i"><img src="https://x/a b).png" alt="a*b"></p>', "D ![a\\*b](https://x/a%20b%29.png)"],
    ["escapes and collapsed white space", "<p>a   *b*\n_c_ [d] `e` \\</p>", "a \\*b\\* \\_c\\_ \\[d\\] \\`e\\` \\\\"],
    ["inline marks with white space outside", "<p>x<b> bold </b>y<em>it</em><del>gone</del><mark>hi</mark><i> </i>z</p>", "x **bold** y*it*~~gone~~==hi== z"],
    ["inline code, empty code and code holding a backtick", "<p><code>a*b</code><code></code> <code>x`y</code></p>", "`a*b` ``x`y``"],
    ["pre with its language, text as it is", '<pre><code class="hl language-ts">let a = *b*;\n  x\n</code></pre>', "```ts\nlet a = *b*;\n  x\n```"],
    ["headings, rules and paragraphs", "<h2> Title </h2><p>one</p><hr><div>two</div>", "## Title\n\none\n\n---\n\ntwo"],
    ["quotes with every line marked", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b"],
    ["ordered and nested lists", "<ol><li>one<ul><li>inner</li></ul></li><li>two</li></ol><p>after</p>", "1. one\n    - inner\n2. two\n\nafter"],
    ["tables padded, with pipes escaped", "<table><tr><th>a|b</th><th>c</th></tr><tr><td>1<br>2</td></tr></table>", "| a\\|b | c |\n| --- | --- |\n| 1 2 |  |"],
    ["scripts, styles and frames dropped with their content", "<style>p{}</style><script>alert(1)</script><iframe>f</iframe><p>kept</p>", "kept"],
    ["links: relative kept, parentheses and spaces encoded, empty dropped", '<a href="/x (1)">X</a> <a href="https://e"> </a><a href="MAILTO:m@e">m</a>', "[X](/x%20(1%29) [m](MAILTO:m@e)"],
  ])("%s", (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });

  it("never runs what the HTML carries", () => {
    const seen = window as unknown as { __pasted?: number };
    const markdown = htmlToMarkdown('<img src=x onerror="window.__pasted=1"><p onclick="window.__pasted=2">t</p><script>window.__pasted=3</script>');
    expect(markdown).toBe("t");
    expect(seen.__pasted).toBeUndefined();
  });

  it("turns lists nested 500 deep into indented items", () => {
    const depth = 500;
    const html = "<ul><li>x".repeat(depth) + "</li></ul>".repeat(depth);
    const lines = htmlToMarkdown(html).split("\n");
    expect(lines).toHaveLength(depth);
    expect(lines[depth - 1]).toBe("    ".repeat(depth - 1) + "- x");
  });

  it("converts 5 MB of text", { timeout: 60_000 }, () => {
    const paragraph = "<p>" + "word ".repeat(200) + "<a href='https://e'>link</a></p>";
    const html = paragraph.repeat(Math.ceil((5 << 20) / paragraph.length));
    const markdown = htmlToMarkdown(html);
    expect(markdown.split("\n\n")).toHaveLength(Math.ceil((5 << 20) / paragraph.length));
    expect(markdown.endsWith("word [link](https://e)")).toBe(true);
  });
});
