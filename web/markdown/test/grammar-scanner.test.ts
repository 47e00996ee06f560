import { describe, expect, test } from "vitest";
import { normalizeTag, parseNote, scanMarkdown, type SkipKind } from "@corvane/markdown";

function tagsOf(text: string): string[] {
  return parseNote(text).inlineTags.map((tag) => tag.tag);
}

function skipped(text: string, kind: SkipKind): string[] {
  return scanMarkdown(text, 0, 0, { collectSkips: true })
    .skips.filter((skip) => skip.kind === kind)
    .map((skip) => text.slice(skip.start, skip.end));
}

describe("tags", () => {
  test.each<[string, string[]]>([
    ["#tag", ["tag"]],
    ["a #Tag b", ["tag"]],
    ["#2024", []],
    ["#2024/plan", ["2024/plan"]],
    ["#Plan/2024/", ["plan/2024"]],
    ["#a-", ["a"]],
    ["#Éte", ["éte"]],
    ["#ÉTÉ/Été", ["été/été"]],
    ["#日本語", ["日本語"]],
    ["#🚀launch", ["🚀launch"]],
    ["word#tag", []],
    ["(#tag)", ["tag"]],
    ['"#quoted"', ["quoted"]],
    ["x,#a;#b", ["a", "b"]],
    ["#a#b", ["a"]],
    ["#", []],
    ["# heading", []],
    ["#/lead", ["lead"]],
    ["#a//b", ["a/b"]],
    ["`#code` #real", ["real"]],
    ["[#in link text](x.md)", []],
    ["[[Note#heading]]", []],
    ["https://example.com/#frag", []],
    ["%% #hidden %% #shown", ["shown"]],
    ["$#x$ #y", ["y"]],
  ])("%j", (text, expected) => {
    expect(tagsOf(text)).toEqual(expected);
  });

  test("positions and lines of inline tags", () => {
    const note = parseNote("---\ntags: fm\n---\nfirst\nsee #one and #two");
    expect(note.inlineTags).toEqual([
      { tag: "one", line: 4, start: 27, end: 31 },
      { tag: "two", line: 4, start: 36, end: 40 },
    ]);
  });

  test.each([
    ["Tag", "tag"],
    ["#Project", "project"],
    ["  my tag ", "my-tag"],
    ["a//b/", "a/b"],
    ["123", ""],
    ["Café", "café"],
    ["a$b", "ab"],
    ["!!!", ""],
  ])("normalizeTag(%j)", (text, expected) => {
    expect(normalizeTag(text)).toBe(expected);
  });
});

describe("headings", () => {
  test.each<[string, Array<[number, string, number]>]>([
    ["# One", [[1, "One", 0]]],
    ["###### Six", [[6, "Six", 0]]],
    ["####### Seven", []],
    ["#NoSpace", []],
    ["   ## Indented", [[2, "Indented", 0]]],
    ["    # code", []],
    ["## Closing ##", [[2, "Closing", 0]]],
    ["## Hash#tag ##  ", [[2, "Hash#tag", 0]]],
    ["# ##", [[1, "", 0]]],
    ["#", [[1, "", 0]]],
    ["Para line\n===", [[1, "Para line", 0]]],
    ["first\n> second\n---", [[2, "first second", 0]]],
    ["text\n\n===", []],
    ["===", []],
    ["- item\n---", []],
    ["intro\n\nLine one\n  line two\n--- ", [[2, "Line one line two", 2]]],
    ["# **Bold** [[Note|alias]] `code`", [[1, "Bold alias code", 0]]],
    ["```\n# not a heading\n```\n# Real", [[1, "Real", 3]]],
  ])("%j", (text, expected) => {
    expect(parseNote(text).headings.map((heading) => [heading.level, heading.text, heading.line])).toEqual(expected);
  });

  test("slugs are unique within the note", () => {
    const note = parseNote("# Notes\n## Notes\n### Notes\n# Notes 1\n#\n# ");
    expect(note.headings.map((heading) => heading.slug)).toEqual(["notes", "notes-1", "notes-2", "notes-1-1", "section", "section-1"]);
  });
});

describe("block ids", () => {
  test("block text comes from the paragraph, the list item or the previous run", () => {
    const text = [
      "A paragraph",
      "that ends here ^para",
      "",
      "> quoted line",
      "> and more",
      "",
      "^quote",
      "- item text ^item",
      "# Heading ^ignored",
      "again ^para",
      "",
    ].join("\n");
    expect(parseNote(text).blocks).toEqual([
      { id: "para", line: 1, text: "A paragraph\nthat ends here" },
      { id: "quote", line: 6, text: "quoted line\nand more" },
      { id: "item", line: 7, text: "item text" },
    ]);
  });

  test.each<[string, string[]]>([
    ["text ^abc-1", ["abc-1"]],
    ["text ^abc  ", ["abc"]],
    ["text ^abc more", []],
    ["text^abc", []],
    ["text ^ab_c", []],
    ["^", []],
    ["`code ^x`", []],
    ["    ^indented-code", []],
  ])("%j", (text, ids) => {
    expect(parseNote(text).blocks.map((block) => block.id)).toEqual(ids);
  });

  test.each<[string, string]>([
    ["> a quoted line ^q", "a quoted line"],
    ["> > nested quote ^q", "nested quote"],
    ["one line ending in CRLF ^q\r\n", "one line ending in CRLF"],
    ["> quoted\r\n^q\r\n", "quoted"],
    ["first\r\nsecond ^q", "first\nsecond"],
  ])("the text of the block in %j", (text, blockText) => {
    expect(parseNote(text).blocks.map((block) => block.text)).toEqual([blockText]);
  });

  test("a block id first on a note without an earlier run has empty text", () => {
    expect(parseNote("^solo").blocks).toEqual([{ id: "solo", line: 0, text: "" }]);
  });
});

describe("tasks", () => {
  test.each<[string, Array<{ done: boolean; status: string; text: string }>]>([
    ["- [ ] open", [{ done: false, status: " ", text: "open" }]],
    ["- [x] done", [{ done: true, status: "x", text: "done" }]],
    ["* [/] half", [{ done: true, status: "/", text: "half" }]],
    ["1. [X]   numbered  ", [{ done: true, status: "X", text: "numbered" }]],
    ["12) [-] cancelled", [{ done: true, status: "-", text: "cancelled" }]],
    ["- [ ]", [{ done: false, status: " ", text: "" }]],
    ["  - [>] nested [[Link]]", [{ done: true, status: ">", text: "nested [[Link]]" }]],
    ["> - [ ] quoted", [{ done: false, status: " ", text: "quoted" }]],
    ["- [🙂] emoji", [{ done: true, status: "🙂", text: "emoji" }]],
    ["- [ ]no blank", []],
    ["- [xx] two", []],
    ["-[ ] no marker blank", []],
    ["[ ] no marker", []],
    ["1234567890. [ ] too many digits", []],
    ["```\n- [ ] in code\n```", []],
  ])("%j", (text, expected) => {
    const tasks = parseNote(text).tasks;
    expect(tasks.map(({ done, status, text: taskText }) => ({ done, status, text: taskText }))).toEqual(expected);
  });

  test("task lines are note lines", () => {
    expect(parseNote("---\na: 1\n---\n\n- [ ] t").tasks[0].line).toBe(4);
  });
});

describe("code, math and comments", () => {
  test("fences hide everything until their closer", () => {
    const text = "```js\n[[hidden]] #hidden\n``\n```\n[[shown]]";
    expect(parseNote(text).links.map((link) => link.target)).toEqual(["shown"]);
    expect(skipped(text, "code")).toEqual(["```js\n[[hidden]] #hidden\n``\n```"]);
  });

  test("a tilde fence needs a closer as long as its opener", () => {
    expect(parseNote("~~~~\n~~~\n#a\n~~~~\n#b").inlineTags.map((tag) => tag.tag)).toEqual(["b"]);
  });

  test("a backtick fence line with another backtick is no fence", () => {
    expect(parseNote("```a`b\n#tag").inlineTags.map((tag) => tag.tag)).toEqual(["tag"]);
  });

  test("a fence opened inside a blockquote ends when the quote ends", () => {
    const text = "> ```\n> #inside\nafter #outside";
    expect(parseNote(text).inlineTags.map((tag) => tag.tag)).toEqual(["outside"]);
    expect(skipped(text, "code")).toEqual(["```\n> #inside"]);
  });

  test("an unclosed fence runs to the end of the note", () => {
    const text = "a\n```\n#x\n[[y]]";
    expect(parseNote(text).links).toEqual([]);
    expect(skipped(text, "code")).toEqual(["```\n#x\n[[y]]"]);
  });

  test("indented code follows a blank line but not a paragraph line", () => {
    expect(tagsOf("para\n\n    #code")).toEqual([]);
    expect(tagsOf("para\n    #continued")).toEqual(["continued"]);
    expect(tagsOf("- item\n\n    #in-list")).toEqual(["in-list"]);
  });

  test("code spans may continue over the lines of a paragraph", () => {
    const text = "a `code\n#not-a-tag` #tag\n\nb `open\n\n#after";
    expect(tagsOf(text)).toEqual(["tag", "after"]);
    expect(skipped(text, "code")).toEqual(["`code\n#not-a-tag`"]);
  });

  test("a code span does not continue past a line that interrupts the paragraph", () => {
    expect(tagsOf("a `open\n- item #x `")).toEqual(["x"]);
  });

  test.each<[string, string[]]>([
    ["$x$", ["$x$"]],
    ["costs $5 and $10 today", []],
    ["$a$5 and more$", ["$a$5 and more$"]],
    ["$ a$", []],
    ["$a `b$`", []],
    ["$$E = mc^2$$", ["$$E = mc^2$$"]],
    ["$$$$", []],
    ["$a \\$ b$", ["$a \\$ b$"]],
  ])("inline math in %j", (text, expected) => {
    expect(skipped(text, "math")).toEqual(expected);
  });

  test("a display math block hides its lines", () => {
    const text = "$$\n#a [[b]]\n$$ #c";
    expect(tagsOf(text)).toEqual(["c"]);
    expect(parseNote(text).links).toEqual([]);
    expect(skipped(text, "math")).toEqual(["$$\n#a [[b]]\n$$"]);
  });

  test("comments hide links and tags, closed on their line or a later one", () => {
    const text = "a %%#one%% #two %%\n[[hidden]]\nstill %% #three\nend %% unclosed\n#four";
    expect(tagsOf(text)).toEqual(["two", "three"]);
    expect(parseNote(text).links).toEqual([]);
    expect(skipped(text, "comment")).toEqual(["%%#one%%", "%%\n[[hidden]]\nstill %%", "%% unclosed\n#four"]);
  });

  test("bare URLs are skipped but are not links", () => {
    const text = "see https://example.com/a_(b)). and (http://x.io/p), not ab:// or 1h://x";
    expect(skipped(text, "url")).toEqual(["https://example.com/a_(b)", "http://x.io/p"]);
    expect(parseNote(text).links).toEqual([]);
  });

  test("skips are collected only when asked", () => {
    expect(scanMarkdown("`a` [[b]] #c").skips).toEqual([]);
    expect(skipped("`a` [[b]] #c", "link")).toEqual(["[[b]]"]);
  });
});

describe("links in the body", () => {
  test("links keep text order with lines and ranges, and link text is scanned again", () => {
    const text = "x ![[img.png|100]]\n[see [[Inner]] #no](Target.md) and [[Last]]";
    const links = parseNote(text).links;
    expect(links.map((link) => [link.kind, link.target, link.line, text.slice(link.start, link.end) === link.raw])).toEqual([
      ["wikilink", "img.png", 0, true],
      ["markdown", "Target.md", 1, true],
      ["wikilink", "Inner", 1, true],
      ["wikilink", "Last", 1, true],
    ]);
    expect(parseNote(text).tags).toEqual([]);
  });

  test("escaped brackets start no link", () => {
    expect(parseNote("\\[[a]] \\[b](c.md)").links).toEqual([]);
  });
});

describe("scanMarkdown on its own", () => {
  test("starts at the given offset and line and keeps raw heading text", () => {
    const text = "---\na: 1\n---\n# **Raw** [[x]]\nbody";
    const scan = scanMarkdown(text, 13, 3);
    expect(scan.headings).toEqual([{ level: 1, text: "**Raw** [[x]]", line: 3, slug: "" }]);
    expect(scan.links.map((link) => [link.line, link.start])).toEqual([[3, 23]]);
  });

  test("comment ranges for comment stripping", () => {
    const text = "a %%x%% b\n```\n%% in code %%\n```\n%% open\nto the end";
    const comments = scanMarkdown(text, 0, 0, { collectSkips: true }).skips.filter((skip) => skip.kind === "comment");
    expect(comments.map((skip) => [skip.start, skip.end])).toEqual([
      [2, 7],
      [32, text.length],
    ]);
  });
});
