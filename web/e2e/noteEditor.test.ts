import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("noteEditor", (opened) => {
  browser = opened;
  page = opened.page;
});

async function mount(text: string, mode: "source" | "live" = "live"): Promise<void> {
  await page.evaluate(([content, editorMode]) => window.mountEditor(content, editorMode as "live" | "source"), [text, mode]);
}

/** Puts the cursor at an offset of the text. */
async function cursorAt(pos: number): Promise<void> {
  await page.evaluate((at) => window.editor!.view.dispatch({ selection: { anchor: at } }), pos);
}

async function lineTexts(): Promise<string[]> {
  return page.locator(".cm-line").allTextContents();
}

const text = () => page.evaluate(() => window.editorText());

describe("live preview in the browser", () => {
  it("shows heading marks only on the cursor's line", async () => {
    await mount("## H\n\ntext");
    await cursorAt(9);
    expect((await lineTexts())[0]).toBe("H");
    await page.keyboard.press("Control+Home");
    expect((await lineTexts())[0]).toBe("## H");
  });

  it("hides emphasis, code and link markup away from the cursor and shows it under the cursor", async () => {
    await mount("a **b** `c` [[T|t]] [l](u) z\n\nend");
    await cursorAt(33);
    const shown = () => page.locator(".cm-line").first().evaluate((line: HTMLElement) => line.innerText);
    expect(await shown()).toBe("a b c t l z");
    // The hidden markup takes no room on the line.
    const widths = await page.locator(".cm-cr-hidden-text").evaluateAll((spans) => spans.map((span) => span.getBoundingClientRect().width));
    expect(widths.length).toBeGreaterThan(0);
    expect(widths.every((width) => width === 0)).toBe(true);
    await cursorAt(1);
    await page.keyboard.press("ArrowRight");
    expect(await page.evaluate(() => window.editor!.view.state.selection.main.head)).toBe(2);
    expect(await shown()).toBe("a **b** c t l z");
    await page.keyboard.press("End");
    expect(await shown()).toBe("a b c t l z");
  });

  it.each([
    ["> a **b** [[T|t]] z", "a b t z", "> a b t z"],
    ["- a **b** `c` z", "a b c z", "- a b c z"],
    ["## a *b* ==c== z", "a b c z", "## a b c z"],
  ])("hides markup inside the line %j after its opening marks, and a cursor moving down into it lands under the column it left", async (line, drawn, revealed) => {
    await mount(`x\n${line}\n\nend`);
    await cursorAt(line.length + 4);
    const shown = () => page.locator(".cm-line").nth(1).evaluate((element: HTMLElement) => element.innerText.trim());
    expect(await shown()).toBe(drawn);
    const widths = await page.locator(".cm-cr-hidden-text").evaluateAll((spans) => spans.map((span) => span.getBoundingClientRect().width));
    expect(widths.length).toBeGreaterThan(0);
    expect(widths.every((width) => width === 0)).toBe(true);
    await cursorAt(1);
    await page.keyboard.press("ArrowDown");
    const head = await page.evaluate(() => window.editor!.view.state.selection.main.head);
    // It lands in the drawn text, not among the hidden opening marks.
    expect(head).toBeGreaterThanOrEqual(2 + line.indexOf("a"));
    expect(head).toBeLessThanOrEqual(2 + line.indexOf("a") + 1);
    expect(await shown()).toBe(revealed);
  });

  it("flips a checkbox's status by a click, undoably", async () => {
    await mount("- [?] x\n\nend");
    await cursorAt(12);
    await page.locator(".cm-cr-checkbox").click();
    expect(await text()).toBe("- [ ] x\n\nend");
    await page.keyboard.press("Control+z");
    expect(await text()).toBe("- [?] x\n\nend");
  });

  it("shows a folded callout as its title and reveals it under the cursor", async () => {
    await mount("> [!warning]- T\n> body\n\nafter");
    await cursorAt(27);
    expect(await page.locator(".cm-cr-callout").count()).toBe(1);
    expect(await page.locator(".cm-cr-callout-title-text").textContent()).toBe("T");
    await cursorAt(20);
    expect(await lineTexts()).toEqual(["> [!warning]- T", "> body", "", "after"]);
  });

  it("labels and colours an unknown callout type", async () => {
    await mount("> [!FooBar]\n> x\n\nafter");
    await cursorAt(19);
    expect(await page.locator(".cm-cr-callout-label").textContent()).toBe("Foobar");
    expect(await page.locator(".cm-cr-callout-icon svg").count()).toBe(1);
    expect(await page.locator(".cm-cr-callout-first").getAttribute("class")).toContain("cm-cr-callout-color-blue");
  });

  it("draws an image embed at its size and a missing one as an unresolved link", async () => {
    await mount("![[pic.png|300x200]]\n\n![[gone.png]]\n\nend");
    await cursorAt(38);
    const image = page.locator(".cm-cr-image img");
    await image.waitFor();
    expect(await image.evaluate((img: HTMLImageElement) => [img.width, img.height])).toEqual([300, 200]);
    expect(await page.locator(".cm-cr-link-unresolved").textContent()).toBe("![[gone.png]]");
  });

  it("never gives hostile targets a source or a link", async () => {
    await mount("![x](javascript:alert(1)) ![y](file:///etc/passwd) [z](javascript:void(0)) $\\href{javascript:alert(1)}{m}$\n\n> [!<b>x</b>] <i>t</i>\n\nend");
    await page.keyboard.press("Control+End");
    expect(await page.locator("img[src]").count()).toBe(0);
    expect(await page.locator(".cm-cr-image.is-broken").allTextContents()).toEqual(["Image not found: x", "Image not found: y"]);
    expect(await page.locator(".cm-content [href]").evaluateAll((found) => found.map((element) => element.outerHTML))).toEqual([]);
    expect(await page.locator(".cm-content b, .cm-content i").count()).toBe(0);
  });

  it("keeps a table in a list item as source and folds a toggle with Alt-Enter only on its head", async () => {
    await mount("- item\n\n  | a | b |\n  | - | - |\n  | c | d |\n\n:::toggle+ T\nbody\n:::\n\nend");
    expect(await page.locator(".cm-cr-table").count()).toBe(0);
    expect(await page.locator(".cm-cr-table-row").count()).toBeGreaterThan(0);
    const before = await text();
    await cursorAt(before.length);
    await page.keyboard.press("Alt+Enter");
    expect(await text()).toBe(before);
    await cursorAt(before.indexOf("T\nbody"));
    await page.keyboard.press("Alt+Enter");
    await cursorAt(before.length);
    expect(await lineTexts()).not.toContain("body");
    expect(await text()).toBe(before);
  });

  it("takes off-screen tables, formulas and fences to be as tall as their source lines", async () => {
    const block = (index: number) => `| a | b |\n| - | - |\n| ${index} | x |\n\n$$\nx_${index}\n$$\n\n\`\`\`js\nconst v = ${index};\n\`\`\`\n`;
    const note = "plain line\n".repeat(300) + Array.from({ length: 150 }, (_, index) => block(index)).join("\n");
    const heights: number[] = [];
    for (const mode of ["source", "live"] as const) {
      await mount(note, mode);
      await page.waitForFunction((length) => window.parsedTo() === length, note.length);
      heights.push(await page.evaluate(() => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(window.editor!.view.contentHeight)))));
    }
    const lineHeight = await page.evaluate(() => window.editor!.view.defaultLineHeight);
    // Taken as one line each, the 450 blocks would make the note some 600 lines shorter.
    expect(Math.abs(heights[1] - heights[0])).toBeLessThan(20 * lineHeight);
  });

  it("parses a long note of tables ahead of the screen in many small steps, and a key there keeps the parse", async () => {
    const block = (index: number) => `| n | formula | link |\n| --- | --- | --- |\n| ${index} | $x_{${index}}$ | [[Other Note]] |\n\n$$\n\\frac{${index}}{2}\n$$\n`;
    const note = Array.from({ length: 6_000 }, (_, index) => block(index)).join("\n");
    await mount(note);
    const middle = note.indexOf("| 3000 |");
    await page.evaluate((at) => window.editor!.view.dispatch({ selection: { anchor: at }, scrollIntoView: true }), middle);
    const target = () => page.evaluate(() => Math.min(window.editor!.view.state.doc.length, window.editor!.view.viewport.to + 100_000));
    await page.waitForFunction((length) => window.parsedTo() >= length, await target());
    // Parsing stops about 100,000 characters past the screen, well before the note's end.
    expect(await page.evaluate(() => window.parsedTo())).toBeLessThan(note.length - 100_000);
    // The editor's own background parser hands over two or three trees on the way; steps of a few milliseconds hand over many.
    expect(await page.evaluate(() => window.treeLengths.length)).toBeGreaterThanOrEqual(5);
    await expect.poll(() => page.locator(".cm-cr-table").count()).toBeGreaterThan(0);

    await cursorAt(middle + 1);
    await page.keyboard.type("7");
    expect((await text()).slice(middle, middle + 7)).toBe("|7 3000");
    expect(await page.evaluate(() => window.parsedTo())).toBeGreaterThanOrEqual(await target());
  });

  it("draws an inline formula's parts straight inside the renderer's root, each glyph where the renderer's own wrapper puts it", async () => {
    await mount("a $x^2$ b $\\frac{1}{2} + y_k$ c $a \\\\ b$ d\n\nend");
    await cursorAt(44);
    await expect.poll(() => page.locator(".cm-cr-math-inline .katex").count()).toBe(3);
    const drawn = await page.locator(".cm-cr-math-inline .katex").evaluateAll((roots) => {
      /** Each text's boxes, relative to the root's, for the root drawn in a box with the line's font. */
      const placed = (root: Element, line: Element) => {
        const box = document.createElement("div");
        box.style.font = getComputedStyle(line).font;
        box.style.position = "absolute";
        box.append(root);
        document.body.append(box);
        const origin = root.getBoundingClientRect();
        const texts: string[] = [];
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(node);
          const rect = range.getBoundingClientRect();
          texts.push(`${node.textContent} ${(rect.left - origin.left).toFixed(2)},${(rect.top - origin.top).toFixed(2)} ${rect.width.toFixed(2)}x${rect.height.toFixed(2)}`);
        }
        const size = `${origin.width.toFixed(2)}x${origin.height.toFixed(2)}`;
        box.remove();
        return { size, texts };
      };
      return roots.map((root) => {
        const line = root.closest(".cm-line")!;
        // The renderer's own shape: the parts inside a wrapper hidden from assistive technology.
        const wrapped = root.cloneNode(true) as Element;
        if (wrapped.querySelector(":scope > .katex-html") === null) {
          const wrapper = document.createElement("span");
          wrapper.className = "katex-html";
          wrapper.setAttribute("aria-hidden", "true");
          wrapper.append(...wrapped.childNodes);
          wrapped.removeAttribute("aria-hidden");
          wrapped.append(wrapper);
        }
        return {
          wrapperKept: root.querySelector(":scope > .katex-html") !== null,
          hidden: root.getAttribute("aria-hidden") ?? root.querySelector(":scope > .katex-html")?.getAttribute("aria-hidden"),
          drawn: placed(root.cloneNode(true) as Element, line),
          wrapped: placed(wrapped, line),
        };
      });
    });
    // A line break inside a formula is styled through the wrapper, which stays.
    expect(drawn.map((formula) => formula.wrapperKept)).toEqual([false, false, true]);
    for (const formula of drawn) {
      expect(formula.hidden).toBe("true");
      expect(formula.drawn.texts.length).toBeGreaterThan(0);
      expect(formula.drawn).toEqual(formula.wrapped);
    }
  });

  it("draws its own cursor with the browser's caret hidden in the text, and shown in a focused element inside it", async () => {
    await mount("one two three\n\nfour");
    await cursorAt(4);
    const drawn = await page.evaluate(() => {
      const line = document.querySelector<HTMLElement>(".cm-line")!;
      const content = document.querySelector<HTMLElement>(".cm-content")!;
      // A focusable element inside the content, as a widget's input is.
      const input = document.createElement("input");
      const widget = document.createElement("span");
      widget.contentEditable = "false";
      widget.append(input);
      content.append(widget);
      input.focus();
      const focused = { caret: getComputedStyle(input).caretColor, selection: getComputedStyle(input, "::selection").backgroundColor };
      const highlight = document.createElement("span");
      highlight.style.backgroundColor = "Highlight";
      document.body.append(highlight);
      const system = getComputedStyle(highlight).backgroundColor;
      highlight.remove();
      widget.remove();
      return { lineCaret: getComputedStyle(line).caretColor, contentCaret: getComputedStyle(content).caretColor, focused, system };
    });
    expect(drawn.lineCaret).toBe("rgba(0, 0, 0, 0)");
    expect(drawn.contentCaret).toBe("rgba(0, 0, 0, 0)");
    expect(drawn.focused.caret).not.toBe("rgba(0, 0, 0, 0)");
    expect(drawn.focused.selection).toBe(drawn.system);
    await page.evaluate(() => window.editor!.view.focus());
    await expect.poll(() => page.locator(".cm-cursor").count()).toBeGreaterThan(0);
    expect(await text()).toBe("one two three\n\nfour");
  });

  it("gives lines their classes as keys make and unmake headings, quotes and list items, and measures the lines as drawn", async () => {
    await mount("first\n\n> quote\n\n- item\n\nend");
    const classes = () => page.locator(".cm-line").evaluateAll((lines) => lines.map((line) => line.className));
    // A line's height in the editor's map against the line as drawn.
    const heights = () =>
      page.evaluate(
        () =>
          new Promise<number[]>((resolve) =>
            requestAnimationFrame(() => {
              const view = window.editor!.view;
              const line = view.contentDOM.querySelector(".cm-line")!;
              resolve([view.lineBlockAt(0).height, line.getBoundingClientRect().height]);
            }),
          ),
      );
    const before = await classes();
    expect(before[2]).toContain("cm-cr-quote");
    expect(before[4]).toContain("cm-cr-li");
    await cursorAt(0);
    await page.keyboard.type("# ");
    expect((await classes())[0]).toContain("cm-cr-h1");
    const [mapped, drawn] = await heights();
    expect(Math.abs(mapped - drawn)).toBeLessThan(1);
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    expect((await classes())[0]).not.toContain("cm-cr-h");
    const [mappedAgain, drawnAgain] = await heights();
    expect(Math.abs(mappedAgain - drawnAgain)).toBeLessThan(1);
    // A key in the quote's line keeps its class and the list item's.
    await cursorAt(9);
    await page.keyboard.type("x");
    const after = await classes();
    expect(after[2]).toContain("cm-cr-quote");
    expect(after[4]).toContain("cm-cr-li");
  });

  it("draws no decoration in a note over 700,000 characters", async () => {
    await mount("**Big** [[link]] - [ ] task\n" + "word ".repeat(140_000));
    expect(await page.locator(".cm-content [class*='cm-cr-']").count()).toBe(0);
  });
});

describe("source mode and settings", () => {
  it("opens Markdown links by Ctrl-click and middle click", async () => {
    await mount("see [t](Other%20Note.md#Sec) now", "source");
    const link = page.locator(".cm-line").first();
    const box = (await link.boundingBox())!;
    const target = await page.evaluate(() => {
      const view = window.editor!.view;
      const rect = view.coordsAtPos(6)!;
      return { x: rect.left + 2, y: (rect.top + rect.bottom) / 2 };
    });
    expect(box.width).toBeGreaterThan(0);
    await page.keyboard.down("Control");
    await page.mouse.click(target.x, target.y);
    await page.keyboard.up("Control");
    await page.mouse.click(target.x, target.y, { button: "middle" });
    expect(await page.evaluate(() => window.opened)).toEqual([
      { link: { target: "Other Note.md", subpath: { heading: "Sec" } }, options: { newTab: true } },
      { link: { target: "Other Note.md", subpath: { heading: "Sec" } }, options: { newTab: true } },
    ]);
    expect(await text()).toBe("see [t](Other%20Note.md#Sec) now");
  });

  it("types with real keys: pairing, table rows and frontmatter", async () => {
    await mount("", "source");
    await page.keyboard.type("==");
    expect(await text()).toBe("====");
    await mount("| a | b |\n| --- | --- |\n| c | d |", "source");
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Tab");
    await page.keyboard.type("e");
    expect(await text()).toBe("| a | b |\n| --- | --- |\n| c | d |\n| e| |");
    await mount("---\na: 1\n---\nbody", "live");
    await cursorAt(2);
    await page.keyboard.type("x");
    expect(await text()).toBe("---\na: 1\n---\nxbody");
  });

  it("folds a heading's section from its fold widget and unfolds it again", async () => {
    await mount("# A\none\ntwo\n# B\nthree", "source");
    await page.locator(".cm-line").first().hover();
    await page.locator(".cm-cr-fold").first().click();
    expect(await page.locator(".cm-cr-folded-placeholder").count()).toBe(1);
    expect(await page.locator(".cm-cr-fold").first().getAttribute("aria-label")).toBe("Unfold");
    await page.locator(".cm-cr-fold").first().click();
    expect(await page.locator(".cm-cr-folded-placeholder").count()).toBe(0);
    expect(await text()).toBe("# A\none\ntwo\n# B\nthree");
  });

  it("marks an invalid pattern in the find panel", async () => {
    await mount("some text", "source");
    await page.evaluate(() => window.openFind(false));
    await page.locator(".cr-find [aria-label='Regular expression']").click();
    await page.locator(".cr-find-input").fill("(");
    expect(await page.locator(".cr-find-count").textContent()).toBe("Invalid pattern");
    expect(await page.locator(".cr-find-input.cr-find-invalid").count()).toBe(1);
    await page.locator(".cr-find-input").press("Escape");
    expect(await page.locator(".cr-find").count()).toBe(0);
  });

  it("applies settings in place, keeping the view and its undo history", async () => {
    await mount("abc", "source");
    await page.keyboard.press("End");
    await page.keyboard.type("d");
    const result = await page.evaluate(() => {
      const before = window.editor!.view;
      window.editor!.applySettings({ ...window.defaultEditorOptions, lineNumbers: true, tabSize: 2, spellcheck: false });
      return { same: before === window.editor!.view, gutters: document.querySelectorAll(".cm-lineNumbers").length, spellcheck: before.contentDOM.getAttribute("spellcheck") };
    });
    expect(result).toEqual({ same: true, gutters: 1, spellcheck: "false" });
    await page.keyboard.press("Control+z");
    expect(await text()).toBe("abc");
    expect(browser.errors).toEqual([]);
  });
});
