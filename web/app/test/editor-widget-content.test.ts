// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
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
});
