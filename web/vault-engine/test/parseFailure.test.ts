import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TestVaultFs, makeEngine, useEngineTimers } from "./engineFixtures";

// A parser bug stands in as a scanner that throws on one marker text.
vi.mock("../../markdown/src/grammar/scanner", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../markdown/src/grammar/scanner")>();
  return {
    ...original,
    scanMarkdown: (...args: Parameters<typeof original.scanMarkdown>) => {
      if (args[0].includes("PARSER-BUG")) throw new Error("scanner bug");
      return original.scanMarkdown(...args);
    },
  };
});

const CACHE = ".corvane/index-cache.json";

beforeEach(() => {
  useEngineTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("a note the parser fails on", () => {
  it("is indexed as a stand-in, left out of the index cache and parsed again on the next open", async () => {
    const fs = new TestVaultFs({ "bad.md": "# Bad\nPARSER-BUG [[good]]", "good.md": "# Good\n[[bad]]" });
    const first = makeEngine(fs);
    await first.open();
    expect(first.getNote("bad.md")?.title).toBe("bad");
    expect(first.getNote("good.md")?.title).toBe("Good");
    await vi.advanceTimersByTimeAsync(15_000);
    await first.close();

    const cache = JSON.parse(await fs.text(CACHE)) as { notes: { r: { path: string } }[] };
    expect(cache.notes.map((entry) => entry.r.path)).toEqual(["good.md"]);

    fs.reads.length = 0;
    const second = makeEngine(fs);
    await second.open();
    expect(fs.reads.filter((path) => path.endsWith(".md"))).toEqual(["bad.md"]);
    await second.close();
    expect(vi.mocked(console.warn).mock.calls.map(([text]) => String(text).split(":")[0])).toEqual([
      '[corvane] The parser failed on the text of "bad.md"',
      '[corvane] The parser failed on the text of "bad.md"',
    ]);
  });
});
