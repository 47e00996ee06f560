// Without a document (the publisher runs so), the sanitiser falls back to its
// tokenizer and rendering still works end to end.
import { describe, expect, it } from "vitest";
import { fallbackSanitize, renderMarkdown, sanitizeHtml } from "../src/render/index";

describe("rendering without a document", () => {
  it("sanitises through the tokenizer", () => {
    expect(typeof (globalThis as { document?: unknown }).document).toBe("undefined");
    const dirty = '<p onclick="x">a</p><script>alert(1)</script><a href="javascript:alert(1)" target="_blank">l</a>';
    expect(sanitizeHtml(dirty)).toBe(fallbackSanitize(dirty));
    expect(sanitizeHtml(dirty)).toBe('<p>a</p><a target="_blank" rel="noopener noreferrer">l</a>');
  });

  it("renders raw HTML through the sanitiser when asked, and keeps frontmatter when asked", () => {
    expect(renderMarkdown("x <img src=x onerror=alert(1)>", { allowHtml: true })).toBe('<p>x <img src="x"></p>\n');
    const kept = renderMarkdown("\ufeff---\na: 1\n---\nbody", { stripFrontmatter: false });
    expect(kept).toContain("<hr>");
    expect(kept).toContain("body");
    expect(renderMarkdown("---\na: 1\n---\nbody")).toBe("<p>body</p>\n");
  });
});
