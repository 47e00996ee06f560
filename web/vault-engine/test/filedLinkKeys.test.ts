import { describe, expect, it } from "vitest";
import { linkKeysOf } from "../src/indexRecords";
import { filedLinkKeys, visitFiledLinkKeys } from "../src/indexStore";
import { PathMultiMap } from "../src/pathMultiMap";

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

  it("are filed link by link, repeats and all, into the same map as from each note's set of them", () => {
    // Notes whose links give keys again (a name and its ".md" form, letter case), a key held by more notes than a short list keeps.
    const notes = Array.from({ length: 12 }, (_, n) => ({
      path: `n${n}.md`,
      links: [link("Hub"), link(`own ${n % 3}`), link("hub.md"), link(`Own ${n % 3}.md`), link("x.md.md"), link("x.md")],
    }));
    const fromSets = new PathMultiMap();
    const linkByLink = new PathMultiMap();
    for (const note of notes) {
      for (const key of filedLinkKeys(note.links)) fromSets.add(key, note.path);
      const visited: string[] = [];
      visitFiledLinkKeys(note.links, (key) => {
        visited.push(key);
        linkByLink.add(key, note.path);
      });
      expect(new Set(visited)).toEqual(filedLinkKeys(note.links));
      expect(visited.length).toBeGreaterThan(filedLinkKeys(note.links).size);
    }
    const entries = (map: PathMultiMap) => [...map.entries()].map(([key, paths]) => [key, [...paths]]).sort();
    expect(entries(linkByLink)).toEqual(entries(fromSets));
    expect(linkByLink.count("hub")).toBe(12);
    expect(linkByLink.count("own 1")).toBe(4);
  });
});
