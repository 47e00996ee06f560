// The memos that keep rendered pieces between renders: answers stay those of
// the function they wrap, and memory stays bounded.
import { describe, expect, it, vi } from "vitest";
import { highlightCode } from "../src/render/index";
import { memoizeText } from "../src/render/memo";

describe("memoizeText", () => {
  it("computes each argument once until a limit is reached, then starts afresh", () => {
    const cases: Array<{ limits: Parameters<typeof memoizeText>[1]; calls: string[]; computed: number }> = [
      { limits: { entries: 10, keyLength: 100 }, calls: ["a", "b", "a", "b"], computed: 2 },
      { limits: { entries: 2, keyLength: 100 }, calls: ["a", "b", "c", "a"], computed: 4 },
      { limits: { entries: 10, keyLength: 2 }, calls: ["abc", "abc"], computed: 2 },
      { limits: { entries: 10, keyLength: 100, totalKeyLength: 5 }, calls: ["aaa", "bbb", "aaa", "bbb"], computed: 4 },
      { limits: { entries: 10, keyLength: 100, totalKeyLength: 6 }, calls: ["aaa", "bbb", "aaa", "bbb"], computed: 2 },
    ];
    for (const { limits, calls, computed } of cases) {
      const compute = vi.fn((text: string) => text.toUpperCase());
      const memo = memoizeText(compute, limits);
      expect(calls.map(memo)).toEqual(calls.map((text) => text.toUpperCase()));
      expect(compute).toHaveBeenCalledTimes(computed);
    }
  });
});

describe("highlightCode's memo", () => {
  it("keeps the answers of each language apart and gives the same answer again", () => {
    const code = 'const x = "a" // note\n';
    const js = highlightCode(code, "javascript");
    const python = highlightCode(code, "python");
    expect(js).toContain("hljs-keyword");
    expect(python).not.toBe(js);
    expect(highlightCode(code, "javascript")).toBe(js);
    expect(highlightCode(code, "python")).toBe(python);
    expect(highlightCode(code, "no-such-language")).toBeUndefined();
  });
});
