import { describe, expect, it } from "vitest";
import { linkKeysOf } from "../src/indexRecords";
import { filedLinkKeys } from "../src/indexStore";

const link = (target: string, external = false) => ({ target, external });

/** The keys as the link map files them: each of a link's keys without a final ".md" (kept when that leaves nothing but it). */
function filedFromLinkKeys(links: { target: string; external: boolean }[]): string[] {
  const keys = new Set<string>();
  for (const one of links) for (const key of linkKeysOf(one)) keys.add(key.length > 3 && key.endsWith(".md") ? key.slice(0, -3) : key);
  return [...keys];
}

describe("filedLinkKeys", () => {
  it.each([
    ["Folder/Note.MD", ["note"]],
    ["Note", ["note"]],
    ["a\\b\\Pic.PNG", ["pic.png"]],
    ["  spaced name.md  ", ["spaced name"]],
    ["a.md", ["a"]],
    [".md", [".md"]],
    [".md.md", [".md"]],
    ["x.md.md", ["x", "x.md"]],
    ["Deep\\x.MD.md", ["x", "x.md"]],
    ["report.pdf", ["report.pdf"]],
    ["folder/", []],
    ["", []],
  ])("%j files %j, as its keys do", (target, expected) => {
    expect([...filedLinkKeys([link(target)])]).toEqual(expected);
    expect(filedFromLinkKeys([link(target)])).toEqual(expected);
  });

  it("files each key of a note's links once, in the order the links come, and no external link", () => {
    const links = [link("b"), link("https://example.com/a.md", true), link("A.md"), link("a"), link("x.md.md"), link("dir/x.md"), link("b.md")];
    expect([...filedLinkKeys(links)]).toEqual(["b", "a", "x", "x.md"]);
    expect([...filedLinkKeys(links)]).toEqual(filedFromLinkKeys(links));
  });
});
