import { describe, expect, it } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createShellVaultHost, generateDemoVault, mulberry32 } from "../src/index";

const noteTitle = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/, "");

describe("generateDemoVault", () => {
  it("the same options always give the same vault; another seed another one", () => {
    expect([...generateDemoVault({ notes: 120, seed: 7 })]).toEqual([...generateDemoVault({ notes: 120, seed: 7 })]);
    expect([...generateDemoVault({ notes: 120, seed: 8 })]).not.toEqual([...generateDemoVault({ notes: 120, seed: 7 })]);
    expect([...generateDemoVault()]).toEqual([...generateDemoVault({ notes: 40, seed: 1 })]);
  });

  it.each([
    [0, 0, 0, false],
    [-3, 0, 0, false],
    [2.9, 2, 0, false],
    [14, 14, 0, false],
    [20, 20, 0, true],
    [31, 31, 0, true],
    [60, 31, 29, true],
  ])("with %s notes: %s fixed, %s generated, map %s", (notes, fixedCount, generatedCount, map) => {
    const vault = generateDemoVault({ notes });
    const notePaths = [...vault.keys()].filter((p) => p.endsWith(".md"));
    expect(notePaths).toHaveLength(fixedCount + generatedCount);
    expect(vault.has("Attachments/kyoto-map.svg")).toBe(map);
    if (fixedCount > 0) expect(notePaths[0]).toBe("Ideas/Writing is telepathy.md");
    if (fixedCount === 31) expect(notePaths[30]).toBe("Daily/2026-03-06.md");
  });

  it("the trip note embeds the map and daily notes link their neighbours", () => {
    const vault = generateDemoVault({ notes: 31 });
    expect(vault.get("Projects/Japan Trip Planning.md")).toMatch(/!\[\[kyoto-map\.svg\|\d+\]\]/);
    expect(vault.get("Attachments/kyoto-map.svg")).toContain('width="320" height="200"');
    const middle = vault.get("Daily/2026-03-04.md")!;
    expect(middle).toContain("← [[2026-03-03]]  [[2026-03-05]] →");
    expect(middle).toContain("- [x] Morning pages");
    expect(vault.get("Daily/2026-03-02.md")).not.toContain("←");
    expect(vault.get("Daily/2026-03-06.md")).not.toContain("→");
    expect(generateDemoVault({ notes: 27 }).get("Daily/2026-03-02.md")).not.toContain("→");
  });

  it("keeps titles unique in any letter case and every link target real", () => {
    const vault = generateDemoVault({ notes: 2000, seed: 3 });
    const titles = [...vault.keys()].filter((p) => p.endsWith(".md")).map(noteTitle);
    expect(new Set(titles.map((t) => t.toLowerCase())).size).toBe(titles.length);
    expect(titles.some((t) => / \d+$/.test(t) && !/^\d{4}-/.test(t))).toBe(true);
    const known = new Set(titles.concat([...vault.keys()].map((p) => p.replace(/\.md$/, ""))));
    for (const [path, text] of vault) {
      if (!path.endsWith(".md") || path.startsWith("Templates/")) continue;
      const withoutCode = text.replace(/```[\s\S]*?```/g, "").replace(/`[^`\n]*`/g, "");
      for (const match of withoutCode.matchAll(/(?<!!)\[\[([^\]|#]+)/g)) {
        expect(known.has(match[1]), `${path} links to ${match[1]}`).toBe(true);
      }
    }
  });

  it("mulberry32 answers values in [0, 1) from its seed", () => {
    const next = mulberry32(1);
    const values = Array.from({ length: 1000 }, next);
    expect(values.every((v) => v >= 0 && v < 1)).toBe(true);
    expect(mulberry32(1)()).toBe(values[0]);
    expect(new Set(values).size).toBeGreaterThan(990);
  });

  it("any host opens the demo vault in memory with 60 notes", async () => {
    const host = createShellVaultHost(
      { invoke: async () => null as never, listen: async () => () => {}, convertFileSrc: (p) => p },
      { kind: "windows", isMobile: false, inShell: true, modKey: "Ctrl" },
      { now: () => 42 },
    );
    const demo = await host.openDemoVault();
    expect(demo.fs).toBeInstanceOf(MemoryVaultFs);
    expect(demo.name).toBe("Demo vault");
    expect(demo.ref).toEqual({ id: "demo", name: "Demo vault", kind: "demo", lastOpened: 42, available: true });
    const notes = (await demo.fs.list("", { recursive: true })).filter((e) => e.path.endsWith(".md"));
    expect(notes).toHaveLength(60);
    expect(await demo.fs.readText("Meta/Welcome to Corvane.md")).toContain("# Welcome to Corvane");
  });
});
