// @vitest-environment jsdom
// Live widgets as drawn: note embeds mounted by the environment, formulas with
// their pending state, tables that re-check links on a refresh, and
// web embeds with their glyphs.
import { afterEach, describe, expect, it } from "vitest";
import type { ResolvedLink } from "@corvane/vault-engine";
import { createNoteEditor, DEFAULT_EDITOR_OPTIONS, EMPTY_ENVIRONMENT, loadMathStyles, refreshPreview, type EditorEnvironment } from "../src/editor";
import { stubTextRects } from "./editor-fixtures";

stubTextRects();

const editors: { destroy(): void }[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

function open(text: string, environment: EditorEnvironment) {
  const handle = createNoteEditor({ parent: document.body, text: text + "\n\nend", lineEnding: "\n", environment, mode: "live", options: DEFAULT_EDITOR_OPTIONS });
  editors.push(handle);
  handle.view.dispatch({ selection: { anchor: handle.view.state.doc.length } });
  return handle.view;
}

const note = (exists: boolean) => ({ path: exists ? "Other.md" : null, exists, category: exists ? "note" : null }) as unknown as ResolvedLink;

describe("live widgets in the page", () => {
  it("mounts a note embed through the environment and disposes it when the embed goes", () => {
    const mounted: string[] = [];
    let disposed = 0;
    const view = open("![[Other]]", {
      ...EMPTY_ENVIRONMENT,
      resolve: () => note(true),
      mountEmbed: (element, link, depth) => {
        element.textContent = `text of ${link.target}`;
        mounted.push(`${link.target}@${depth}`);
        return () => disposed++;
      },
    });
    const embed = view.dom.querySelector(".cm-cr-embed .cm-cr-embed-body");
    expect(embed?.textContent).toBe("text of Other");
    expect(mounted).toEqual(["Other@0"]);
    view.dispatch({ changes: { from: 0, to: "![[Other]]".length, insert: "plain" } });
    expect(disposed).toBe(1);
  });

  it("shows a formula's TeX as pending until the stylesheet is in, then draws it", async () => {
    const view = open("$$\n\\frac{a}{b}\n$$\n\ninline $x^2$ here", EMPTY_ENVIRONMENT);
    const block = view.dom.querySelector(".cm-cr-math-block")!;
    expect(block.getAttribute("aria-label")).toBe("\\frac{a}{b}");
    expect(block.classList.contains("cm-cr-math-pending")).toBe(true);
    expect(block.textContent).toBe("\\frac{a}{b}");
    await loadMathStyles();
    await Promise.resolve();
    expect(view.dom.querySelector(".cm-cr-math-block .katex-display, .cm-cr-math-block .katex")).not.toBeNull();
    expect(view.dom.querySelector(".cm-cr-math-inline .katex")).not.toBeNull();
    expect(view.dom.querySelectorAll(".cm-cr-math-pending")).toHaveLength(0);
  });

  it("draws a formula written again with an element of one the editor dropped, as a new one would be, never one still shown", async () => {
    await loadMathStyles();
    const view = open("a $x^2$ b $x^2$ c $$y$$", EMPTY_ENVIRONMENT);
    const formulas = () => [...view.dom.querySelectorAll<HTMLElement>(".cm-cr-math-inline")];
    const drawn = formulas();
    expect(drawn).toHaveLength(3);
    const fresh = drawn.map((math) => math.outerHTML);
    view.dispatch({ changes: { from: 2, to: 7 } });
    expect(formulas()).toHaveLength(2);
    const dropped = drawn.find((math) => !math.isConnected)!;
    expect(dropped).toBeDefined();
    view.dispatch({ changes: { from: 2, insert: "$x^2$" } });
    const again = formulas();
    expect(new Set(again).size).toBe(3);
    expect(again).toContain(dropped);
    expect(again.map((math) => math.outerHTML)).toEqual(fresh);
    // A different formula never takes a dropped element of another.
    view.dispatch({ changes: { from: 2, to: 7, insert: "$z$" } });
    expect(formulas().map((math) => math.getAttribute("aria-label"))).toEqual(["z", "x^2", "y"]);
    expect(formulas()[0].textContent).toBe("z");
    expect(view.dom.querySelectorAll(".cm-cr-math-inline .katex")).toHaveLength(3);
  });

  it("keeps no closed editor through its formulas, and draws them in the next editor", async () => {
    await loadMathStyles();
    const view = open("a $q^3$ b", EMPTY_ENVIRONMENT);
    const math = view.dom.querySelector(".cm-cr-math-inline")!;
    editors.pop()!.destroy();
    await Promise.resolve();
    expect(math.parentNode).toBeNull();
    const next = open("c $q^3$ d", EMPTY_ENVIRONMENT);
    expect(next.dom.querySelector(".cm-cr-math-inline")).toBe(math);
    expect(math.closest(".cm-line")?.textContent).toContain("c");
  });

  it("redraws a table's links when a refresh finds their target created", () => {
    let exists = false;
    const view = open("| a |\n| --- |\n| [[Other]] |", { ...EMPTY_ENVIRONMENT, resolve: () => note(exists) });
    const link = () => view.dom.querySelector(".cm-cr-table a")!;
    expect(link().classList.contains("cr-link-unresolved")).toBe(true);
    const before = view.dom.querySelector(".cm-cr-table");
    view.dispatch({ effects: refreshPreview.of(null) });
    expect(view.dom.querySelector(".cm-cr-table"), "a refresh that finds the links as they were keeps the table").toBe(before);
    exists = true;
    view.dispatch({ effects: refreshPreview.of(null) });
    expect(view.dom.querySelector(".cm-cr-table")).not.toBe(before);
    expect(link().classList.contains("cr-link-unresolved")).toBe(false);
  });

  it("puts the cursor in the source of the table cell pressed", () => {
    const view = open("intro\n\n| a | b |\n| --- | --- |\n| c | dd |", EMPTY_ENVIRONMENT);
    const start = view.state.doc.toString().indexOf("|");
    const cells = [...view.dom.querySelectorAll(".cm-cr-table th, .cm-cr-table td")];
    expect(cells.map((cell) => cell.textContent)).toEqual(["a", "b", "c", "dd"]);
    cells[3].dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    expect(view.state.selection.main.head - start).toBe("| a | b |\n| --- | --- |\n| c | ".length);
  });

  it("draws hidden markup as bare text, and highlights it again once the cursor shows it", () => {
    const view = open("**one** and [[Other]] and [site](https://example.com)", EMPTY_ENVIRONMENT);
    const hidden = [...view.contentDOM.querySelectorAll(".cm-cr-hidden-text")];
    // The opening "**" starts the line, so it is replaced rather than marked hidden.
    expect(hidden.map((span) => span.textContent)).toEqual(["**", "[[", "]]", "[", "](https://example.com)"]);
    expect(hidden.every((span) => span.children.length === 0)).toBe(true);
    // The strong text is bare inside the live mark, which draws it bold.
    const strong = view.contentDOM.querySelector(".cm-cr-strong")!;
    expect([...strong.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent)).toEqual(["one"]);
    expect(view.contentDOM.querySelectorAll(".cm-hl-strong")).toHaveLength(0);
    view.dispatch({ selection: { anchor: 3 } });
    expect(view.contentDOM.querySelectorAll(".cm-cr-hidden-text")).toHaveLength(4);
    expect([...view.contentDOM.querySelectorAll(".cm-hl-strong")].map((span) => span.textContent)).toEqual(["**", "**"]);
  });

  it("highlights the text between and after tables and formulas, not the source they stand for", () => {
    const table = "| ==cell== |\n| --- |\n| x |";
    const view = open(["==one==", table, "$$\n==tex==\n$$", "==two==", table, "## Three"].join("\n\n"), EMPTY_ENVIRONMENT);
    expect(view.dom.querySelectorAll(".cm-cr-table, .cm-cr-math-block")).toHaveLength(3);
    expect([...view.contentDOM.querySelectorAll(".cm-hl-highlight:not(.cm-hl-mark)")].map((span) => span.textContent)).toEqual(["one", "two"]);
    expect(view.contentDOM.querySelector(".cm-hl-h")?.textContent).toBe("Three");
  });

  it("draws list and quote text with no highlight class but the list's or quote's as bare text of its line, and keeps those classes on the rest", () => {
    const text = "- first [[Other]] and **bold**\n  carried on\n- [ ] task $x$ end\n\n> quoted words\n\nplain words\n\n- <div>html words</div>";
    const onlyList = (root: Element) =>
      [...root.querySelectorAll("span")].filter((span) => span.classList.length > 0 && [...span.classList].every((name) => name === "cm-hl-list"));
    const view = open(text, EMPTY_ENVIRONMENT);
    const lines = [...view.contentDOM.querySelectorAll(".cm-line.cm-hl-list-line")];
    expect(lines.map((line) => line.textContent!.slice(0, 8))).toEqual(["first [[", "carried ", " task x "]);
    // A list line with text the highlighter gives no class (an HTML block's) keeps its own colour for it.
    const html = [...view.contentDOM.querySelectorAll(".cm-line.cm-cr-li")].find((line) => line.textContent!.includes("html words"))!;
    expect(html.classList.contains("cm-hl-list-line")).toBe(false);
    expect(onlyList(view.contentDOM)).toEqual([]);
    const bare = (line: Element) => [...line.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent);
    expect(bare(lines[0])).toEqual(["first ", " and "]);
    expect(bare(lines[1])).toEqual(["carried on"]);
    expect(lines[0].querySelector(".cm-cr-wikilink > span")?.className).toBe("cm-hl-list cm-hl-link");
    // Strong text is bare too: its live mark draws it bold, its line in the list's colour.
    expect(bare(lines[0].querySelector(".cm-cr-strong")!)).toEqual(["bold"]);
    expect(lines[2].querySelector(".cm-cr-math-inline")).not.toBeNull();
    // A quote line draws the quote colour itself too: its text with the quote class only is bare.
    const quote = view.contentDOM.querySelector(".cm-line.cm-cr-quote")!;
    expect(view.contentDOM.querySelector(".cm-hl-quote")).toBeNull();
    expect(bare(quote)).toEqual(["quoted words"]);
    // With the cursor in the list its marks show, highlighted as marks, and its plain text stays bare.
    view.dispatch({ selection: { anchor: 3 } });
    expect(lines[0].querySelector(".cm-hl-mark")?.textContent).toBe("-");
    expect(onlyList(view.contentDOM)).toEqual([]);
    // Source mode draws no list lines, so its list text keeps its spans.
    const source = createNoteEditor({ parent: document.body, text, lineEnding: "\n", environment: EMPTY_ENVIRONMENT, mode: "source", options: DEFAULT_EDITOR_OPTIONS });
    editors.push(source);
    expect(onlyList(source.view.contentDOM).map((span) => span.textContent)).toContain(" first ");
  });

  it("draws emphasis, strong, tag and link text bare inside their live marks only where the highlighter's span adds nothing to its look", () => {
    // Each case: the note, the live mark, its text, and the highlighter's classes left on that text (null: bare).
    const cases: { text: string; mark: string; inner: string; classes: string | null; exists?: boolean }[] = [
      { text: "plain *soft* words", mark: ".cm-cr-em", inner: "soft", classes: null },
      { text: "- listed *soft* words", mark: ".cm-cr-em", inner: "soft", classes: null },
      { text: "> quoted __bold__ words", mark: ".cm-cr-strong", inner: "bold", classes: null },
      { text: "- listed #topic words", mark: ".cm-cr-tag", inner: "#topic", classes: null },
      { text: "plain #topic words", mark: ".cm-cr-tag", inner: "#topic", classes: null },
      // Emphasis and strong together: the span draws both, each mark one.
      { text: "plain ***both*** words", mark: ".cm-cr-em", inner: "both", classes: "cm-hl-em cm-hl-strong" },
      // A heading's text keeps its heading classes.
      { text: "## Head *soft* words", mark: ".cm-cr-em", inner: "soft", classes: "cm-hl-h cm-hl-h2 cm-hl-em" },
      // Inside another live mark that may colour it (a callout's title), the span draws the quote's colour over that mark's; it stays.
      { text: "> [!note] Title *soft* words", mark: ".cm-cr-em", inner: "soft", classes: "cm-hl-quote cm-hl-em" },
      // A resolved link's mark draws the link class's colour; a missing target's draws another, under the span's.
      { text: "plain [[Other]] words", mark: ".cm-cr-wikilink", inner: "Other", classes: null, exists: true },
      { text: "plain [[Other]] words", mark: ".cm-cr-wikilink", inner: "Other", classes: "cm-hl-link", exists: false },
      // In a list line the span draws the list's colour over the link's.
      { text: "- listed [[Other]] words", mark: ".cm-cr-wikilink", inner: "Other", classes: "cm-hl-list cm-hl-link", exists: true },
      // A list line that is not all list text draws no list colour of its own, so the span keeps it.
      { text: "- <b>html</b> *soft* words", mark: ".cm-cr-em", inner: "soft", classes: "cm-hl-list cm-hl-em" },
    ];
    for (const { text, mark, inner, classes, exists = false } of cases) {
      const view = open(text, { ...EMPTY_ENVIRONMENT, resolve: () => note(exists) });
      const live = view.contentDOM.querySelector(mark);
      expect(live, text).not.toBeNull();
      const node = [...live!.querySelectorAll("*"), live!].flatMap((element) => [...element.childNodes]).find((child) => child.nodeType === Node.TEXT_NODE && child.textContent === inner);
      expect(node, text).toBeDefined();
      const parent = node!.parentElement!;
      expect(parent === live ? null : [...parent.classList].sort().join(" "), text).toBe(classes === null ? null : classes.split(" ").sort().join(" "));
    }
  });

  it("draws a web embed with the play and globe glyphs", () => {
    const view = open(":::embed https://www.youtube.com/watch?v=abcdefghijk\n:::\n\n:::embed https://example.com/page\n:::", EMPTY_ENVIRONMENT);
    expect(view.dom.querySelector(".cm-cr-web-embed .cr-web-embed-play svg")).not.toBeNull();
    const host = view.dom.querySelector(".cm-cr-web-embed .cr-web-embed-host")!;
    expect(host.previousElementSibling?.tagName.toLowerCase()).toBe("svg");
  });
});
