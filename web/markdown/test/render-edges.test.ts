import { describe, expect, it } from "vitest";
import { fallbackSanitize, renderMarkdown, renderMath } from "../src/render/index";

describe("renderer edges of its shortcuts", () => {
  it("marks each list that holds a task, at every depth, once", () => {
    const html = renderMarkdown(
      ["- [ ] a", "  - plain", "  - [x] nested", "  - [ ] nested again", "- [ ] b", "", "para", "", "1. plain", "2. [/] late task"].join("\n"),
    );
    const lists = [...html.matchAll(/<(ul|ol)( class="[^"]*")?>/g)].map((match) => `${match[1]}${match[2] ?? ""}`);
    expect(lists).toEqual(['ul class="cr-task-list"', 'ul class="cr-task-list"', 'ol class="cr-task-list"']);
    expect(html.match(/class="cr-task-list-item"/g)).toHaveLength(5);
    expect(html).toContain('data-task="/"');
  });

  it("still finds a lone embed when the paragraph holds only blank text around it", () => {
    const pdf = () => ({ kind: "pdf" as const, src: "asset://localhost/a.pdf" });
    expect(renderMarkdown("  ![[a.pdf]]  ", { resolveEmbed: pdf })).not.toContain("<p>");
    expect(renderMarkdown("x ![[a.pdf]]", { resolveEmbed: pdf })).toContain("<p>");
    // An escaped "!" starts no embed.
    expect(renderMarkdown("\\![[a.pdf]]", { resolveEmbed: pdf })).not.toContain("cr-embed-pdf");
  });

  it("leaves the stack trace limit as it was, after good and bad formulas alike", () => {
    const before = Error.stackTraceLimit;
    renderMath("\\frac{1}{2}", false);
    renderMath(`x_{${Math.random()}`, false);
    renderMath("$bad", true);
    expect(Error.stackTraceLimit).toBe(before);
    expect(new Error("still traced").stack).toContain("render-edges");
  });

  it("reads a container only up to its closer or the end of its block", () => {
    const html = renderMarkdown(["- item", "  :::embed", "", "  https://www.youtube.com/watch?v=abc", "  :::", "- :::toggle Open", "  inside", "outside"].join("\n"));
    expect(html).toContain("youtube");
    expect(html).toMatch(/cr-collapsible-title-text">Open<\/span>[\s\S]*inside[\s\S]*<\/details>/);
    expect(html.indexOf("outside")).toBeGreaterThan(html.lastIndexOf("</details>"));
    const details = renderMarkdown(["> <details>", "> in quote", "", "</details>"].join("\n"));
    expect(details).not.toContain("cr-collapsible");
  });

  it("closes open elements down to a matching end tag and drops end tags of elements not open", () => {
    const deep = "<div>".repeat(3) + "<span>x" + "</p>".repeat(3) + "</div>" + "</span>" + "<b>y</b></div>";
    expect(fallbackSanitize(deep)).toBe("<div><div><div><span>x</span></div><b>y</b></div></div>");
  });
});
