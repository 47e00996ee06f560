// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { renderMarkdown, sanitizeHtml } from "@corvane/markdown";
import { mathContent, tableContent } from "../src/editor/livePreview/widgetContent";

function holder(nodes: DocumentFragment): HTMLElement {
  const box = document.createElement("div");
  box.append(nodes);
  return box;
}

describe("live widget content", () => {
  const table = "| a | b |\n| --- | --- |\n| [[Plan]] | x |";

  it("renders a table with its links out of the tab order, again as its links resolve now", () => {
    const missing = holder(tableContent(table, () => false));
    expect([...missing.querySelectorAll("th, td")].map((cell) => cell.textContent)).toEqual(["a", "b", "Plan", "x"]);
    const link = missing.querySelector("a")!;
    expect(link.tabIndex).toBe(-1);
    expect(link.classList.contains("cr-link-unresolved")).toBe(true);
    const asked: string[] = [];
    const found = holder(
      tableContent(table, (target) => {
        asked.push(target);
        return true;
      }),
    );
    expect(asked).toContain("Plan");
    expect(found.querySelector("a")!.classList.contains("cr-link-unresolved")).toBe(false);
    expect(found.querySelector("a")!.tabIndex).toBe(-1);
  });

  it("hands out separate copies, so a drawn table or formula changed in place leaves the next one alone", () => {
    holder(tableContent(table, () => true)).querySelector("td")!.textContent = "changed";
    expect(holder(tableContent(table, () => true)).querySelector("td")!.textContent).toBe("Plan");
    const first = mathContent("x^2", false);
    const shown = holder(first.nodes);
    const html = shown.innerHTML;
    shown.textContent = "";
    const second = mathContent("x^2", false);
    expect(first.failed).toBe(false);
    expect(holder(second.nodes).innerHTML).toBe(html);
    expect(html).toContain("katex");
    expect(holder(mathContent("x^2", true).nodes).innerHTML).not.toBe(html);
  });

  it("draws a table of formulas, links and hostile text as DOMPurify keeps the table rendered whole", () => {
    const source = [
      "| formula | more | text |",
      "| --- | :-: | --- |",
      "| $x^2$ | $\\sqrt{2}$ | **b** ==m== `c` #tag [[Plan|alias]] |",
      "| $\\frac{a}{b}$ | $\\color{red}{x}\\cancel{y}$ | <img src=x onerror=alert(1)> <script>alert(1)</script> |",
      "| $\\frac{$ | $\\href{javascript:alert(1)}{x}$ | [x](javascript:alert(1)) [y](https://example.org) ![[p.png]] |",
      "| $x^2$ | $$\\int_0^1 f$$ | $\\htmlStyle{color:red}{z}$ &lt;b&gt; |",
    ].join("\n");
    const exists = (target: string) => target === "Plan";
    const whole = document.createElement("div");
    whole.innerHTML = sanitizeHtml(renderMarkdown(source, { breaks: false, stripFrontmatter: false, resolveLink: (link) => ({ exists: exists(link.target) }) }));
    for (const anchor of whole.querySelectorAll("a")) anchor.tabIndex = -1;
    for (let round = 0; round < 2; round++) {
      const drawn = holder(tableContent(source, exists));
      expect(drawn.innerHTML).toBe(whole.innerHTML);
      expect(drawn.querySelectorAll(".katex").length).toBe(8);
      expect(drawn.querySelector("img[onerror], script, [href^='javascript']")).toBeNull();
    }
  });
});
