import { afterEach, describe, expect, it, vi } from "vitest";
import { isFailedParse, onMarkdownFailure, parseNote, renderMarkdown, type MarkdownFailure } from "../src/index";

// Bugs stand in as a scanner and a frontmatter locator that throw on marker texts.
vi.mock("../src/grammar/scanner", async (importOriginal) => {
  const original = await importOriginal<typeof import("../src/grammar/scanner")>();
  return {
    ...original,
    scanMarkdown: (...args: Parameters<typeof original.scanMarkdown>) => {
      if (args[0].includes("PARSER-BUG")) throw new Error("scanner bug");
      return original.scanMarkdown(...args);
    },
  };
});

vi.mock("../src/render/dialect", async (importOriginal) => {
  const original = await importOriginal<typeof import("../src/render/dialect")>();
  return {
    ...original,
    bodyStartOf: (text: string) => {
      if (text.includes("RENDER-BUG")) throw new Error("renderer bug");
      return original.bodyStartOf(text);
    },
  };
});

afterEach(() => {
  vi.restoreAllMocks();
});

function capture(): { failures: MarkdownFailure[]; warnings: string[]; stop: () => void } {
  const failures: MarkdownFailure[] = [];
  const warnings: string[] = [];
  vi.spyOn(console, "warn").mockImplementation((text: unknown) => {
    warnings.push(String(text));
  });
  const stop = onMarkdownFailure((failure) => failures.push(failure));
  return { failures, warnings, stop };
}

describe("internal failures of the parser and the renderer", () => {
  it("parseNote reports the failure and marks the stand-in record", () => {
    const seen = capture();
    const parsed = parseNote("# Title\nPARSER-BUG [[x]]", { path: "folder/Note.md" });
    seen.stop();
    expect(isFailedParse(parsed)).toBe(true);
    expect(parsed.title).toBe("Note");
    expect(parsed.links).toEqual([]);
    expect(seen.failures).toHaveLength(1);
    expect(seen.failures[0]).toMatchObject({ stage: "parse", path: "folder/Note.md" });
    expect(seen.warnings).toHaveLength(1);
    expect(seen.warnings[0]).toMatch(/^\[corvane\] The parser failed on the text of "folder\/Note\.md": Error: scanner bug/);
  });

  it("a sound parse is not marked and reports nothing", () => {
    const seen = capture();
    const parsed = parseNote("# Title\n[[x]]", { path: "a.md" });
    seen.stop();
    expect(isFailedParse(parsed)).toBe(false);
    expect(parsed.links.map((link) => link.target)).toEqual(["x"]);
    expect([seen.failures, seen.warnings]).toEqual([[], []]);
  });

  it("renderMarkdown reports a failure inside and shows the escaped text", () => {
    const seen = capture();
    const html = renderMarkdown("RENDER-BUG [[a <b>]]");
    seen.stop();
    expect(html).toBe('<pre class="cr-code cr-render-error">RENDER-BUG [[a &lt;b&gt;]]</pre>');
    expect(seen.failures.map((failure) => failure.stage)).toEqual(["render"]);
    expect(seen.warnings[0]).toMatch(/^\[corvane\] The renderer failed on the text: Error: renderer bug/);
  });

  it("a removed listener hears nothing and a throwing one breaks nothing", () => {
    const seen = capture();
    const stopThrowing = onMarkdownFailure(() => {
      throw new Error("listener bug");
    });
    seen.stop();
    expect(isFailedParse(parseNote("PARSER-BUG", { path: "b.md" }))).toBe(true);
    stopThrowing();
    expect(seen.failures).toEqual([]);
    expect(seen.warnings).toHaveLength(1);
  });
});
