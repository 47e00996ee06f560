import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { useTestPage } from "./support/browser";

let page: Page;

useTestPage("noteEditor", (opened) => {
  page = opened.page;
});

/** The app's colour tokens and note stylesheet, which the editor page leaves out. */
const STYLESHEETS = ["../ui/src/styles/tokens.css", "../app/src/markdownView/noteContent.css"].map((file) => readFileSync(new URL(file, import.meta.url), "utf8"));

beforeEach(async () => {
  for (const content of STYLESHEETS) await page.addStyleTag({ content });
});

const LINKS = "[[Note|wiki]] [md](https://example.com) [[Missing|gone]]";

/** Lines that draw their text in a colour of their own, each after a blank line. */
const CONTEXTS = [
  ["a bullet item", "- "],
  ["an ordered item", "1. "],
  ["a task item", "- [ ] "],
  ["a done task item", "- [x] "],
  ["a quote", "> "],
  ["a list inside a quote", "> - "],
] as const;

/** A plain paragraph with the links on line 0, then each context's line with them on lines 2, 4, …, then "end". */
const NOTE = [`plain ${LINKS}`, ...CONTEXTS.map(([, prefix]) => `${prefix}some ${LINKS}`), "end"].join("\n\n");
const lineOf = (context: number) => 2 * (context + 1);

async function mount(mode: "live" | "source"): Promise<void> {
  await page.evaluate(([text, editorMode]) => window.mountEditor(text, editorMode as "live" | "source"), [NOTE, mode]);
  await page.evaluate((at) => window.editor!.view.dispatch({ selection: { anchor: at } }), NOTE.length);
}

/** The colour a colour token gives text. */
function tokenColour(token: string): Promise<string> {
  return page.evaluate((name) => {
    const probe = document.body.appendChild(document.createElement("span"));
    probe.style.color = `var(${name})`;
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, token);
}

/** The drawn pieces of text of a line (hidden markup left out), each with its colour, in order. */
function drawnText(line: number): Promise<{ text: string; colour: string }[]> {
  return page.evaluate((index) => {
    const element = document.querySelectorAll(".cm-line")[index];
    const pieces: { text: string; colour: string }[] = [];
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const parent = node.parentElement!;
      if (parent.closest(".cm-cr-hidden-text") === null) pieces.push({ text: node.textContent!, colour: getComputedStyle(parent).color });
    }
    return pieces;
  }, line);
}

/** The colour of the drawn piece of a line that holds `text`. */
async function colourOf(line: number, text: string): Promise<string> {
  const piece = (await drawnText(line)).find((candidate) => candidate.text.includes(text));
  expect(piece, `"${text}" drawn on line ${line}`).toBeDefined();
  return piece!.colour;
}

describe.each(["dark", "light"] as const)("link text in the %s theme", (theme) => {
  beforeEach(async () => {
    await page.evaluate((light) => (light ? document.documentElement.setAttribute("data-theme", "light") : document.documentElement.removeAttribute("data-theme")), theme === "light");
  });

  it("draws the link colour, and a missing link's colour in live preview, in list and quote lines as in a paragraph", async () => {
    const link = await tokenColour("--cr-link");
    const unresolved = await tokenColour("--cr-link-unresolved");
    expect(unresolved).not.toBe(link);
    for (const mode of ["live", "source"] as const) {
      await mount(mode);
      // Source mode does not look the target up: a missing one draws as a link.
      const expected = { wiki: link, md: link, gone: mode === "live" ? unresolved : link };
      const found: Record<string, string> = {};
      for (const label of Object.keys(expected)) found[`plain ${label}`] = await colourOf(0, label);
      for (const [index, [context]] of CONTEXTS.entries()) for (const label of Object.keys(expected)) found[`${context} ${label}`] = await colourOf(lineOf(index), label);
      const wanted = Object.fromEntries(Object.keys(found).map((key) => [key, expected[key.split(" ").pop() as keyof typeof expected]]));
      expect(found, mode).toEqual(wanted);
      // The text around the links keeps its line's colour.
      expect(await colourOf(lineOf(0), "some"), mode).not.toBe(link);
      expect(await colourOf(lineOf(4), "some"), mode).not.toBe(link);
    }
  });

  it("draws a link's markup in a list or quote line as in a paragraph, with the markup shown", async () => {
    for (const mode of ["live", "source"] as const) {
      await mount(mode);
      const markup: string[][] = [];
      for (const line of [0, ...CONTEXTS.map((_, index) => lineOf(index))]) {
        // Live preview shows the markup the selection touches.
        await page.evaluate((at) => {
          const { from, to } = window.editor!.view.state.doc.line(at + 1);
          window.editor!.view.dispatch({ selection: { anchor: from, head: to } });
        }, line);
        markup.push((await drawnText(line)).filter((piece) => /^[[\]()]+$/.test(piece.text)).map((piece) => piece.colour));
      }
      // "[", "](" or "]", "(", ")" of the Markdown link at least.
      expect(markup[0].length, mode).toBeGreaterThanOrEqual(3);
      for (const [index, [context]] of CONTEXTS.entries()) expect(markup[index + 1], `${mode}, ${context}`).toEqual(markup[0]);
    }
  });
});
