import { describe, expect, it } from "vitest";
import { SNIPPET_MAX_CHARS, noteSnippet } from "../src/mobile/noteSnippet";

describe("note snippet", () => {
  it.each([
    ["a heading, then a task with an aliased link", "# T\n- [ ] Call [[Plumber|the plumber]]", "Call the plumber"],
    ["frontmatter is not body", "---\ntitle: x\n---\nBody text", "Body text"],
    ["code, tables, rules and headings are skipped", "```js\nlet a = 1;\n```\n| a | b |\n---\n###### Deep\nKept\n~~~\nhidden\n~~~\nalso kept", "Kept also kept"],
    ["a toggle gives its title, other blocks nothing", ":::toggle Title\ninside\n:::\n:::info", "Title inside"],
    ["quote, callout, list and emphasis marks go", "> [!warning]- **Careful**\n> plain ==mark==\n1. `one`\n2) _two_\n* ~~three~~\n+ [x] [site](https://x.test) and [[Target]]", "Careful plain mark one two three site and Target"],
    ["lines of nothing but markup give nothing", "**\n> \n- \n- [ ]\n>\n__", ""],
    ["HTML stays text", "<b>bold</b> & <img src=x onerror=alert(1)>", "<b>bold</b> & <img src=x onerror=alert(1)>"],
    ["an unclosed fence hides the rest", "before\n```\ncode\nmore code", "before"],
  ])("%s", (_name, text, snippet) => {
    expect(noteSnippet(text)).toBe(snippet);
  });

  it("cuts long text to 109 characters, trimmed, and an ellipsis", () => {
    const lines = ["a".repeat(50), "b".repeat(50), `${"c".repeat(6)} ${"d".repeat(43)}`];
    const joined = lines.join(" ");
    expect(noteSnippet(lines.join("\n"))).toBe(`${joined.slice(0, 109).trimEnd()}…`);
    expect(noteSnippet(`${"x".repeat(7)}\n${"y".repeat(100)} tail`)).toBe(`${"x".repeat(7)} ${"y".repeat(100)}…`);
  });

  it("keeps a 5 MB single-line note to one short snippet", () => {
    const huge = "word ".repeat(1_000_000);
    const snippet = noteSnippet(huge);
    expect(snippet.length).toBeLessThanOrEqual(SNIPPET_MAX_CHARS);
    expect(snippet.endsWith("…")).toBe(true);
  });
});
