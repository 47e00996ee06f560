import { describe, expect, test } from "vitest";
import { HeadingSlugger, collapsedPlainText, countWords, escapeHtml, findMentions, inlineToPlainText, plainTextForSearch, slugifyHeading } from "@corvane/markdown";

describe("heading slugs", () => {
  test.each([
    ["Hello World", "hello-world"],
    ["  Padded  ", "padded"],
    ["Café & Co", "café--co"],
    ["Two  spaces", "two--spaces"],
    ["snake_case-and-dash", "snake_case-and-dash"],
    ["Ünïcödé Tïtle!", "ünïcödé-tïtle"],
    ["C++ (2024)?", "c-2024"],
    ["日本語 見出し", "日本語-見出し"],
    ["Tab\there", "tab-here"],
    ["", ""],
  ])("%j", (text, slug) => {
    expect(slugifyHeading(text)).toBe(slug);
  });

  test("a slugger numbers repeats and skips numbers already taken", () => {
    const slugger = new HeadingSlugger();
    expect(["Notes", "Notes", "Notes", "Notes 1", "", "", "!!"].map((text) => slugger.slug(text))).toEqual([
      "notes",
      "notes-1",
      "notes-2",
      "notes-1-1",
      "section",
      "section-1",
      "section-2",
    ]);
    const other = new HeadingSlugger();
    expect([other.slug("A 1"), other.slug("A"), other.slug("A")]).toEqual(["a-1", "a", "a-2"]);
  });
});

describe("countWords", () => {
  test.each<[string, number, number]>([
    ["", 0, 0],
    ["don't", 1, 5],
    ["don\u2019t", 1, 5],
    ["state-of-the-art", 1, 16],
    ["a - b", 2, 5],
    ["-lead trail-", 2, 12],
    ["日本語", 3, 3],
    ["word日本", 3, 6],
    ["a\r\nb", 2, 3],
    ["a\rb", 2, 3],
    ["😀 emoji", 1, 7],
    ["naïve café", 2, 10],
    ["e\u0301t\u00e9", 1, 4],
    ["x・y", 2, 3],
    ["ｱｲｳ", 3, 3],
    ["𠀀𠀁", 2, 2],
    ["1,234.5 items", 4, 13],
  ])("%j", (text, words, chars) => {
    expect(countWords(text)).toEqual({ words, chars });
  });

  test("counts from an offset", () => {
    expect(countWords("---\na: 1\n---\nbody text", 13)).toEqual({ words: 2, chars: 9 });
  });

  test("anything that is not text counts nothing", () => {
    expect(countWords(undefined as unknown as string)).toEqual({ words: 0, chars: 0 });
  });
});

test("escapeHtml escapes the five special characters and nothing else", () => {
  expect(escapeHtml(`<a href="x">Tom & Jerry's</a> é`)).toBe("&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt; é");
  expect(escapeHtml("&amp;")).toBe("&amp;amp;");
  expect(escapeHtml("plain")).toBe("plain");
});

describe("inlineToPlainText", () => {
  test.each([
    ["**bold** and *it* and ***both***", "bold and it and both"],
    ["~~gone~~ ==marked==", "gone marked"],
    ["_under_ and __double__ but snake_case_name", "under and double but snake_case_name"],
    ["* not emphasis *", "* not emphasis *"],
    ["[[Note]] [[Note|Alias]] [[Note#Head]] [[#Local]] [[Note#^blk]]", "Note Alias Note > Head Local Note > blk"],
    ["![[pic.png|300]] ![[pic.png|Shown|300]]", "pic.png Shown"],
    ["[link text](https://x.com) and ![Logo|200](logo.png)", "link text and Logo"],
    ["[a](<with space.md> \"title\")", "a"],
    ["note[^1] here[^long-label]", "note here"],
    ["`  code  ` and ``a ` b``", "code and a ` b"],
    ["<span class=\"x\">html</span><br/>", "html"],
    ["a %%hidden%% b", "a b"],
    ["\\*not emphasis\\* \\[not link](x)", "*not emphasis* [not link](x)"],
    ["[[a\\|b]]", "b"],
    ["  many   spaces\tand\nlines  ", "many spaces and lines"],
  ])("%j", (text, plain) => {
    expect(inlineToPlainText(text)).toBe(plain);
  });
});

describe("plainTextForSearch", () => {
  test("reduces a whole note to one line", () => {
    const text = [
      "# Title #",
      "",
      "> [!note] Callout title",
      "> [!tip]",
      "> quoted **text**",
      "- [ ] task [[Link|alias]]",
      "1. numbered ^blk",
      "[^1]: footnote text",
      "---",
      "| a | b |",
      "|:--|--:|",
      "$$",
      "x^2",
      "$$",
      "```js",
      "  const x = 1;  ",
      "",
      "```",
      "~~~",
      "```",
      "~~~~",
      "after",
    ].join("\r\n");
    expect(plainTextForSearch(text)).toBe("Title Callout title tip quoted text task alias numbered footnote text a b x^2 const x = 1; ``` after");
  });

  test("collapses white space where the plain text keeps it, in code blocks alone", () => {
    const text = "a\u00a0 b\tc | d\n```\nx\t\ty  z\n```\n  e  ";
    expect(plainTextForSearch(text)).toBe("a b c d x\t\ty  z e");
    expect(collapsedPlainText(text)).toBe("a b c d x y z e");
    expect(collapsedPlainText("```\n\u00a0\n```")).toBe("");
  });

  // Lines of plain prose take a shorter way through the pass than lines with
  // markup; the two must agree at every edge between them.
  test.each([
    ["Plain prose, with punctuation: (a/b) - c; d? e! \"q\" 'r' $5 @me #tag.", "Plain prose, with punctuation: (a/b) - c; d? e! \"q\" 'r' $5 @me #tag."],
    ["- A list item", "A list item"],
    ["* Starred item", "Starred item"],
    ["+ Plus item", "Plus item"],
    ["- 1. not a second marker", "1. not a second marker"],
    ["1. A numbered item", "A numbered item"],
    ["12) Another", "Another"],
    ["-no blank after the dash", "-no blank after the dash"],
    ["- - -", ""],
    ["* * *", ""],
    ["# A heading", "A heading"],
    ["###### Six deep", "Six deep"],
    ["####### Seven is text", "####### Seven is text"],
    ["## Closing hashes ##", "Closing hashes"],
    ["## Hash #inside", "Hash #inside"],
    ["#tag at the start", "#tag at the start"],
    ["#  Two blanks", "Two blanks"],
    ["Two  blanks inside", "Two blanks inside"],
    ["Trailing blank ", "Trailing blank"],
    [" Leading blank", "Leading blank"],
    ["Tab\there", "Tab here"],
    ["Bar | inside", "Bar inside"],
    ["Block id ^abc-1", "Block id"],
    ["Caret^inside", "Caret^inside"],
    ["Non-ASCII café", "Non-ASCII café"],
    ["Ends with a colon:", "Ends with a colon:"],
    ["- [ ] task box", "task box"],
    ["$$", ""],
    ["a", "a"],
    ["- x", "x"],
    ["# 1984", "1984"],
  ])("a line %j", (line, plain) => {
    expect(plainTextForSearch(line)).toBe(plain);
    expect(plainTextForSearch(`\`\`\`\ncode\n\`\`\`\n${line}\n`)).toBe(plain === "" ? "code" : `code ${plain}`);
  });

  test.each([
    ["See [[A]] and ![[B#C]] and [[C|alias]]", "See A and B > C and alias"],
    ["[[[D]]] and [[E]", "[D] and [[E]"],
    ["![[img.png|300]] ! [[F]]", "img.png ! F"],
    ["!![[G]]x[[H#^blk]]", "!GxH > blk"],
    ["[[a]][[b]]![[c]]", "abc"],
    ["[[x[y]]] [[]] [[ ]]", "[[x[y]]]"],
    ["text ]] [[ unclosed", "text ]] [[ unclosed"],
    ["[[a\\|b]] and [[c]]]", "b and c]"],
  ])("wikilinks in %j", (text, plain) => {
    expect(inlineToPlainText(text)).toBe(plain);
  });
});

describe("findMentions", () => {
  test("whole-word, case-insensitive, longest first, skipping links, code, tags and URLs", () => {
    const text = "---\ntitle: Alpha\n---\nalpha and Alpha Beta, alphabet, [[Alpha]], `alpha`, #alpha, https://alpha.com\nALPHA  BETA";
    const hits = findMentions(text, ["Alpha", "alpha beta", "  Alpha  "]);
    expect(hits.map((hit) => [hit.needle, hit.line, text.slice(hit.start, hit.end)])).toEqual([
      ["Alpha", 3, "alpha"],
      ["alpha beta", 3, "Alpha Beta"],
      ["alpha beta", 4, "ALPHA  BETA"],
    ]);
  });

  test("a space in a name does not match a line break", () => {
    expect(findMentions("alpha\nbeta", ["alpha beta"])).toEqual([]);
  });

  test("names are literal text, never patterns", () => {
    const text = "a(b and (a+)+$ and aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa! and c.d cxd";
    const hits = findMentions(text, ["(a+)+$", "a(b", "c.d"]);
    expect(hits.map((hit) => text.slice(hit.start, hit.end))).toEqual(["a(b", "(a+)+$", "c.d"]);
  });

  test("Han and kana need no word boundary", () => {
    expect(findMentions("今日は東京へ", ["東京"]).map((hit) => hit.start)).toEqual([3]);
    expect(findMentions("xTokyo Tokyo", ["tokyo"]).map((hit) => hit.start)).toEqual([7]);
  });

  test("nothing to search gives nothing", () => {
    expect(findMentions("", ["a"])).toEqual([]);
    expect(findMentions("a", [])).toEqual([]);
    expect(findMentions("a", ["  "])).toEqual([]);
    expect(findMentions(null as unknown as string, ["a"])).toEqual([]);
  });
});
