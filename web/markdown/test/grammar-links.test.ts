import { describe, expect, test } from "vitest";
import { generateCorpus } from "../../../bench/parse/corpus";
import {
  classifyLinkDestination,
  decodeLinkPath,
  parseLinkSubpath,
  parseMarkdownLink,
  parseNote,
  parseNoteLinks,
  parseWikilink,
  type NoteLink,
} from "@corvane/markdown";

type LinkShape = Partial<Pick<NoteLink, "kind" | "embed" | "target" | "external" | "subpath" | "alias" | "size">>;

function shape(link: NoteLink | null): LinkShape | null {
  if (!link) return null;
  const { kind, embed, target, external, subpath, alias, size } = link;
  return { kind, embed, target, external, subpath, alias, size };
}

describe("wikilinks", () => {
  test.each<[string, LinkShape | null]>([
    ["[[Note]]", { kind: "wikilink", embed: false, target: "Note", external: false }],
    ["[[ Note ]]", { kind: "wikilink", embed: false, target: "Note", external: false }],
    ["[[a|b|c]]", { kind: "wikilink", embed: false, target: "a", external: false, alias: "b|c" }],
    ["![[a|b|c]]", { kind: "wikilink", embed: true, target: "a", external: false, alias: "b|c" }],
    ["![[a|b|300]]", { kind: "wikilink", embed: true, target: "a", external: false, alias: "b", size: { width: 300 } }],
    ["![[pic.png|300x200]]", { kind: "wikilink", embed: true, target: "pic.png", external: false, size: { width: 300, height: 200 } }],
    ["![[pic.png|123456]]", { kind: "wikilink", embed: true, target: "pic.png", external: false, alias: "123456" }],
    ["[[a|300]]", { kind: "wikilink", embed: false, target: "a", external: false, alias: "300" }],
    ["[[a\\|b]]", { kind: "wikilink", embed: false, target: "a", external: false, alias: "b" }],
    ["[[Note#Heading]]", { kind: "wikilink", embed: false, target: "Note", external: false, subpath: { heading: "Heading" } }],
    ["[[Note#^block-1]]", { kind: "wikilink", embed: false, target: "Note", external: false, subpath: { block: "block-1" } }],
    ["[[#Local heading]]", { kind: "wikilink", embed: false, target: "", external: false, subpath: { heading: "Local heading" } }],
    ["[[Note#A#B]]", { kind: "wikilink", embed: false, target: "Note", external: false, subpath: { heading: "B" } }],
    ["[[]]", null],
    ["[[#]]", null],
    ["[[a[b]]", null],
    ["[[a\nb]]", null],
    ["[[a]", null],
    ["[a]]", null],
  ])("%j", (source, expected) => {
    expect(shape(parseWikilink(source, 0))).toEqual(expected);
  });

  test("records the source text and its range, and stops at the limit", () => {
    const text = "see [[Target|shown]] here";
    const link = parseWikilink(text, 4, text.length, 7)!;
    expect(link).toMatchObject({ raw: "[[Target|shown]]", start: 4, end: 20, line: 7 });
    expect(parseWikilink(text, 4, 19)).toBeNull();
  });

  test("closing brackets on a later line leave plain text", () => {
    expect(parseNote("[[open\nclose]]").links).toEqual([]);
  });
});

describe("Markdown links", () => {
  test.each<[string, LinkShape | null]>([
    ["[text](Note.md)", { kind: "markdown", embed: false, target: "Note.md", external: false, alias: "text" }],
    ["[text](My%20Note.md)", { kind: "markdown", embed: false, target: "My Note.md", external: false, alias: "text" }],
    ["[t](<My Note.md>)", { kind: "markdown", embed: false, target: "My Note.md", external: false, alias: "t" }],
    ["[t](a%ZZb%20c.md)", { kind: "markdown", embed: false, target: "a%ZZb c.md", external: false, alias: "t" }],
    ["[t](bad%E2%82.md)", { kind: "markdown", embed: false, target: "bad%E2%82.md", external: false, alias: "t" }],
    ["[t](Note.md#Some%20Heading)", { kind: "markdown", embed: false, target: "Note.md", external: false, alias: "t", subpath: { heading: "Some Heading" } }],
    ["[t](Note.md#^blk)", { kind: "markdown", embed: false, target: "Note.md", external: false, alias: "t", subpath: { block: "blk" } }],
    ["[t](#Heading)", { kind: "markdown", embed: false, target: "", external: false, alias: "t", subpath: { heading: "Heading" } }],
    ["[t](https://example.com/a%20b#x)", { kind: "markdown", embed: false, target: "https://example.com/a%20b#x", external: true, alias: "t" }],
    ["[t](mailto:me@example.com)", { kind: "markdown", embed: false, target: "mailto:me@example.com", external: true, alias: "t" }],
    ["[t](//cdn.example.com/x)", { kind: "markdown", embed: false, target: "//cdn.example.com/x", external: true, alias: "t" }],
    ["[t](c:/x.md)", { kind: "markdown", embed: false, target: "c:/x.md", external: false, alias: "t" }],
    ["[t](a(b)c.md)", { kind: "markdown", embed: false, target: "a(b)c.md", external: false, alias: "t" }],
    ["[t](a\\(b.md)", { kind: "markdown", embed: false, target: "a(b.md", external: false, alias: "t" }],
    ['[t](Note.md "Title")', { kind: "markdown", embed: false, target: "Note.md", external: false, alias: "t" }],
    ["[t]( Note.md 'Title' )", { kind: "markdown", embed: false, target: "Note.md", external: false, alias: "t" }],
    ["[t](Note.md (Title))", { kind: "markdown", embed: false, target: "Note.md", external: false, alias: "t" }],
    ["[a [nested] b](x.md)", { kind: "markdown", embed: false, target: "x.md", external: false, alias: "a [nested] b" }],
    ["[a `]` b](x.md)", { kind: "markdown", embed: false, target: "x.md", external: false, alias: "a `]` b" }],
    ["[](x.md)", { kind: "markdown", embed: false, target: "x.md", external: false }],
    ["![Logo|200](logo.png)", { kind: "markdown", embed: true, target: "logo.png", external: false, alias: "Logo", size: { width: 200 } }],
    ["![|100x50](logo.png)", { kind: "markdown", embed: true, target: "logo.png", external: false, size: { width: 100, height: 50 } }],
    ["[t]()", null],
    ["[t](<>)", null],
    ["[t](#)", null],
    ["[t](a(b.md)", null],
    ["[t](<a<b>)", null],
    ["[t](a b)", null],
    ["[t] (x.md)", null],
    ["[t](x.md", null],
    ['[t](x.md "open)', null],
  ])("%j", (source, expected) => {
    expect(shape(parseMarkdownLink(source, 0))).toEqual(expected);
  });

  test("a link does not run over a line break", () => {
    expect(parseMarkdownLink("[a\nb](x.md)", 0)).toBeNull();
    expect(parseMarkdownLink("[a](x\n.md)", 0)).toBeNull();
  });
});

describe("link pieces", () => {
  test.each([
    ["", undefined],
    ["  ", undefined],
    ["^", undefined],
    ["^ id ", { block: "id" }],
    [" Heading ", { heading: "Heading" }],
    ["A # B #", { heading: "B" }],
    ["##", undefined],
  ])("subpath %j", (text, expected) => {
    expect(parseLinkSubpath(text)).toEqual(expected);
  });

  test("percent decoding keeps the escapes that do not decode", () => {
    expect(decodeLinkPath("a%20b")).toBe("a b");
    expect(decodeLinkPath("100%")).toBe("100%");
    expect(decodeLinkPath("%C3%A9t%C3%A9%FF")).toBe("été%FF");
  });

  test("destinations with a scheme or starting with // are external and kept whole", () => {
    expect(classifyLinkDestination("obsidian://open?x=%20")).toEqual({ external: true, target: "obsidian://open?x=%20" });
    expect(classifyLinkDestination("x:y")).toEqual({ external: false, target: "x:y" });
    expect(classifyLinkDestination("#")).toBeNull();
  });
});

describe("links alone", () => {
  test("are the links of the whole parse, frontmatter and body, in order", () => {
    const texts = [
      "---\nup: \"[[Parent]]\"\nrelated:\n  - \"[[A#H]]\"\n---\nBody [[B|b]] and ![[img.png|20]] and [md](C.md#^x).\n",
      "---\nbroken: [\n---\n[[Still here]]\n",
      "```\n[[in code]]\n```\n%% [[in comment]] %%\n> [!note] [[in callout]]\n| [[a\\|b]] | c |\n|---|---|\n",
      "",
      ...generateCorpus({ notes: 150, seed: 3 }).map((note) => note.text),
    ];
    for (const text of texts) expect(parseNoteLinks(text), text.slice(0, 60)).toEqual(parseNote(text).links);
    expect(parseNoteLinks(texts[0]).map((link) => link.target)).toEqual(["Parent", "A", "B", "img.png", "C.md"]);
  });
});
