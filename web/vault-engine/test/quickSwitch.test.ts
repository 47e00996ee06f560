import { describe, expect, it } from "vitest";
import { SwitchRanker, rankSwitchCandidates, type SwitchCandidate } from "../src/quickSwitch";
import { TestVaultFs, makeEngine } from "./engineFixtures";

function candidate(path: string, mtimeMs: number, aliases: string[] = []): SwitchCandidate {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const isNote = name.endsWith(".md");
  return {
    path,
    name,
    stem: name.replace(/\.[^.]*$/, ""),
    folder: path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "",
    aliases,
    isNote,
    mtimeMs,
  };
}

const candidates = [
  candidate("Projects/Garden.md", 10),
  candidate("Daily/2024-01-01.md", 40),
  candidate("Notes/Recipes.md", 30, ["Cooking book"]),
  candidate("Attachments/garden.png", 20),
  candidate("Old/Gardening tips.md", 5),
];

describe("rankSwitchCandidates", () => {
  it("lists recent files first in recency order, then the newest", () => {
    const ranked = rankSwitchCandidates(candidates, "  ", ["Old/Gardening tips.md", "Projects/Garden.md", "Old/Gardening tips.md"]);
    expect(ranked.map((entry) => entry.candidate.path)).toEqual([
      "Old/Gardening tips.md",
      "Projects/Garden.md",
      "Daily/2024-01-01.md",
      "Notes/Recipes.md",
      "Attachments/garden.png",
    ]);
    expect(ranked[0].score).toBe(1_000_000);
    expect(ranked[1].score).toBe(999_999);
  });

  it("ranks by name, lets aliases count at 0.9 and gives recent files a bonus", () => {
    const ranked = rankSwitchCandidates(candidates, "garden");
    expect(ranked.map((entry) => entry.candidate.path)).toEqual([
      "Projects/Garden.md",
      "Attachments/garden.png",
      "Old/Gardening tips.md",
    ]);
    const alias = rankSwitchCandidates(candidates, "cooking")[0];
    expect(alias).toMatchObject({ via: "alias", alias: "Cooking book" });
    const boosted = rankSwitchCandidates(candidates, "garden", ["Old/Gardening tips.md"]);
    const plain = ranked.find((entry) => entry.candidate.path === "Old/Gardening tips.md")!.score;
    expect(boosted.find((entry) => entry.candidate.path === "Old/Gardening tips.md")!.score).toBeCloseTo(plain + 30);
  });

  it("ranks a query with a slash by the path alone, at 0.6", () => {
    const ranked = rankSwitchCandidates(candidates, "proj/gard");
    expect(ranked[0]).toMatchObject({ via: "path", ranges: [] });
    expect(ranked[0].candidate.path).toBe("Projects/Garden.md");
    expect(rankSwitchCandidates(candidates, "garden/").every((entry) => entry.via === "path")).toBe(true);
  });
});

describe("quickSwitch", () => {
  it("offers notes and canvases (files on request) as suggestions", async () => {
    const fs = new TestVaultFs({
      "Notes/Recipes.md": "---\naliases: [Cooking book]\n---\n",
      "Board.canvas": "{}",
      "Attachments/recipes.png": "p",
    });
    const engine = makeEngine(fs);
    await engine.open();
    expect(engine.quickSwitch("recipes")).toEqual([
      { kind: "note", path: "Notes/Recipes.md", title: "Recipes", detail: "Notes/", insertText: "Notes/Recipes", score: expect.any(Number), matchRanges: [[0, 7]] },
    ]);
    expect(engine.quickSwitch("recipes", { includeAttachments: true }).map((entry) => entry.path)).toEqual([
      "Notes/Recipes.md",
      "Attachments/recipes.png",
    ]);
    expect(engine.quickSwitch("cooking")[0]).toMatchObject({ kind: "alias", title: "Cooking book", detail: "→ Recipes" });
    expect(engine.quickSwitch("", { limit: 0 })).toHaveLength(1);
    expect(engine.quickSwitch("board")[0]).toMatchObject({ kind: "file", title: "Board.canvas", insertText: "Board.canvas" });
    const first = engine.switchCandidates(false);
    expect(engine.switchCandidates(false)).toBe(first);
    await engine.close();
  });
});

describe("the switch ranker", () => {
  it("answers what ranking every candidate answers, keystroke by keystroke, narrowing and widening again", () => {
    const many: SwitchCandidate[] = [...candidates, candidate("ΣΟΦΙΑ/Σοφία notes.md", 7), candidate("Work/Plan for garden/Draft.md", 12, ["Gardening plan"])];
    const words = ["garden", "kara", "gard plan", "work/pl", "σοφ", "ga"];
    for (let i = 0; i < 60; i++) many.push(candidate(`Folder ${i % 7}/${words[i % words.length]} note ${i}.md`, i, i % 5 === 0 ? [`alias ${i}`] : []));
    const ranker = new SwitchRanker(many);
    const typed: string[] = [];
    for (const word of [...words, "gardening tips", "g", "alias 1"]) {
      for (let length = 0; length <= word.length; length++) typed.push(word.slice(0, length));
      typed.push(word.slice(0, -2), word + "/", word + " x");
    }
    const recents = ["Projects/Garden.md", "Folder 3/kara note 3.md"];
    for (const query of typed) {
      const expected = rankSwitchCandidates(many, query, recents).slice(0, 7);
      expect(ranker.rank(query, recents, 7), query).toEqual(expected);
    }

    // The next ranker takes over the texts of the candidates that stayed, and the old one still answers for its own list.
    const changed = [...many];
    changed[3] = candidate("Renamed/garden kara.md", 99, ["plan of the garden"]);
    changed[40] = { ...changed[40], aliases: ["σοφία garden"], mtimeMs: 500 };
    const following = SwitchRanker.following(ranker, changed);
    for (const query of typed) {
      expect(following.rank(query, recents, 7), query).toEqual(rankSwitchCandidates(changed, query, recents).slice(0, 7));
      expect(ranker.rank(query, recents, 7), query).toEqual(rankSwitchCandidates(many, query, recents).slice(0, 7));
    }

    // A candidate that now holds the word whole is found although the list is full of others that do.
    const zetas = Array.from({ length: 12 }, (_, i) => candidate(`Z/zeta note ${i}.md`, i));
    zetas.push(candidate("Other/unrelated.md", 1));
    const zetaRanker = new SwitchRanker(zetas);
    zetaRanker.rank("zeta", [], 5);
    const renamed = [...zetas];
    renamed[12] = candidate("Other/zeta.md", 50);
    const after = SwitchRanker.following(zetaRanker, renamed).rank("zeta", [], 5);
    expect(after[0].candidate.path).toBe("Other/zeta.md");
    expect(after).toEqual(rankSwitchCandidates(renamed, "zeta").slice(0, 5));
  });
});
