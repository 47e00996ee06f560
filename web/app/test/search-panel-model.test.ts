import type { SearchHit } from "@corvane/vault-engine";
import { describe, expect, it } from "vitest";
import { MAX_RECENT_SEARCHES, clearRecentSearches, readRecentSearches, rememberSearch, type RecentSearchStorage } from "../src/panels/search/recentSearches";
import { listedMatches, searchResultsText, searchRows, searchStatus, searchSummary, tagSearchQuery } from "../src/panels/search/searchRows";
import { openMemoryVault } from "./explorer-fixtures";

function memoryStorage(): RecentSearchStorage & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

describe("recent searches", () => {
  it("keeps 12 per vault, newest first, a repeat moving up", () => {
    const storage = memoryStorage();
    for (let index = 1; index <= 13; index += 1) rememberSearch(storage, "A", `q${index}`);
    let list = readRecentSearches(storage, "A");
    expect(list).toHaveLength(MAX_RECENT_SEARCHES);
    expect(list[0]).toBe("q13");
    expect(list).not.toContain("q1");
    list = rememberSearch(storage, "A", "  q5 ");
    expect(list.slice(0, 2)).toEqual(["q5", "q13"]);
    expect(list.filter((entry) => entry === "q5")).toHaveLength(1);
    expect(rememberSearch(storage, "A", "   ")).toEqual(list);
    expect(readRecentSearches(storage, "B")).toEqual([]);
    rememberSearch(storage, "B", "other");
    expect(storage.data.get("corvane:panels:recent-searches:B")).toBe('["other"]');
    clearRecentSearches(storage, "A");
    expect(readRecentSearches(storage, "A")).toEqual([]);
  });

  it.each(["not json", "{}", '["a", 1]', '"text"', "null"])("reads %j as empty", (stored) => {
    const storage = memoryStorage();
    storage.setItem("corvane:panels:recent-searches:V", stored);
    expect(readRecentSearches(storage, "V")).toEqual([]);
  });

  it("ignores storage that throws", () => {
    const failing: RecentSearchStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    };
    expect(readRecentSearches(failing, "V")).toEqual([]);
    expect(rememberSearch(failing, "V", "x")).toEqual(["x"]);
    expect(() => clearRecentSearches(failing, "V")).not.toThrow();
  });
});

describe("search results", () => {
  it("copies five lines for one content match; counts and collapses rows", async () => {
    const { vault } = await openMemoryVault({ "Notes/a.md": "first\nsecond\nthe needle here\n" });
    const hits = vault.search("needle", { limit: 200 });
    expect(searchStatus(hits)).toBe("1 match in 1 file");
    const lines = searchResultsText("needle", hits).split("\n");
    expect(lines).toHaveLength(5);
    expect(lines.slice(0, 4)).toEqual(["Search: needle", "1 match in 1 file", "", "- [[Notes/a]]"]);
    expect(lines[4]).toMatch(/^ {2}- L3: /);
    expect(searchRows(hits, new Set()).map((row) => row.key)).toEqual(["f:Notes/a.md", "m:Notes/a.md:0"]);
    const collapsed = searchRows(hits, new Set(["Notes/a.md"]));
    expect(collapsed.map((row) => row.kind === "file" && [row.key, row.count, row.collapsed])).toEqual([["f:Notes/a.md", 1, true]]);
  });

  it("lists the same rows, counts and matches from hits whose matches are built on demand", async () => {
    const { vault } = await openMemoryVault({
      "Plans/plan.md": "---\naliases: [plan b]\ntags: [plan]\n---\nplan one\n   \nno\nplan two\n",
      "Notes/a.md": "a plan\n".repeat(12),
      "b.md": "nothing here",
      "Plan c.md": "plain",
    });
    const collapsedNone = new Set<string>();
    for (const query of ["plan", "plan -two", "/\\s+/", "tag:#plan", "-zzz"]) {
      const built = vault.search(query, { limit: 200 });
      const onDemand = vault.search(query, { limit: 200, matchesOnDemand: true });
      expect(built.length, query).toBeGreaterThan(0);
      expect(onDemand.every((hit) => hit.matchFields !== undefined)).toBe(true);
      for (const collapsed of [collapsedNone, new Set([built[0]!.path])]) {
        const view = (hits: readonly SearchHit[]) =>
          searchRows(hits, collapsed).map((row) => (row.kind === "file" ? [row.key, row.count, row.collapsed] : [row.key, row.index, row.match]));
        expect(view(onDemand), query).toEqual(view(built));
        for (const row of searchRows(onDemand, collapsed)) if (row.kind === "match") expect(row.match).toBe(listedMatches(row.hit)[row.index]);
      }
      expect(searchSummary(onDemand), query).toEqual(searchSummary(built));
      expect(searchResultsText(query, onDemand)).toBe(searchResultsText(query, built));
    }
  });

  it("says how many were shown at the limit and labels non-content matches", () => {
    const hit = (index: number): SearchHit => ({
      path: `n${index}.md`,
      title: `n${index}`,
      score: 1,
      matches: [
        { field: "title", snippet: `n${index}`, ranges: [] },
        { field: "tag", snippet: "#x", ranges: [] },
        { field: "content", line: 0, snippet: "x", ranges: [] },
      ],
    });
    const hits = Array.from({ length: 200 }, (_, index) => hit(index));
    expect(searchStatus(hits)).toBe("400 matches in 200 files (first 200 shown)");
    const text = searchResultsText("x", hits.slice(0, 1));
    expect(text).toBe("Search: x\n2 matches in 1 file\n\n- [[n0]]\n  - Tag: #x\n  - L1: x");
    expect(searchResultsText("x", hits).split("\n")[1]).toBe("400 matches in 200 files");
  });

  it("runs queries of 10,000 characters or unbalanced quotes, and an invalid regular expression matches nothing", async () => {
    const { vault } = await openMemoryVault({ "a.md": 'text "quoted' });
    for (const query of ["x".repeat(10_000), '"unbalanced', "/[/", "((a", "tag:#", "[status"]) {
      expect(Array.isArray(vault.search(query, { limit: 200 }))).toBe(true);
    }
    expect(vault.search("/[/", { limit: 200 })).toEqual([]);
    expect(tagSearchQuery("#project/alpha")).toBe("tag:#project/alpha");
  });
});
