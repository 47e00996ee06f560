import { describe, expect, it } from "vitest";
import { cyrb53, fuzzyScore, fuzzyScoreBound, fuzzyScoreLowered, fuzzyScoreTerm, hashPath, VaultError } from "@corvane/shared-types";
import { checkUserPath, defaultVaultConfig, isExcludedPath, isHiddenPath } from "@corvane/vault-engine";
import { formatSettingsJson, parseVaultConfig } from "../src/vaultConfig";
import { shouldIndexPath } from "../src/enginePaths";

describe("hashPath", () => {
  it("matches the published cyrb53 vectors", () => {
    expect(cyrb53("a")).toBe(7929297801672961);
    expect(cyrb53("b")).toBe(8684336938537663);
    expect(cyrb53("revenge")).toBe(4051478007546757);
    expect(cyrb53("revenue", 1)).toBe(8697026808958300);
  });

  it.each([
    ["", "0bdcb81aee8d830bbc3b"],
    ["a", "1c2ba782c97901076634"],
    ["Notes/Daily.md", "0f4183f929de6207b24e"],
    ["é/ü.md", "0b6521b2ea81a9073749"],
  ])("names %j with fixed 20 hex digits", (text, expected) => {
    expect(hashPath(text)).toBe(expected);
  });

  it("is the padded seed-0 hash followed by six digits of the seed-7 hash", () => {
    const text = "Projects/Plan.md";
    expect(hashPath(text)).toBe(
      cyrb53(text, 0).toString(16).padStart(14, "0") + cyrb53(text, 7).toString(16).padStart(14, "0").slice(0, 6),
    );
  });
});

describe("parseVaultConfig", () => {
  it("gives the nine defaults in file order for anything that is not an object", () => {
    for (const raw of [null, [], "text", 3, undefined]) {
      const config = parseVaultConfig(raw);
      expect(config).toEqual(defaultVaultConfig());
      expect(Object.keys(config)).toEqual([
        "newNoteLocation",
        "newNoteFolder",
        "attachmentLocation",
        "attachmentFolder",
        "linkFormat",
        "alwaysUpdateLinks",
        "excludedFolders",
        "snapshotIntervalMs",
        "snapshotsPerNote",
      ]);
    }
  });

  it.each([
    [{ snapshotsPerNote: 0 }, "snapshotsPerNote", 50],
    [{ snapshotsPerNote: 2000 }, "snapshotsPerNote", 1000],
    [{ snapshotsPerNote: 2.7 }, "snapshotsPerNote", 2],
    [{ snapshotsPerNote: Number.POSITIVE_INFINITY }, "snapshotsPerNote", 50],
    [{ snapshotIntervalMs: 0 }, "snapshotIntervalMs", 0],
    [{ snapshotIntervalMs: -1 }, "snapshotIntervalMs", 300000],
    [{ linkFormat: "html" }, "linkFormat", "wikilink"],
    [{ linkFormat: "markdown" }, "linkFormat", "markdown"],
    [{ newNoteLocation: "folder" }, "newNoteLocation", "folder"],
    [{ attachmentLocation: "nowhere" }, "attachmentLocation", "folder"],
    [{ alwaysUpdateLinks: "no" }, "alwaysUpdateLinks", true],
    [{ newNoteFolder: "\\Inbox\\Today\\" }, "newNoteFolder", "Inbox/Today"],
    [{ newNoteFolder: "../outside" }, "newNoteFolder", ""],
    [{ attachmentFolder: "C:/files" }, "attachmentFolder", "Attachments"],
    [{ attachmentFolder: 7 }, "attachmentFolder", "Attachments"],
  ])("%j gives %s = %j", (raw, key, expected) => {
    expect(parseVaultConfig(raw)[key as keyof ReturnType<typeof defaultVaultConfig>]).toEqual(expected);
  });

  it("cleans the excluded folders: normalised, valid, non-empty, unique", () => {
    const config = parseVaultConfig({ excludedFolders: ["Archive\\Old", "Archive/Old", "../up", "", 42, "/"] });
    expect(config.excludedFolders).toEqual(["Archive/Old"]);
  });

  it("takes invalid keys from the given fallback and drops unknown keys", () => {
    const fallback = { ...defaultVaultConfig(), linkFormat: "markdown" as const, excludedFolders: ["Private"] };
    const config = parseVaultConfig({ linkFormat: "html", extra: 1, __proto__: { linkFormat: "wikilink" } }, fallback);
    expect(config.linkFormat).toBe("markdown");
    expect(config.excludedFolders).toEqual(["Private"]);
    expect("extra" in config).toBe(false);
  });

  it("writes 2-space JSON with a final line feed", () => {
    expect(formatSettingsJson({ a: [1] })).toBe('{\n  "a": [\n    1\n  ]\n}\n');
  });
});

describe("engine path rules", () => {
  it.each([
    ["", false],
    ["Note.md", false],
    [".corvane/config.json", true],
    ["a/.hidden/b.md", true],
    ["a/b/.c.md", true],
    ["node_modules/x.md", true],
    ["Node_Modules/x.md", true],
    ["a/node_modules/x.md", false],
  ])("%j hidden: %s", (path, hidden) => {
    expect(isHiddenPath(path)).toBe(hidden);
  });

  it("excludes folders and what lies under them, letter case counting", () => {
    const excluded = ["Archive", "Work/Old"];
    expect(isExcludedPath("Archive", excluded)).toBe(true);
    expect(isExcludedPath("Archive/a.md", excluded)).toBe(true);
    expect(isExcludedPath("Archived/a.md", excluded)).toBe(false);
    expect(isExcludedPath("archive/a.md", excluded)).toBe(false);
    expect(isExcludedPath("Work/Old/x/y.md", excluded)).toBe(true);
    expect(shouldIndexPath("Work/New.md", excluded)).toBe(true);
    expect(shouldIndexPath(".trash/x.md", excluded)).toBe(false);
  });

  it.each([
    [42, "Path must be a string"],
    ["/abs.md", "Absolute paths are not allowed"],
    ["\\abs.md", "Absolute paths are not allowed"],
    ["", "The vault root cannot be used here"],
    ["./", "The vault root cannot be used here"],
    ["a/b?.md", 'Illegal character in path segment "b?.md"'],
    ["notes./a.md", 'Path segment "notes." ends with a dot or space'],
    ["x/CON.txt", '"CON.txt" is a reserved device name'],
    ["a/.git/config", "This location is reserved or hidden"],
    [".corvane/config.json", "This location is reserved or hidden"],
  ])("userPath refuses %j", (path, message) => {
    let caught: unknown;
    try {
      checkUserPath(path);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(VaultError);
    expect((caught as VaultError).code).toBe("INVALID_PATH");
    expect((caught as VaultError).message).toBe(message);
  });

  it("passes ordinary and excluded paths through, normalised", () => {
    expect(checkUserPath("a\\b//c.md")).toBe("a/b/c.md");
    expect(checkUserPath("a/node_modules/x.md")).toBe("a/node_modules/x.md");
  });
});

describe("fuzzyScore", () => {
  it("matches fb at both word starts of FooBar", () => {
    const match = fuzzyScore("fb", "FooBar");
    expect(match).not.toBeNull();
    expect(match!.ranges).toEqual([
      [0, 1],
      [3, 4],
    ]);
  });

  it("refuses alignments against long texts that lack the substring", () => {
    const text = "f" + "x".repeat(298) + "b";
    expect(fuzzyScore("fb", text)).toBeNull();
    expect(fuzzyScore("fb", "f" + "x".repeat(200) + "b")).not.toBeNull();
  });

  it("scores substrings by place: whole text, start, word start, inside a word", () => {
    const whole = fuzzyScoreTerm("plan", "plan")!.score;
    const start = fuzzyScoreTerm("plan", "plans")!.score;
    const wordStart = fuzzyScoreTerm("plan", "my plans")!.score;
    const inside = fuzzyScoreTerm("plan", "explanation")!.score;
    expect(whole).toBeCloseTo(100 + 8 + 40 + 60 - 0.05 * 4);
    expect(start).toBeCloseTo(100 + 8 + 40 - 0.05 * 5);
    expect(wordStart).toBeCloseTo(100 + 8 + 25 - 0.4 * 3 - 0.05 * 8);
    expect(inside).toBeCloseTo(100 + 8 - 0.4 * 2 - 0.05 * 11);
    expect(whole).toBeGreaterThan(start);
    expect(start).toBeGreaterThan(wordStart);
    expect(wordStart).toBeGreaterThan(inside);
  });

  it("prefers a later occurrence at a word start", () => {
    expect(fuzzyScoreTerm("log", "blog log")!.ranges).toEqual([[5, 8]]);
  });

  it("scores an alignment with word starts, adjacency, case and position", () => {
    // "mn": m at 0 (word start, same case) then n at 3 after skipping two.
    const match = fuzzyScoreTerm("mn", "mxxn")!;
    expect(match.score).toBeCloseTo(2 + 8 + 0.5 + (2 + 0.5) - 1.5 * 2 - 0.05 * 4);
    const adjacent = fuzzyScoreTerm("ab", "xa-ab")!;
    expect(adjacent.ranges).toEqual([[3, 5]]);
  });

  it("needs every word, in any order, and merges ranges", () => {
    expect(fuzzyScore("plan week", "Weekly plan")).not.toBeNull();
    expect(fuzzyScore("week plan", "Weekly plan")!.score).toBeCloseTo(fuzzyScore("plan week", "Weekly plan")!.score);
    expect(fuzzyScore("plan zzz", "Weekly plan")).toBeNull();
    expect(fuzzyScore("", "anything")).toEqual({ score: 0, ranges: [] });
    expect(fuzzyScore("ab bc", "abc")!.ranges).toEqual([[0, 3]]);
  });

  it("falls back to a plain substring test when lower-casing changes the length", () => {
    expect(fuzzyScore("straße", "İstraße")).toEqual({ score: 50, ranges: [] });
    expect(fuzzyScore("xyz", "İstraße")).toBeNull();
  });

  it("bounds every score from above without aligning, and answers null exactly when the score does", () => {
    const texts = ["FooBar", "plan", "plans", "my plans", "explanation", "Weekly plan", "xa-ab", "mxxn", "blog log", "a", "İstraße", "g", "garden gate", "Travel/budget 12", "x".repeat(30) + "ab", "kamiren morel 4"];
    const queries = ["fb", "plan", "pln", "week plan", "ab", "mn", "log", "a", "g", "straße", "zz", "gg", "ga te", "tr/bu 1", "x".repeat(25), "kamiren", "mor el", "AB"];
    for (const text of texts) {
      for (const query of queries) {
        const score = fuzzyScoreLowered(query, text, text.toLowerCase());
        const bound = fuzzyScoreBound(query, text, text.toLowerCase());
        if (score === null) expect(bound, `${query} in ${text}`).toBeNull();
        else expect(bound, `${query} in ${text}`).toBeGreaterThanOrEqual(score.score - 1e-9);
      }
    }
    // The bound is close where it matters: a match at the start is scored exactly.
    expect(fuzzyScoreBound("plan", "plans", "plans")).toBeCloseTo(fuzzyScore("plan", "plans")!.score);
  });
});
